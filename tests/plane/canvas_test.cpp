// The drawing layer: the 8-bit bitmap, its colour table, canvas lines and text, the image.
#include "platform/api/ExtCtrls.h"
#include "platform/api/Forms.h"
#include "platform/core/Graphics.h"
#include "platform/core/Windows.h"
#include "platform/qt/QtNative.h"
#include "tests/plane/PlaneTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// A bitmap with a four-colour table: '.' white, 'R' red, 'B' blue, 'K' black, and black in
// every other entry.
class SmallBitmap : public testing::Test {
  protected:
    // The pixel format is set before the colour table is loaded, because a bitmap that is not 8
    // bits a pixel has none and the load would return 0. The pen starts as pure red, which is
    // exactly entry 1, so lines show as 'R' unless a test changes the colour.
    void SetUp() override {
        bitmap.SetPixelFormat(pf8bit);
        bitmap.SetWidth(8);
        bitmap.SetHeight(5);
        // RGBQUAD holds blue, green, red and a reserved byte in that order, so {0, 0, 255, 0} is
        // red and {255, 0, 0, 0} is blue.
        RGBQUAD table[256] = {};
        table[0] = {255, 255, 255, 0};
        table[1] = {0, 0, 255, 0};
        table[2] = {255, 0, 0, 0};
        // A fatal failure in SetUp keeps the test body from running, so no picture is compared
        // against a table that loaded only in part.
        ASSERT_EQ(SetDIBColorTable(bitmap.Canvas()->Handle(), 0, 256, table), 256u);
        for (int row = 0; row < bitmap.Height(); ++row)
            std::fill_n(bitmap.ScanLine(row), bitmap.Width(), 0);
        bitmap.Canvas()->Pen.Color = clRed;
    }

    // Turns the rows, top one first, into text with one character a pixel. Indices from 3 up all
    // come out as 'K', so a picture cannot tell entry 3 from entry 200.
    std::string Picture() const {
        std::string picture;
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x)
                picture += ".RBK"[std::min<int>(bitmap.ScanLine(y)[x], 3)];
            picture += '\n';
        }
        return picture;
    }

    void Line(int x1, int y1, int x2, int y2) {
        bitmap.Canvas()->MoveTo(x1, y1);
        bitmap.Canvas()->LineTo(x2, y2);
    }

    TBitmap bitmap;
};

TEST_F(SmallBitmap, RowsAreAddressedTopDown) {
    bitmap.ScanLine(0)[0] = 1;
    bitmap.ScanLine(4)[7] = 2;
    EXPECT_EQ(Picture(), "R.......\n"
                         "........\n"
                         "........\n"
                         "........\n"
                         ".......B\n");
    EXPECT_GE(bitmap.BytesPerRow(), bitmap.Width());
    // The difference is positive, so rows lie in memory in the order they are numbered. Code that
    // steps from row to row must add BytesPerRow, which may be larger than the width.
    EXPECT_EQ(bitmap.ScanLine(1) - bitmap.ScanLine(0), bitmap.BytesPerRow());
    // With a height of 5 the last row is 4, and a row outside the range throws instead of giving a
    // pointer.
    EXPECT_THROW(bitmap.ScanLine(5), EInvalidGraphicOperation);
    EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphicOperation);
}

// The marked pixel at column 2, row 1 ends up as the last column of the last row once the size is
// 3 by 2, so a row or column lost too many would show.
TEST_F(SmallBitmap, ResizingKeepsThePixelsThatStay) {
    bitmap.ScanLine(1)[2] = 1;
    bitmap.SetWidth(3);
    bitmap.SetHeight(2);
    EXPECT_EQ(Picture(), "...\n"
                         "..R\n");
}

// The end pixel is left out in either direction: 1 to 6 paints columns 1 to 5, and going up from
// row 4 to row 2 paints rows 4 and 3. The pen still moves to the full end point, (0, 2), though
// that pixel stays white.
TEST_F(SmallBitmap, LineToStopsBeforeItsEnd) {
    Line(1, 1, 6, 1);
    Line(0, 4, 0, 2);
    EXPECT_EQ(Picture(), "........\n"
                         ".RRRRR..\n"
                         "........\n"
                         "R.......\n"
                         "R.......\n");
    EXPECT_EQ(bitmap.Canvas()->PenPos().X, 0);
    EXPECT_EQ(bitmap.Canvas()->PenPos().Y, 2);
}

