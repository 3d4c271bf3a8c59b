/*
 * Checks how a TFont becomes a Qt font and how its text is prepared for drawing. ToQFont picks the
 * family, the pixel size and the rendering flags, and the sign of Height decides whether it
 * measures the characters or the whole cell. FontText then converts the string according to the
 * character set.
 */
#include "platform/qt/QtFonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

// Qt substitutes a missing family without a word, so check what it actually resolved.
TEST(Fonts, SansSerifResolvesToInstalledDejaVuSans) {
    TFont font;
    font.Name = "MS Sans Serif";
    font.Height = -15;
    QFontInfo resolved(ToQFont(font));
    EXPECT_EQ(resolved.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(resolved.pixelSize(), 15);
}

TEST(Fonts, RasterisedWithoutAntialiasingAndWithFullHinting) {
    QFont font = ToQFont(TFont{});
    EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias);
    EXPECT_EQ(font.hintingPreference(), QFont::PreferFullHinting);
}

TEST(Fonts, NegativeHeightIsTheCharacterHeight) {
    for (int height : {10, 12, 15}) {
        TFont font;
        font.Height = -height;
        EXPECT_EQ(ToQFont(font).pixelSize(), height);
    }
}

// A positive height bounds the cell, and the cell one pixel taller would not fit.
TEST(Fonts, PositiveHeightIsTheLargestFontWhoseCellFits) {
    for (int height : {10, 13, 20}) {
        TFont font;
        font.Height = height;
        QFont qfont = ToQFont(font);
        EXPECT_LE(QFontMetrics(qfont).height(), height) << height;
        QFont larger = qfont;
        // One size up must overflow the cell, which proves the size is the largest and not merely
        // small enough.
        larger.setPixelSize(qfont.pixelSize() + 1);
        EXPECT_GT(QFontMetrics(larger).height(), height) << height;
    }
}

TEST(Fonts, SymbolCharacterSetShowsLatinLettersAsGreek) {
    TFont symbol;
    symbol.Name = "Symbol";
    symbol.Charset = SYMBOL_CHARSET;
    // Only the letter changes, to rho; the blank and the equals sign pass through. A default font
    // leaves the text as it is.
    EXPECT_EQ(FontText(symbol, "r ="), QString::fromUtf8("ρ ="));
    EXPECT_EQ(FontText(TFont{}, "r ="), QStringLiteral("r ="));
}
