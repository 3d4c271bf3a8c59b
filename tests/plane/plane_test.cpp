// The plane window, its bitmap and colour table, and the world-to-pixel mapping.
#include "platform/core/Windows.h"
#include "tests/plane/PlaneTestSupport.h"

#include <cmath>
#include <limits>

// The outer size exceeds the client area by 8 across and 27 down, and the panel and image fill
// that 500 by 500 client area exactly.
TEST(PlaneDesign, WindowAsDesigned) {
    TDraw2D plane;
    EXPECT_EQ(plane.Caption(), "2D Graphic Plane");
    EXPECT_EQ(plane.Left(), 311);
    EXPECT_EQ(plane.Top(), 91);
    EXPECT_EQ(plane.Width(), 508);
    EXPECT_EQ(plane.Height(), 527);
    EXPECT_EQ(plane.ClientWidth(), 500);
    EXPECT_EQ(plane.ClientHeight(), 500);
    EXPECT_EQ(plane.Color(), clWhite);
    EXPECT_TRUE(plane.Visible());
    ASSERT_NE(plane.Panel1, nullptr);
    ASSERT_NE(plane.Image1, nullptr);
    EXPECT_EQ(plane.Panel1->Parent(), &plane);
    EXPECT_EQ(plane.Image1->Parent(), plane.Panel1);
    for (TControl* control :
         {static_cast<TControl*>(plane.Panel1), static_cast<TControl*>(plane.Image1)}) {
        EXPECT_EQ(control->Left(), 0);
        EXPECT_EQ(control->Top(), 0);
        EXPECT_EQ(control->Width(), 500);
        EXPECT_EQ(control->Height(), 500);
    }
    // A new plane has an image control but no bitmap; CreatePlane supplies it, so code that runs
    // earlier must allow for null.
    EXPECT_EQ(plane.Image1->Bitmap(), nullptr);
}

TEST(PlaneDesign, EveryFieldStartsAtZero) {
    TDraw2D plane;
    // Row stays null until a drawing method fetches a row.
    EXPECT_EQ(plane.Row, nullptr);
    for (double field :
         {plane.ScaleX, plane.ScaleY, plane.ShiftX,      plane.ShiftY,   plane.X1,   plane.X2,
          plane.Y1,     plane.Y2,     plane.Fi1,         plane.Fi2,      plane.DFi,  plane.Radius,
          plane.VarK,   plane.VarN,   plane.VarR,        plane.VarS,     plane.VarT, plane.VarX,
          plane.VarY,   plane.VarZ,   plane.LineStart.X, plane.LineEnd.Y})
        EXPECT_EQ(field, 0.0);
    for (const TWorldPoint& point : plane.Points) {
        EXPECT_EQ(point.X, 0.0);
        EXPECT_EQ(point.Y, 0.0);
        EXPECT_EQ(point.Z, 0.0);
    }
}

using CreatedPlane = PlaneTest;

TEST_F(CreatedPlane, IsA500By500WhiteEightBitBitmapShownInTheWindow) {
    EXPECT_EQ(Bitmap().Width(), 500);
    EXPECT_EQ(Bitmap().Height(), 500);
    EXPECT_EQ(Bitmap().PixelFormat(), pf8bit);
    EXPECT_EQ(plane->Image1->Width(), 500);
    EXPECT_EQ(plane->Image1->Height(), 500);
    EXPECT_EQ(plane->Image1->Align(), alNone);
    // PixelsNot gives the pixels whose index differs from the one named, so an empty set means the
    // whole bitmap holds that index.
    EXPECT_TRUE(PixelsNot(Bitmap(), IndexWhite).empty());
    EXPECT_TRUE(plane->Visible());
}

