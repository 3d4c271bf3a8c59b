// Colours, fonts, pens, brushes, the 8-bit bitmap and its canvas. Stands in for the component
// library's graphics unit: TColor, TFont, TPen, TBrush, TCanvas and a device-independent
// TBitmap. Leaves out every pixel format but 8 bits a pixel, font styles and pitch, pen
// styles, brush patterns, shapes, fills, stretching and streaming.
#pragma once

#include "platform/core/FontRaster.h"
#include "platform/core/RunTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A colour as 0x00BBGGRR, the layout of the platform's colour values.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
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

// The character set a font is asked for. Kept so that a font reads as designed; text is
// Unicode throughout and only the symbol set changes what a text shows.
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

    // What the rasteriser draws text in.
    operator TTextFont() const { return {Name, Height, Charset == SYMBOL_CHARSET}; }
};

struct TPen {
    TColor Color = clBlack;
    // Kept as set; lines are drawn one pixel wide whatever it holds.
    int Width = 1;
};

// Always solid: the brush fills the background of text.
struct TBrush {
    TColor Color = clWhite;
};

// One colour-table entry, in the byte order of a device-independent bitmap.
struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct TPoint {
    int X = 0;
    int Y = 0;
};

// A graphics operation the bitmap cannot do, such as a row index outside the bitmap.
class EInvalidGraphicOperation : public Exception {
  public:
    using Exception::Exception;
};

class TBitmap;

// Drawing on a bitmap. Colours are mapped to the nearest entry of the bitmap's colour table
// (the first of equally near ones), so nothing is drawn in a colour the table lacks.
class TCanvas {
  public:
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TFont Font;
    TBrush Brush;

    // Called with each TextOut's position and text, and with each LineTo's ends, before they
    // draw: a copy of the drawing can then be made in another medium (a vector file) from the
    // very calls the bitmap took, its text placed without reading glyphs back.
    std::function<void(int X, int Y, const std::string& Text)> OnTextOut;
    std::function<void(TPoint From, TPoint To)> OnLineTo;

    // The device context that SetDIBColorTable (Windows.h) takes: the canvas itself, so that
    // the call finds its bitmap without a cast.
    TCanvas* Handle() { return this; }
    TBitmap* Bitmap() const { return bitmap_; }

    TPoint PenPos() const { return penPos_; }
    void MoveTo(int x, int y);
    // From the pen position up to, not including, (x, y), clipped to the bitmap; the pen
    // ends at (x, y).
    void LineTo(int x, int y);

    // The text's cell, its advance wide and the font's cell high, with its top-left corner at
    // (x, y): glyphs in the font colour, the rest in the brush colour, clipped to the bitmap.
    // The pen moves to the cell's top-right corner.
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text) const;

  private:
    friend class TBitmap;
    explicit TCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

    TBitmap* bitmap_;
    TPoint penPos_;
};

// Only the device format, meaning no colour table yet, and 8 bits a pixel are kept.
enum TPixelFormat { pfDevice, pf8bit };

using TColorTable = std::array<RGBQUAD, 256>;

// A device-independent bitmap of one byte a pixel, each an index into a 256-entry colour
// table; rows are stored top row first. Any write access (a row address, canvas drawing, a
// new colour table) calls OnChange, once until the change has been shown.
class TBitmap {
  public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat value) { pixelFormat_ = value; }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizing keeps the pixels that stay inside; new pixels hold index 0.
    void SetWidth(int value);
    void SetHeight(int value);

    // The address of row `row`'s bytes, row 0 at the top; byte c is the pixel in column c.
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;
    int BytesPerRow() const { return bytesPerRow_; }

    TCanvas* Canvas() { return canvas_.get(); }

    const TColorTable& ColorTable() const { return colorTable_; }
    // The SetDIBColorTable behind the handle: the number of entries set, 0 when refused.
    unsigned SetColorTable(unsigned first, unsigned count, const RGBQUAD* colors);
    // Whether SetColorTable takes entries from `first` on: only an 8-bit bitmap with pixels
    // has a colour table, and `first` must lie in it.
    bool TakesColorTable(unsigned first, const RGBQUAD* colors) const;
    // The colour-table index nearest to `color`, the first of equally near ones.
    uint8_t NearestIndex(TColor color) const;

    // For whoever shows the bitmap: called at the first change after ChangeShown.
    std::function<void()> OnChange;
    void Changed();
    void ChangeShown() { changePending_ = false; }

  private:
    void Resize(int width, int height);

    TPixelFormat pixelFormat_ = pfDevice;
    int width_ = 0;
    int height_ = 0;
    int bytesPerRow_ = 0;
    std::vector<uint8_t> pixels_;
    TColorTable colorTable_{};
    std::unique_ptr<TCanvas> canvas_;
    bool changePending_ = false;
    // The search takes 256 steps and the axes ask it for the same two colours dozens of times
    // a command: the last answers are kept until the colour table changes.
    struct NearestAnswer {
        bool Known = false;
        TColor Color = 0;
        uint8_t Index = 0;
    };
    mutable std::array<NearestAnswer, 4> nearest_{};
    mutable size_t nearestNext_ = 0;
};
