/*
 * Checks the readers that turn option text into constants, whole numbers, page sizes, colours and
 * dash patterns. Each reader hands back a result whose Ok says whether Value or Error counts. The
 * tests for constants and page sizes run tables of accepted texts against expected values, and
 * tables of refused texts against a fragment of the message. A refusal must also name its option,
 * so the message makes sense by itself on a command line.
 */
#include "figure/Reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct TConstantCase {
    const char* Text;
    double Value;
};

TEST(ReadConstant, ReadsDecimalsAndConstantFormulas) {
    const TConstantCase cases[] = {
        {"2", 2.0},
        {"-1.5e-4", -1.5e-4},
        {"+3", 3.0},
        {"0.1", 0.1},
        {"2*pi", 2 * std::numbers::pi},
        {"-pi/2", -std::numbers::pi / 2},
        {"sqrt(4)", 2.0},
        {"1,5", 1.5},
    };
    for (const TConstantCase& c : cases) {
        // The comparison is exact, so a formula such as 2*pi has to give the very double that the
        // C++ expression gives. A comma also serves as the decimal mark: "1,5" reads as 1.5.
        const TReadResult<double> read = ReadConstant(c.Text, "--t2");
        ASSERT_TRUE(read.Ok) << c.Text << ": " << read.Error;
        EXPECT_EQ(read.Value, c.Value) << c.Text;
    }
}

// Shared by the constant and page size refusals.
struct TRefusal {
    const char* Text;
    const char* Says; // a part of the message after the option's name
};

TEST(ReadConstant, RefusesWhatIsNoConstantNamingTheOption) {
    const TRefusal cases[] = {
        {"", "empty"},
        {"2*t", "is not a constant: it reads t"},
        {"x+1", "it reads x"},
        {"2*", "Chybný výraz"},
        {"2+(", "neither a number nor a formula"},
        {"ln(0)", "has no value"},
        {"1/0", "has no value"},
        {"1e999", "beyond a double's range"},
        {"1e5e5", "neither a number nor a formula"},
    };
    for (const TRefusal& c : cases) {
        const TReadResult<double> read = ReadConstant(c.Text, "--x1");
        EXPECT_FALSE(read.Ok) << c.Text;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(read.Error.rfind("--x1: ", 0), 0u) << read.Error;
        EXPECT_NE(read.Error.find(c.Says), std::string::npos) << c.Text << ": " << read.Error;
        // Holds for the rows that fail as formulas too: the message has to stay on one line.
        EXPECT_EQ(read.Error.find('\n'), std::string::npos);
    }
}

TEST(ReadConstant, QuotesAHugeTextShortly) {
    // 1 << 20 is 1048576 characters, so an error under 200 can't be quoting the text whole.
    const std::string huge(1 << 20, 't');
    const TReadResult<double> read = ReadConstant(huge, "--t1");
    EXPECT_FALSE(read.Ok);
    EXPECT_LT(read.Error.size(), 200u);
}

TEST(ReadWhole, AcceptsDigitsOnlyWithinRange) {
    EXPECT_EQ(ReadWhole("1000", "-n", 1, 1000000).Value, 1000);
    EXPECT_EQ(ReadWhole("+7", "-n", 1, 10).Value, 7);
    // 0 and 1000001 lie one step outside the range. 1.0 and 1e3 are whole in value but refused for
    // their spelling, and the twenty nines exceed int64_t, so overflow must end in a refusal, not
    // a wrapped number.
    for (const char* bad :
         {"", "0", "1000001", "1.0", "1e3", "-5", " 5", "5 ", "99999999999999999999"}) {
        const TReadResult<int64_t> read = ReadWhole(bad, "-n", 1, 1000000);
        EXPECT_FALSE(read.Ok) << bad;
        EXPECT_NE(read.Error.find("-n: "), std::string::npos);
        EXPECT_NE(read.Error.find("from 1 to 1000000"), std::string::npos) << read.Error;
    }
}

struct TSizeCase {
    const char* Text;
    double Dpi;
    double Width, Height; // points
};

