// A figure's display list painted by cairo: a PNG (anti-aliased, RGBA, at a resolution of its
// own) and a PDF (its text in DejaVu Sans, embedded). Each carries the figure's stored line.
#pragma once

#include "figure/DisplayList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The advance of `utf8` at `fontSize` points in the font the figure is painted in, for
// BuildFigure to lay its labels out by. Throws when the font or cairo cannot be opened.
double FigureTextWidth(std::string_view utf8, double fontSize);

// The page's size in pixels at `dpi`.
int FigurePixels(double points, double dpi);

// The list painted on pixels at `dpi`, as cairo keeps them: a native-endian word a pixel, its
// colour premultiplied by its alpha. The memory is mapped whole at once: on a page of a few
// million pixels, taking it a page at a time as it is first touched would cost more than the
// painting.
class TFigureRaster {
  public:
    TFigureRaster(const TDisplayList& list, double dpi);
    ~TFigureRaster();
    TFigureRaster(const TFigureRaster&) = delete;
    TFigureRaster& operator=(const TFigureRaster&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row y as unpremultiplied RGBA, 4 * Width bytes into `out`.
    void Row(int y, uint8_t* out) const;

  private:
    int width_ = 0, height_ = 0;
    TRgba background_;
    uint32_t* pixels_ = nullptr;
    size_t bytes_ = 0;
};

// The list painted on pixels, as unpremultiplied RGBA rows, top row first.
std::vector<uint8_t> PaintFigurePixels(const TDisplayList& list, double dpi, int& width,
                                       int& height);

// The pixels as a PNG: 8-bit RGBA, its resolution given, the stored line as a text.
std::vector<uint8_t> EncodeFigurePng(const TFigureRaster& raster, double dpi,
                                     const std::string& storedLine);

// The RGBA pixels of a PNG EncodeFigurePng wrote, of the size given; false with a reason for
// any other.
bool DecodeFigurePng(const std::vector<uint8_t>& bytes, int width, int height,
                     std::vector<uint8_t>& rgba, std::string& error);

std::vector<uint8_t> EncodeFigurePdf(const TDisplayList& list, const std::string& title,
                                     const std::string& storedLine);
