// The axes: step and exponent, tick indices, tick marks and the positions of every text.
#include "platform/qt/QtNative.h"
#include "tests/plane/PlaneTestSupport.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {

using test_support::PrintTo;
using test_support::RowName;

using test_support::Bits;

struct StepCase {
    const char* Name;
    double a, b;
    int exponent;
    uint64_t bits;
};

class AxisStepTable : public testing::TestWithParam<StepCase> {};

// The steps lie just above the powers of ten, which decides the ticks at exact edges.
TEST_P(AxisStepTable, StepBitsAndExponent) {
    const StepCase& row = GetParam();
    TAxisStep step = AxisStep(row.a, row.b);
    EXPECT_EQ(step.Exponent, row.exponent);
    EXPECT_EQ(Bits(step.Step), row.bits) << std::hexfloat << step.Step;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AxisStepTable,
    testing::Values(StepCase{"ExponentOne", 0, 50, 1, 0x4024000000000002},
                    StepCase{"ExponentZero", -4, 4, 0, 0x3FF0000000000002},
                    StepCase{"ExponentMinusOne", -1, 1, -1, 0x3FB999999999999D},
                    StepCase{"ExponentTwo", -100, 250, 2, Bits(100.00000000000003)},
                    StepCase{"LongAxisKeeps1e30", -1e35, 1e35, 30, Bits(1e30)}),
    RowName());

TEST(AxisStep, ReversedAxisDividesByZero) {
    EXPECT_THROW(AxisStep(4, -4), EZeroDivide);
}

// The first index as the one-by-one search finds it, with 64-bit counters.
int64_t FirstIndexByLoop(double a, double step) {
    auto multiple = [&](int64_t k) { return static_cast<long double>(k) * step; };
    int64_t i;
    if (a >= 0) {
        i = 1;
        while (multiple(i + 1) <= a)
            ++i;
    } else {
        i = -1;
        while (multiple(i - 1) >= a)
            --i;
    }
    return i;
}

int64_t LastIndexByLoop(int64_t first, double b, double step) {
    int64_t k = first;
    while (static_cast<long double>(k + 2) * step <= b)
        ++k;
    return k;
}

// Windows at, just beside and between the multiples of the step, where rounding decides.
TEST(TickIndex, DirectIndicesEqualTheLoops) {
    std::vector<std::pair<double, double>> windows = {
        {-4, 4},          {-1, 1},          {0, 10},        {2.5, 7.5},         {-100, 250},
        {1e6, 1e6 + 1},   {-1e6 - 1, -1e6}, {0.3, 0.30001}, {123.456, 123.457}, {-5e-5, 1e-4},
        {1e-300, 2e-300}, {-3e-7, -1e-7},   {0, 1e-320},    {7e29, 9e30},       {-2e33, 2e33}};
    for (int exponent : {-3, -1, 0, 1, 2, 5})
        for (int k = -40; k <= 40; ++k) {
            double a = k * std::pow(10.0, exponent);
            double length = 5 * std::pow(10.0, exponent);
            for (double edge : {a, std::nextafter(a, -INFINITY), std::nextafter(a, INFINITY)})
                windows.push_back({edge, edge + length});
        }
    for (const auto& [a, b] : windows) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << a << " .. " << b);
        TAxisStep step = AxisStep(a, b);
        int32_t first = FirstTickIndex(a, step.Step);
        ASSERT_EQ(first, FirstIndexByLoop(a, step.Step));
        ASSERT_EQ(LastTickIndex(first, b, step.Step), LastIndexByLoop(first, b, step.Step));
    }
}

TEST(TickIndex, FirstIndexPastThirtyTwoBitsFaults) {
    for (auto [a, b] : {std::pair{1e9, 1e9 + 1}, {-1e300, 1e300}, {-1e9 - 1, -1e9}}) {
        TAxisStep step = AxisStep(a, b);
        EXPECT_THROW(FirstTickIndex(a, step.Step), EInvalidOp) << a;
    }
    // The extremes that still fit.
    EXPECT_EQ(FirstTickIndex(2147483647.5, 1.0), 2147483647);
    EXPECT_EQ(FirstTickIndex(-2147483648.0, 1.0), -2147483647 - 1);
    EXPECT_THROW(FirstTickIndex(2147483648.0, 1.0), EInvalidOp);
}

