// The standard controls' logic that does not depend on a window system.
#include "StdCtrls.h"

void TButton::Click() {
    CallEvent(OnClick, this);
}

void TStaticText::SetCaption(const std::string& value) {
    caption_ = value;
    ShowCaption();
}

// The size follows the caption, whatever is set.
void TStaticText::SetWidth(int) {
    ShowCaption();
}
void TStaticText::SetHeight(int) {
    ShowCaption();
}
void TStaticText::FontChanged() {
    ShowCaption();
}
