// The Draw command on the inputs that push it hardest: huge powers and factorials, windows at
// the ends of the double range, enormous texts and odd segment counts. Each must end with
// the picture, the message or the fault box its arithmetic leads to. (bench/draw_bench.cpp
// times the same inputs.)
#include "tests/panel/PanelTestSupport.h"
#include "tests/panel/WorstCaseInputs.h"

#include <utility>

namespace {

using test_support::PrintTo;
using test_support::RowName;

using worst_case::Input;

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
    const char* Name; // the name of its inputs in worst_case::All()
    Shown Kind;
    std::string Text; // the dialog's message, or the fault box's without its full stop
    Plane Bitmap;
};

void PrintTo(const WorstCase& row, std::ostream* out) {
    *out << row.Name;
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
        {"PowerWithLargestExponent", FaultBox, Overflow, AxesOnly},
        // About 7.2e86: every point lies far outside the 32-bit pixel range.
        {"PowerNearOneWithHugeExponent", FaultBox, InvalidOperation, AxesOnly},
        {"FactorialOfLargestInteger", FaultBox, Overflow, AxesOnly},
        // 13! = 6227020800 is a double, but 62.5 pixels a unit puts it outside 32 bits.
        {"FactorialBeyondThePixelRange", FaultBox, InvalidOperation, AxesOnly},
        // Counts 2^31 products before dividing: the products overflow first.
        {"PowerWithSmallestExponent", FaultBox, Overflow, AxesOnly},
        // The first tick, 1e10 tenths, does not fit 32 bits.
        {"NarrowXWindowFarFromZero", FaultBox, InvalidOperation, AxesOnly},
        {"XWindowAcrossTheDoubleRange", FaultBox, InvalidOperation, AxesOnly},
        // 5e302 pixels a unit: the second point's row is far outside 32 bits.
        {"TinyYWindow", FaultBox, InvalidOperation, AxesOnly},
        // 802 samples with this rounding, one more than the point list holds.
        {"HugeTRange", ErrorDialog, TooManyPoints, AxesOnly},
        {"FormulaOf100000Characters", ErrorDialog, "Chybny vyraz", AxesOnly},
        // A blank is no character of a formula, however many.
        {"FormulaAmid100000Blanks", ErrorDialog, "Chybny vyraz", AxesOnly},
        {"NumberOf100000Digits", FaultBox, Overflow, AxesOnly},
        {"NestedParentheses100000Deep", ErrorDialog, "Chybny vyraz", AxesOnly},
        {"MegabyteDefaultsInEveryEdit", Picture, "", DefaultPicture},
        // The left end of x already does not fit a double.
        {"MegabyteOfDigitsInEveryEdit", FaultBox, Overflow, PreviousPicture},
        {"SegmentsBeyond32Bits", FaultBox, InvalidOperation, PreviousPicture},
        // t walks away from the bound and never passes it.
        {"NegativeSegments", ErrorDialog, TooManyPoints, AxesOnly},
        {"NoSegments", FaultBox, DivisionByZero, AxesOnly},
        {"SegmentsNotANumber", FaultBox, DivisionByZero, AxesOnly},
        {"MostSegmentsThatFit", Picture, "", Curve},
        {"OneSegmentTooMany", ErrorDialog, TooManyPoints, AxesOnly},
        {"SegmentsTooLargeForADouble", FaultBox, Overflow, PreviousPicture},
        {"PowerLoopsOfConstants", Picture, "", Curve},
        {"PowerLoopsOfT", Picture, "", Curve},
        {"AxesOfBillionsOfTicks", Picture, "", Curve},
    };
}

class WorstCaseTest : public PanelTest, public testing::WithParamInterface<WorstCase> {
  protected:
    // The texts are set, not typed: typing a megabyte key by key would take hours.
    static const std::vector<Input>& InputsNamed(const std::string& name) {
        for (const worst_case::Inputs& inputs : worst_case::All())
            if (inputs.Name == name) return inputs.Texts;
        ADD_FAILURE() << "no inputs named " << name;
        static const std::vector<Input> none;
        return none;
    }
    static void Enter(const std::vector<Input>& inputs) {
        for (const Input& input : inputs)
            (Control_Panel->*input.Edit)->SetText(input.Text);
    }
};

TEST_P(WorstCaseTest, EndsWithWhatItsArithmeticLeadsTo) {
    const WorstCase& row = GetParam();
    ASSERT_TRUE(Draw().empty());
    std::vector<uint8_t> defaultPicture = Pixels();
    Enter(InputsNamed(row.Name));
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

INSTANTIATE_TEST_SUITE_P(Draw, WorstCaseTest, testing::ValuesIn(WorstCases()), RowName());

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
