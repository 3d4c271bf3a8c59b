// Standard controls without a window: captions, texts and the checked state as properties.
#include "platform/api/StdCtrls.h"

#include "platform/core/FontRaster.h"
#include "platform/headless/Native.h"

TButton::TButton(TWinControl* parent) : TWinControl(parent, NewNative(true)) {}

std::string TButton::Caption() const {
    return Native()->Text;
}

void TButton::SetCaption(const std::string& value) {
    Native()->Text = value;
}

TEdit::TEdit(TWinControl* parent) : TWinControl(parent, NewNative(true)) {}

std::string TEdit::Text() const {
    return Native()->Text;
}

void TEdit::ShowText(const std::string& value) {
    Native()->Text = value;
}

TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent, NewNative(true)) {}

std::string TCheckBox::Caption() const {
    return Native()->Text;
}

void TCheckBox::SetCaption(const std::string& value) {
    Native()->Text = value;
}

bool TCheckBox::Checked() const {
    return Native()->Checked;
}
void TCheckBox::SetChecked(bool value) {
    Native()->Checked = value;
}

TStaticText::TStaticText(TWinControl* parent) : TWinControl(parent, NewNative(false)) {
    ShowCaption();
}

namespace {

// Sized to the caption's cell in the control's font, measured as the plane's text is.
void MeasureCaption(const TControl& control) {
    const auto& text = static_cast<const TStaticText&>(control);
    TNativeControl* native = text.Native();
    native->MeasureSize = nullptr;
    TFont font = text.Font();
    native->Width = TextAdvance(font, text.Caption());
    native->Height = TextCellHeight(font);
}

} // namespace

// Measured when the size is asked for, from the caption and font of that moment: every change
// of either comes here, so the size is the one measuring at once would give. Nothing asks in a
// render tool's run, which so never sets up the panel's text sizes and their twenty glyphs.
void TStaticText::ShowCaption() {
    Native()->MeasureSize = MeasureCaption;
}