TEST(ReadPageSize, ReadsEveryUnit) {
    // An inch is 72 points or 2.54 cm, so a centimetre is about 28.35 points.
    const double cm = 72 / 2.54;
    // One length gives a square page, and a unit at the end covers both lengths. Only px depends
    // on Dpi: 1200 px at 300 dpi is 4 in, or 288 points, while 960 px at 96 dpi is 10 in, or 720.
    const TSizeCase cases[] = {
        {"12cm", 300, 12 * cm, 12 * cm},
        {"16x9cm", 300, 16 * cm, 9 * cm},
        {"16cmx9cm", 300, 16 * cm, 9 * cm},
        {"120mm", 300, 12 * cm, 12 * cm},
        {"4in", 300, 288, 288},
        {"340pt", 300, 340, 340},
        {"1200x900px", 300, 288, 216},
        {"960px", 96, 720, 720},
        {"6inx4in", 300, 432, 288},
        {"10X5cm", 300, 10 * cm, 5 * cm},
        {"8×6in", 300, 576, 432},
        {"2.5in", 300, 180, 180},
    };
    for (const TSizeCase& c : cases) {
        const TReadResult<TPageSize> read = ReadPageSize(c.Text, c.Dpi);
        ASSERT_TRUE(read.Ok) << c.Text << ": " << read.Error;
        EXPECT_NEAR(read.Value.Width, c.Width, 1e-9) << c.Text;
        EXPECT_NEAR(read.Value.Height, c.Height, 1e-9) << c.Text;
    }
}

TEST(ReadPageSize, RefusesWithAClearReason) {
    // A number too large for a double, 1e400, counts as no size at all, while 300cm parses and
    // then fails the range check.
    const TRefusal cases[] = {
        {"", "is not a size"},        {"12", "has no unit"},
        {"12x8", "has no unit"},      {"12km", "unknown unit \"km\""},
        {"12cmx", "is not a size"},   {"x12cm", "is not a size"},
        {"-12cm", "is not a size"},   {"12x8x4cm", "is not a size"},
        {"12 cm", "is not a size"},   {"0.5cm", "out of range"},
        {"300cm", "out of range"},    {"100px", "out of range"}, // a third of an inch at 300 dpi
        {"1e400cm", "is not a size"},
    };
    for (const TRefusal& c : cases) {
        const TReadResult<TPageSize> read = ReadPageSize(c.Text, 300);
        EXPECT_FALSE(read.Ok) << c.Text;
        // ReadPageSize takes no option name, so the prefix is always --size.
        EXPECT_EQ(read.Error.rfind("--size: ", 0), 0u) << read.Error;
        EXPECT_NE(read.Error.find(c.Says), std::string::npos) << c.Text << ": " << read.Error;
    }
}

TEST(ReadColourAndDash, NamesHexAndPatterns) {
    // Six digits leave the colour opaque, alpha 255; with eight, the last pair is the alpha. Hex
    // digits may be of either case.
    EXPECT_EQ(ReadColour("#0072B2", "--color").Value, (TRgba{0, 0x72, 0xB2, 255}));
    EXPECT_EQ(ReadColour("#0072b280", "--color").Value, (TRgba{0, 0x72, 0xB2, 0x80}));
    EXPECT_EQ(ReadColour("vermillion", "--color").Value, (TRgba{0xD5, 0x5E, 0, 255}));
    for (const char* bad : {"", "#12345", "#GG0000", "red", "#1234567"})
        EXPECT_FALSE(ReadColour(bad, "--color").Ok) << bad;

    // A solid line is the empty pattern, and a single length serves as both dash and gap, so "3"
    // becomes 3, 3.
    EXPECT_TRUE(ReadDash("solid", "--dash").Value.empty());
    EXPECT_EQ(ReadDash("4,2", "--dash").Value, (std::vector<double>{4, 2}));
    EXPECT_EQ(ReadDash("3", "--dash").Value, (std::vector<double>{3, 3}));
    for (const char* bad : {"", "4,", ",4", "0,2", "-1,2", "a,b", "1,1,1,1,1,1,1,1,1"})
        EXPECT_FALSE(ReadDash(bad, "--dash").Ok) << bad;
}

} // namespace