// --- Drawing ----------------------------------------------------------------------------

struct Text {
    int x, y;
    std::string text;
    bool operator==(const Text&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << "\"" << text.text << "\" at (" << text.x << ", " << text.y << ")";
}

class Axes : public PlaneTest {
  protected:
    void SetUp() override {
        PlaneTest::SetUp();
        Canvas().OnTextOut = [this](int x, int y, const std::string& text) {
            texts.push_back({x, y, text});
        };
    }

    void DrawAxes(double x1, double x2, double y1, double y2) {
        plane->SetWorldWindow(x1, x2, y1, y2);
        plane->DrawXAxis(clRed, x1, x2, 0);
        plane->DrawYAxis(clRed, y1, y2, 0);
    }

    // The labels of the texts, dropping the "*10", blanks and exponent at the end.
    static std::vector<Text> Labels(const std::vector<Text>& texts, size_t tail) {
        return {texts.begin(), texts.end() - static_cast<ptrdiff_t>(tail)};
    }

    std::vector<Text> texts;
};

TEST_F(Axes, DefaultWindowTextsInOrder) {
    DrawAxes(-4, 4, -4, 4);
    std::vector<Text> expected = {
        {65, 255, "-3"},  {128, 255, "-2"},  {190, 255, "-1"}, {253, 255, "0"},  {316, 255, "1"},
        {378, 255, "2"},  {460, 255, "*10"}, {480, 251, "0"},  {225, 423, "-3"}, {225, 360, "-2"},
        {225, 298, "-1"}, {225, 235, "0"},   {225, 172, "1"},  {225, 110, "2"},  {255, 10, "    "},
        {255, 10, "*10"}, {275, 3, "0"}};
    EXPECT_EQ(texts, expected);
}

// From the bitmap: red tick marks six pixels long, the axis lines up to, not including,
// their far ends, and every label in a cell of white with red glyphs at its corner.
TEST_F(Axes, DefaultWindowPixels) {
    DrawAxes(-4, 4, -4, 4);
    const TBitmap& bitmap = Bitmap();
    ASSERT_EQ(bitmap.ColorTable()[IndexRed].rgbRed, 255);
    for (int column : {62, 125, 187, 250, 313, 375})
        for (int row = 247; row <= 252; ++row)
            EXPECT_EQ(PixelAt(bitmap, column, row), IndexRed) << column << "," << row;
    for (int row : {438, 375, 313, 250, 187, 125})
        for (int column = 247; column <= 252; ++column)
            EXPECT_EQ(PixelAt(bitmap, column, row), IndexRed) << column << "," << row;
    EXPECT_EQ(PixelAt(bitmap, 62, 246), IndexWhite);
    EXPECT_EQ(PixelAt(bitmap, 62, 253), IndexWhite);
    for (int column = 0; column < 500; ++column)
        ASSERT_EQ(PixelAt(bitmap, column, 250), IndexRed) << column;
    for (int row = 1; row < 500; ++row)
        ASSERT_EQ(PixelAt(bitmap, 250, row), IndexRed) << row;
    EXPECT_EQ(PixelAt(bitmap, 250, 0), IndexWhite); // the far end of the y axis

    // The canvas's white is the first white entry, 215, unlike the cleared background.
    const uint8_t paper = bitmap.NearestIndex(clWhite);
    ASSERT_EQ(paper, 215);
    for (const Text& text : texts) {
        if (text.text == "    ") continue; // overwritten by "*10"
        SCOPED_TRACE(testing::Message() << text);
        int width = Canvas().TextWidth(text.text), height = TextHeight(Canvas(), text.text);
        ASSERT_GT(width, 0);
        EXPECT_EQ(PixelAt(bitmap, text.x, text.y), paper);
        // The cell begins right there, not a pixel earlier.
        EXPECT_NE(PixelAt(bitmap, text.x - 1, text.y), paper);
        EXPECT_NE(PixelAt(bitmap, text.x, text.y - 1), paper);
        int ink = 0;
        for (int y = text.y; y < text.y + height; ++y)
            for (int x = text.x; x < text.x + width; ++x) {
                uint8_t pixel = PixelAt(bitmap, x, y);
                if (text.text == "*10" && text.x == 460 && x >= 480 && y < 251 + height)
                    continue; // the exponent's cell overlaps
                ASSERT_TRUE(pixel == IndexRed || pixel == paper) << x << "," << y;
                ink += pixel == IndexRed;
            }
        EXPECT_GT(ink, 0);
    }
}

TEST_F(Axes, MinusOneToOneTicksEveryTwentyFivePixels) {
    plane->SetWorldWindow(-1, 1, -4, 4);
    plane->DrawXAxis(clRed, -1, 1, 0);
    std::vector<Text> expected;
    for (int k = -9; k <= 8; ++k)
        expected.push_back({250 + 25 * k + 3, 255, std::to_string(k)});
    expected.push_back({460, 255, "*10"});
    expected.push_back({480, 251, "-1"});
    EXPECT_EQ(texts, expected);
    for (int k = -9; k <= 8; ++k)
        EXPECT_EQ(PixelAt(Bitmap(), 250 + 25 * k, 247), IndexRed) << k;
}

TEST_F(Axes, ZeroToTenByZeroToFiveStartsAtTickOne) {
    DrawAxes(0, 10, 0, 5);
    std::vector<Text> x, y;
    for (int k = 1; k <= 8; ++k)
        x.push_back({50 * k + 3, 505, std::to_string(k)});
    x.push_back({460, 505, "*10"});
    x.push_back({480, 501, "0"});
    for (int k = 1; k <= 3; ++k)
        y.push_back({-25, 500 - 100 * k - 15, std::to_string(k)});
    y.push_back({5, 10, "    "});
    y.push_back({5, 10, "*10"});
    y.push_back({25, 3, "0"});
    std::vector<Text> expected = x;
    expected.insert(expected.end(), y.begin(), y.end());
    EXPECT_EQ(texts, expected);
    for (int row : {400, 300, 200})
        for (int column = 0; column <= 2; ++column)
            EXPECT_EQ(PixelAt(Bitmap(), column, row), IndexRed) << row;
}

TEST_F(Axes, MinusHundredToTwoFiftyTickMinusOneRoundsToColumnZero) {
    plane->SetWorldWindow(-100, 250, -4, 4);
    plane->DrawXAxis(clRed, -100, 250, 0);
    std::vector<Text> expected = {
        {3, 255, "-1"}, {146, 255, "0"}, {289, 255, "1"}, {460, 255, "*10"}, {480, 251, "2"}};
    EXPECT_EQ(texts, expected);
}

TEST_F(Axes, TwoAndAHalfToSevenAndAHalfFirstTickLeftOfThePlane) {
    plane->SetWorldWindow(2.5, 7.5, -4, 4);
    plane->DrawXAxis(clRed, 2.5, 7.5, 0);
    std::vector<Text> expected = {{-47, 255, "2"}, {53, 255, "3"},  {153, 255, "4"},
                                  {253, 255, "5"}, {353, 255, "6"}, {460, 255, "*10"},
                                  {480, 251, "0"}};
    EXPECT_EQ(texts, expected);
}

TEST_F(Axes, ReversedAxisFaultsAfterTheAxisLine) {
    plane->SetWorldWindow(4, -4, -4, 4);
    Canvas().Font.Color = clWhite;
    EXPECT_THROW(plane->DrawXAxis(clRed, 4, -4, 0), EZeroDivide);
    EXPECT_TRUE(texts.empty());
    PixelSet drawn = PixelsNot(Bitmap(), IndexWhite);
    EXPECT_EQ(drawn.size(), 500u); // the axis line, row 250, and no tick
    for (const auto& [x, y] : drawn)
        EXPECT_EQ(y, 250);
    EXPECT_EQ(Canvas().Font.Color, clRed);
    EXPECT_EQ(Canvas().Pen.Color, clRed);
}

TEST_F(Axes, FirstIndexPastThirtyTwoBitsFaultsAfterTheAxisLine) {
    plane->SetWorldWindow(1e9, 1e9 + 1, -4, 4);
    EXPECT_THROW(plane->DrawXAxis(clRed, 1e9, 1e9 + 1, 0), EInvalidOp);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(PixelsNot(Bitmap(), IndexWhite).size(), 500u);
}

TEST_F(Axes, FarFromTheOriginButWithinThirtyTwoBits) {
    plane->SetWorldWindow(1e6, 1e6 + 1, -4, 4);
    plane->DrawXAxis(clRed, 1e6, 1e6 + 1, 0);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front().text, "9999999"); // 10^7 steps lie just past 10^6
    EXPECT_EQ(texts[texts.size() - 1].text, "-1");
}

