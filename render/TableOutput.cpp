/*
 * Turns a figure's samples into CSV text under "#" lines that hold the version, the stored texts
 * and, when asked for, a measure. Sample values are written as already computed; just the pixel
 * columns are worked out here, through the figure's own plane. A sample with a message keeps its
 * number and T, and the message takes the status column.
 */
#include "plane/Draw2D.h"
#include "platform/core/RunTime.h"
#include "render/MeasureLines.h"
#include "render/Outputs.h"

#include <charconv>
#include <optional>

namespace {

// The shortest decimal that reads back as the same double.
void AppendShortest(std::string& out, double value) {
    // The longest shortest form of a double has 24 characters, so 32 suffice; to_chars adds no
    // terminator, hence the append up to its end pointer.
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The pixel the Draw's mapping gives a coordinate, or nothing where the mapping itself faults
// (a point so far out that its pixel has no 32-bit number).
std::optional<int32_t> PixelOf(TDraw2D& plane, double value, bool column) {
    try {
        return column ? plane.WorldToPixelX(value) : plane.WorldToPixelY(value);
    } catch (const std::exception&) {
        ResetFloatingPointState();
        return std::nullopt;
    }
}

// No pixel leaves the field empty, so a row can end in "ok" without a col or row.
void AppendPixel(std::string& out, std::optional<int32_t> pixel) {
    if (pixel) out += std::to_string(*pixel);
}

} // namespace

std::string EncodeTable(const TPlaneCopy& figure) {
    std::string out = "# " + VersionLine() + ": the samples of one Draw command\n";
    out += "# " + StoredLine(figure.Texts) + "\n";
    // Points into figure.Texts, which outlives it; if the keyword repeats, the last value wins.
    const std::string* formula = nullptr;
    bool measure = false;
    for (const auto& [keyword, value] : figure.Texts) {
        if (keyword == KeyOf(&TRenderInputs::Formula).Keyword) formula = &value;
        measure = measure || keyword == MeasureKeyword;
    }
    if (measure && formula)
        out += "# measure: " + MeasureLine(*formula, figure.Plane.Fi1, figure.Plane.Fi2) + "\n";
    out += "i,t,r,x,y,col,row,status\n";
    for (const TSample& sample : figure.Outcome.Samples) {
        out += std::to_string(sample.Index + 1);
        out += ',';
        AppendShortest(out, sample.T);
        out += ',';
        if (sample.Message.empty()) {
            AppendShortest(out, sample.Radius);
            out += ',';
            AppendShortest(out, sample.Point.X);
            out += ',';
            AppendShortest(out, sample.Point.Y);
            out += ',';
            AppendPixel(out, PixelOf(figure.Plane, sample.Point.X, true));
            out += ',';
            AppendPixel(out, PixelOf(figure.Plane, sample.Point.Y, false));
            out += ",ok\n";
        } else {
            // With the comma already after T, these five leave r, x, y, col and row empty:
            // "3,0.5,,,,,,message" still has eight fields.
            out += ",,,,,";
            AppendCsvField(out, sample.Message);
            out += '\n';
        }
    }
    return out;
}

void AppendCsvField(std::string& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    // Quotes inside are doubled: a "b", c becomes "a ""b"", c".
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}
