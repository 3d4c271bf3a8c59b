// The Draw command on the inputs that push it hardest: huge powers and factorials, windows at
// the ends of the double range, enormous texts and odd segment counts. Each must end with
// the picture, the message or the fault box its arithmetic leads to. (bench/draw_bench.cpp
// times the same inputs.)
#include "PanelTestSupport.h"

#include <utility>

namespace {

constexpr size_t Megabyte = 1 << 20;

struct Input {
    TEdit* TControl_Panel::*Edit;
    std::string Text;
};

// What the person sees after the command.
enum class Shown {
    Picture,     // no box
    ErrorDialog, // the command's own "Error" dialog
    FaultBox,    // the platform's default error box for a floating-point fault
};

enum class Plane {
    Curve,           // a blue curve
    AxesOnly,        // cleared with (part of) the red axes, no curve
    PreviousPicture, // untouched: the fault came while reading the edits
    DefaultPicture,  // exactly what the default inputs draw
};

struct WorstCase {
    const char* Name;
    std::vector<Input> Inputs;
    Shown Kind;
    std::string Text; // the dialog's message, or the fault box's without its full stop
    Plane Bitmap;
};

void PrintTo(const WorstCase& row, std::ostream* out) {
    *out << row.Name;
}

std::vector<Input> Formula(std::string text) {
    return {{&TControl_Panel::EditEq, std::move(text)}};
}
std::vector<Input> Segments(std::string text) {
    return {{&TControl_Panel::EditSeg, std::move(text)}};
}

// "t+t+...+t" padded with blanks to 100,000 characters: far more than 255 tokens.
std::string LongSum() {
    std::string text = "t";
    while (text.size() + 2 <= 100000)
        text += "+t";
    return text + std::string(100000 - text.size(), ' ');
}

// The default inputs, each a megabyte long: numbers after leading blanks, which the
// conversion skips, and the formula after leading zeros of its first number.
std::vector<Input> MegabyteDefaults() {
    auto padded = [](const std::string& value) {
        return std::string(Megabyte - value.size(), ' ') + value;
    };
    std::string formula = "3*sin(6*t)";
    return {{&TControl_Panel::EditEq, std::string(Megabyte - formula.size(), '0') + formula},
            {&TControl_Panel::EditX1, padded("-4")},
            {&TControl_Panel::EditX2, padded("4")},
            {&TControl_Panel::EditY1, padded("-4")},
            {&TControl_Panel::EditY2, padded("4")},
            {&TControl_Panel::EditFi1, padded("0")},
            {&TControl_Panel::EditFi2, padded("6.28")},
            {&TControl_Panel::EditSeg, padded("500")}};
}

std::vector<Input> MegabyteOfDigits() {
    std::vector<Input> inputs = MegabyteDefaults();
    for (Input& input : inputs)
        input.Text = std::string(Megabyte, '9');
    return inputs;
}

const char* const Overflow = "Floating point overflow";
const char* const InvalidOperation = "Invalid floating point operation";
const char* const DivisionByZero = "Floating point division by zero";
const char* const TooManyPoints = TextTooManyPoints;

std::vector<WorstCase> WorstCases() {
    using enum Shown;
    using enum Plane;
    return {
        // Past t = 1 the power overflows; below, it underflows to 0 quietly.
        {"PowerWithLargestExponent", Formula("t^2147483647"), FaultBox, Overflow, AxesOnly},
        // About 7.2e86: every point lies far outside the 32-bit pixel range.
        {"PowerNearOneWithHugeExponent", Formula("1.0000001^2000000000"), FaultBox,
         InvalidOperation, AxesOnly},
        {"FactorialOfLargestInteger", Formula("fa(2147483647)"), FaultBox, Overflow, AxesOnly},
        // 13! = 6227020800 is a double, but 62.5 pixels a unit puts it outside 32 bits.
        {"FactorialBeyondThePixelRange", Formula("fa(13)"), FaultBox, InvalidOperation, AxesOnly},
        // Counts 2^31 products before dividing: the products overflow first.
        {"PowerWithSmallestExponent", Formula("2^(-2147483648)"), FaultBox, Overflow, AxesOnly},
        // The first tick, 1e10 tenths, does not fit 32 bits.
        {"NarrowXWindowFarFromZero",
         {{&TControl_Panel::EditX1, "1e9"}, {&TControl_Panel::EditX2, "1000000001"}},
         FaultBox,
         InvalidOperation,
         AxesOnly},
        {"XWindowAcrossTheDoubleRange",
         {{&TControl_Panel::EditX1, "-1e300"}, {&TControl_Panel::EditX2, "1e300"}},
         FaultBox,
         InvalidOperation,
         AxesOnly},
        // 5e302 pixels a unit: the second point's row is far outside 32 bits.
        {"TinyYWindow",
         {{&TControl_Panel::EditY1, "0"}, {&TControl_Panel::EditY2, "1e-300"}},
         FaultBox,
         InvalidOperation,
         AxesOnly},
        // 802 samples with this rounding, one more than the point list holds.
        {"HugeTRange",
         {{&TControl_Panel::EditFi2, "1e300"}, {&TControl_Panel::EditSeg, "800"}},
         ErrorDialog,
         TooManyPoints,
         AxesOnly},
        {"FormulaOf100000Characters", Formula(LongSum()), ErrorDialog, "Chybny vyraz", AxesOnly},
        // A blank is no character of a formula, however many.
        {"FormulaAmid100000Blanks",
         Formula(std::string(49995, ' ') + "3*sin(6*t)" + std::string(49995, ' ')), ErrorDialog,
         "Chybny vyraz", AxesOnly},
        {"NumberOf100000Digits", Formula(std::string(100000, '7')), FaultBox, Overflow, AxesOnly},
        {"NestedParentheses100000Deep",
         Formula(std::string(100000, '(') + "t" + std::string(100000, ')')), ErrorDialog,
         "Chybny vyraz", AxesOnly},
        {"MegabyteDefaultsInEveryEdit", MegabyteDefaults(), Picture, "", DefaultPicture},
        // The left end of x already does not fit a double.
        {"MegabyteOfDigitsInEveryEdit", MegabyteOfDigits(), FaultBox, Overflow, PreviousPicture},
        {"SegmentsBeyond32Bits", Segments("3e9"), FaultBox, InvalidOperation, PreviousPicture},
        // t walks away from the bound and never passes it.
        {"NegativeSegments", Segments("-1"), ErrorDialog, TooManyPoints, AxesOnly},
        {"NoSegments", Segments("0"), FaultBox, DivisionByZero, AxesOnly},
        {"SegmentsNotANumber", Segments("abc"), FaultBox, DivisionByZero, AxesOnly},
        {"MostSegmentsThatFit", Segments("800"), Picture, "", Curve},
        {"OneSegmentTooMany", Segments("801"), ErrorDialog, TooManyPoints, AxesOnly},
        {"SegmentsTooLargeForADouble", Segments("1e400"), FaultBox, Overflow, PreviousPicture},
    };
}

class WorstCaseTest : public PanelTest, public testing::WithParamInterface<WorstCase> {
  protected:
    // The texts are set, not typed: typing a megabyte key by key would take hours.
    static void Enter(const std::vector<Input>& inputs) {
        for (const Input& input : inputs)
            (Control_Panel->*input.Edit)->SetText(input.Text);
    }
};

TEST_P(WorstCaseTest, EndsWithWhatItsArithmeticLeadsTo) {
    const WorstCase& row = GetParam();
    ASSERT_TRUE(Draw().empty());
    std::vector<uint8_t> defaultPicture = Pixels();
    Enter(row.Inputs);
    std::vector<SeenDialog> dialogs = Draw();

    switch (row.Kind) {
    case Shown::Picture:
        EXPECT_TRUE(dialogs.empty());
        break;
    case Shown::ErrorDialog:
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Title, "Error");
        EXPECT_EQ(dialogs[0].Text, row.Text);
        break;
    case Shown::FaultBox:
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Title, Application->Title());
        EXPECT_EQ(dialogs[0].Text, row.Text + ".");
        break;
    }
    switch (row.Bitmap) {
    case Plane::Curve:
        EXPECT_GT(CountPixels(Blue), 0);
        break;
    case Plane::AxesOnly:
        EXPECT_EQ(CountPixels(Blue), 0);
        EXPECT_GT(CountPixels(Red), 0);
        break;
    case Plane::PreviousPicture:
    case Plane::DefaultPicture:
        EXPECT_EQ(Pixels(), defaultPicture);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Draw, WorstCaseTest, testing::ValuesIn(WorstCases()),
                         [](const testing::TestParamInfo<WorstCase>& info) {
                             return info.param.Name;
                         });

