// The two windows as the program starts them, the Tab cycle, and what closing them does.
#include "platform/qt/QtNative.h"
#include "tests/panel/PanelTestSupport.h"

#include <QLabel>

// The outer size exceeds the client area by 8 across and 27 down (200 - 192 and 333 - 306). The
// plane's window has the same margins, so a change to the frame's measurements shows in both
// tests.
TEST_F(PanelTest, PanelStandsAsDesigned) {
    const TControl_Panel& panel = *Control_Panel;
    EXPECT_EQ(panel.Caption(), "Control_Panel");
    EXPECT_EQ(panel.Left(), 195);
    EXPECT_EQ(panel.Top(), 40);
    EXPECT_EQ(panel.Width(), 200);
    EXPECT_EQ(panel.Height(), 333);
    EXPECT_EQ(panel.ClientWidth(), 192);
    EXPECT_EQ(panel.ClientHeight(), 306);
    EXPECT_TRUE(panel.Visible());
    EXPECT_FALSE(panel.Scaled());
    EXPECT_EQ(panel.Font().Name, "MS Sans Serif");
    // By the Windows convention a negative height gives the character height, without the internal
    // leading that a positive cell height includes.
    EXPECT_EQ(panel.Font().Height, -10);
}

// The panel ends at 195 + 200 = 395 and the plane starts at 400, which leaves a gap of 5 pixels.
TEST_F(PanelTest, PlaneIsTheMainWindowBesideThePanel) {
    EXPECT_EQ(Application->MainForm(), Draw2D);
    EXPECT_EQ(Draw2D->Caption(), "Polar Curve");
    EXPECT_EQ(Draw2D->Left(), 400);
    EXPECT_EQ(Draw2D->Top(), 40);
    EXPECT_EQ(Draw2D->Width(), 508);
    EXPECT_EQ(Draw2D->Height(), 527);
    EXPECT_EQ(Draw2D->ClientWidth(), 500);
    EXPECT_EQ(Draw2D->ClientHeight(), 500);
    EXPECT_TRUE(Draw2D->Visible());
    // The form's own flag and the Qt widget's state are checked separately, since the flag alone
    // would not show that a window is up.
    EXPECT_TRUE(QtWidget(Draw2D)->isVisible());
}

TEST_F(PanelTest, PlaneStartsWhite) {
    EXPECT_EQ(Bitmap().Width(), 500);
    EXPECT_EQ(Bitmap().Height(), 500);
    EXPECT_EQ(CountPixels(Background), 500 * 500);
}

// The design's table, with the text each control shows and the tab number it holds.
TEST_F(PanelTest, ControlsStandAsDesigned) {
    const TControl_Panel& panel = *Control_Panel;
    // Control is only the common base pointer, so Shown is read through the concrete type while
    // the table is built: Caption for buttons and the check box, Text for edits.
    struct Row {
        const char* Name;
        TWinControl* Control;
        std::string Shown;
        int Left, Top, Width, Height;
        const char* Text;
        int TabOrder;
    };
    // The tab numbers have gaps at 2, 7, 8, 12 to 14 and 17. The static texts hold those, and the
    // two tables together use 0 to 17 once each, so a new control has to fit into both.
    const Row rows[] = {
        {"Button1", panel.Button1, panel.Button1->Caption(), 20, 7, 65, 26, "Draw", 0},
        {"Button2", panel.Button2, panel.Button2->Caption(), 98, 7, 59, 26, "Exit", 1},
        {"EditX1", panel.EditX1, panel.EditX1->Text(), 39, 130, 40, 21, "-4", 3},
        {"EditX2", panel.EditX2, panel.EditX2->Text(), 91, 130, 40, 21, "4", 4},
        {"EditY1", panel.EditY1, panel.EditY1->Text(), 39, 162, 40, 21, "-4", 5},
        {"EditY2", panel.EditY2, panel.EditY2->Text(), 91, 162, 40, 21, "4", 6},
        {"CheckBox1", panel.CheckBox1, panel.CheckBox1->Caption(), 13, 260, 163, 20, "Show Axes",
         9},
        {"EditFi1", panel.EditFi1, panel.EditFi1->Text(), 39, 195, 40, 21, "0", 10},
        {"EditFi2", panel.EditFi2, panel.EditFi2->Text(), 91, 195, 40, 21, "6.28", 11},
        {"EditEq", panel.EditEq, panel.EditEq->Text(), 52, 65, 118, 21, "3*sin(6*t)", 15},
        {"EditSeg", panel.EditSeg, panel.EditSeg->Text(), 39, 228, 40, 21, "500", 16},
    };
    for (const Row& row : rows) {
        // Names the row in each failure, as the checks below share the same lines for all rows.
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(row.Control->Left(), row.Left);
        EXPECT_EQ(row.Control->Top(), row.Top);
        EXPECT_EQ(row.Control->Width(), row.Width);
        EXPECT_EQ(row.Control->Height(), row.Height);
        EXPECT_EQ(row.Shown, row.Text);
        EXPECT_EQ(row.Control->TabOrder(), row.TabOrder);
    }
    EXPECT_TRUE(panel.CheckBox1->Checked());
}