// Each channel has six levels, 51 apart, and the index is red + 6 * green + 36 * blue in levels.
// Entry 43 is 1 + 6 + 36, so all three channels are 51; entry 215 is 5 + 30 + 180, full white.
TEST_F(CreatedPlane, ColorTableHoldsTheCubeThenWhite) {
    struct Entry {
        int index, red, green, blue;
    };
    const Entry entries[] = {{0, 0, 0, 0},     {1, 51, 0, 0},        {5, 255, 0, 0},
                             {6, 0, 51, 0},    {30, 0, 255, 0},      {36, 0, 0, 51},
                             {180, 0, 0, 255}, {215, 255, 255, 255}, {43, 51, 51, 51}};
    const TColorTable& table = Bitmap().ColorTable();
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.index);
        EXPECT_EQ(table[entry.index].rgbRed, entry.red);
        EXPECT_EQ(table[entry.index].rgbGreen, entry.green);
        EXPECT_EQ(table[entry.index].rgbBlue, entry.blue);
    }
    for (int index = 216; index < 256; ++index) {
        EXPECT_EQ(table[index].rgbRed, 255) << index;
        EXPECT_EQ(table[index].rgbGreen, 255) << index;
        EXPECT_EQ(table[index].rgbBlue, 255) << index;
    }
    for (const RGBQUAD& entry : table)
        EXPECT_EQ(entry.rgbReserved, 0);
}

TEST_F(CreatedPlane, CanvasColorsMapToTheFirstNearestEntry) {
    EXPECT_EQ(Bitmap().NearestIndex(clRed), IndexRed);
    EXPECT_EQ(Bitmap().NearestIndex(clBlue), IndexBlue);
    EXPECT_EQ(Bitmap().NearestIndex(clBlack), IndexBlack);
    // White stands in entry 215 and again in 216 to 255; the search keeps the first of equals.
    EXPECT_EQ(Bitmap().NearestIndex(clWhite), 215);
    EXPECT_EQ(Bitmap().NearestIndex(RGB(30, 0, 0)), 1); // 51 is nearer than 0
}

TEST_F(CreatedPlane, FillPlaneSetsEveryPixelAndLeavesTheLastRow) {
    plane->FillPlane(IndexBlack);
    EXPECT_TRUE(PixelsNot(Bitmap(), IndexBlack).empty());
    // Row is a shared field that FillPlane leaves on the bottom row, so its value after a fill
    // says nothing about a later draw.
    EXPECT_EQ(plane->Row, Bitmap().ScanLine(499));
    plane->FillPlane(IndexWhite);
    EXPECT_TRUE(PixelsNot(Bitmap(), IndexWhite).empty());
}

TEST(PlaneCreation, ColorTableFailureRaisesTheSystemErrorAndStopsThere) {
    TDraw2D plane;
    // A bitmap without pixels has no colour table to load.
    try {
        plane.CreatePlane(0, 0);
        FAIL() << "no exception";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode, static_cast<int>(ERROR_INVALID_PARAMETER));
    }
    // The table is loaded before the image is resized, so the exception leaves the designed width
    // rather than the 0 that was asked for.
    EXPECT_EQ(plane.Image1->Width(), 500); // not resized
    EXPECT_EQ(plane.Caption(), "2D Graphic Plane");
    EXPECT_TRUE(plane.Visible()); // as designed, without a picture
}

// --- Mapping ----------------------------------------------------------------------------

using Mapping = PlaneTest;

// The default window runs from -4 to 4 in both axes, so the scale is 500 / 8 = 62.5 with the
// origin at pixel 250. Columns are ShiftX + x * ScaleX and rows are ShiftY - y * ScaleY, because
// rows count downward.
TEST_F(Mapping, DefaultWindow) {
    EXPECT_EQ(plane->ScaleX, 62.5);
    EXPECT_EQ(plane->ScaleY, 62.5);
    EXPECT_EQ(plane->ShiftX, 250.0);
    EXPECT_EQ(plane->ShiftY, 250.0);
    struct Row {
        double world;
        int column, row;
    };
    // Halves go to the even neighbour: 62.5, 187.5, 312.5, 437.5.
    const Row rows[] = {{0, 250, 250}, {1, 312, 188}, {-1, 188, 312}, {4, 500, 0},
                        {-4, 0, 500},  {-3, 62, 438}, {3, 438, 62},   {0.5, 281, 219}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.world);
        EXPECT_EQ(plane->WorldToPixelX(r.world), r.column);
        EXPECT_EQ(plane->WorldToPixelY(r.world), r.row);
    }
    TPixelPoint point{};
    // The third coordinate has no effect on the pixel.
    plane->WorldToPixel({1, -1, 123}, point);
    EXPECT_EQ(point.X, 312);
    EXPECT_EQ(point.Y, 312);
}

