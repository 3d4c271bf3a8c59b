// Text as pixels: the one path by which a canvas's text becomes ink, in the window and in a
// file alike. FreeType renders monochrome, fully hinted glyphs without kerning from a face that
// fontconfig finds, measured the way Qt 6.4 measures the same face, so that labels keep the
// pixels they had when Qt drew them. No shaping: one character, one glyph, left to right.
// Single-threaded, like the canvas that calls it. The canvas (Graphics.h) sits on top: it
// hands its font over as a TTextFont and copies the masks onto its bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A font as the rasteriser needs it: the face asked for, the size as TFont::Height gives it
// (< 0 the em height in pixels, > 0 the cell's), and whether Latin letters stand for Greek ones
// (the symbol character set).
struct TTextFont {
    std::string Name;
    int Height = 0;
    bool Symbol = false;
};

// A text's pixels: its advance wide, the font's cell high, row-major, 1 for ink.
struct TTextMask {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Ink;
};

// The mask of `text` in `font`. Masks are kept per font and text; the reference stays valid
// until the next call.
const TTextMask& TextMaskOf(const TTextFont& font, const std::string& text);

// The font's cell height, ascent plus descent (Height decides the size).
int TextCellHeight(const TTextFont& font);

// The sum of the hinted advances of the text's characters.
int TextAdvance(const TTextFont& font, const std::string& text);

// The family fontconfig is asked for in place of a platform font name: the sans-serif names
// and the symbol font map to DejaVu Sans, which covers Latin and Greek; others pass through.
std::string StandInFamily(const std::string& name);

// The characters `text` shows in `font`: Latin-1 bytes, except in a Symbol font, where Latin
// letters stand for Greek ones (r is rho).
std::u32string TextCharacters(const TTextFont& font, const std::string& text);

// The family of the face that draws `font`; empty when no installed face can show the labels
// and the built-in digits stand in.
std::string TextFaceFamily(const TTextFont& font);

// The face that draws `font`, for a copy of its text in another medium: the face's file and
// its index in the file, the em size in pixels and the ascent (from the cell's top to the
// baseline, in whole pixels). Path is empty when the built-in digits stand in.
struct TTextFace {
    std::string Path;
    int Index = 0;
    int Pixels = 0;
    int Ascent = 0;
};
TTextFace TextFaceOf(const TTextFont& font);
