// The Draw command when it fails: formula errors in the modal "Error" dialog, floating-point
// faults in the platform's default error box, and what the bitmap holds afterwards.
#include "tests/panel/PanelTestSupport.h"

using test_support::PrintTo;
using test_support::RowName;

// Message is matched in full, accents included, against both the box and the panel's ErrorText.
// "Chybny vyraz" and "Chybný výraz" are therefore two different results, and an accent changed in
// either place fails its row.
struct FormulaError {
    const char* Name;
    const char* Formula;
    const char* Message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the row type. Without it a failure would print the row as raw bytes.
void PrintTo(const FormulaError& row, std::ostream* out) {
    *out << row.Name;
}

class FormulaErrorTest : public PanelTest, public testing::WithParamInterface<FormulaError> {};

// Shown once; the plane is left cleared with its axes, with no part of the curve, though
// samples before the failing one succeeded.
TEST_P(FormulaErrorTest, ShowsTheMessageOnceAndDrawsNoCurve) {
    const FormulaError& row = GetParam();
    // The panel's own formula is drawn first so that blue pixels exist. Only then does a blue
    // count of zero further down prove that the failing command cleared the old curve.
    Draw();
    ASSERT_GT(CountPixels(Blue), 0);
    Type(Control_Panel->EditEq, row.Formula);
    std::vector<SeenDialog> dialogs = Draw();
    // Asserted, not expected, because the lines below index the first dialog.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Title, "Error");
    EXPECT_EQ(dialogs[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs[0].Text, row.Message);
    EXPECT_EQ(dialogs[0].Buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(Control_Panel->ErrorText, row.Message);
    EXPECT_EQ(CountPixels(Blue), 0);
    EXPECT_GT(CountPixels(Red), 0);
    // The three counts must add up to all 250,000 pixels, so a pixel of any other palette index
    // fails the row even if it is not blue.
    EXPECT_EQ(CountPixels(Background) + CountPixels(LabelWhite) + CountPixels(Red), 500 * 500);
}

// The rows fail at different samples of the default range, t from 0 to 6.28 in steps of 0.01256.
// ln(t) fails at once at t = 0. sqrt(3-t) succeeds up to step 238 (t = 2.98928) and fails at step
// 239 (t = 3.00184). arcsin(t) gets past 1 at step 80 (t = 1.0048). The late rows are the ones
// that show earlier good samples leave no blue.
INSTANTIATE_TEST_SUITE_P(
    Draw, FormulaErrorTest,
    testing::Values(
        FormulaError{"UnbalancedParenthesis", "3*sin(6*t", "Chybny vyraz"},
        FormulaError{"NumberWithTwoPoints", "1.2.3*t", "Chybne cislo"},
        FormulaError{"OperandsSideBySide", "2t", "Chybný výraz"},
        FormulaError{"DivisionByZero", "1/(t-t)", "Dělení nulou"},
        FormulaError{"LogarithmOfZeroAtTheFirstSample", "ln(t)", "Nepřípustný argument logaritmu"},
        FormulaError{"RootOfNegative", "sqrt(3-t)", "Záporný argument odmocniny"},
        FormulaError{"PowerOfNegativeBase", "(t-7)^0.5", "Nepřípustný základ reálné mocniny"},
        FormulaError{"TangentAtHalfPi", "tan(pi/2)", "Nedefinovaný tangens"},
        FormulaError{"ArcSineBeyondOne", "arcsin(t)", "Nepřípustný argument arcsin"},
        FormulaError{"ArcCosineBeyondOne", "arccos(t)", "Nepřípustný argument arccos"},
        FormulaError{"FactorialOfFraction", "fa(t)", "Nepřípustný argument faktoriálu"}),
    RowName());

// The table is built before any test's fixture exists, so a row names its edit by a pointer to
// member, which the test applies to the live panel.
struct Fault {
    const char* Name;
    TEdit* TControl_Panel::*Edit;
    const char* Text;
    const char* Message;
    // What the bitmap holds afterwards.
    enum { PreviousCurve, Cleared, ClearedWithAxes } Bitmap;
};

void PrintTo(const Fault& row, std::ostream* out) {
    *out << row.Name;
}

class FaultTest : public PanelTest, public testing::WithParamInterface<Fault> {};

// The default error box: the application's title, the error icon, the run time's message
// with a full stop, one OK. What was drawn before the fault stays.
TEST_P(FaultTest, EndsTheCommandInTheDefaultErrorBox) {
    const Fault& row = GetParam();
    Draw();
    // The whole bitmap is kept, not just colour counts, because a fault during reading must leave
    // every pixel as it was.
    std::vector<uint8_t> before = Pixels();
    Type(Control_Panel->*row.Edit, row.Text);
    std::vector<SeenDialog> dialogs = Draw();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Title, Application->Title());
    EXPECT_EQ(dialogs[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs[0].Text, std::string(row.Message) + ".");
    EXPECT_EQ(dialogs[0].Buttons, std::vector<std::string>{"OK"});
    // The bitmap tells how far the command got. An unchanged curve means the fault came before the
    // clearing, a blank plane means it came between the clearing and the axes, and axes without a
    // curve mean it came after them.
    switch (row.Bitmap) {
    case Fault::PreviousCurve:
        EXPECT_EQ(Pixels(), before);
        break;
    case Fault::Cleared:
        EXPECT_EQ(CountPixels(Background), 500 * 500);
        break;
    case Fault::ClearedWithAxes:
        EXPECT_EQ(CountPixels(Blue), 0);
        EXPECT_GT(CountPixels(Red), 0);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Draw, FaultTest,
    testing::Values(Fault{"NumberTooLargeForADouble", &TControl_Panel::EditY2, "1e400",
                          "Floating point overflow", Fault::PreviousCurve},
                    Fault{"SegmentsBeyond32Bits", &TControl_Panel::EditSeg, "3e9",
                          "Invalid floating point operation", Fault::PreviousCurve},
                    Fault{"EmptyXWindowFromATrailingBlank", &TControl_Panel::EditX1, "-4 ",
                          "Floating point division by zero", Fault::Cleared},
                    Fault{"EmptyYWindow", &TControl_Panel::EditY2, "-4",
                          "Floating point division by zero", Fault::Cleared},
                    Fault{"NoSegments", &TControl_Panel::EditSeg, "0",
                          "Floating point division by zero", Fault::ClearedWithAxes},
                    Fault{"SegmentsNotANumber", &TControl_Panel::EditSeg, "abc",
                          "Floating point division by zero", Fault::ClearedWithAxes},
                    Fault{"FormulaOverflows", &TControl_Panel::EditEq, "exp(1000)",
                          "Floating point overflow", Fault::ClearedWithAxes},
                    Fault{"FormulaExponentBeyond32Bits", &TControl_Panel::EditEq, "2^10000000000",
                          "Invalid floating point operation", Fault::ClearedWithAxes},
                    Fault{"ZeroToANegativePower", &TControl_Panel::EditEq, "0^(-1)",
                          "Floating point division by zero", Fault::ClearedWithAxes},
                    Fault{"PointFarOutsideTheWindow", &TControl_Panel::EditEq, "10000000000",
                          "Invalid floating point operation", Fault::ClearedWithAxes},
                    Fault{"InfiniteTEnd", &TControl_Panel::EditFi2, "1e6000",
                          "Invalid floating point operation", Fault::ClearedWithAxes}),
    RowName());

// Fields read before the faulting edit keep their new values.
TEST_F(PanelTest, FaultWhileReadingKeepsTheFieldsReadBefore) {
    // No earlier Draw runs in this test, so an X1 of -5 and the formula "t" can only come from the
    // command that faulted on the segments.
    Type(Control_Panel->EditX1, "-5");
    Type(Control_Panel->EditEq, "t");
    Type(Control_Panel->EditSeg, "3e9");
    ASSERT_EQ(Draw().size(), 1u);
    EXPECT_EQ(Control_Panel->FormulaText, "t");
    EXPECT_EQ(Draw2D->X1, -5.0);
    EXPECT_EQ(Draw2D->Fi2, 6.28);
}

// Segments 0 with an empty t range divides zero by zero.
TEST_F(PanelTest, NoSegmentsOverAnEmptyRangeIsAnInvalidOperation) {
    // The t start is 0 by default, so the step is 0/0. With the default end it would be 6.28/0,
    // which is reported as a division by zero instead.
    Type(Control_Panel->EditFi2, "0");
    Type(Control_Panel->EditSeg, "0");
    std::vector<SeenDialog> dialogs = Draw();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, "Invalid floating point operation.");
}

// After a fault the program waits for the next command, which draws as usual.
TEST_F(PanelTest, DrawWorksAgainAfterAFault) {
    Type(Control_Panel->EditSeg, "0");
    // Makes sure the fault really happened; otherwise the second Draw would prove nothing about
    // recovery.
    ASSERT_EQ(Draw().size(), 1u);
    Type(Control_Panel->EditSeg, "500");
    EXPECT_TRUE(Draw().empty());
    EXPECT_GT(CountPixels(Blue), 0);
}