TEST_F(Mapping, WindowZeroToTenByZeroToFive) {
    // Each axis has its own scale, 500 / 10 = 50 and 500 / 5 = 100, so a window that is not square
    // stretches the picture. ShiftY is 500 because world y = 0 lies at the bottom edge.
    plane->SetWorldWindow(0, 10, 0, 5);
    EXPECT_EQ(plane->ScaleX, 50.0);
    EXPECT_EQ(plane->ScaleY, 100.0);
    EXPECT_EQ(plane->ShiftX, 0.0);
    EXPECT_EQ(plane->ShiftY, 500.0);
    TPixelPoint point{};
    plane->WorldToPixel({0, 0, 0}, point);
    EXPECT_EQ(point.X, 0);
    EXPECT_EQ(point.Y, 500);
    plane->WorldToPixel({10, 5, 0}, point);
    EXPECT_EQ(point.X, 500);
    EXPECT_EQ(point.Y, 0);
}

// The sum is rounded once, from extended precision: a double sum would lose the 2^-60 and
// leave an exact half, which goes to the even 0.
TEST_F(Mapping, RoundsTheExtendedValueOnce) {
    plane->ScaleX = 0x1p-60;
    plane->ShiftX = 0.5;
    EXPECT_EQ(plane->WorldToPixelX(1.0), 1);
    // Here the sum is exactly 0.5, and the tie goes to the even 0. This shows that the 1 above
    // comes from the 2^-60 alone.
    EXPECT_EQ(plane->WorldToPixelX(0.0), 0);
}

TEST_F(Mapping, PixelsBeyondThirtyTwoBitsFaultInsteadOfWrapping) {
    // 3e8 * 62.5 is 1.875e10, far above the 32-bit limit of 2147483647. The last check, 3e7 * 62.5
    // + 250 = 1875000250, still fits and must come through exactly.
    EXPECT_THROW(plane->WorldToPixelX(3e8), EInvalidOp);
    EXPECT_THROW(plane->WorldToPixelY(-3e8), EInvalidOp);
    EXPECT_THROW(plane->WorldToPixelX(std::numeric_limits<double>::infinity()), EInvalidOp);
    EXPECT_EQ(plane->WorldToPixelX(3e7), 1875000250);
}

TEST_F(Mapping, EmptyWindowDividesByZeroAfterTheFieldsBeforeIt) {
    // The width of the window is 3 - 3 = 0, and ScaleX is the first value computed.
    EXPECT_THROW(plane->SetWorldWindow(3, 3, 0, 5), EZeroDivide);
    EXPECT_EQ(plane->ScaleX, 62.5); // the first quotient faulted: nothing new stored
    EXPECT_EQ(plane->ScaleY, 62.5);

    // ScaleX becomes 500 / 10 = 50 before the zero height faults, so the plane is left with a new
    // horizontal scale beside old shifts. A caller that catches this must set a valid window
    // before mapping again.
    EXPECT_THROW(plane->SetWorldWindow(0, 10, 2, 2), EZeroDivide);
    EXPECT_EQ(plane->ScaleX, 50.0); // stored before the fault
    EXPECT_EQ(plane->ScaleY, 62.5);
    EXPECT_EQ(plane->ShiftX, 250.0);
    EXPECT_EQ(plane->ShiftY, 250.0);
}

// A reversed window is accepted and mirrors the picture.
TEST_F(Mapping, ReversedWindowMirrors) {
    plane->SetWorldWindow(4, -4, -4, 4);
    // The scale is 500 / (-4 - 4) = -62.5. World 1 then gives 250 - 62.5 = 187.5, rounded to the
    // even 188, and world 4 lands on column 0.
    EXPECT_EQ(plane->ScaleX, -62.5);
    EXPECT_EQ(plane->WorldToPixelX(1), 188);
    EXPECT_EQ(plane->WorldToPixelX(4), 0);
}
