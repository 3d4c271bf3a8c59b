// The texts an edit holds when it is given more than it takes. The headless and the Qt
// backend's tests read this one table: the window and polarcurve-render must read the same
// text from the same value.
#pragma once

#include "platform/api/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

namespace edit_length {

using test_support::PrintTo;

// The texts are made when a test runs: every test of a program registers every table.
struct Case {
    const char* Name;
    std::string (*Given)();
    std::string (*Held)();
};

inline const size_t Max = TEdit::MaxLength;
// A character of two bytes, one of three and one of four (two UTF-16 code units).
inline const std::string TwoBytes = "\u010D", ThreeBytes = "\u20AC", FourBytes = "\U0001F600";

// `count` copies of `piece`.
inline std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

inline const Case Cases[] = {
    {"ShortTextWhole", [] { return std::string("3*sin(6*t)"); },
     [] { return std::string("3*sin(6*t)"); }},
    {"TextOfTheLimitWhole", [] { return std::string(Max, '7'); },
     [] { return std::string(Max, '7'); }},
    {"OneCharacterTooManyLosesTheLast", [] { return std::string(Max, '7') + "8"; },
     [] { return std::string(Max, '7'); }},
    {"TenMegabytesKeepTheFirstMegabyte",
     [] { return std::string(Max, '1') + std::string(9 * Max, '2'); },
     [] { return std::string(Max, '1'); }},
    // Counted in characters, not bytes: a cut by bytes would keep half of them.
    {"TwoByteCharactersCountOneEach", [] { return Repeat(TwoBytes, Max) + "8"; },
     [] { return Repeat(TwoBytes, Max); }},
    {"ThreeByteCharactersCountOneEach", [] { return Repeat(ThreeBytes, Max) + "8"; },
     [] { return Repeat(ThreeBytes, Max); }},
    {"FourByteCharacterThatFitsIsKept", [] { return std::string(Max - 2, '7') + FourBytes + "8"; },
     [] { return std::string(Max - 2, '7') + FourBytes; }},
    // Its two units would straddle the limit: it goes whole.
    {"FourByteCharacterAcrossTheLimitGoesWhole",
     [] { return std::string(Max - 1, '7') + FourBytes; },
     [] { return std::string(Max - 1, '7'); }},
};

} // namespace edit_length