// Static texts size themselves to their captions, so only their places are the design's.
TEST_F(PanelTest, StaticTextsStandAsDesigned) {
    const TControl_Panel& panel = *Control_Panel;
    struct Row {
        TStaticText* Control;
        int Left, Top;
        const char* Caption;
        int FontHeight;
        TFontCharset Charset;
        int TabOrder;
    };
    // StaticText4 keeps the plain caption "r =" here; only its charset and font make it read
    // differently on screen.
    const Row rows[] = {
        {panel.StaticText5, 26, 104, "Scale", -15, DEFAULT_CHARSET, 2},
        {panel.StaticText2, 26, 130, "x", -15, DEFAULT_CHARSET, 7},
        {panel.StaticText7, 26, 162, "y", -15, DEFAULT_CHARSET, 8},
        {panel.StaticText1, 26, 195, "t", -15, EASTEUROPE_CHARSET, 12},
        {panel.StaticText3, 26, 46, "Equation", -15, DEFAULT_CHARSET, 13},
        {panel.StaticText4, 26, 65, "r =", -15, SYMBOL_CHARSET, 14},
        {panel.StaticText6, 91, 228, "No. of Segm. ", -15, DEFAULT_CHARSET, 17},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Caption);
        EXPECT_EQ(row.Control->Left(), row.Left);
        EXPECT_EQ(row.Control->Top(), row.Top);
        EXPECT_EQ(row.Control->Caption(), row.Caption);
        EXPECT_EQ(row.Control->Font().Height, row.FontHeight);
        EXPECT_EQ(row.Control->Font().Charset, row.Charset);
        EXPECT_EQ(row.Control->TabOrder(), row.TabOrder);
        // A static text holds a tab number but takes no focus, so the Tab cycle passes over it.
        EXPECT_EQ(QtWidget(row.Control)->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(panel.StaticText4->Font().Name, "Symbol");
    EXPECT_EQ(panel.EditEq->Font().Height, -12);
    EXPECT_EQ(panel.EditEq->Font().Charset, EASTEUROPE_CHARSET);
    EXPECT_TRUE(panel.Button1->ParentFont());
}

// In the symbol font the label before the formula box reads as rho and an equals sign.
TEST_F(PanelTest, FormulaLabelShowsRho) {
    // The cast gives null if the control is not built on a QLabel, and the assertion then stops
    // the test before the pointer is used.
    auto* label = qobject_cast<QLabel*>(QtWidget(Control_Panel->StaticText4));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("ρ ="));
}

// Asks the panel window for its focus widget, which Qt remembers even while the window is not the
// active one.
TEST_F(PanelTest, DrawButtonHasTheFocus) {
    EXPECT_EQ(QtWidget(Control_Panel)->focusWidget(), QtWidget(Control_Panel->Button1));
}

// The walk relies on the focus starting at Draw, so the list opens with the control after it. Ten
// presses go through tab numbers 1, 3 to 6, 9 to 11, 15 and 16, and the eleventh wraps round to 0.
TEST_F(PanelTest, TabVisitsTheInputsInTabOrderAndReturnsToDraw) {
    const TControl_Panel& panel = *Control_Panel;
    const std::vector<TWinControl*> cycle = {
        panel.Button2, panel.EditX1,  panel.EditX2, panel.EditY1,  panel.EditY2, panel.CheckBox1,
        panel.EditFi1, panel.EditFi2, panel.EditEq, panel.EditSeg, panel.Button1};
    QWidget* window = QtWidget(&panel);
    for (TWinControl* expected : cycle) {
        // The key goes to whichever widget has the focus now, so one wrong stop usually makes the
        // later ones fail too; the first failure is the one to read.
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(window->focusWidget(), QtWidget(expected))
            << window->focusWidget()->metaObject()->className();
    }
}

// The panel is not the main form, so closing it must leave both the plane and the application
// running.
TEST_F(PanelTest, ClosingThePanelOnlyHidesIt) {
    QtWidget(Control_Panel)->close();
    EXPECT_FALSE(Control_Panel->Visible());
    EXPECT_TRUE(Draw2D->Visible());
    EXPECT_FALSE(Application->Terminated());
}

// Draw2D is the main form, and closing that one sets Terminated. The test reads the flag only, and
// the test process itself goes on.
TEST_F(PanelTest, ClosingThePlaneEndsTheApplication) {
    QtWidget(Draw2D)->close();
    EXPECT_TRUE(Application->Terminated());
}