// Each corner is painted by the segment that starts there, as the one arriving stops short of it.
// The last segment stops before (1, 0), which the first has already painted.
TEST_F(SmallBitmap, ConnectedLinesMeetWithoutGapOrOverlap) {
    bitmap.Canvas()->MoveTo(1, 0);
    bitmap.Canvas()->LineTo(6, 0);
    bitmap.Canvas()->LineTo(6, 4);
    bitmap.Canvas()->LineTo(1, 4);
    bitmap.Canvas()->LineTo(1, 0);
    EXPECT_EQ(Picture(), ".RRRRRR.\n"
                         ".R....R.\n"
                         ".R....R.\n"
                         ".R....R.\n"
                         ".RRRRRR.\n");
}

// From (0, 0) to (4, 2) the exact row at column 1 is 0.5 and at column 3 is 1.5; both ties keep
// the row nearer the start, giving 0 and 1. The steep line ties at columns 6.5 and 5.5 and keeps 7
// and 6, so the rule follows the direction of drawing rather than always rounding down.
TEST_F(SmallBitmap, SlantedLineTiesStayOnTheStartSide) {
    Line(0, 0, 4, 2);
    Line(7, 0, 5, 4);
    EXPECT_EQ(Picture(), "RR.....R\n"
                         "..RR...R\n"
                         "......R.\n"
                         "......R.\n"
                         "........\n");
}

// Clipping must not shift the pixels that remain. The diagonal spans 2^32 - 1 in each axis, more
// than an int holds, so its differences need a wider type. The last line ends at row 1, which is
// left out, so row 0 is its only visible pixel.
TEST_F(SmallBitmap, LinesAreClippedToTheBitmap) {
    Line(-5, 2, 20, 2);
    Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX); // the long way through the diagonal
    Line(3, -10, 3, 1);
    EXPECT_EQ(Picture(), "R..R....\n"
                         ".R......\n"
                         "RRRRRRRR\n"
                         "...R....\n"
                         "....R...\n");
}

TEST_F(SmallBitmap, PenColourGoesToTheNearestEntry) {
    // By squared distance, red is 55² + 40² + 40² = 6225 away and black 43200, so the pen takes
    // entry 1.
    bitmap.Canvas()->Pen.Color = RGB(200, 40, 40);
    Line(0, 0, 2, 0);
    // Black stands in entries 3 to 255; the first of them wins.
    bitmap.Canvas()->Pen.Color = RGB(10, 20, 90);
    Line(0, 1, 2, 1);
    // Pure green has no close match: black is 65025 away by squared distance, while red, blue and
    // white are each 130050 away.
    bitmap.Canvas()->Pen.Color = RGB(0, 255, 0);
    Line(0, 2, 2, 2);
    bitmap.Canvas()->Pen.Color = RGB(0, 0, 200);
    Line(0, 3, 2, 3);
    EXPECT_EQ(Picture(), "RR......\n"
                         "KK......\n"
                         "KK......\n"
                         "BB......\n"
                         "........\n");
}

