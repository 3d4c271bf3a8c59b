#include "QtFonts.h"

#include <QFontMetrics>

QString FontFamilyFor(const std::string& name) {
    if (name == "MS Sans Serif" || name == "Microsoft Sans Serif" || name == "Symbol" ||
        name.empty())
        return QStringLiteral("DejaVu Sans");
    return QString::fromStdString(name);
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

QString FontText(const TFont& font, const std::string& text) {
    QString result = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (font.Charset != SYMBOL_CHARSET) return result;
    // The symbol font's Greek letters sit at the Latin letters that sound alike.
    static const char16_t lower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    static const char16_t upper[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    for (QChar& character : result) {
        char16_t code = character.unicode();
        if (code >= u'a' && code <= u'z')
            character = QChar(lower[code - u'a']);
        else if (code >= u'A' && code <= u'Z')
            character = QChar(upper[code - u'A']);
    }
    return result;
}
