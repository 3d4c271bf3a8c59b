// Controls without a window: each keeps its geometry, visibility and colour in its record.
// There is no keyboard, so nothing holds the focus.
#include "platform/api/Controls.h"

#include "platform/api/Forms.h"
#include "platform/headless/Native.h"

#include <algorithm>

TControl::TControl(TWinControl* parent, TNativeControl* native) : parent_(parent), native_(native) {
    if (parent) parent->children_.emplace_back(this);
}

TControl::~TControl() {
    delete native_;
}

int TControl::Left() const {
    return native_->Left;
}
int TControl::Top() const {
    return native_->Top;
}
int TControl::Width() const {
    if (native_->MeasureSize) native_->MeasureSize(*this);
    return native_->Width;
}
int TControl::Height() const {
    if (native_->MeasureSize) native_->MeasureSize(*this);
    return native_->Height;
}
void TControl::SetLeft(int value) {
    native_->Left = value;
}
void TControl::SetTop(int value) {
    native_->Top = value;
}
void TControl::SetWidth(int value) {
    native_->Width = std::max(value, 0);
}
void TControl::SetHeight(int value) {
    native_->Height = std::max(value, 0);
}

bool TControl::Visible() const {
    return native_->Visible;
}

// A form that appears for the first time gives the focus to its active control, as a new
// window does.
void TControl::SetVisible(bool value) {
    native_->Visible = value;
    if (auto* form = dynamic_cast<TForm*>(this); form && value) form->Shown();
}

void TControl::SetAlign(TAlign value) {
    align_ = value;
    if (value == alClient && parent_)
        SetBounds(0, 0, parent_->native_->Width, parent_->native_->Height);
}

// Nothing draws the controls' text here.
void TControl::ShowOwnFont() {}

void TControl::SetColor(TColor value) {
    color_ = value;
}

TWinControl::TWinControl(TWinControl* parent, TNativeControl* native)
    : TControl(parent, native), focusable_(native->Focusable) {
    if (parent) parent->tabList_.push_back(this);
}

void TWinControl::SetTabStop(bool value) {
    tabStop_ = value;
}

void TWinControl::SetFocusable(bool value) {
    focusable_ = value;
}

void TWinControl::SetFocus() {}

// The chain is walked when it is needed; there is no window system to tell.
void TWinControl::UpdateTabChain() {}
