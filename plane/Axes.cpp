// The axes: lines, ticks and numbers drawn with the bitmap's canvas.
#include "Draw2D.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

static_assert(LDBL_MANT_DIG == 64, "the tick positions depend on the extended tenth");

namespace {

// k * step as the processor forms it: the integer loaded exactly, one extended rounding.
Extended Multiple(int64_t k, double step) {
    return static_cast<Extended>(k) * step;
}

// The largest n with n * step <= bound (positive step). The quotient lands within a unit of
// n, and the products decide the rest exactly; a quotient of 2^40 or more is far outside
// the 32-bit range every caller needs, and is answered with `false`.
bool LargestMultipleAtMost(Extended bound, double step, int64_t& n) {
    Extended ratio = bound / step;
    if (!(std::fabs(ratio) < 0x1p40L)) return false;
    int64_t candidate = static_cast<int64_t>(std::floor(ratio));
    while (Multiple(candidate + 1, step) <= bound)
        ++candidate;
    while (Multiple(candidate, step) > bound)
        --candidate;
    n = candidate;
    return true;
}

// Pixel offsets wrap as the original's 32-bit arithmetic does, rather than being undefined.
int32_t Offset(int32_t value, int32_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(offset));
}

// Beyond this many ticks on one axis (only an axis longer than about 4e33, whose step stops
// at 1e30, gets there) ticks crowd several to a pixel, and drawing each of up to 2^32 of
// them would never end: only the last tick of each pixel position is drawn.
constexpr int64_t CrowdedTicks = 4096;

} // namespace

TAxisStep AxisStep(double A, double B) {
    double step = 1e30;
    int exponent = 30;
    Extended length = FSub(B, A);
    // A reversed axis never reaches 3: the step shrinks to zero and the quotient faults.
    while (FDiv(length, step) < 3) {
        step = StoreDouble(FMul(step, 0.1L));
        --exponent;
    }
    return {step, exponent};
}

int32_t FirstTickIndex(double A, double step) {
    // Negative multiples round as the positive ones do, so the search below zero mirrors
    // the one above it.
    bool negative = A < 0;
    int64_t n;
    if (!LargestMultipleAtMost(negative ? -Extended{A} : Extended{A}, step, n)) RaiseInvalidOp();
    if (n < 1) n = 1;
    int64_t first = negative ? -n : n;
    if (first < std::numeric_limits<int32_t>::min() || first > std::numeric_limits<int32_t>::max())
        RaiseInvalidOp();
    return static_cast<int32_t>(first);
}

