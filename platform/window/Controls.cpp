// The controls' logic that does not depend on a window system: bounds, inherited fonts and
// colours, and the tab order.
#include "platform/api/Controls.h"

#include <algorithm>

void TControl::SetBounds(int left, int top, int width, int height) {
    SetLeft(left);
    SetTop(top);
    SetWidth(width);
    SetHeight(height);
}

TFont TControl::Font() const {
    if (font_) return *font_;
    if (parent_) return parent_->Font();
    return TFont{};
}

void TControl::SetFont(const TFont& value) {
    font_ = value;
    ApplyFont();
}

// A window system hands a font down to children that have none of their own, which is what
// ParentFont means; only what depends on the font has to be redone down the tree.
void TControl::ApplyFont() {
    ShowOwnFont();
    FontChanged();
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        for (auto& child : container->children_)
            if (child->ParentFont()) child->ApplyFont();
    }
}

TColor TControl::Color() const {
    if (color_) return *color_;
    if (parent_) return parent_->Color();
    return clBtnFace;
}

// Children go first, each taking its native object with it, so that no window system ever
// deletes a child twice.
TWinControl::~TWinControl() {
    tabList_.clear();
    while (!children_.empty())
        children_.pop_back();
    if (TWinControl* parent = Parent()) {
        auto& list = parent->tabList_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::CollectTabChain(std::vector<TWinControl*>& chain) const {
    for (TWinControl* control : tabList_) {
        if (control->focusable_ && control->tabStop_) chain.push_back(control);
        control->CollectTabChain(chain);
    }
}

TWinControl* TWinControl::TopParent() {
    TWinControl* top = this;
    while (top->Parent())
        top = top->Parent();
    return top;
}
