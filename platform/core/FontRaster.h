// Text as pixels: the one path by which a canvas's text becomes ink, in the window and in a
// file alike. FreeType renders monochrome, fully hinted glyphs without kerning from a face that
// fontconfig finds, measured the way Qt 6.4 measures the same face, so that labels keep the
// pixels they had when Qt drew them. No shaping: one character, one glyph, left to right.
// Single-threaded, like the canvas that calls it.
#pragma once

#include "platform/core/Graphics.h"

#include <cstdint>
#include <string>
#include <vector>

// A text's pixels: its advance wide, the font's cell high, row-major, 1 for ink.
struct TTextMask {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Ink;
};

// The mask of `text` in `font`. Masks are kept per font and text; the reference stays valid
// until the next call.
const TTextMask& TextMaskOf(const TFont& font, const std::string& text);

// The font's cell height, ascent plus descent (TFont::Height decides the size).
int TextCellHeight(const TFont& font);

// The sum of the hinted advances of the text's characters.
int TextAdvance(const TFont& font, const std::string& text);

// The family fontconfig is asked for in place of a platform font name: the sans-serif names
// and the symbol font map to DejaVu Sans, which covers Latin and Greek; others pass through.
std::string StandInFamily(const std::string& name);

// The characters `text` shows in `font`: Latin-1 bytes, except in the symbol character set,
// where Latin letters stand for Greek ones (r is rho).
std::u32string TextCharacters(const TFont& font, const std::string& text);

// The family of the face that draws `font`; empty when no installed face can show the labels
// and the built-in digits stand in.
std::string TextFaceFamily(const TFont& font);

// The face that draws `font`, for a copy of its text in another medium: the face's file and
// its index in the file, the em size in pixels and the ascent (from the cell's top to the
// baseline, in whole pixels). Path is empty when the built-in digits stand in.
struct TTextFace {
    std::string Path;
    int Index = 0;
    int Pixels = 0;
    int Ascent = 0;
};
TTextFace TextFaceOf(const TFont& font);
