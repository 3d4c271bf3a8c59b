#include "render/Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdio_ext.h>

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate,
// nothing past U+10FFFF), with its code point; 0 when there is none.
size_t Utf8At(std::string_view text, size_t at, uint32_t& code) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(at);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        uint8_t next = byte(at + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
        code = code << 6 | (next & 0x3F);
    }
    return length;
}

// Characters that draw nothing, or change how the rest of the line is drawn: C1 controls,
// format characters, fillers that look like nothing, separators that break the line, and
// code points that are no characters.
bool Invisible(uint32_t code) {
    struct TRange {
        uint32_t First, Last;
    };
    static constexpr TRange Ranges[] = {
        {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
        {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
        {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFDD0, 0xFDEF},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    if ((code & 0xFFFE) == 0xFFFE) return true; // U+xFFFE and U+xFFFF of every plane
    for (const TRange& range : Ranges)
        if (code >= range.First && code <= range.Last) return true;
    return false;
}

void Byte(std::string& out, uint8_t byte) {
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 15];
}

// The first error met on the standard output.
int OutputError = 0;

} // namespace

std::string Visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        auto byte = static_cast<uint8_t>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[at++];
            continue;
        }
        if (byte < 0x80) {
            if (byte == '\t')
                out += "\\t";
            else if (byte == '\n')
                out += "\\n";
            else if (byte == '\r')
                out += "\\r";
            else
                Byte(out, byte);
            ++at;
            continue;
        }
        uint32_t code = 0;
        size_t length = Utf8At(text, at, code);
        if (length == 0) {
            Byte(out, byte);
            ++at;
            continue;
        }
        if (Invisible(code)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(code));
            out += escape;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string VisibleLines(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        out += Visible(text.substr(at, end - at));
        if (end < text.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

void Print(std::FILE* stream, std::string_view text) {
    if (text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && stream == stdout &&
        !OutputError)
        OutputError = errno ? errno : EIO;
}

void Flush(std::FILE* stream) {
    if (std::fflush(stream) != 0 && stream == stdout && !OutputError)
        OutputError = errno ? errno : EIO;
}

bool CloseStandardOutput(std::string& reason) {
    // As the standard tools do: a standard output that was never open is no failure while
    // nothing was meant for it.
    bool pending = __fpending(stdout) != 0;
    bool failed = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 && (pending || errno != EBADF) && !OutputError)
        OutputError = errno ? errno : EIO;
    if (failed && !OutputError) OutputError = EIO;
    if (!OutputError) return true;
    reason = std::strerror(OutputError);
    return false;
}
