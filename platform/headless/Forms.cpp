// Forms without a window: a caption, and the close handling of the platform.
#include "platform/api/Forms.h"

#include "platform/headless/Native.h"

TForm::TForm() : TWinControl(nullptr, NewNative(false)), designing_(Application->designDepth_ > 0) {
    Native()->Visible = false;
}

std::string TForm::Caption() const {
    return Native()->Text;
}

void TForm::SetCaption(const std::string& value) {
    Native()->Text = value;
}

void TForm::Shown() {
    if (shownBefore_) return;
    shownBefore_ = true;
    if (activeControl_) activeControl_->SetFocus();
}
