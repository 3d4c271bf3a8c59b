#include "platform/qt/QtFonts.h"

#include "platform/core/FontRaster.h"

#include <QFontMetrics>

QString FontFamilyFor(const std::string& name) {
    return QString::fromStdString(StandInFamily(name));
}

static QFont BaseFont(const TFont& font) {
    QFont result(FontFamilyFor(font.Name));
    // Unhinted or smoothed glyphs differ between rasterisers and platforms; monochrome
    // fully hinted glyphs come out the same on the offscreen and the X11 platform.
    result.setStyleStrategy(QFont::NoAntialias);
    result.setHintingPreference(QFont::PreferFullHinting);
    result.setKerning(false);
    return result;
}

QFont ToQFont(const TFont& font) {
    QFont result = BaseFont(font);
    if (font.Height < 0) {
        result.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // The cell height is ascent plus descent, which grows with the em height in steps
        // that hinting decides, so search for the largest em height whose cell fits.
        int size = font.Height;
        result.setPixelSize(size);
        while (size > 1 && QFontMetrics(result).height() > font.Height) {
            --size;
            result.setPixelSize(size);
        }
    } else {
        result.setPixelSize(11);
    }
    return result;
}

// The controls show the same characters as the picture core draws.
QString FontText(const TFont& font, const std::string& text) {
    std::u32string characters = TextCharacters(font, text);
    return QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
}
