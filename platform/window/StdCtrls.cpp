// The standard controls' logic that does not depend on a window system.
#include "platform/api/StdCtrls.h"

namespace {

// The number of bytes at the start of `text` that hold at most `limit` UTF-16 code units and
// end between two characters. A byte that starts no well-formed character counts as one
// unit.
size_t FittingBytes(const std::string& text, size_t limit) {
    // No character takes more units than bytes.
    if (text.size() <= limit) return text.size();
    size_t bytes = 0;
    size_t units = 0;
    while (bytes < text.size()) {
        auto lead = static_cast<unsigned char>(text[bytes]);
        size_t length = lead < 0xC2 || lead > 0xF4 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (bytes + length > text.size()) length = 1;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[bytes + k]) & 0xC0) != 0x80) length = 1;
        size_t width = length == 4 ? 2 : 1;
        if (units + width > limit) break;
        units += width;
        bytes += length;
    }
    return bytes;
}

} // namespace

void TEdit::SetText(const std::string& value) {
    size_t fitting = FittingBytes(value, MaxLength);
    ShowText(fitting == value.size() ? value : value.substr(0, fitting));
}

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
