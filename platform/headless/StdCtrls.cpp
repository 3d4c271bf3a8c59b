// Standard controls without a window: captions, texts and the checked state as properties.
#include "StdCtrls.h"

#include "FontRaster.h"
#include "Native.h"

TButton::TButton(TWinControl* parent) : TWinControl(parent, NewNative(true)) {}

std::string TButton::Caption() const {
    return Native()->Text;
}

void TButton::SetCaption(const std::string& value) {
    Native()->Text = value;
}

void TButton::Click() {
    CallEvent(OnClick, this);
}

TEdit::TEdit(TWinControl* parent) : TWinControl(parent, NewNative(true)) {}

std::string TEdit::Text() const {
    return Native()->Text;
}

void TEdit::SetText(const std::string& value) {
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

void TStaticText::SetCaption(const std::string& value) {
    caption_ = value;
    ShowCaption();
}

void TStaticText::SetWidth(int) {
    ShowCaption();
}
void TStaticText::SetHeight(int) {
    ShowCaption();
}
void TStaticText::FontChanged() {
    ShowCaption();
}

// Sized to the caption's cell in the control's font, measured as the plane's text is.
void TStaticText::ShowCaption() {
    TFont font = Font();
    Native()->Width = TextAdvance(font, caption_);
    Native()->Height = TextCellHeight(font);
}