// With the step stuck at 1e30 an axis can carry billions of ticks; crowded ones are thinned
// to those that stay visible, a few labels a pixel position, ending with the last tick.
TEST_F(Axes, BillionsOfTicksEndWithTheLastTick) {
    plane->SetWorldWindow(-1e39, 1e39, -4, 4);
    plane->DrawXAxis(clRed, -1e39, 1e39, 0);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_LE(texts.size(), 600u);
    // 10^9 steps of 1e30 (a little more than 10^30) pass 1e39 (a little less than 10^39).
    EXPECT_EQ(texts[texts.size() - 3].text, "999999998");
    // From the left edge on, positions never going back; where labels share one, each is
    // wider than the next, which would otherwise hide it.
    EXPECT_EQ(texts.front().x, 3);
    for (size_t k = 1; k + 2 < texts.size(); ++k) {
        EXPECT_LE(texts[k - 1].x, texts[k].x);
        if (texts[k - 1].x == texts[k].x) {
            EXPECT_GT(Canvas().TextWidth(texts[k - 1].text), Canvas().TextWidth(texts[k].text))
                << texts[k];
        }
    }
    EXPECT_EQ(texts.back().text, "30");
}

TEST_F(Axes, LastIndexPastThirtyTwoBitsFaultsAfterTheTicks) {
    plane->SetWorldWindow(0, 3e39, -4, 4);
    EXPECT_THROW(plane->DrawXAxis(clRed, 0, 3e39, 0), EInvalidOp);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "2147483647");
}

