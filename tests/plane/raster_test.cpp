// Raster lines and polylines in the bitmap's rows.
#include "tests/plane/PlaneTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

using test_support::PrintTo;
using test_support::RowName;

// One row of the table: the two ends in the order passed to RasterLine, and the pixels expected.
// An empty list means that nothing may be written.
struct LineCase {
    const char* Name;
    TPixelPoint from, to;
    std::vector<std::pair<int, int>> pixels; // in the order written
};

// In Case6Shallow the exact rows at columns 1 to 4 are 0.4, 0.8, 1.2 and 1.6, giving 0, 1, 1 and
// 2. A tie keeps the earlier row, as in Case6TieKeepsRow, where 0.5 stays 0. Reversed lines are
// still written from left to right. Case2Up writes its start, row 4, and then rows 1 to 3
// downward, so it finishes on row 3.
const LineCase lineCases[] = {
    {"Case6Shallow", {0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
    {"Case6Reversed", {5, 2}, {0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
    {"Case6TieKeepsRow", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
    {"Case5Steep", {0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
    {"Case7SteepUp", {0, 5}, {2, 0}, {{0, 5}, {0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
    {"Case8ShallowUp", {0, 5}, {5, 3}, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 3}, {5, 3}}},
    {"Case1Down", {3, 1}, {3, 4}, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
    {"Case2Up", {3, 4}, {3, 1}, {{3, 4}, {3, 1}, {3, 2}, {3, 3}}},
    {"Case9Horizontal", {1, 2}, {4, 2}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    {"Case9Reversed", {4, 2}, {1, 2}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    {"Case3Diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"Case4DiagonalUp", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
    {"Case2SinglePixel", {2, 2}, {2, 2}, {{2, 2}}},
    {"NoneColumnPastEdge", {0, 0}, {500, 0}, {}},
};

class RasterLineTable : public PlaneTest, public testing::WithParamInterface<LineCase> {};

TEST_P(RasterLineTable, WritesExactlyThesePixelsAndEndsOnTheLastRow) {
    const LineCase& line = GetParam();
    // Cleared so that a value found afterwards must come from RasterLine; for a line that is
    // refused it has to remain null.
    plane->Row = nullptr;
    plane->RasterLine(line.from, line.to, IndexBlue);
    // The set loses the order but catches extra pixels as well as missing ones; the loop below
    // then checks the index of each.
    PixelSet expected(line.pixels.begin(), line.pixels.end());
    EXPECT_EQ(PixelsNot(Bitmap(), IndexWhite), expected);
    for (const auto& [x, y] : line.pixels)
        EXPECT_EQ(PixelAt(Bitmap(), x, y), IndexBlue);
    // Row is the row fetched last, which tells the order the pixels went in.
    if (line.pixels.empty())
        EXPECT_EQ(plane->Row, nullptr);
    else
        EXPECT_EQ(plane->Row, Bitmap().ScanLine(line.pixels.back().second));
}

INSTANTIATE_TEST_SUITE_P(Table, RasterLineTable, testing::ValuesIn(lineCases), RowName());

// A small plane, so that every line between two of its pixels can be drawn.
class RasterLineProperties : public PlaneTest {
  protected:
    RasterLineProperties() : PlaneTest(9) {}

    // The plane is wiped first, so the result holds this line alone. The wipe also leaves Row on
    // the last row, whatever it held before.
    PixelSet Draw(TPixelPoint from, TPixelPoint to) {
        plane->FillPlane(IndexWhite);
        plane->RasterLine(from, to, IndexRed);
        return PixelsNot(Bitmap(), IndexWhite);
    }
};

// Both ends, one pixel per unit of the longer axis, the same set in either order, and no
// gaps: together these pin down every one of the nine cases.
TEST_F(RasterLineProperties, EveryLineBetweenInsidePixels) {
    for (int x1 = 0; x1 < 9; ++x1)
        for (int y1 = 0; y1 < 9; ++y1)
            for (int x2 = 0; x2 < 9; ++x2)
                for (int y2 = 0; y2 < 9; ++y2) {
                    PixelSet forward = Draw({x1, y1}, {x2, y2});
                    SCOPED_TRACE(testing::Message()
                                 << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")");
                    // A line includes both ends, unlike the canvas's LineTo: from (1, 2) to (6, 4)
                    // it has max(5, 2) + 1 = 6 pixels.
                    size_t length = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;
                    ASSERT_EQ(forward.size(), length);
                    ASSERT_TRUE(forward.count({x1, y1}) && forward.count({x2, y2}));
                    // Drawing the reverse wipes the plane, but forward is a separate set and keeps
                    // the first result.
                    ASSERT_EQ(Draw({x2, y2}, {x1, y1}), forward);
                    // One pixel per step of the longer axis, each touching the one before.
                    bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
                    // Keyed by the longer axis, so two pixels on the same step would collapse into
                    // one entry and make the map smaller than the length. Diagonals count as
                    // following x.
                    std::map<int, int> byMajor;
                    for (const auto& [x, y] : forward)
                        byMajor[xMajor ? x : y] = xMajor ? y : x;
                    ASSERT_EQ(byMajor.size(), length);
                    // Starts at the second entry to compare each with the one before it. A
                    // one-pixel line has no second entry, so the loop does not run.
                    for (auto it = std::next(byMajor.begin()); it != byMajor.end(); ++it)
                        ASSERT_LE(std::abs(it->second - std::prev(it)->second), 1);
                }
}

TEST_F(RasterLineProperties, AnEndOutsideWritesNothingNotEvenTheInsideEnd) {
    // The plane is 9 by 9, so 9 is the first coordinate outside. The last line spans the full int
    // range, whose difference does not fit in an int, so the ends must be checked before anything
    // is subtracted.
    const std::pair<TPixelPoint, TPixelPoint> lines[] = {
        {{0, 0}, {9, 0}},  {{4, 4}, {4, 9}},   {{-1, 4}, {4, 4}},
        {{4, -1}, {4, 4}}, {{3, 3}, {-5, -5}}, {{-2147483647 - 1, 0}, {2147483647, 8}},
    };
    for (const auto& [from, to] : lines) {
        plane->Row = nullptr;
        EXPECT_TRUE(Draw(from, to).empty()) << from.X << "," << from.Y;
        EXPECT_TRUE(Draw(to, from).empty());
        EXPECT_EQ(plane->Row, Bitmap().ScanLine(8)); // only FillPlane's rows were fetched
    }
}

// --- Polylines --------------------------------------------------------------------------

using RasterPolyline = PlaneTest;

// Draws one line on a plane of its own, so the expected pixels do not depend on what the fixture's
// plane holds. Its size and default window match the fixture's, which makes the pixel sets
// comparable.
PixelSet LinePixels(TPixelPoint from, TPixelPoint to) {
    TDraw2D reference;
    reference.CreatePlane(500, 500);
    reference.RasterLine(from, to, IndexBlue);
    return PixelsNot(*reference.Image1->Bitmap(), IndexWhite);
}

// The first set is taken by value, so the caller's copy is left unchanged.
PixelSet Union(PixelSet a, const PixelSet& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST_F(RasterPolyline, JoinsConsecutivePointsInTheGivenIndex) {
    TPointList list{};
    list[0] = {0, 0, 0};
    list[1] = {1, 1, 0};
    list[2] = {2, 0, 0};
    plane->RasterPolyline(list, 3, IndexBlue);
    PixelSet drawn = PixelsNot(Bitmap(), IndexWhite);
    EXPECT_EQ(drawn, Union(LinePixels({250, 250}, {312, 188}), LinePixels({312, 188}, {375, 250})));
    // The points map to (250, 250), (312, 188) and (375, 250). The segments cover 63 and 64
    // columns, and the pixel where they meet is counted once.
    EXPECT_EQ(drawn.size(), 63u + 64u - 1u);
    for (const auto& [x, y] : drawn)
        EXPECT_EQ(PixelAt(Bitmap(), x, y), IndexBlue);
}

TEST_F(RasterPolyline, APointOutsideTakesBothItsSegmentsWithIt) {
    TPointList list{};
    list[0] = {-2, -2, 0};
    list[1] = {-1, -1, 0};
    // This maps to (875, -375), so the segments to and from it are refused whole, not clipped.
    // Drawing resumes with the segment from list[3] to list[4].
    list[2] = {10, 10, 0}; // far outside
    list[3] = {1, 1, 0};
    list[4] = {2, 2, 0};
    plane->RasterPolyline(list, 5, IndexBlue);
    EXPECT_EQ(PixelsNot(Bitmap(), IndexWhite),
              Union(LinePixels({125, 375}, {188, 312}), LinePixels({312, 188}, {375, 125})));
}

TEST_F(RasterPolyline, PointsOnOnePixelWriteThatPixel) {
    TPointList list{};
    // Columns come to 281.25 and about 281.31, rows to about 218.75, 218.69 and 218.63, so all
    // three points round to (281, 219). Both segments shrink to that one pixel.
    list[0] = {0.5, 0.5, 0};
    list[1] = {0.501, 0.501, 0};
    list[2] = {0.5, 0.502, 0};
    plane->RasterPolyline(list, 3, IndexBlue);
    EXPECT_EQ(PixelsNot(Bitmap(), IndexWhite), (PixelSet{{281, 219}}));
}

TEST_F(RasterPolyline, OnePointDrawsNothing) {
    TPointList list{};
    // A segment needs two points, so a count of 1 leaves the plane white.
    plane->RasterPolyline(list, 1, IndexBlue);
    EXPECT_TRUE(PixelsNot(Bitmap(), IndexWhite).empty());
}

// A point past Count would fault if it were mapped.
TEST_F(RasterPolyline, ReadsNoPointPastCount) {
    TPointList list{};
    list[0] = {0, 0, 0};
    list[1] = {1, 0, 0};
    // Mapping this point would throw EInvalidOp, so a quiet return proves that the count stopped
    // the reading. The 63 pixels are columns 250 to 312 of the one segment.
    list[2] = {3e8, 0, 0};
    EXPECT_NO_THROW(plane->RasterPolyline(list, 2, IndexBlue));
    EXPECT_EQ(PixelsNot(Bitmap(), IndexWhite).size(), 63u);
}

TEST_F(RasterPolyline, ACountPastTheListReadsOnlyTheList) {
    TPointList list{};
    // The points step right by about 0.6 of a pixel. Even index 800 gives -3.9 + 7.76 = 3.86,
    // inside the window, so no segment is dropped and both counts can be compared on a full line.
    for (size_t k = 0; k < list.size(); ++k)
        list[k] = {-3.9 + 0.0097 * k, 0.5, 0};
    plane->RasterPolyline(list, 801, IndexBlue);
    PixelSet whole = PixelsNot(Bitmap(), IndexWhite);
    plane->FillPlane(IndexWhite);
    plane->RasterPolyline(list, 65535, IndexBlue);
    EXPECT_EQ(PixelsNot(Bitmap(), IndexWhite), whole);
}

// Every point is mapped, so one beyond the 32-bit pixel range ends the polyline there,
// keeping what was drawn before it.
TEST_F(RasterPolyline, APointBeyondThePixelRangeFaultsAfterTheSegmentsBeforeIt) {
    TPointList list{};
    list[0] = {0, 0, 0};
    list[1] = {1, 0, 0};
    list[2] = {1e10, 0, 0};
    list[3] = {2, 0, 0};
    // Points are mapped as the drawing proceeds: the segment to list[1] is already written when
    // list[2] faults, and list[3] is never reached. Mapping them all in advance would leave the
    // plane white.
    EXPECT_THROW(plane->RasterPolyline(list, 4, IndexBlue), EInvalidOp);
    EXPECT_EQ(PixelsNot(Bitmap(), IndexWhite), LinePixels({250, 250}, {312, 250}));
}

} // namespace
