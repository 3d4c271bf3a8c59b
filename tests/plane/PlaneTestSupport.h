// Shared helpers of the plane's tests: a fresh plane per test and readers of its bitmap.
#pragma once

#include "plane/Draw2D.h"
#include "platform/core/FontRaster.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel of `bitmap` that does not hold `background`.
inline PixelSet PixelsNot(const TBitmap& bitmap, uint8_t background) {
    PixelSet pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.ScanLine(y)[x] != background) pixels.insert({x, y});
    return pixels;
}

// The height of a text's cell in the canvas's font: the font's cell, whatever the text. Only
// the tests ask for it, so it is theirs rather than the canvas's.
inline int TextHeight(const TCanvas& canvas, const std::string&) {
    return TextCellHeight(canvas.Font);
}

inline uint8_t PixelAt(const TBitmap& bitmap, int x, int y) {
    return bitmap.ScanLine(y)[x];
}

// A plane created as the start-up creates it, `size` pixels square, default window.
class PlaneTest : public testing::Test {
  protected:
    explicit PlaneTest(int size = 500) : size_(size) {}

    void SetUp() override {
        plane = std::make_unique<TDraw2D>();
        plane->CreatePlane(size_, size_);
        plane->SetWorldWindow(-4, 4, -4, 4);
        // What the Draw command sets before it draws the axes.
        Canvas().Pen.Width = 1;
        Canvas().Font.Height = 10;
    }

    const TBitmap& Bitmap() const { return *plane->Image1->Bitmap(); }
    TCanvas& Canvas() { return *plane->Image1->Canvas(); }

    std::unique_ptr<TDraw2D> plane;

  private:
    int size_;
};