int64_t LastTickIndex(int32_t first, double B, double step) {
    int64_t n;
    if (!LargestMultipleAtMost(B, step, n))
        return B > 0 ? std::numeric_limits<int64_t>::max() : first;
    int64_t last = n - 1;
    if (last > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int64_t>::max();
    return last < first ? first : last;
}

void TDraw2D::CanvasLine(TWorldPoint A, TWorldPoint B, TColor Color) {
    TCanvas* canvas = Image1->Canvas();
    canvas->Pen.Color = Color;
    int32_t fromX = WorldToPixelX(A.X);
    int32_t fromY = WorldToPixelY(A.Y);
    canvas->MoveTo(fromX, fromY);
    int32_t toX = WorldToPixelX(B.X);
    int32_t toY = WorldToPixelY(B.Y);
    canvas->LineTo(toX, toY);
}

void TDraw2D::HorizontalLine(TColor Color, double XA, double XB, double Y) {
    LineStart.X = XA;
    LineStart.Y = Y;
    LineEnd.X = XB;
    LineEnd.Y = Y;
    CanvasLine(LineStart, LineEnd, Color);
}

void TDraw2D::VerticalLine(TColor Color, double YA, double YB, double X) {
    LineStart.X = X;
    LineStart.Y = YA;
    LineEnd.X = X;
    LineEnd.Y = YB;
    CanvasLine(LineStart, LineEnd, Color);
}

namespace {

// Calls draw(k, position) for the ticks first..last in order, where position(k) is the
// tick's pixel along the axis. Crowded ticks are thinned to the last of each position, found
// by bisection: positions never go back as k grows. A last index past the 32-bit range
// faults after the ticks that fit, where the original's counter would wrap.
template <class Position, class Draw>
void ForEachTick(int32_t first, int64_t last, Position position, Draw draw) {
    constexpr int64_t maxIndex = std::numeric_limits<int32_t>::max();
    int64_t end = std::min(last, maxIndex);
    bool crowded = end - first + 1 > CrowdedTicks;
    for (int64_t k = first; k <= end; ++k) {
        auto at = position(k);
        if (crowded && k < end && position(k + 1) == at) {
            int64_t low = k + 1, high = end; // position(low) == at
            while (low < high) {
                int64_t middle = low + (high - low + 1) / 2;
                if (position(middle) == at)
                    low = middle;
                else
                    high = middle - 1;
            }
            k = low;
        }
        draw(static_cast<int32_t>(k), static_cast<int32_t>(at));
    }
    if (last > maxIndex) RaiseInvalidOp();
}

} // namespace

void TDraw2D::DrawXAxis(TColor Color, double X1, double X2, double Y) {
    HorizontalLine(Color, X1, X2, Y);
    TCanvas* canvas = Image1->Canvas();
    canvas->Font.Color = Color;
    canvas->Pen.Color = Color;
    TAxisStep axis = AxisStep(X1, X2);
    int32_t first = FirstTickIndex(X1, axis.Step);
    int64_t last = LastTickIndex(first, X2, axis.Step);
    int32_t py = WorldToPixelY(Y);
    auto column = [&](int64_t k) { return WorldToPixelX(StoreDouble(Multiple(k, axis.Step))); };
    ForEachTick(first, last, column, [&](int32_t k, int32_t px) {
        canvas->MoveTo(px, Offset(py, -3));
        canvas->LineTo(px, Offset(py, 3));
        canvas->TextOut(Offset(px, 3), Offset(py, 5), std::to_string(k));
    });
    std::string exponent = std::to_string(axis.Exponent);
    canvas->Brush.Color = clWhite;
    int32_t right = WorldToPixelX(X2);
    canvas->TextOut(Offset(right, -40), Offset(py, 5), "*10");
    canvas->TextOut(Offset(right, -20), Offset(py, 1), exponent);
}

void TDraw2D::DrawYAxis(TColor Color, double Y1, double Y2, double X) {
    VerticalLine(Color, Y1, Y2, X);
    TCanvas* canvas = Image1->Canvas();
    canvas->Font.Color = Color;
    canvas->Pen.Color = Color;
    TAxisStep axis = AxisStep(Y1, Y2);
    int32_t first = FirstTickIndex(Y1, axis.Step);
    int64_t last = LastTickIndex(first, Y2, axis.Step);
    int32_t px = WorldToPixelX(X);
    // Rows fall as k grows; negated, they never go back, as ForEachTick needs.
    auto row = [&](int64_t k) { return WorldToPixelY(StoreDouble(Multiple(k, axis.Step))); };
    ForEachTick(
        first, last, [&](int64_t k) { return -int64_t{row(k)}; },
        [&](int32_t k, int32_t) {
            int32_t py = row(k);
            canvas->MoveTo(Offset(px, -3), py);
            canvas->LineTo(Offset(px, 3), py);
            canvas->TextOut(Offset(px, -25), Offset(py, -15), std::to_string(k));
        });
    std::string exponent = std::to_string(axis.Exponent);
    // No brush of its own: the texts stand on whatever brush the x axis left, white.
    int32_t top = WorldToPixelY(Y2);
    canvas->TextOut(Offset(px, 5), Offset(top, 10), "    ");
    canvas->TextOut(Offset(px, 5), Offset(top, 10), "*10");
    canvas->TextOut(Offset(px, 25), Offset(top, 3), exponent);
}