// --- Crowded axes -------------------------------------------------------------------------

// The axes as they are defined, every tick one after the other however many there are: the
// reference for the thinned drawing of crowded axes. Only the arithmetic helpers are shared,
// and they are checked against their own loops above.
void PlainXAxis(TDraw2D& plane, TColor color, double x1, double x2, double y) {
    plane.HorizontalLine(color, x1, x2, y);
    TCanvas& canvas = *plane.Image1->Canvas();
    canvas.Font.Color = color;
    canvas.Pen.Color = color;
    TAxisStep axis = AxisStep(x1, x2);
    int32_t py = plane.WorldToPixelY(y);
    for (int64_t k = FirstTickIndex(x1, axis.Step);; ++k) {
        int32_t px =
            plane.WorldToPixelX(static_cast<double>(static_cast<long double>(k) * axis.Step));
        canvas.MoveTo(px, py - 3);
        canvas.LineTo(px, py + 3);
        canvas.TextOut(px + 3, py + 5, std::to_string(k));
        if (!(static_cast<long double>(k + 2) * axis.Step <= x2)) break;
    }
    canvas.Brush.Color = clWhite;
    int32_t right = plane.WorldToPixelX(x2);
    canvas.TextOut(right - 40, py + 5, "*10");
    canvas.TextOut(right - 20, py + 1, std::to_string(axis.Exponent));
}

