// The axes: step and exponent, tick indices, tick marks and the positions of every text.
#include "PlaneTestSupport.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct StepCase {
    const char* name;
    double a, b;
    int exponent;
    uint64_t bits;
};

std::ostream& operator<<(std::ostream& out, const StepCase& step) {
    return out << step.name;
}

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
    [](const auto& info) { return std::string(info.param.name); });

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
        int width = Canvas().TextWidth(text.text), height = Canvas().TextHeight(text.text);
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

// With the step stuck at 1e30 an axis can carry billions of ticks; crowded ones are drawn
// once per pixel position, ending with the last tick.
TEST_F(Axes, BillionsOfTicksEndWithTheLastTick) {
    plane->SetWorldWindow(-1e39, 1e39, -4, 4);
    plane->DrawXAxis(clRed, -1e39, 1e39, 0);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_LE(texts.size(), 600u);
    // 10^9 steps of 1e30 (a little more than 10^30) pass 1e39 (a little less than 10^39).
    EXPECT_EQ(texts[texts.size() - 3].text, "999999998");
    // One label per pixel position, from the left edge on.
    EXPECT_EQ(texts.front().x, 3);
    for (size_t k = 1; k + 2 < texts.size(); ++k)
        EXPECT_LT(texts[k - 1].x, texts[k].x);
    EXPECT_EQ(texts.back().text, "30");
}

TEST_F(Axes, LastIndexPastThirtyTwoBitsFaultsAfterTheTicks) {
    plane->SetWorldWindow(0, 3e39, -4, 4);
    EXPECT_THROW(plane->DrawXAxis(clRed, 0, 3e39, 0), EInvalidOp);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "2147483647");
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
    QImage shown = plane->Image1->Widget()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(500, 500));
    EXPECT_TRUE(shown.save(PLANE_TEST_OUTPUT_DIR "/plane_default_axes.png"));
    EXPECT_EQ(QColor(shown.pixel(100, 100)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shown.pixel(62, 248)), QColor(255, 0, 0));
}

} // namespace
