// The window and polarcurve-render run the same Draw command on the same texts: the render
// tool's picture must be the window's bitmap, byte for byte, whatever way the command ends.
#include "platform/core/ImageFile.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

namespace {

using test_support::PrintTo;
using test_support::RowName;

// The same strings are typed into the panel and passed to the tool. Settings without a field here,
// such as X2 and the t range, stay at each program's own defaults, so a default changed on one
// side alone can fail these rows.
struct AgreementRow {
    const char* Name;
    std::string Formula;
    std::string X1;
    std::string Segments;
    bool Axes;
    // Whether the command ends with a box, so the tool needs --keep to write the plane.
    bool EndsWithBox;
};

void PrintTo(const AgreementRow& row, std::ostream* out) {
    *out << row.Name;
}

class RenderAgrees : public PanelTest, public testing::WithParamInterface<AgreementRow> {};

TEST_P(RenderAgrees, PictureIsTheWindowsBitmap) {
    const AgreementRow& row = GetParam();
    Type(Control_Panel->EditEq, row.Formula);
    Type(Control_Panel->EditX1, row.X1);
    Type(Control_Panel->EditSeg, row.Segments);
    // A click toggles the box, so it is sent only when the state differs from the row's.
    if (Control_Panel->CheckBox1->Checked() != row.Axes)
        QTest::mouseClick(QtWidget(Control_Panel->CheckBox1), Qt::LeftButton);
    EXPECT_EQ(Draw().empty(), !row.EndsWithBox);

    TScratchFolder folder;
    // The --keep option goes to every row, and the exit code still tells a failed command from a
    // good one.
    std::vector<std::string> arguments = {"-r",         row.Formula, "--x1", row.X1,     "-n",
                                          row.Segments, "--keep",    "-o",   "plane.png"};
    if (!row.Axes) arguments.push_back("--no-axes");
    TProgramRun run = RunProgram(RENDER_TOOL_PATH, arguments, folder.Path());
    EXPECT_EQ(run.ExitCode, row.EndsWithBox ? 1 : 0) << run.Errors;

    std::string bytes = ReadWholeFile(folder / "plane.png");
    TIndexedImage picture;
    std::string error;
    ASSERT_TRUE(DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), picture, error))
        << error;
    // Sizes are asserted first because the loop below uses the window's index on the picture's
    // pixels.
    ASSERT_EQ(picture.Width, Bitmap().Width());
    ASSERT_EQ(picture.Height, Bitmap().Height());
    std::vector<uint8_t> window = Pixels();
    // Differences are counted, so a mismatch prints one number and not up to 250,000 failures.
    size_t differing = 0;
    for (size_t i = 0; i < window.size(); ++i)
        differing += window[i] != picture.Pixels[i];
    EXPECT_EQ(differing, 0u);
    // Equal indices mean equal colours only if both palettes are the same.
    EXPECT_EQ(
        0, std::memcmp(picture.Palette.data(), Bitmap().ColorTable().data(), sizeof(TColorTable)));
}

// In the Fault row X1 is 4, the same as the default X2, so the x window is empty. 801 segments
// need more samples than the point list holds.
const AgreementRow AgreementRows[] = {
    {"Drawn", "3*sin(6*t)", "-4", "500", true, false},
    {"AxesOff", "2+cos(3*t)", "-3", "360", false, false},
    {"FormulaMessage", "ln(t)", "-4", "500", true, true},
    {"Fault", "t", "4", "500", true, true},
    {"TooManyPoints", "t", "-4", "801", true, true},
    {"FaultAfterPartOfTheCurve", "1e10", "-4", "500", true, true},
};

INSTANTIATE_TEST_SUITE_P(Window, RenderAgrees, testing::ValuesIn(AgreementRows), RowName());

} // namespace