void PlainYAxis(TDraw2D& plane, TColor color, double y1, double y2, double x) {
    plane.VerticalLine(color, y1, y2, x);
    TCanvas& canvas = *plane.Image1->Canvas();
    canvas.Font.Color = color;
    canvas.Pen.Color = color;
    TAxisStep axis = AxisStep(y1, y2);
    int32_t px = plane.WorldToPixelX(x);
    for (int64_t k = FirstTickIndex(y1, axis.Step);; ++k) {
        int32_t py =
            plane.WorldToPixelY(static_cast<double>(static_cast<long double>(k) * axis.Step));
        canvas.MoveTo(px - 3, py);
        canvas.LineTo(px + 3, py);
        canvas.TextOut(px - 25, py - 15, std::to_string(k));
        if (!(static_cast<long double>(k + 2) * axis.Step <= y2)) break;
    }
    int32_t top = plane.WorldToPixelY(y2);
    canvas.TextOut(px + 5, top + 10, "    ");
    canvas.TextOut(px + 5, top + 10, "*10");
    canvas.TextOut(px + 25, top + 3, std::to_string(axis.Exponent));
}

struct CrowdedWindow {
    const char* Name;
    double x1, x2, y1, y2;
};

class CrowdedAxes : public PlaneTest, public testing::WithParamInterface<CrowdedWindow> {
  protected:
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes;
        for (int row = 0; row < Bitmap().Height(); ++row)
            bytes.insert(bytes.end(), Bitmap().ScanLine(row),
                         Bitmap().ScanLine(row) + Bitmap().Width());
        return bytes;
    }
};

// Thousands of ticks a pixel apart or closer: labels of different lengths share a pixel,
// y-axis ticks cut into the labels below them, and the labels at the left edge are clipped.
// Whatever the thinning leaves out must leave every byte as drawing each tick leaves it.
TEST_P(CrowdedAxes, SameBytesAsEveryTickDrawn) {
    const CrowdedWindow& window = GetParam();
    for (auto [a, b] : {std::pair{window.x1, window.x2}, {window.y1, window.y2}}) {
        double step = AxisStep(a, b).Step;
        int32_t first = FirstTickIndex(a, step);
        ASSERT_GT(LastTickIndex(first, b, step) - first + 1, 4096) << "not crowded";
    }
    const TPen pen = Canvas().Pen;
    const TFont font = Canvas().Font;
    const TBrush brush = Canvas().Brush;
    plane->SetWorldWindow(window.x1, window.x2, window.y1, window.y2);
    plane->DrawXAxis(clRed, window.x1, window.x2, 0);
    plane->DrawYAxis(clRed, window.y1, window.y2, 0);
    std::vector<uint8_t> thinned = Bytes();
    const TPoint penAfter = Canvas().PenPos();

    Canvas().Pen = pen;
    Canvas().Font = font;
    Canvas().Brush = brush;
    plane->FillPlane(IndexWhite);
    PlainXAxis(*plane, clRed, window.x1, window.x2, 0);
    PlainYAxis(*plane, clRed, window.y1, window.y2, 0);
    std::vector<uint8_t> plain = Bytes();

    std::vector<std::pair<int, int>> differing;
    for (size_t at = 0; at < plain.size(); ++at)
        if (plain[at] != thinned[at])
            differing.push_back({static_cast<int>(at % 500), static_cast<int>(at / 500)});
    EXPECT_TRUE(differing.empty()) << differing.size() << " pixels differ, the first at ("
                                   << (differing.empty() ? 0 : differing[0].first) << ", "
                                   << (differing.empty() ? 0 : differing[0].second) << ")";
    EXPECT_EQ(Canvas().PenPos().X, penAfter.X);
    EXPECT_EQ(Canvas().PenPos().Y, penAfter.Y);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CrowdedAxes,
    testing::Values(
        // Just over 4,096 ticks an axis, one to two a pixel.
        CrowdedWindow{"JustCrowded", -2.5e33, 2.5e33, -2.5e33, 2.5e33},
        // The origin on the left and bottom edges: y-axis labels clipped, 9 to 10 and 99 to
        // 100 and 999 to 1000 within one pixel.
        CrowdedWindow{"FromTheOrigin", 0, 1e34, 0, 1e34},
        // Negative labels shorten where -10000 meets -9999: a shorter label cannot cover a
        // longer one.
        CrowdedWindow{"NegativeLabelsShorten", -1.2e34, 3e33, -3e33, 1.2e34},
        // Off the origin altogether, the first tick left of and below the plane.
        CrowdedWindow{"AwayFromTheOrigin", 7.3e33, 2.1e34, -2.9e34, -2.2e33},
        // A hundred thousand ticks an axis, 200 a pixel: the origin's pixel holds labels of
        // seven lengths. (Each tick drawn takes the reference about 14 us.)
        CrowdedWindow{"HundredThousandTicks", -5e34, 5e34, -4e34, 6e34}),
    RowName());

