// Text as pixels: the face fontconfig finds, the sizes TFont::Height asks for, and glyphs
// exactly as the plane's labels have always looked (the pictures below are Qt 6.4's rendering
// of the same face, monochrome and fully hinted).
#include "platform/core/FontRaster.h"
#include "platform/core/Graphics.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>

namespace {

using test_support::PrintTo;
using test_support::RowName;

TFont FontOfHeight(int height) {
    TFont font;
    font.Height = height;
    return font;
}

std::string Picture(const TTextMask& mask) {
    std::string picture;
    for (int y = 0; y < mask.Height; ++y) {
        for (int x = 0; x < mask.Width; ++x)
            picture += mask.Ink[static_cast<size_t>(y) * mask.Width + x] ? '#' : '.';
        picture += '\n';
    }
    return picture;
}

bool HasInk(const TTextMask& mask) {
    return std::count(mask.Ink.begin(), mask.Ink.end(), 1) > 0;
}

TEST(FontRaster, PlatformSansSerifNamesDrawInDejaVuSans) {
    for (const char* name : {"MS Sans Serif", "Microsoft Sans Serif", "Symbol", ""}) {
        TFont font;
        font.Name = name;
        EXPECT_EQ(StandInFamily(name), "DejaVu Sans") << name;
        EXPECT_EQ(TextFaceFamily(font), "DejaVu Sans") << name;
    }
    EXPECT_EQ(StandInFamily("DejaVu Serif"), "DejaVu Serif");
}

// The sizes and advances Qt 6.4 measured for DejaVu Sans: a negative height is the em size;
// a positive one bounds the cell (10 gives em 9, whose cell is 10; em 10 has a cell of 11);
// 0 is em 11.
struct SizeCase {
    const char* Name;
    int height;
    int cellHeight;
    int advanceOfZero;
    int advanceOfMinus12;
};

class Sizes : public testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, CellAndAdvancesAsQtMeasuredThem) {
    const SizeCase& size = GetParam();
    TFont font = FontOfHeight(size.height);
    EXPECT_EQ(TextCellHeight(font), size.cellHeight);
    EXPECT_EQ(TextAdvance(font, "0"), size.advanceOfZero);
    EXPECT_EQ(TextAdvance(font, "-12"), size.advanceOfMinus12);
    const TTextMask mask = TextMaskOf(font, "-12");
    EXPECT_EQ(mask.Width, size.advanceOfMinus12);
    EXPECT_EQ(mask.Height, size.cellHeight);
    EXPECT_EQ(mask.Ink.size(), static_cast<size_t>(mask.Width) * mask.Height);
}

INSTANTIATE_TEST_SUITE_P(
    FontRaster, Sizes,
    testing::Values(SizeCase{"Cell10", 10, 10, 6, 15}, SizeCase{"Cell13", 13, 13, 7, 18},
                    SizeCase{"Cell20", 20, 20, 11, 28}, SizeCase{"Em10", -10, 11, 6, 16},
                    SizeCase{"Em11", -11, 13, 7, 18}, SizeCase{"Em12", -12, 14, 8, 20},
                    SizeCase{"Em15", -15, 18, 10, 25}, SizeCase{"Default", 0, 13, 7, 18},
                    SizeCase{"Smallest", 1, 1, 1, 2}),
    RowName());

// The axes' labels in the plane's font, pixel for pixel as Qt drew them.
TEST(FontRaster, AxisLabelsKeepTheirPixels) {
    TFont font = FontOfHeight(10);
    EXPECT_EQ(Picture(TextMaskOf(font, "*10")), ".................\n"
                                                "#.#.#..##....##..\n"
                                                ".###....#...#..#.\n"
                                                ".###....#...#..#.\n"
                                                "#.#.#...#...#..#.\n"
                                                "........#...#..#.\n"
                                                "........#...#..#.\n"
                                                ".......###...##..\n"
                                                ".................\n"
                                                ".................\n");
    EXPECT_EQ(Picture(TextMaskOf(font, "-12")), "...............\n"
                                                ".....##....##..\n"
                                                "......#...#..#.\n"
                                                "......#......#.\n"
                                                "......#.....#..\n"
                                                ".##...#....#...\n"
                                                "......#...#....\n"
                                                ".....###..####.\n"
                                                "...............\n"
                                                "...............\n");
}

// "-3" must never read "3": the minus sign has ink at every size the plane and panel use.
TEST(FontRaster, MinusSignHasInk) {
    for (int height : {10, -10, -11, -12, -15, 0}) {
        const TTextMask mask = TextMaskOf(FontOfHeight(height), "-");
        EXPECT_GT(mask.Width, 0) << height;
        EXPECT_TRUE(HasInk(mask)) << height;
    }
}

TEST(FontRaster, BlanksAndEmptyTextHaveNoInk) {
    TFont font = FontOfHeight(10);
    const TTextMask blanks = TextMaskOf(font, "    ");
    EXPECT_GT(blanks.Width, 0);
    EXPECT_FALSE(HasInk(blanks));
    const TTextMask empty = TextMaskOf(font, "");
    EXPECT_EQ(empty.Width, 0);
    EXPECT_TRUE(empty.Ink.empty());
}

// A kept mask is keyed by the whole font: the same text in another size or character set is
// another picture.
TEST(FontRaster, MasksAreKeptPerFontAndText) {
    TFont small = FontOfHeight(10), large = FontOfHeight(-15);
    std::string smallPicture = Picture(TextMaskOf(small, "r"));
    EXPECT_NE(Picture(TextMaskOf(large, "r")), smallPicture);
    TFont symbol = small;
    symbol.Name = "Symbol";
    symbol.Charset = SYMBOL_CHARSET;
    EXPECT_NE(Picture(TextMaskOf(symbol, "r")), smallPicture);
    EXPECT_EQ(Picture(TextMaskOf(small, "r")), smallPicture);
}

TEST(FontRaster, SymbolCharacterSetShowsLatinLettersAsGreek) {
    TFont symbol;
    symbol.Name = "Symbol";
    symbol.Charset = SYMBOL_CHARSET;
    EXPECT_EQ(TextCharacters(symbol, "r = aZ"), U"ρ = αΖ");
    EXPECT_EQ(TextCharacters(TFont{}, "r ="), U"r =");
    // Other bytes are Latin-1 in every character set.
    EXPECT_EQ(TextCharacters(symbol, "\xB0\xE9"), U"°é");
}

// Heights no caller should pass still give a bounded cell and no fault.
TEST(FontRaster, ExtremeHeightsStayBounded) {
    for (int height : {INT_MIN, INT_MAX, -100000}) {
        TFont font = FontOfHeight(height);
        int cell = TextCellHeight(font);
        EXPECT_GT(cell, 0) << height;
        EXPECT_LT(cell, 2000) << height;
        EXPECT_EQ(TextMaskOf(font, "8").Height, cell) << height;
    }
}

} // namespace
