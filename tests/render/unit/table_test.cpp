// The table of samples: every row is a sample the Draw command took, to the bit.
#include "plane/Draw2D.h"
#include "render/Outputs.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <sstream>

namespace {

struct TRow {
    std::vector<std::string> Fields;
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, ','))
        fields.push_back(field);
    // getline reports no empty field after a final comma: "4,1.5," would give two fields instead
    // of three. Empty fields between commas it does return.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// Reads the whole text as one double, whatever the locale. A text that is no number, or has
// characters left over, records a failure but does not stop the test, and the caller still gets a
// value.
double Parsed(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(error, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    return value;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN that has the same bits.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The table's lines after its comments and header.
std::vector<std::vector<std::string>> Rows(const std::string& table, std::string& header) {
    std::istringstream stream(table);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(stream, line)) {
        if (line.empty() || line[0] == '#') {
            // Comments may stand only at the top, so an empty line or a "#" line further down
            // fails here too.
            EXPECT_TRUE(rows.empty() && header.empty()) << "a comment after the header";
            continue;
        }
        // An empty header means that none has been read yet, so the caller must pass in an empty
        // string; otherwise the header line would be counted as a row.
        if (header.empty()) {
            header = line;
            continue;
        }
        rows.push_back(Split(line));
    }
    return rows;
}

TEST(Table, RowsAreTheDrawsStoredPointsToTheBit) {
    TRenderInputs inputs;
    inputs.Formula = "3*sin(6*t)+t/10";
    inputs.X1 = "-2";
    TRenderOutcome outcome = RenderDraw(inputs);
    ASSERT_TRUE(outcome.Drawn);
    ASSERT_EQ(outcome.Samples.size(), 502u);
    std::string table = EncodeTable({outcome, *outcome.Plane, 1, StoredTexts(inputs, 1)});
    TDraw2D& plane = *outcome.Plane;
    std::string header;
    auto rows = Rows(table, header);
    EXPECT_EQ(header, "i,t,r,x,y,col,row,status");
    ASSERT_EQ(rows.size(), 502u);
    // Follows the t column by repeating the command's own additions. Computing Fi1 + k * DFi
    // instead would round differently and could miss the last bits.
    double t = plane.Fi1;
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto& row = rows[k];
        ASSERT_EQ(row.size(), 8u) << k;
        // The i column counts from 1, while the stored points are indexed from 0.
        EXPECT_EQ(row[0], std::to_string(k + 1));
        // t steps as the Draw command steps it, each sum rounded to a double.
        EXPECT_TRUE(SameBits(Parsed(row[1]), t)) << k;
        t = static_cast<double>(static_cast<long double>(t) + plane.DFi);
        const TWorldPoint& point = plane.Points[k];
        EXPECT_TRUE(SameBits(Parsed(row[3]), point.X)) << k;
        EXPECT_TRUE(SameBits(Parsed(row[4]), point.Y)) << k;
        // The pixel is worked out from the unrounded point and written even when it lies outside
        // the plane; the status is "ok" all the same.
        EXPECT_EQ(row[5], std::to_string(plane.WorldToPixelX(point.X))) << k;
        EXPECT_EQ(row[6], std::to_string(plane.WorldToPixelY(point.Y))) << k;
        EXPECT_EQ(row[7], "ok");
    }
    // Each pixel inside the plane is the curve's.
    const TBitmap& bitmap = *plane.Image1->Bitmap();
    for (const auto& row : rows) {
        int column = std::stoi(row[5]), line = std::stoi(row[6]);
        // The window starts at x = -2 while r goes beyond 3, so a sample can fall outside the
        // bitmap, where indexing a scan line would be out of range.
        if (column >= 0 && column < 500 && line >= 0 && line < 500) {
            EXPECT_EQ(bitmap.ScanLine(line)[column], IndexBlue) << column << ", " << line;
        }
    }
}

TEST(Table, AFormulaFailingAtSampleKGivesKMinusOneRowsAndItsMessage) {
    TRenderInputs inputs;
    inputs.Formula = "1/(t-1.5)";
    inputs.T2 = "3";
    // Six segments from 0 to 3 make a step of 0.5, so t runs 0, 0.5, 1, 1.5 and the fourth sample
    // divides by zero.
    inputs.Segments = "6";
    TRenderOutcome outcome = RenderDraw(inputs);
    ASSERT_FALSE(outcome.Drawn);
    EXPECT_EQ(outcome.Where, "at sample 4 of 8, t = 1.5");
    std::string header;
    auto rows = Rows(EncodeTable({outcome, *outcome.Plane, 1, StoredTexts(inputs, 1)}), header);
    // Three complete rows and one for the sample that failed.
    ASSERT_EQ(rows.size(), 4u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(rows[k][7], "ok") << k;
    // The failing row keeps its number and its t, leaves r, the point and the pixel empty, and
    // carries the message in place of "ok".
    EXPECT_EQ(rows[3], (std::vector<std::string>{"4", "1.5", "", "", "", "", "", "Dělení nulou"}));
}

TEST(Table, AFaultWhileSamplingEndsTheTableAtItsSample) {
    TRenderInputs inputs;
    // r overflows the double the point is stored in at t = 2.
    inputs.Formula = "1/(t-2)*10^300*10^300";
    inputs.T1 = "1";
    inputs.T2 = "3";
    inputs.Segments = "2";
    TRenderOutcome outcome = RenderDraw(inputs);
    ASSERT_FALSE(outcome.Drawn);
    // This has to end the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE(outcome.Samples.empty());
    // The last sample is the one that failed, and it carries the same message as the whole
    // outcome.
    EXPECT_EQ(outcome.Samples.back().Message, outcome.Message);
}

TEST(Table, NoSampleWhenTheCommandEndsBeforeSampling) {
    TRenderInputs inputs;
    // The missing parenthesis stops the command at the formula, before there is any t to sample.
    inputs.Formula = "3*sin(6*t";
    TRenderOutcome badFormula = RenderDraw(inputs);
    EXPECT_FALSE(badFormula.Sampled);
    EXPECT_TRUE(badFormula.Samples.empty());
    // Back to the defaults, so that the window alone, and not the broken formula above, ends the
    // second command.
    inputs = {};
    inputs.X1 = "4";
    TRenderOutcome emptyWindow = RenderDraw(inputs);
    EXPECT_FALSE(emptyWindow.Sampled);
}

} // namespace