// The thinning compares labels by the sum of their characters' advances: that must be the
// width the canvas gives them.
TEST_F(Axes, LabelWidthIsTheSumOfItsCharactersAdvances) {
    TLabelAdvances advances{};
    for (int digit = 0; digit < 10; ++digit)
        advances.Digit[digit] = Canvas().TextWidth(std::to_string(digit));
    advances.Minus = Canvas().TextWidth("-");
    auto check = [&](int64_t k) {
        ASSERT_EQ(Canvas().TextWidth(std::to_string(k)), LabelWidth(advances, k)) << k;
    };
    for (int64_t k = -20000; k <= 20000; ++k)
        check(k);
    for (int64_t k = std::numeric_limits<int32_t>::min(); k <= std::numeric_limits<int32_t>::max();
         k += 999983)
        check(k);
}

// Digits of several advances, as a stand-in face may have them: the search must find
// exactly what a scan from the top of the range finds.
TEST(LabelWidths, LastWiderLabelEqualsTheScan) {
    const TLabelAdvances advances{{6, 3, 6, 6, 7, 6, 6, 5, 7, 6}, 4};
    EXPECT_EQ(LabelWidth(advances, 0), 6);
    EXPECT_EQ(LabelWidth(advances, -2147483647 - 1), 65);
    const std::pair<int64_t, int64_t> runs[] = {{0, 9},
                                                {-9, -1},
                                                {10, 99},
                                                {-99, -10},
                                                {100, 999},
                                                {-999, -100},
                                                {1000, 9999},
                                                {-9999, -1000},
                                                {12345, 13579},
                                                {-13579, -12345},
                                                {1818, 1818},
                                                {-4444, -4440},
                                                {98765, 99999},
                                                {2147483000, 2147483647},
                                                {-2147483648, -2147483000}};
    for (const auto& [low, high] : runs)
        for (int64_t top = low; top <= high; top += std::max<int64_t>(1, (high - low) / 97))
            for (int width = 0; width <= 80; ++width) {
                int64_t expected = low - 1;
                for (int64_t j = top; j >= low; --j)
                    if (LabelWidth(advances, j) > width) {
                        expected = j;
                        break;
                    }
                ASSERT_EQ(LastLabelWiderThan(advances, low, top, width), expected)
                    << low << ".." << top << " wider than " << width;
            }
    EXPECT_EQ(LastLabelWiderThan(advances, 5, 4, 0), 4);
}

// A picture to look at: the default axes and 3*sin(6t) sampled as the Draw command does.
TEST_F(Axes, WritesAPictureOfTheDefaultPlane) {
    plane->FillPlane(IndexWhite);
    Canvas().Font.Color = clWhite;
    DrawAxes(-4, 4, -4, 4);
    long double step = (6.28L - 0.0L) / 500;
    double dfi = static_cast<double>(step), t = 0;
    int n = 0;
    do {
        double radius = static_cast<double>(3 * std::sin(static_cast<long double>(6 * t)));
        plane->Points[n].X = static_cast<double>(std::cos(static_cast<long double>(t)) * radius);
        plane->Points[n].Y = static_cast<double>(std::sin(static_cast<long double>(t)) * radius);
        t = static_cast<double>(static_cast<long double>(t) + dfi);
        ++n;
    } while (6.28L + dfi >= t && n < 801);
    EXPECT_EQ(n, 502);
    plane->RasterPolyline(plane->Points, static_cast<uint16_t>(n), IndexBlue);
    plane->Image1->Repaint();
    QImage shown = QtWidget(plane->Image1)->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(500, 500));
    EXPECT_TRUE(shown.save(PLANE_TEST_OUTPUT_DIR "/plane_default_axes.png"));
    EXPECT_EQ(QColor(shown.pixel(100, 100)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shown.pixel(62, 248)), QColor(255, 0, 0));
}

} // namespace
