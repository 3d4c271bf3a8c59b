#include "Controls.h"

#include "QtFonts.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

TControl::TControl(TWinControl* parent, QWidget* widget) : parent_(parent), widget_(widget) {
    if (parent) {
        widget_->setParent(parent->Widget());
        parent->children_.emplace_back(this);
    }
}

TControl::~TControl() {
    delete widget_;
}

int TControl::Left() const {
    return widget_->x();
}
int TControl::Top() const {
    return widget_->y();
}
int TControl::Width() const {
    return widget_->width();
}
int TControl::Height() const {
    return widget_->height();
}
void TControl::SetLeft(int value) {
    widget_->move(value, widget_->y());
}
void TControl::SetTop(int value) {
    widget_->move(widget_->x(), value);
}
void TControl::SetWidth(int value) {
    widget_->resize(value, widget_->height());
}
void TControl::SetHeight(int value) {
    widget_->resize(widget_->width(), value);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    SetLeft(left);
    SetTop(top);
    SetWidth(width);
    SetHeight(height);
}

// The control's own flag, not whether it can be seen: a hidden parent does not change it.
bool TControl::Visible() const {
    return !widget_->isHidden();
}
void TControl::SetVisible(bool value) {
    widget_->setVisible(value);
}

void TControl::SetAlign(TAlign value) {
    align_ = value;
    if (value == alClient && parent_) {
        SetBounds(0, 0, parent_->Widget()->width(), parent_->Widget()->height());
    }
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

// Qt hands a widget's font down to children that have none of their own, which is what
// ParentFont means; only what depends on the font has to be redone down the tree.
void TControl::ApplyFont() {
    if (font_) {
        widget_->setFont(ToQFont(*font_));
        QPalette palette = widget_->palette();
        QColor text(GetRValue(font_->Color), GetGValue(font_->Color), GetBValue(font_->Color));
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Text, text);
        widget_->setPalette(palette);
    }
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

void TControl::SetColor(TColor value) {
    color_ = value;
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window,
                     QColor(GetRValue(value), GetGValue(value), GetBValue(value)));
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
}

// Whether a control can take the focus follows its widget: buttons, edits and check boxes
// can, panels and labels cannot.
TWinControl::TWinControl(TWinControl* parent, QWidget* widget)
    : TControl(parent, widget), focusable_(widget->focusPolicy() != Qt::NoFocus) {
    if (parent) {
        parent->tabList_.push_back(this);
        parent->UpdateTabChain();
    }
}

// Children go first, each taking its widget with it, so Qt never deletes a widget twice.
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

void TWinControl::SetTabOrder(int value) {
    TWinControl* parent = Parent();
    if (!parent) return;
    auto& list = parent->tabList_;
    list.erase(std::find(list.begin(), list.end(), this));
    value = std::clamp(value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + value, this);
    parent->UpdateTabChain();
}

void TWinControl::SetTabStop(bool value) {
    tabStop_ = value;
    if (focusable_) Widget()->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
    if (Parent()) Parent()->UpdateTabChain();
}

void TWinControl::SetFocusable(bool value) {
    focusable_ = value;
    Widget()->setFocusPolicy(!value ? Qt::NoFocus : tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    if (Parent()) Parent()->UpdateTabChain();
}

bool TWinControl::Focused() const {
    return Widget()->hasFocus();
}

// Also before the window is shown: Qt then gives the focus to this control when the window
// becomes active.
void TWinControl::SetFocus() {
    Widget()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::CollectTabChain(std::vector<QWidget*>& chain) const {
    for (const TWinControl* control : tabList_) {
        if (control->focusable_ && control->tabStop_) chain.push_back(control->Widget());
        control->CollectTabChain(chain);
    }
}

TWinControl* TWinControl::TopParent() {
    TWinControl* top = this;
    while (top->Parent())
        top = top->Parent();
    return top;
}

// Qt keeps one focus chain per window; linking the focusable controls one after another in
// tab order puts every other widget outside the run, and Tab from the last wraps round to
// the first.
void TWinControl::UpdateTabChain() {
    std::vector<QWidget*> chain;
    TopParent()->CollectTabChain(chain);
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