TEST(ColorTable, SetDIBColorTableLoadsEntriesOrFails) {
    TBitmap bitmap;
    bitmap.SetWidth(2);
    bitmap.SetHeight(2);
    RGBQUAD entries[10] = {};
    for (int k = 0; k < 10; ++k)
        entries[k] = {static_cast<uint8_t>(k), 1, 2, 0};
    // The handle is taken before the format changes and is used again after it, so it must stay
    // valid and see the bitmap as it is at the time of the call.
    HDC handle = bitmap.Canvas()->Handle();
    // Not yet 8 bits a pixel: no colour table.
    EXPECT_EQ(SetDIBColorTable(handle, 0, 10, entries), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    bitmap.SetPixelFormat(pf8bit);
    // Only entries 250 to 255 exist from that start, so 6 of the 10 are loaded and entry 255
    // receives entries[5], whose blue is 5. Entry 249 keeps red 0, where a loaded one would have
    // red 2.
    EXPECT_EQ(SetDIBColorTable(handle, 250, 10, entries), 6u);
    EXPECT_EQ(bitmap.ColorTable()[255].rgbBlue, 5);
    EXPECT_EQ(bitmap.ColorTable()[249].rgbRed, 0);
    // A start just past the last entry loads nothing.
    EXPECT_EQ(SetDIBColorTable(handle, 256, 1, entries), 0u);
    EXPECT_EQ(SetDIBColorTable(nullptr, 0, 1, entries), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ColorTable, RaiseLastOSErrorCarriesCodeAndText) {
    SetLastError(ERROR_INVALID_PARAMETER);
    try {
        RaiseLastOSError();
        // FAIL returns from the test, so a call that comes back without throwing cannot pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode, 87);
        EXPECT_NE(std::string(error.what()).find("87"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("The parameter is incorrect"), std::string::npos);
    }
}

// --- Text -------------------------------------------------------------------------------

class Text : public testing::Test {
  protected:
    // Red text maps to index 1 and the canvas's brush to index 0, while Clear fills with index 2.
    // The three stay distinct, so each pixel tells whether ink, brush or nothing reached it.
    void SetUp() override {
        bitmap.SetPixelFormat(pf8bit);
        bitmap.SetWidth(40);
        bitmap.SetHeight(20);
        RGBQUAD table[256] = {};
        table[0] = {255, 255, 255, 0};
        table[1] = {0, 0, 255, 0};
        table[2] = {255, 0, 0, 0};
        SetDIBColorTable(bitmap.Canvas()->Handle(), 0, 256, table);
        Clear();
        TCanvas& canvas = *bitmap.Canvas();
        canvas.Font.Height = 10;
        canvas.Font.Color = clRed;
    }

    void Clear() {
        for (int row = 0; row < bitmap.Height(); ++row)
            std::fill_n(bitmap.ScanLine(row), bitmap.Width(), 2);
    }

    uint8_t At(int x, int y) const { return bitmap.ScanLine(y)[x]; }

    TBitmap bitmap;
};

TEST_F(Text, GlyphsInFontColourOnTheBrushInTheCellOnly) {
    TCanvas& canvas = *bitmap.Canvas();
    const int width = canvas.TextWidth("*10"), height = TextHeight(canvas, "*10");
    ASSERT_GT(width, 0);
    EXPECT_LE(height, 10); // a positive height bounds the cell
    canvas.TextOut(5, 4, "*10");
    int ink = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            // The cell is half open: a text 12 wide at x = 5 would cover columns 5 to 16, and
            // column 17 must still hold the background.
            bool inCell = x >= 5 && x < 5 + width && y >= 4 && y < 4 + height;
            if (!inCell)
                ASSERT_EQ(At(x, y), 2) << x << "," << y;
            else
                ASSERT_TRUE(At(x, y) == 0 || At(x, y) == 1) << x << "," << y;
            ink += At(x, y) == 1;
        }
    // Without some ink, a cell filled only with the brush would pass the checks above.
    EXPECT_GT(ink, 5);
    // TextOut moves the pen right by the text's width and leaves it at the top of the cell, so a
    // following text can start there.
    EXPECT_EQ(canvas.PenPos().X, 5 + width);
    EXPECT_EQ(canvas.PenPos().Y, 4);
}

TEST_F(Text, BlanksPaintOnlyTheBrush) {
    TCanvas& canvas = *bitmap.Canvas();
    canvas.TextOut(0, 0, "    ");
    const int width = canvas.TextWidth("    "), height = TextHeight(canvas, "    ");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(At(x, y), 0);
    // The first column past the text still has the background, so the brush did not run beyond the
    // measured width.
    EXPECT_EQ(At(width, 0), 2);
}

// The part of a text inside the bitmap is the same as that part of the text drawn whole.
TEST_F(Text, ClippedTextKeepsItsShape) {
    TCanvas& canvas = *bitmap.Canvas();
    // This reference copy lies wholly inside the bitmap and is stored row by row, TextWidth values
    // to a row.
    canvas.TextOut(10, 6, "-8");
    std::vector<uint8_t> whole;
    for (int y = 6; y < 6 + TextHeight(canvas, "-8"); ++y)
        for (int x = 10; x < 10 + canvas.TextWidth("-8"); ++x)
            whole.push_back(At(x, y));
    Clear();
    // Three columns and four rows fall outside, so bitmap pixel (0, 0) must equal text pixel (3,
    // 4), found at whole[4 * width + 3].
    canvas.TextOut(-3, -4, "-8");
    for (int y = 0; y < TextHeight(canvas, "-8") - 4; ++y)
        for (int x = 0; x < canvas.TextWidth("-8") - 3; ++x)
            ASSERT_EQ(At(x, y), whole[(y + 4) * canvas.TextWidth("-8") + x + 3]) << x << "," << y;
    // Adding the text's width to this x would overflow an int, so clipping has to cope with
    // positions at the ends of the range.
    EXPECT_NO_THROW(canvas.TextOut(INT_MAX - 2, INT_MIN, "*10"));
    EXPECT_NO_THROW(canvas.TextOut(38, 18, "*10"));
}

// --- The image control ------------------------------------------------------------------

// Counts the paints a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not suppress the
    // painting.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class Image : public testing::Test {
  protected:
    void SetUp() override {
        form.SetWidth(108);
        form.SetHeight(127);
        // The form is passed as the owner, and the fixture never deletes the image itself.
        image = new TImage(&form);
        image->SetBounds(0, 0, 100, 100);
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetPixelFormat(pf8bit);
        bitmap->SetWidth(100);
        bitmap->SetHeight(100);
        RGBQUAD table[256] = {};
        // Blue rises with the index while green falls, so all 256 colours differ and a wrong index
        // shows up as a wrong colour.
        for (int k = 0; k < 256; ++k)
            table[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                        static_cast<uint8_t>(k / 2), 0};
        SetDIBColorTable(bitmap->Canvas()->Handle(), 0, 256, table);
        // Ownership moves to the image here, so the local pointer is empty afterwards and tests
        // reach the bitmap through image->Bitmap().
        image->SetBitmap(std::move(bitmap));
        form.Show();
        // The events from showing the form are handled before the filter goes in, so the counter
        // does not see those paints.
        QCoreApplication::processEvents();
        QtWidget(image)->installEventFilter(&counter);
    }

    TForm form;
    TImage* image = nullptr;
    // Declared after the form, so it is destroyed first; Qt removes a destroyed filter from the
    // objects it watched.
    PaintCounter counter;
};

TEST_F(Image, ShowsTheBitmapsExactColours) {
    TBitmap& bitmap = *image->Bitmap();
    // The index wraps at 256: pixel (99, 99) gives 396, stored as 140. The check below applies the
    // same cast.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            bitmap.ScanLine(y)[x] = static_cast<uint8_t>(x + 3 * y);
    QImage shown = QtWidget(image)->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const RGBQUAD& entry = bitmap.ColorTable()[static_cast<uint8_t>(x + 3 * y)];
            // The mask drops the alpha byte, which qRgb sets to 255, and compares only red, green
            // and blue.
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF,
                      qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue) & 0xFFFFFF)
                << x << "," << y;
        }
}

// A command that ends early, without its own repaint, still shows what it drew once the
// event loop runs.
TEST_F(Image, WritesScheduleAPaintForTheEventLoop) {
    // A direct write through ScanLine and a line through the canvas must both schedule a paint.
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type.
    for (auto draw : {+[](TBitmap& bitmap) { bitmap.ScanLine(3)[3] = 7; },
                      +[](TBitmap& bitmap) {
                          bitmap.Canvas()->MoveTo(0, 0);
                          bitmap.Canvas()->LineTo(9, 0);
                      }}) {
        counter.paints = 0;
        draw(*image->Bitmap());
        EXPECT_EQ(counter.paints, 0); // not at once
        // The paint may need more than one pass of the loop, so up to ten are tried, stopping at
        // the first paint.
        for (int round = 0; round < 10 && counter.paints == 0; ++round)
            QCoreApplication::processEvents();
        EXPECT_GE(counter.paints, 1);
    }
}

TEST_F(Image, RepaintPaintsAtOnce) {
    counter.paints = 0;
    // No events are processed here, so the paint has to happen before Repaint returns.
    image->Repaint();
    EXPECT_EQ(counter.paints, 1);
}

} // namespace
