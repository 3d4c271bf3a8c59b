/*
 * Checks the texts given as inputs and carries them through a file as one line. RefusalOf,
 * ReadingOf and CutOf leave a text unchanged and return a phrase about it, or nothing when there
 * is nothing to report. StoredTexts lists the inputs as keyword and value pairs, StoredLine writes
 * such pairs with the awkward bytes escaped, and ReadStoredLine turns the line back into pairs in
 * the same order.
 */
#include "render/Inputs.h"

#include "platform/api/StdCtrls.h"
#include "platform/core/RunTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef POLARCURVE_VERSION
// Used when the build does not define the version itself; VersionLine then ends in "unknown".
#define POLARCURVE_VERSION "unknown"
#endif

namespace {

// Takes the length of each character from the high bits of its first byte, then wants 10 at the
// top of each byte after it. C2 B0 passes: C2 >> 5 is 6, so two bytes, and B0 >> 6 is 2.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80         ? 1
                     : (byte >> 5) == 6  ? 2
                     : (byte >> 4) == 14 ? 3
                     : (byte >> 3) == 30 ? 4
                                         : 0;
        // Also keeps the loop below from reading past a character cut off at the end of the text.
        if (length == 0 || i + length > text.size()) return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// The shortest text that reads back as the value the edit stores, or the extended value
// itself when it is too large for a double (the Draw command then stops with an overflow).
std::string Shown(Extended value) {
    if (std::isfinite(value) && std::fabs(value) <= 1.7976931348623157e308L) {
        char text[32];
        auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value)).ptr;
        return std::string(text, end);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.21Lg", value);
    return text;
}

// The signs are compared apart because 0 == -0 holds, and two NaNs need their own test because NaN
// never equals itself.
bool SameBits(Extended a, Extended b) {
    return std::signbit(a) == std::signbit(b) && (a == b || (std::isnan(a) && std::isnan(b)));
}

} // namespace

// Aborts for a field without a row in InputKeys, so a new text input needs its row there first.
const TInputKey& KeyOf(TInputField field) {
    for (const TInputKey& key : InputKeys)
        if (key.Field == field) return key;
    std::abort();
}

std::optional<std::string> RefusalOf(const std::string& text) {
    // A NUL byte is valid UTF-8 and would pass the next test, so it needs this one.
    if (text.find('\0') != std::string::npos) return "a text with a NUL byte";
    if (!IsUtf8(text)) return "a text that is not UTF-8";
    return std::nullopt;
}

// Reads the text twice, leniently as the edit does and strictly, and reports only a difference.
// For "-4" the strict reading sees "4", is negated and agrees; "2*pi" is no whole number form, so
// the lenient value is shown.
std::optional<std::string> ReadingOf(const std::string& text) {
    Extended read;
    try {
        read = EditTextToFloat(text);
    } catch (const std::exception&) {
        // Too large even for the edit's reading: the Draw command shows that fault itself.
        ResetFloatingPointState();
        return std::nullopt;
    }
    // The strict reading takes a number's whole form and nothing else; leading blanks and a
    // sign are the lenient reading's, so they are taken off first.
    std::string body = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.erase(0, 1);
    }
    Extended strict;
    if (TextToFloat(body, strict) && SameBits(negative ? -strict : strict, read))
        return std::nullopt;
    return "is read as " + Shown(read);
}

std::optional<std::string> CutOf(const std::string& text) {
    // Characters as the edit counts them: one for each UTF-8 character, two past U+FFFF.
    size_t characters = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        characters += (byte & 0xC0) != 0x80;
        // A first byte from F0 up begins a four-byte character, which counts a second time here:
        // "é" adds one, an emoji past U+FFFF adds two.
        characters += byte >= 0xF0;
    }
    if (characters <= TEdit::MaxLength) return std::nullopt;
    return "is longer than a box holds: only its first " + std::to_string(TEdit::MaxLength) +
           " characters are read";
}

std::optional<int> ScaleOf(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '8') return std::nullopt;
    return text[0] - '0';
}

TStoredTexts StoredTexts(const TRenderInputs& inputs, int scale) {
    TStoredTexts texts;
    // Goes through InputKeys, so a row added there is stored with no change here.
    for (const TInputKey& key : InputKeys)
        texts.emplace_back(key.Keyword, inputs.*key.Field);
    texts.emplace_back(AxesKey.Keyword, inputs.Axes ? AxesKey.OnValue : AxesKey.OffValue);
    texts.emplace_back(ScaleKeyword, std::to_string(scale));
    texts.emplace_back(NumericsKeyword, NumericsVersion);
    texts.emplace_back(SoftwareKeyword, VersionLine());
    return texts;
}

std::string VersionLine() {
    return std::string("polarcurve-render ") + POLARCURVE_VERSION;
}

namespace {

// '%', '=' and ';' are not in the set because they structure the stored line. std::strchr also
// finds the closing NUL of its string, so StoredLine tests for byte 0 first.
bool KeptAsItIs(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || std::strchr(".*+/^,_-", byte) != nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

// The formula 3*sin(6*t) is stored as 3*sin%286*t%29. Only values are escaped, so a keyword must
// not contain '=' or ';'.
std::string StoredLine(const TStoredTexts& texts) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string line = StoredLineMark;
    for (const auto& [key, value] : texts) {
        line += key;
        line += '=';
        for (char c : value) {
            auto byte = static_cast<unsigned char>(c);
            if (byte != 0 && KeptAsItIs(byte)) {
                line += c;
            } else {
                line += '%';
                line += Hex[byte >> 4];
                line += Hex[byte & 15];
            }
        }
        line += ';';
    }
    return line;
}

// `texts` is cleared first, and after a failure may hold the pairs read before the damage. A
// keyword that occurs twice gives two pairs.
bool ReadStoredLine(const std::string& line, TStoredTexts& texts, std::string& error,
                    size_t largest) {
    texts.clear();
    std::string mark = StoredLineMark;
    if (line.compare(0, mark.size(), mark) != 0) {
        error = "no stored inputs";
        return false;
    }
    if (line.size() > largest) {
        error = "stored inputs of more than " + std::to_string(largest) + " bytes";
        return false;
    }
    size_t at = mark.size();
    while (at < line.size()) {
        size_t end = line.find(';', at);
        size_t equals = line.find('=', at);
        // Each pair needs its '=' before its ';', and the last one needs its ';' too, so a line
        // cut short inside a pair is refused.
        if (end == std::string::npos || equals == std::string::npos || equals > end) {
            error = "damaged stored inputs";
            return false;
        }
        std::string key = line.substr(at, equals - at), value;
        for (size_t k = equals + 1; k < end; ++k) {
            if (line[k] != '%') {
                value += line[k];
                continue;
            }
            // Both digits must lie before the closing ';'. "%28" gives 2 * 16 + 8 = 40, an opening
            // parenthesis, while "%2;" counts as damaged.
            int high = k + 2 < end ? HexDigit(line[k + 1]) : -1;
            int low = k + 2 < end ? HexDigit(line[k + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "damaged stored inputs";
                return false;
            }
            value += static_cast<char>(high * 16 + low);
            k += 2;
        }
        texts.emplace_back(std::move(key), std::move(value));
        at = end + 1;
    }
    return true;
}
