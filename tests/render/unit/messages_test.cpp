// Text quoted in messages and the manifest: whatever it holds, it shows as itself or as an
// escape, never as a line break, a tab, a terminal's command or nothing at all.
#include "render/Messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VisibleRow {
    std::string Text;
    std::string Shown;
};

TEST(Visible, EscapesWhatWouldNotShowAsItself) {
    const VisibleRow rows[] = {
        {"rose.png", "rose.png"},
        {"Dělení nulou ×½ 𝜋", "Dělení nulou ×½ 𝜋"},
        {"a\\tb", "a\\tb"}, // a backslash stays: shown twice is shown the same
        {std::string("a\0b", 3), "a\\x00b"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b[2J\x07\x7f", "\\x1B[2J\\x07\\x7F"},
        {"\xEF\xBB\xBF-r", "\\u{FEFF}-r"},
        {"a\xE2\x80\x8B\xE2\x80\x8D\xE2\x81\xA0z", "a\\u{200B}\\u{200D}\\u{2060}z"},
        {"evil\xE2\x80\xAEgnp.exe \xE2\x81\xA6x\xE2\x81\xA9",
         "evil\\u{202E}gnp.exe \\u{2066}x\\u{2069}"},
        {"a\xE2\x80\xA8z\xE2\x80\xA9", "a\\u{2028}z\\u{2029}"},
        {"\xC2\x85\xC2\xAD", "\\u{0085}\\u{00AD}"},
        {"tag\xF3\xA0\x80\x81", "tag\\u{E0001}"},
        // Not UTF-8: a stray continuation, a cut sequence, an overlong form, a surrogate, a
        // lead byte past U+10FFFF.
        {"\x80", "\\x80"},
        {"\xC3", "\\xC3"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
        {"\xC3(", "\\xC3("},
        {"", ""},
    };
    for (const VisibleRow& row : rows) {
        EXPECT_EQ(Visible(row.Text), row.Shown) << row.Shown;
        EXPECT_EQ(Visible(row.Shown), row.Shown) << row.Shown;
    }
}

TEST(Visible, LineByLineKeepsTheLineBreaks) {
    EXPECT_EQ(VisibleLines("one\ttwo\nthree\x1b\n\n"), "one\\ttwo\nthree\\x1B\n\n");
    EXPECT_EQ(VisibleLines("no break"), "no break");
}

} // namespace
