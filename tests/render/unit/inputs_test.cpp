// The inputs as files carry them, and how a number box reads a text.
#include "render/Inputs.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredLine, EveryByteComesBack) {
    // The value holds all 256 bytes, among them NUL and the ";", "=" and "%" that give the line
    // its structure, so the round trip works only if the line escapes those inside a value.
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    TStoredTexts texts = {{"polarcurve.formula", all}, {"polarcurve.x1", ""}, {"k", "3*sin(6*t)"}};
    std::string line = StoredLine(texts);
    // Nothing that XML, a PDF string or a CSV comment would need to escape.
    for (char c : line)
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                    std::string(".*+/^,_-%;=").find(c) != std::string::npos)
            << int{c};
    TStoredTexts back;
    std::string error;
    ASSERT_TRUE(ReadStoredLine(line, back, error)) << error;
    EXPECT_EQ(back, texts);
}

TEST(StoredLine, DamagedLinesAreRefused) {
    TStoredTexts texts;
    std::string error;
    // In order: no mark at all, a mark short of its last letter, an escape cut after one digit, an
    // escape whose digits are not hexadecimal, a pair without "=", and a last pair without its
    // closing ";".
    for (const char* line :
         {"", "polarcurve-input;a=b;", "polarcurve-inputs;a=%4;", "polarcurve-inputs;a=%zz;",
          "polarcurve-inputs;ab;", "polarcurve-inputs;a=b"})
        EXPECT_FALSE(ReadStoredLine(line, texts, error)) << line;
    // The pair itself is well formed. It is refused for its size, since 100 characters exceed the
    // limit of 50 passed last.
    EXPECT_FALSE(ReadStoredLine(std::string(StoredLineMark) + "a=" + std::string(100, 'x') + ";",
                                texts, error, 50));
}

struct ReadingRow {
    const char* Text;
    const char* Reading; // nullptr: read exactly as written
};

TEST(ReadingOf, SaysHowABoxReadsATextThatItReadsOtherwise) {
    // The readings follow no simple "stop at the first bad character" rule: "6,28" stops at 6, but
    // "6.28x" loses its point and gives 628, and "-4 " loses its sign.
    const ReadingRow rows[] = {
        {"6.28", nullptr},
        {"-4", nullptr},
        {"+4", nullptr},
        {" 4", nullptr},
        {"1e3", nullptr},
        {"1e400", nullptr},
        {"500", nullptr},
        {".5", nullptr},
        {"2*pi", "is read as 2"},
        {"6,28", "is read as 6"},
        {"6.28x", "is read as 628"},
        {"-4 ", "is read as 4"},
        {"", "is read as 0"},
        {"-", "is read as 0"},
        {"-.", "is read as -0"},
    };
    for (const ReadingRow& row : rows) {
        auto reading = ReadingOf(row.Text);
        // The message dereferences the reading only when the expectation fails, which is just when
        // there is one.
        if (!row.Reading)
            EXPECT_FALSE(reading) << "'" << row.Text << "' " << *reading;
        else
            EXPECT_EQ(reading.value_or("<exact>"), row.Reading) << "'" << row.Text << "'";
    }
}

TEST(RefusalOf, TextsNoEditCanHold) {
    EXPECT_FALSE(RefusalOf("3*sin(6*t) ž"));
    // The explicit length keeps the NUL and the "b"; built from the literal alone, the string
    // would end after "a" and be an ordinary text.
    EXPECT_TRUE(RefusalOf(std::string("a\0b", 3)));
    // A lead byte without its continuation, then a byte that UTF-8 never uses.
    EXPECT_TRUE(RefusalOf("\xC3"));
    EXPECT_TRUE(RefusalOf("\xFF"));
}

} // namespace
