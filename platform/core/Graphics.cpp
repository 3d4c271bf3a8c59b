#include "platform/core/Graphics.h"

#include "platform/core/FontRaster.h"

#include <algorithm>
#include <cstdlib>

// --- TBitmap ----------------------------------------------------------------------------

TBitmap::TBitmap() : canvas_(new TCanvas(this)) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int value) {
    Resize(value, height_);
}
void TBitmap::SetHeight(int value) {
    Resize(width_, value);
}

void TBitmap::Resize(int width, int height) {
    if (width < 0 || height < 0) throw EInvalidGraphicOperation("Invalid bitmap size");
    // Rows are padded to whole 32-bit words, as a device-independent bitmap's are.
    int bytesPerRow = (width + 3) / 4 * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(bytesPerRow) * height, 0);
    for (int row = 0; row < std::min(height, height_); ++row)
        std::copy_n(&pixels_[static_cast<size_t>(row) * bytesPerRow_], std::min(width, width_),
                    &pixels[static_cast<size_t>(row) * bytesPerRow]);
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
    bytesPerRow_ = bytesPerRow;
    Changed();
}

uint8_t* TBitmap::ScanLine(int row) {
    const TBitmap& self = *this;
    uint8_t* address = const_cast<uint8_t*>(self.ScanLine(row));
    Changed();
    return address;
}

const uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return &pixels_[static_cast<size_t>(row) * bytesPerRow_];
}

bool TBitmap::TakesColorTable(unsigned first, const RGBQUAD* colors) const {
    return pixelFormat_ == pf8bit && width_ != 0 && height_ != 0 && first < colorTable_.size() &&
           colors != nullptr;
}

unsigned TBitmap::SetColorTable(unsigned first, unsigned count, const RGBQUAD* colors) {
    if (!TakesColorTable(first, colors)) return 0;
    unsigned loaded = std::min<unsigned>(count, colorTable_.size() - first);
    std::copy_n(colors, loaded, colorTable_.begin() + first);
    nearest_.fill({});
    Changed();
    return loaded;
}

uint8_t TBitmap::NearestIndex(TColor color) const {
    for (const NearestAnswer& answer : nearest_)
        if (answer.Known && answer.Color == color) return answer.Index;
    int red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    int best = 0;
    long bestDistance = -1;
    for (int index = 0; index < static_cast<int>(colorTable_.size()); ++index) {
        const RGBQUAD& entry = colorTable_[index];
        long distance = (entry.rgbRed - red) * (entry.rgbRed - red) +
                        (entry.rgbGreen - green) * (entry.rgbGreen - green) +
                        (entry.rgbBlue - blue) * (entry.rgbBlue - blue);
        if (bestDistance < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    nearest_[nearestNext_] = {true, color, static_cast<uint8_t>(best)};
    nearestNext_ = (nearestNext_ + 1) % nearest_.size();
    return static_cast<uint8_t>(best);
}

void TBitmap::Changed() {
    if (changePending_) return;
    changePending_ = true;
    if (OnChange) OnChange();
}

// --- TCanvas ----------------------------------------------------------------------------

void TCanvas::MoveTo(int x, int y) {
    penPos_ = {x, y};
}

// Pixel i of a line lies i steps along the longer axis from the start, and the nearer of
// the two candidates along the shorter one, a tie staying on the start's side (as the
// raster lines of the plane decide ties). Computing each pixel directly lets the loop visit
// only the steps whose longer coordinate is inside the bitmap, however long the line is.
void TCanvas::LineTo(int x, int y) {
    TPoint start = penPos_;
    if (OnLineTo) OnLineTo(start, {x, y});
    penPos_ = {x, y};
    int64_t dx = int64_t{x} - start.X, dy = int64_t{y} - start.Y;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int64_t steps = std::llabs(major), minorLength = std::llabs(minor);
    if (steps == 0) return;
    int64_t majorStart = xMajor ? start.X : start.Y, minorStart = xMajor ? start.Y : start.X;
    int64_t majorLimit = xMajor ? bitmap_->Width() : bitmap_->Height();
    int64_t minorLimit = xMajor ? bitmap_->Height() : bitmap_->Width();
    int majorSign = major > 0 ? 1 : -1, minorSign = minor >= 0 ? 1 : -1;

    // The steps i in [0, steps) with 0 <= majorStart + majorSign * i < majorLimit.
    int64_t first = majorSign > 0 ? -majorStart : majorStart - (majorLimit - 1);
    int64_t last = majorSign > 0 ? majorLimit - 1 - majorStart : majorStart;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps - 1);
    if (first > last) return;

    uint8_t index = bitmap_->NearestIndex(Pen.Color);
    for (int64_t i = first; i <= last; ++i) {
        // 2 * i * minorLength reaches 2^65 for the longest lines: widen before multiplying.
        __int128 twice = static_cast<__int128>(2 * i) * minorLength + steps - 1;
        int64_t offset = static_cast<int64_t>(twice / (2 * steps));
        int64_t majorAt = majorStart + majorSign * i, minorAt = minorStart + minorSign * offset;
        if (minorAt < 0 || minorAt >= minorLimit) continue;
        int64_t column = xMajor ? majorAt : minorAt, row = xMajor ? minorAt : majorAt;
        bitmap_->ScanLine(static_cast<int>(row))[column] = index;
    }
}

int TCanvas::TextWidth(const std::string& text) const {
    return TextAdvance(Font, text);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    if (OnTextOut) OnTextOut(x, y, text);
    // A font of the rasteriser's own, named: the mask lives in the rasteriser's cache, not in
    // the font it is asked for.
    const TTextFont font = Font;
    const TTextMask& mask = TextMaskOf(font, text);
    int width = mask.Width;
    int height = mask.Height;
    // The pen moves past the text; coordinates wrap in 32 bits as the platform's do.
    penPos_ = {static_cast<int>(static_cast<uint32_t>(x) + static_cast<uint32_t>(width)), y};
    if (width <= 0 || height <= 0) return;

    uint8_t colors[2] = {bitmap_->NearestIndex(Brush.Color), bitmap_->NearestIndex(Font.Color)};
    int64_t top = std::max<int64_t>(y, 0),
            bottom = std::min<int64_t>(int64_t{y} + height, bitmap_->Height());
    int64_t left = std::max<int64_t>(x, 0),
            right = std::min<int64_t>(int64_t{x} + width, bitmap_->Width());
    for (int64_t row = top; row < bottom; ++row) {
        uint8_t* pixels = bitmap_->ScanLine(static_cast<int>(row));
        const uint8_t* ink = mask.Ink.data() + static_cast<size_t>(row - y) * width;
        for (int64_t column = left; column < right; ++column)
            pixels[column] = colors[ink[column - x]];
    }
}
