// Colours, fonts, pens, brushes, the 8-bit bitmap and its canvas. Stands in for the component
// library's graphics unit: TColor, TFont, TPen, TBrush, TCanvas and a device-independent
// TBitmap. Leaves out every pixel format but 8 bits a pixel, font styles and pitch, pen
// styles, brush patterns, shapes, fills, stretching and streaming.
#pragma once

#include <cstdint>
#include <string>

// A colour as 0x00BBGGRR, the layout of the platform's colour values.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
// The system colour of window text, fixed here: there is no desktop scheme to follow.
constexpr TColor clWindowText = clBlack;

constexpr uint8_t GetRValue(TColor color) {
    return color & 0xFF;
}
constexpr uint8_t GetGValue(TColor color) {
    return (color >> 8) & 0xFF;
}
constexpr uint8_t GetBValue(TColor color) {
    return (color >> 16) & 0xFF;
}
constexpr TColor RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return red | (green << 8) | (blue << 16);
}

// The character set a font is asked for. Kept so that a font reads as designed; the Qt
// layer works in Unicode and only the symbol set changes what a text shows.
using TFontCharset = uint8_t;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset EASTEUROPE_CHARSET = 238;

// A font as a value: set its fields and hand it to a canvas or a control.
// Height < 0 is the character (em) height in pixels; Height > 0 the height of the character
// cell, ascent plus descent, in pixels.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    TFontCharset Charset = DEFAULT_CHARSET;
};
