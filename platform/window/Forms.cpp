// The forms' logic that does not depend on a window system: the designed outer size around
// the client area, showing a form once its creation completes, the active control.
#include "platform/api/Forms.h"

TForm::~TForm() = default;

int TForm::Width() const {
    return ClientWidth() + 2 * FrameBorder;
}
int TForm::Height() const {
    return ClientHeight() + CaptionHeight + FrameBorder;
}
void TForm::SetWidth(int value) {
    TWinControl::SetWidth(value - 2 * FrameBorder);
}
void TForm::SetHeight(int value) {
    TWinControl::SetHeight(value - CaptionHeight - FrameBorder);
}
int TForm::ClientWidth() const {
    return TWinControl::Width();
}
int TForm::ClientHeight() const {
    return TWinControl::Height();
}

bool TForm::Visible() const {
    return designing_ ? showWhenCreated_ : TWinControl::Visible();
}

void TForm::SetVisible(bool value) {
    if (designing_)
        showWhenCreated_ = value;
    else
        TWinControl::SetVisible(value);
}

void TForm::SetActiveControl(TWinControl* control) {
    activeControl_ = control;
    if (control && shownBefore_) control->SetFocus();
}
