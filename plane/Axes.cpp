// The axes: lines, ticks and numbers drawn with the bitmap's canvas.
#include "plane/Draw2D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// them would never end: ForEachTick leaves out those that later ones paint over.
constexpr int64_t CrowdedTicks = 4096;

// The last index whose label has as many characters as k's: labels lengthen at the powers
// of ten going up and shorten there going down towards zero ("-10" to "-9").
int64_t LastOfSameLength(int64_t k) {
    int64_t magnitude = k < 0 ? -k : k, power = 10;
    while (power <= magnitude)
        power *= 10;
    return k < 0 ? -(power / 10) : power - 1;
}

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

int LabelWidth(const TLabelAdvances& advances, int64_t k) {
    int width = k < 0 ? advances.Minus : 0;
    uint64_t magnitude = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
    do {
        width += advances.Digit[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    return width;
}

// A search digit by digit over the magnitudes, most significant first, trying the digits
// in the order that meets the wanted label first (for negative labels the largest is the
// smallest magnitude). A branch ends as soon as even the widest digits in every place left
// cannot pass `width`; once a branch has left both bounds behind that estimate is exact, so
// only the two paths along the bounds can fail deep down, and the search takes a few
// hundred steps at most.
int64_t LastLabelWiderThan(const TLabelAdvances& advances, int64_t low, int64_t high, int width) {
    if (low > high) return low - 1;
    bool negative = high < 0;
    int64_t from = negative ? -high : low, to = negative ? -low : high;
    int wanted = width - (negative ? advances.Minus : 0);
    int widest = *std::max_element(advances.Digit.begin(), advances.Digit.end());
    // Digit `place` of each bound, place 0 the units.
    std::array<int, 20> fromDigits{}, toDigits{};
    int length = 0;
    for (int64_t value = to; value != 0 || length == 0; value /= 10)
        toDigits[length++] = static_cast<int>(value % 10);
    for (int place = 0; place < length; ++place, from /= 10)
        fromDigits[place] = static_cast<int>(from % 10);
    int64_t found = 0;
    // place counts down from the most significant digit, length - 1, to 0.
    auto search = [&](auto& self, int place, bool atFrom, bool atTo, int sum,
                      int64_t value) -> bool {
        if (sum + widest * (place + 1) <= wanted) return false;
        if (place < 0) {
            found = value;
            return true;
        }
        int lowest = atFrom ? fromDigits[place] : 0, highest = atTo ? toDigits[place] : 9;
        for (int step = 0; step <= highest - lowest; ++step) {
            int digit = negative ? lowest + step : highest - step;
            if (self(self, place - 1, atFrom && digit == lowest, atTo && digit == highest,
                     sum + advances.Digit[digit], value * 10 + digit))
                return true;
        }
        return false;
    };
    if (!search(search, length - 1, true, true, 0, 0)) return low - 1;
    return negative ? -found : found;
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

// Calls draw(k, position, withTick) for the ticks first..last in order, where position(k)
// is the tick's pixel along the axis; draw paints the tick's mark when withTick is set, then
// its label. Crowded ticks are thinned, and the picture stays exactly what drawing every
// tick makes: only what something drawn later paints over, pixel for pixel, is left out, so
// no pixel's last writer changes. Ticks at one position are found by bisection, since
// positions never go back as k grows. Of them:
// - only the last one's mark is drawn: every mark at one position covers the same pixels;
// - a label is left out when a later label at the same position is at least as wide. Both
//   stand at the same corner and are as high as the font's cell, and a text fills its whole
//   cell, glyphs in the font colour and the rest in the brush colour, so the later cell
//   covers the earlier one. The widths come from the characters' advances (`measure`), as
//   the canvas itself adds them up. Going back from the last label, a digit search within
//   each run of one sign and number of digits finds the next label wider than all after it.
// The labels kept at one position get narrower one after the other, so there are only as
// many as there are widths, and with digits of one advance, as in the plane's face, at most
// one a run: one mark and a handful of labels a pixel position.
// A last index past the 32-bit range faults after the ticks that fit, where the original's
// counter would wrap.
template <class Position, class Measure, class Draw>
void ForEachTick(int32_t first, int64_t last, Position position, Measure measure, Draw draw) {
    constexpr int64_t maxIndex = std::numeric_limits<int32_t>::max();
    int64_t end = std::min(last, maxIndex);
    bool crowded = end - first + 1 > CrowdedTicks;
    std::optional<TLabelAdvances> advances;
    std::vector<std::pair<int64_t, int64_t>> runs; // first and last index of each run
    std::vector<int64_t> shown;                    // the labels left visible, last first
    for (int64_t k = first; k <= end; ++k) {
        auto at = position(k);
        int64_t lastHere = k;
        if (crowded && k < end && position(k + 1) == at) {
            int64_t low = k + 1, high = end; // position(low) == at
            while (low < high) {
                int64_t middle = low + (high - low + 1) / 2;
                if (position(middle) == at)
                    low = middle;
                else
                    high = middle - 1;
            }
            lastHere = low;
        }
        // From the last label back, each one kept that is wider than every later one.
        shown.assign(1, lastHere);
        if (lastHere > k) {
            if (!advances) advances = measure();
            runs.clear();
            for (int64_t start = k; start <= lastHere; start = runs.back().second + 1)
                runs.push_back({start, std::min(LastOfSameLength(start), lastHere)});
            int widest = LabelWidth(*advances, lastHere);
            for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
                auto [low, high] = *run;
                if (high == lastHere) --high;
                for (int64_t j = LastLabelWiderThan(*advances, low, high, widest); j >= low;
                     j = LastLabelWiderThan(*advances, low, j - 1, widest)) {
                    shown.push_back(j);
                    widest = LabelWidth(*advances, j);
                }
            }
        }
        for (auto label = shown.rbegin(); label != shown.rend(); ++label)
            draw(static_cast<int32_t>(*label), static_cast<int32_t>(at), *label == lastHere);
        k = lastHere;
    }
    if (last > maxIndex) RaiseInvalidOp();
}

TLabelAdvances MeasureLabelAdvances(const TCanvas& canvas) {
    TLabelAdvances advances{};
    for (int digit = 0; digit < 10; ++digit)
        advances.Digit[digit] = canvas.TextWidth(std::string(1, static_cast<char>('0' + digit)));
    advances.Minus = canvas.TextWidth("-");
    return advances;
}

// What tells the two axes apart. Along an axis the ticks' pixels are columns (x axis) or
// rows (y axis); across it stands the one pixel of the axis line.
struct TAxisLayout {
    bool Vertical;
    // A label's corner from its tick's pixel, in columns and rows.
    int32_t LabelDx;
    int32_t LabelDy;
};
constexpr TAxisLayout XAxisLayout{false, 3, 5};
constexpr TAxisLayout YAxisLayout{true, -25, -15};

// The axis line from A to B at `across` (a height for the x axis, a column for the y axis),
// then its ticks and labels; the pen and the font are left in the axis colour. Gives the
// step, whose exponent the caller writes at the far end, and the pixel of the line.
struct TAxisDrawn {
    TAxisStep Axis;
    int32_t Across;
};
TAxisDrawn DrawAxisTicks(TDraw2D& plane, const TAxisLayout& layout, TColor Color, double A,
                         double B, double across) {
    if (layout.Vertical)
        plane.VerticalLine(Color, A, B, across);
    else
        plane.HorizontalLine(Color, A, B, across);
    TCanvas* canvas = plane.Image1->Canvas();
    canvas->Font.Color = Color;
    canvas->Pen.Color = Color;
    TAxisStep axis = AxisStep(A, B);
    int32_t first = FirstTickIndex(A, axis.Step);
    int64_t last = LastTickIndex(first, B, axis.Step);
    int32_t line = layout.Vertical ? plane.WorldToPixelX(across) : plane.WorldToPixelY(across);
    auto along = [&](int64_t k) {
        double value = StoreDouble(Multiple(k, axis.Step));
        return layout.Vertical ? plane.WorldToPixelY(value) : plane.WorldToPixelX(value);
    };
    // Rows fall as k grows; negated, they never go back, as ForEachTick needs.
    auto position = [&](int64_t k) {
        return layout.Vertical ? -int64_t{along(k)} : int64_t{along(k)};
    };
    // A pixel by its places along and across the axis.
    auto pixel = [&](int32_t alongAxis, int32_t acrossAxis) {
        return layout.Vertical ? TPixelPoint{acrossAxis, alongAxis}
                               : TPixelPoint{alongAxis, acrossAxis};
    };
    auto measure = [&] { return MeasureLabelAdvances(*canvas); };
    ForEachTick(first, last, position, measure, [&](int32_t k, int32_t column, bool withTick) {
        // A y label's row comes from its own k, an x label's column from its tick: the same
        // pixel wherever the mapping rises with k, as in every window the plane sets; a
        // window mapped backwards, which only a direct call gives, keeps these pixels too.
        int32_t at = layout.Vertical ? along(k) : column;
        if (withTick) {
            TPixelPoint from = pixel(at, Offset(line, -3)), to = pixel(at, Offset(line, 3));
            canvas->MoveTo(from.X, from.Y);
            canvas->LineTo(to.X, to.Y);
        }
        TPixelPoint corner = pixel(at, line);
        canvas->TextOut(Offset(corner.X, layout.LabelDx), Offset(corner.Y, layout.LabelDy),
                        std::to_string(k));
    });
    return {axis, line};
}

} // namespace

void TDraw2D::DrawXAxis(TColor Color, double X1, double X2, double Y) {
    TAxisDrawn drawn = DrawAxisTicks(*this, XAxisLayout, Color, X1, X2, Y);
    TCanvas* canvas = Image1->Canvas();
    std::string exponent = std::to_string(drawn.Axis.Exponent);
    canvas->Brush.Color = clWhite;
    int32_t right = WorldToPixelX(X2);
    canvas->TextOut(Offset(right, -40), Offset(drawn.Across, 5), "*10");
    canvas->TextOut(Offset(right, -20), Offset(drawn.Across, 1), exponent);
}

void TDraw2D::DrawYAxis(TColor Color, double Y1, double Y2, double X) {
    TAxisDrawn drawn = DrawAxisTicks(*this, YAxisLayout, Color, Y1, Y2, X);
    TCanvas* canvas = Image1->Canvas();
    std::string exponent = std::to_string(drawn.Axis.Exponent);
    // No brush of its own: the texts stand on whatever brush the x axis left, white.
    int32_t top = WorldToPixelY(Y2);
    canvas->TextOut(Offset(drawn.Across, 5), Offset(top, 10), "    ");
    canvas->TextOut(Offset(drawn.Across, 5), Offset(top, 10), "*10");
    canvas->TextOut(Offset(drawn.Across, 25), Offset(top, 3), exponent);
}
