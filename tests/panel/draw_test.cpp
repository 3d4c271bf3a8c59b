// The Draw command when it draws: how many samples it takes, and what the bitmap holds.
#include "platform/qt/QtNative.h"
#include "tests/panel/PanelTestSupport.h"

using test_support::PrintTo;
using test_support::RowName;

TEST_F(PanelTest, DefaultsDrawABlueCurveOverRedAxes) {
    MarkPoints();
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(WrittenPoints(), 502);
    EXPECT_GT(CountPixels(Red), 0);
    EXPECT_GT(CountPixels(Blue), 0);
    // Every petal starts at the origin, which the axes cross: the curve lies on top.
    EXPECT_EQ(Pixel(250, 250), Blue);
    // The x axis runs along row 250 and ends with its "*10" at the right.
    EXPECT_EQ(Pixel(10, 250), Red);
    EXPECT_EQ(Control_Panel->Segments, 500);
    EXPECT_EQ(Control_Panel->FormulaText, "3*sin(6*t)");
    EXPECT_EQ(Control_Panel->ErrorText, "");
    EXPECT_EQ(Draw2D->X1, -4.0);
    EXPECT_EQ(Draw2D->Y2, 4.0);
    EXPECT_EQ(Draw2D->Fi2, 6.28);
}

TEST_F(PanelTest, TwoDrawsInARowLeaveTheSameBitmap) {
    Draw();
    std::vector<uint8_t> first = Pixels();
    Draw();
    EXPECT_EQ(Pixels(), first);
}

TEST_F(PanelTest, WithoutAxesTheSameCurveOnAPlainPlane) {
    Draw();
    std::vector<uint8_t> withAxes = Pixels();
    QTest::mouseClick(QtWidget(Control_Panel->CheckBox1), Qt::LeftButton);
    ASSERT_FALSE(Control_Panel->CheckBox1->Checked());
    Draw();
    std::vector<uint8_t> withoutAxes = Pixels();
    EXPECT_EQ(CountPixels(Red), 0);
    for (size_t i = 0; i < withAxes.size(); ++i) {
        ASSERT_EQ(withAxes[i] == Blue, withoutAxes[i] == Blue) << "pixel " << i;
        if (withoutAxes[i] != Blue) {
            ASSERT_EQ(withoutAxes[i], Background) << "pixel " << i;
        }
    }
}

TEST_F(PanelTest, TypedFormulaIsDrawn) {
    Type(Control_Panel->EditEq, "2");
    Draw();
    // A circle of radius 2: 125 pixels from the centre on each axis.
    EXPECT_EQ(Pixel(375, 250), Blue);
    EXPECT_EQ(Pixel(250, 125), Blue);
    EXPECT_EQ(Pixel(250, 250), Red);
}

// A t end below the t start gives one sample, and one point draws nothing.
TEST_F(PanelTest, ReversedTRangeTakesOneSampleAndDrawsNothing) {
    Type(Control_Panel->EditFi2, "-1");
    MarkPoints();
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(WrittenPoints(), 1);
    EXPECT_EQ(CountPixels(Blue), 0);
    EXPECT_GT(CountPixels(Red), 0);
}

TEST_F(PanelTest, DecimalCommaInAnEditEndsTheNumber) {
    Type(Control_Panel->EditFi2, "6,28");
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(Draw2D->Fi2, 6.0);
}

struct SampleCount {
    const char* Name;
    const char* Start;
    const char* End;
    const char* Segments;
    int Points; // 0: more than the point list holds
    double LastT;
};

void PrintTo(const SampleCount& row, std::ostream* out) {
    *out << row.Name;
}

class SampleCountTest : public PanelTest, public testing::WithParamInterface<SampleCount> {};

// The bound lies one step past the t end and is compared unrounded, so the rounding of the
// accumulated t decides whether the sample past the end is taken. The sampling alone, with
// the t range and step read and formed as Draw forms them.
TEST_P(SampleCountTest, TakesTheSamplesTheRoundingGives) {
    const SampleCount& row = GetParam();
    TDraw2D& plane = *Draw2D;
    plane.Fi1 = StoreDouble(EditTextToFloat(row.Start));
    plane.Fi2 = StoreDouble(EditTextToFloat(row.End));
    int32_t segments = Trunc(StoreDouble(EditTextToFloat(row.Segments)));
    plane.DFi = StoreDouble(FDiv(FSub(plane.Fi2, plane.Fi1), segments));
    std::string errorText;
    TPostfixProgram program{};
    CompileFormula("3*sin(6*t)", errorText, program);
    MarkPoints();
    int32_t count = SamplePolarCurve(plane, PlanProgram(program), errorText);
    if (row.Points == 0) {
        EXPECT_EQ(errorText, TextTooManyPoints);
        EXPECT_EQ(count, 801);
        EXPECT_EQ(WrittenPoints(), 801);
        return;
    }
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(count, row.Points);
    EXPECT_EQ(WrittenPoints(), row.Points);
    double lastT = plane.VarT - plane.DFi;
    EXPECT_NEAR(lastT, row.LastT, 1e-4);
}

// Through the window: the refusal is a box, and the plane keeps its axes and no curve.
TEST_F(PanelTest, TooManySamplesAreRefusedInABox) {
    Type(Control_Panel->EditSeg, "801");
    std::vector<SeenDialog> dialogs = Draw();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Title, "Error");
    EXPECT_EQ(dialogs[0].Text, TextTooManyPoints);
    EXPECT_EQ(CountPixels(Blue), 0);
    EXPECT_GT(CountPixels(Red), 0);
}

// A formula message at one sample: the count says which.
TEST_F(PanelTest, SamplingStopsAtTheSampleWhoseFormulaFails) {
    TDraw2D& plane = *Draw2D;
    plane.Fi1 = 0;
    plane.Fi2 = 3;
    plane.DFi = 0.5;
    std::string errorText;
    TPostfixProgram program{};
    CompileFormula("1/(t-1.5)", errorText, program);
    EXPECT_EQ(SamplePolarCurve(plane, PlanProgram(program), errorText), 3);
    EXPECT_EQ(errorText, MessageDivisionByZero);
    EXPECT_EQ(plane.VarT, 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Draw, SampleCountTest,
    testing::Values(SampleCount{"OneSegment", "0", "6.28", "1", 3, 12.56},
                    SampleCount{"TwoSegments", "0", "6.28", "2", 4, 9.42},
                    SampleCount{"FourSegments", "0", "6.28", "4", 5, 6.28},
                    SampleCount{"Segments100", "0", "6.28", "100", 101, 6.28},
                    SampleCount{"Segments200", "0", "6.28", "200", 202, 6.3114},
                    SampleCount{"Segments360", "0", "6.28", "360", 362, 6.29744},
                    SampleCount{"Segments500", "0", "6.28", "500", 502, 6.29256},
                    SampleCount{"Segments600", "0", "6.28", "600", 601, 6.28},
                    SampleCount{"Segments800", "0", "6.28", "800", 801, 6.28},
                    SampleCount{"Segments801", "0", "6.28", "801", 0, 0},
                    SampleCount{"UnitRange", "0", "1", "10", 12, 1.1},
                    SampleCount{"SymmetricRange", "-3.14", "3.14", "500", 501, 3.14},
                    // t never passes the bound: a zero step, a step away from the end, a
                    // step too small to change t.
                    SampleCount{"EqualEnds", "1", "1", "10", 0, 0},
                    SampleCount{"NegativeSegments", "0", "6.28", "-5", 0, 0},
                    SampleCount{"StepBelowResolution", "1e30", "1.0000000001e30", "1000000000", 0,
                                0}),
    RowName());