// --- What the table cannot say ---------------------------------------------------------

// The radius was worked out in full before the point faulted: the fault is the pixel
// range's, not the power's or the factorial's. (The base is the double nearest 1.0000001,
// as the formula's number is.)
TEST_F(PanelTest, HugeConstantRadiusFaultsOnlyInThePixelMapping) {
    struct {
        const char* Formula;
        long double Radius;
    } const rows[] = {{"fa(13)", 6227020800.0L}, {"1.0000001^2000000000", powl(1.0000001, 2e9L)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Formula);
        Type(Control_Panel->EditEq, row.Formula);
        ASSERT_EQ(Draw().size(), 1u);
        EXPECT_NEAR(Draw2D->Radius / row.Radius, 1.0L, 1e-9L);
    }
}

// A window whose fault comes at the first tick keeps the axis line drawn before it, one
// full row and nothing else.
TEST_F(PanelTest, XAxisFaultingAtItsFirstTickLeavesItsLine) {
    for (const char* left : {"1e9", "-1e300"}) {
        SCOPED_TRACE(left);
        Type(Control_Panel->EditX1, left);
        Type(Control_Panel->EditX2, left[0] == '-' ? "1e300" : "1000000001");
        ASSERT_EQ(Draw().size(), 1u);
        EXPECT_EQ(CountPixels(Red), 500);
        for (int column = 0; column < 500; ++column)
            ASSERT_EQ(Pixel(column, 250), Red) << column;
    }
}

// The point list's last entry is used and nothing is written past it, however the count is
// exceeded.
TEST_F(PanelTest, SamplingStopsAtTheLastEntryOfThePointList) {
    struct {
        const char* Segments;
        size_t Dialogs;
    } const rows[] = {{"800", 0}, {"801", 1}, {"-1", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Segments);
        MarkPoints();
        Type(Control_Panel->EditSeg, row.Segments);
        EXPECT_EQ(Draw().size(), row.Dialogs);
        EXPECT_EQ(WrittenPoints(), 801);
    }
}

} // namespace
