// The plane as SVG and PDF: the curve at the mapping's exact coordinates, the axes and labels
// where the bitmap has them, the same bytes for the same figure, the inputs carried inside.
#include "render/Outputs.h"
#include "render/PdfObjects.h"
#include "render/SvgDrawing.h"
#include "tests/render/Respelt.h"

#include "plane/Draw2D.h"
#include "platform/core/FontRaster.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// One Draw command, kept with the texts its files carry.
struct TDrawn {
    TRenderOutcome Outcome;
    TStoredTexts Texts;
    TPlaneCopy Figure() { return {Outcome, *Outcome.Plane, 1, Texts}; }
};

TDrawn Draw(const TRenderInputs& inputs) {
    return {RenderDraw(inputs), StoredTexts(inputs, 1)};
}

TRenderInputs Inputs(const char* formula, const char* low = "-4", const char* high = "4",
                     const char* t2 = "6.28", const char* segments = "500") {
    TRenderInputs inputs;
    inputs.Formula = formula;
    inputs.X1 = inputs.Y1 = low;
    inputs.X2 = inputs.Y2 = high;
    inputs.T2 = t2;
    inputs.Segments = segments;
    return inputs;
}

std::string_view TextOf(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct TVertex {
    double X;
    double Y;
};
using TPolyline = std::vector<TVertex>;

TSvgDrawing SvgDrawingOf(const std::vector<uint8_t>& svg) {
    TSvgDrawing drawing;
    std::string error;
    EXPECT_TRUE(ReadSvgDrawing(TextOf(svg), drawing, error)) << error;
    return drawing;
}

TPdfDrawing PdfDrawingOf(std::string_view pdf) {
    TPdfDrawing drawing;
    std::string error;
    EXPECT_TRUE(ReadPdfDrawing(pdf, drawing, error)) << error;
    return drawing;
}

// The subpaths of the one path stroked in the curve's blue, as the SVG draws it.
std::vector<TPolyline> CurveInSvg(const TSvgDrawing& drawing) {
    std::vector<TPolyline> lines;
    const TSvgPainted* curve = nullptr;
    for (const TSvgPainted& element : drawing.Elements) {
        auto stroke = element.Style.find("stroke");
        if (stroke == element.Style.end() || stroke->second != "rgb(0%,0%,100%)") continue;
        EXPECT_EQ(curve, nullptr) << "more than one path";
        curve = &element;
    }
    if (!curve) return lines;
    const TSvgPath& path = curve->Geometry;
    size_t number = 0;
    for (char command : path.Commands) {
        EXPECT_TRUE(command == 'M' || command == 'L') << command;
        if (command == 'M') lines.emplace_back();
        if (command != 'M' && command != 'L') break;
        TVertex vertex{path.Numbers[number], path.Numbers[number + 1]};
        number += 2;
        EXPECT_FALSE(lines.empty());
        // cairo ends each subpath with a moveto back to its start, which draws nothing.
        if (!lines.empty()) lines.back().push_back(vertex);
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const TPolyline& line) { return line.size() < 2; }),
                lines.end());
    return lines;
}

// What the curve must be: the runs of segments whose ends both round (as the bitmap rounds)
// to pixels of the plane, each vertex at its unrounded plane coordinates plus half a pixel;
// beside each, the centre of its rounded pixel.
struct TExpectedCurve {
    std::vector<TPolyline> Exact;
    std::vector<TPolyline> Rounded;
};

TExpectedCurve ExpectedCurve(TDraw2D& plane, int32_t count) {
    TExpectedCurve curve;
    bool joined = false;
    auto inside = [](int32_t column, int32_t row) {
        return column >= 0 && column < 500 && row >= 0 && row < 500;
    };
    for (int32_t k = 1; k < count; ++k) {
        const TWorldPoint& from = plane.Points[k - 1];
        const TWorldPoint& to = plane.Points[k];
        TPixelPoint a, b;
        plane.WorldToPixel(from, a);
        plane.WorldToPixel(to, b);
        if (!inside(a.X, a.Y) || !inside(b.X, b.Y)) {
            joined = false;
            continue;
        }
        auto exact = [&plane](const TWorldPoint& point) {
            long double x = static_cast<long double>(plane.ScaleX) * point.X + plane.ShiftX;
            long double y = plane.ShiftY - static_cast<long double>(plane.ScaleY) * point.Y;
            return TVertex{static_cast<double>(x + 0.5L), static_cast<double>(y + 0.5L)};
        };
        if (!joined) {
            curve.Exact.push_back({exact(from)});
            curve.Rounded.push_back({{a.X + 0.5, a.Y + 0.5}});
        }
        curve.Exact.back().push_back(exact(to));
        curve.Rounded.back().push_back({b.X + 0.5, b.Y + 0.5});
        joined = true;
    }
    return curve;
}

double Distance(TVertex a, TVertex b) {
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

double DistanceToSegment(TVertex p, TVertex a, TVertex b) {
    double dx = b.X - a.X, dy = b.Y - a.Y, length = dx * dx + dy * dy;
    double t =
        length == 0 ? 0 : std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length, 0.0, 1.0);
    return Distance(p, {a.X + t * dx, a.Y + t * dy});
}

constexpr double CairoPrecision = 0.01;

TEST(VectorCurve, TheSvgPathRunsThroughTheUnroundedPointsAndBreaksWhereTheBitmapDoes) {
    struct Row {
        const char* Name;
        TRenderInputs Inputs;
        size_t Subpaths;
    };
    const Row rows[] = {
        {"the default rose", TRenderInputs{}, 1},
        // Every petal leaves the window: the bitmap drops each segment with an end outside.
        {"the rose cut by a small window", Inputs("3*sin(6*t)", "-2", "2"), 0},
        {"a spiral", Inputs("t/3", "-7", "7", "18.85", "800"), 1},
        // Points a fraction of a pixel apart, where rounding moves each one most.
        {"a tiny circle", Inputs("0.004", "-1", "1"), 1},
        // Right and bottom at 499.625: the bitmap rounds them to 500, outside, and leaves the
        // segments there out.
        {"a circle grazing two edges", Inputs("0.9985", "-1", "1"), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TDrawn drawn = Draw(row.Inputs);
        ASSERT_TRUE(drawn.Outcome.Drawn) << drawn.Outcome.Message;
        std::vector<uint8_t> svg = EncodeSvg(drawn.Figure());
        std::vector<TPolyline> found = CurveInSvg(SvgDrawingOf(svg));
        TExpectedCurve expected = ExpectedCurve(*drawn.Outcome.Plane, drawn.Outcome.CurvePoints);
        if (row.Subpaths == 0)
            EXPECT_GT(expected.Exact.size(), 1u);
        else
            EXPECT_EQ(expected.Exact.size(), row.Subpaths);
        ASSERT_EQ(found.size(), expected.Exact.size());
        for (size_t line = 0; line < found.size(); ++line) {
            const TPolyline& vertices = found[line];
            const TPolyline& exact = expected.Exact[line];
            const TPolyline& rounded = expected.Rounded[line];
            ASSERT_GE(vertices.size(), 2u);
            // cairo joins collinear segments and drops repeated points: the vertices it
            // writes are some of the points, in order, the first and last always among them,
            // and every point left out lies on the segment written across it.
            size_t k = 0;
            for (size_t v = 0; v < vertices.size(); ++v) {
                size_t previous = k;
                while (k < exact.size() && Distance(vertices[v], exact[k]) > CairoPrecision)
                    ++k;
                ASSERT_LT(k, exact.size()) << "vertex " << v << " of subpath " << line << " at "
                                           << vertices[v].X << ", " << vertices[v].Y;
                if (v == 0) {
                    EXPECT_EQ(k, 0u);
                }
                for (size_t skipped = previous + 1; v > 0 && skipped < k; ++skipped)
                    EXPECT_LT(DistanceToSegment(exact[skipped], vertices[v - 1], vertices[v]),
                              CairoPrecision);
                EXPECT_LE(std::abs(vertices[v].X - rounded[k].X), 0.5 + CairoPrecision);
                EXPECT_LE(std::abs(vertices[v].Y - rounded[k].Y), 0.5 + CairoPrecision);
                ++k;
            }
            EXPECT_EQ(k, exact.size()) << "the subpath ends early";
        }
    }
}

TEST(VectorCurve, AFormulaThatFailsMidCurveLeavesTheAxesAlone) {
    TDrawn drawn = Draw(Inputs("1/(t-1)", "-4", "4", "2", "4"));
    ASSERT_FALSE(drawn.Outcome.Drawn);
    ASSERT_EQ(drawn.Outcome.CurvePoints, 0);
    ASSERT_GT(drawn.Outcome.Samples.size(), 2u);
    std::vector<uint8_t> svg = EncodeSvg(drawn.Figure());
    TSvgDrawing drawing = SvgDrawingOf(svg);
    EXPECT_TRUE(CurveInSvg(drawing).empty());
    EXPECT_TRUE(std::any_of(
        drawing.Elements.begin(), drawing.Elements.end(), [](const TSvgPainted& element) {
            auto stroke = element.Style.find("stroke");
            return stroke != element.Style.end() && stroke->second == "rgb(100%,0%,0%)";
        }));
}

// --- The same bytes -------------------------------------------------------------------------

// Set in the copy of this program that the test below starts: the folder it writes to.
constexpr const char* ChildFolderVariable = "POLARCURVE_VECTOR_TEST_FOLDER";

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::string text = ReadWholeFile(path.string());
    return {text.begin(), text.end()};
}

fs::path TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "vector_test.XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// Anything cairo numbers or dates from the state of the process or the clock shows up as a
// difference between a process's first file and a later one, or another process's.
TEST(VectorFiles, TheSameFigureGivesTheSameBytes) {
    if (const char* folder = std::getenv(ChildFolderVariable)) {
        TDrawn rose = Draw(TRenderInputs{});
        WriteFile(fs::path(folder) / "rose.svg", EncodeSvg(rose.Figure()));
        WriteFile(fs::path(folder) / "rose.pdf", EncodePdf(rose.Figure()));
        return;
    }
    TDrawn rose = Draw(TRenderInputs{});
    std::vector<uint8_t> svg = EncodeSvg(rose.Figure()), pdf = EncodePdf(rose.Figure());
    TDrawn spiral = Draw(Inputs("t/3", "-7", "7", "18.85", "800"));
    EXPECT_NE(EncodeSvg(spiral.Figure()), svg);
    EXPECT_NE(EncodePdf(spiral.Figure()), pdf);
    rose = Draw(TRenderInputs{});
    EXPECT_EQ(EncodeSvg(rose.Figure()), svg);
    EXPECT_EQ(EncodePdf(rose.Figure()), pdf);

    // Not the clock's date, which two runs within one second would share; and written as a
    // PDF date, "D:" first. PDF 1.4, which every reader takes: no object streams, so that the
    // document information lies in the file as every cairo writes it.
    TPdfDocument document;
    std::string error;
    ASSERT_TRUE(document.Read(TextOf(pdf), error)) << error;
    EXPECT_EQ(TextOf(pdf).substr(0, 8), "%PDF-1.4");
    for (const auto& [number, object] : document.Objects()) {
        EXPECT_FALSE(object.InObjectStream) << number;
        const TPdfValue* type = object.Value.Find("Type");
        EXPECT_FALSE(type && type->Text == "ObjStm") << number;
    }
    const TPdfValue* info = document.Trailer().Find("Info");
    ASSERT_NE(info, nullptr);
    for (const char* key : {"CreationDate", "ModDate"}) {
        const TPdfValue* date = document.Resolve(*info).Find(key);
        ASSERT_NE(date, nullptr) << key;
        EXPECT_EQ(date->Text, "D:200001010000Z") << key;
    }

    fs::path folder = TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    std::string self = fs::read_symlink("/proc/self/exe").string();
    setenv(ChildFolderVariable, folder.c_str(), 1);
    TProgramRun child = RunProgram(
        self, {"--gtest_filter=VectorFiles.TheSameFigureGivesTheSameBytes"}, folder.string());
    unsetenv(ChildFolderVariable);
    EXPECT_EQ(child.ExitCode, 0) << child.Output << child.Errors;
    EXPECT_EQ(ReadFile(folder / "rose.svg"), svg);
    EXPECT_EQ(ReadFile(folder / "rose.pdf"), pdf);
    fs::remove_all(folder);
}

// --- The stored inputs ----------------------------------------------------------------------

using TFinder = std::string (*)(const std::vector<uint8_t>&);

struct TFormat {
    const char* Name;
    std::vector<uint8_t> (*Encode)(const TPlaneCopy&);
    TFinder Find;
};

const TFormat Formats[] = {{"SVG", EncodeSvg, StoredLineOfSvg},
                           {"PDF", EncodePdf, StoredLineOfPdf}};

TEST(VectorFiles, CarryTheStoredLineAndGiveBackWhatTheyHold) {
    // A formula full of what XML and PDF strings would need to escape, which does not compile.
    TRenderInputs strange = Inputs("(t)\\<a&b> \xCE\xB1 %");
    for (const TRenderInputs& inputs : {TRenderInputs{}, strange}) {
        TDrawn drawn = Draw(inputs);
        const std::string line = StoredLine(drawn.Texts);
        for (const TFormat& format : Formats) {
            SCOPED_TRACE(std::string(format.Name) + " of " + inputs.Formula);
            std::vector<uint8_t> bytes = format.Encode(drawn.Figure());
            EXPECT_EQ(format.Find(bytes), line);
            for (const TFormat& other : Formats)
                if (&other != &format) {
                    EXPECT_EQ(other.Find(bytes), "");
                }

            // The number of segments, changed in the file, is what a reader finds.
            std::string_view text = TextOf(bytes);
            size_t at = text.find("segments=500;");
            ASSERT_NE(at, text.npos);
            bytes[at + 9] = '6';
            std::string tampered = line;
            tampered[tampered.find("segments=500;") + 9] = '6';
            EXPECT_EQ(format.Find(bytes), tampered);
        }
    }
}

TEST(VectorFiles, FindNoStoredLineWhereThereIsNone) {
    TDrawn drawn = Draw(TRenderInputs{});
    const std::vector<uint8_t> svg = EncodeSvg(drawn.Figure()), pdf = EncodePdf(drawn.Figure());
    std::string_view svgText = TextOf(svg), pdfText = TextOf(pdf);
    size_t metadata = svgText.find("<metadata>"), closing = svgText.find("</metadata>");
    size_t svgTag = svgText.find("<svg"), keywords = pdfText.find("/Keywords (");
    ASSERT_NE(metadata, svgText.npos);
    ASSERT_NE(keywords, pdfText.npos);
    auto edited = [](std::string_view text, size_t at, size_t erase, std::string_view insert) {
        std::string result(text);
        result.replace(at, erase, insert);
        return std::vector<uint8_t>(result.begin(), result.end());
    };
    struct Row {
        const char* Name;
        TFinder Find;
        std::vector<uint8_t> Bytes;
    };
    const Row rows[] = {
        {"an SVG without its metadata", StoredLineOfSvg,
         edited(svgText, metadata, closing + 11 - metadata, "")},
        {"an SVG whose metadata never closes", StoredLineOfSvg,
         edited(svgText, closing, svgText.size() - closing, "")},
        {"an SVG with its metadata beyond the first 64 KiB", StoredLineOfSvg,
         edited(svgText, metadata, 0, "<!--" + std::string(64 * 1024, '-') + "-->")},
        {"no <svg> at all", StoredLineOfSvg, edited(svgText, svgTag, 4, "<xyz")},
        {"an <svg> beyond the first 64 KiB", StoredLineOfSvg,
         edited(svgText, svgTag, 0, "<!--" + std::string(64 * 1024, '-') + "-->")},
        {"metadata that is not a stored line", StoredLineOfSvg,
         edited(svgText, metadata + 10, 0, "x")},
        {"a PDF cut inside its keywords", StoredLineOfPdf,
         edited(pdfText, keywords + 40, pdfText.size() - keywords - 40, "")},
        {"a PDF without keywords", StoredLineOfPdf, edited(pdfText, keywords + 1, 1, "k")},
        {"nothing", StoredLineOfSvg, {}},
        {"nothing", StoredLineOfPdf, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.Find(row.Bytes), "") << row.Name;
    // Metadata just inside the first 64 KiB is still found.
    std::vector<uint8_t> padded =
        edited(svgText, metadata, 0, "<!--" + std::string(60 * 1024, '-') + "-->");
    EXPECT_EQ(StoredLineOfSvg(padded), StoredLine(drawn.Texts));
    // Keywords of other words are passed over; of two stored lines, the one a later update
    // of the file appended is the file's, and keywords outside any object are no one's.
    EXPECT_EQ(StoredLineOfPdf(edited(pdfText, keywords, 0, "/Keywords (other words)\n")),
              StoredLine(drawn.Texts));
    std::string later = std::string(StoredLineMark) + "polarcurve.formula=t;";
    EXPECT_EQ(StoredLineOfPdf(edited(pdfText, pdfText.size(), 0, "/Keywords (" + later + ")")),
              StoredLine(drawn.Texts));
    TPdfDocument document;
    std::string error;
    ASSERT_TRUE(document.Read(pdfText, error)) << error;
    long next = document.Objects().rbegin()->first + 1;
    std::string update = std::to_string(next) + " 0 obj\n<< /Keywords (" + later +
                         ") >>\nendobj\ntrailer\n<< /Size " + std::to_string(next + 1) + " /Info " +
                         std::to_string(next) + " 0 R >>\n%%EOF\n";
    EXPECT_EQ(StoredLineOfPdf(edited(pdfText, pdfText.size(), 0, update)), later);
}

// --- What a file draws, whoever spelt it -----------------------------------------------------

const TRenderInputs DrawingRows[] = {TRenderInputs{}, Inputs("t/3", "-7", "7", "18.85", "800"),
                                     Inputs("1/(t-1)", "-4", "4", "2", "4")};

TEST(VectorDrawing, AFileSpeltAsAnotherCairoSpellsItDrawsTheSame) {
    for (const TRenderInputs& inputs : DrawingRows) {
        SCOPED_TRACE(inputs.Formula);
        TDrawn drawn = Draw(inputs);
        std::vector<uint8_t> svg = EncodeSvg(drawn.Figure()), pdf = EncodePdf(drawn.Figure());
        std::string respeltSvg = respelt::RespeltSvg(std::string(TextOf(svg)));
        ASSERT_NE(respeltSvg, TextOf(svg));
        // Whichever cairo wrote it, the colours are spelt the other way now.
        const std::string spaced = "rgb(100%, 0%, 0%)";
        ASSERT_NE(respeltSvg.find(spaced) == std::string::npos,
                  TextOf(svg).find(spaced) == std::string::npos);
        TSvgDrawing ours = SvgDrawingOf(svg), theirs;
        std::string error;
        ASSERT_TRUE(ReadSvgDrawing(respeltSvg, theirs, error)) << error;
        EXPECT_GT(ours.Elements.size(), 10u);
        EXPECT_EQ(SvgDrawingDifference(theirs, ours), "");

        std::string packed = respelt::WithObjectStreams(std::string(TextOf(pdf)));
        std::vector<uint8_t> packedBytes(packed.begin(), packed.end());
        // The stored inputs are only inside the compressed object stream now.
        ASSERT_EQ(packed.find("polarcurve-inputs"), std::string::npos);
        EXPECT_EQ(StoredLineOfPdf(packedBytes), StoredLine(drawn.Texts));
        TPdfDocument document;
        ASSERT_TRUE(document.Read(packed, error)) << error;
        const TPdfObject* info = document.Referred(*document.Trailer().Find("Info"));
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->InObjectStream);
        TPdfDrawing mine = PdfDrawingOf(TextOf(pdf)), other = PdfDrawingOf(packed);
        EXPECT_EQ(other.StoredLine, StoredLine(drawn.Texts));
        EXPECT_FALSE(mine.Content.empty());
        EXPECT_FALSE(mine.Fonts.empty() && inputs.Axes);
        EXPECT_EQ(PdfDrawingDifference(other, mine), "");
    }
}

std::string Edited(std::string_view text, const char* pattern, const char* replacement) {
    std::string original(text);
    std::string edited = std::regex_replace(original, std::regex(pattern), replacement,
                                            std::regex_constants::format_first_only);
    EXPECT_NE(edited, original) << pattern;
    return edited;
}

TEST(VectorDrawing, AnSvgThatDrawsOtherwiseSaysWhere) {
    TDrawn drawn = Draw(TRenderInputs{});
    std::vector<uint8_t> svg = EncodeSvg(drawn.Figure());
    // Each edit in both spellings, and again in the other one.
    for (bool respelt : {false, true}) {
        std::string text =
            respelt ? respelt::RespeltSvg(std::string(TextOf(svg))) : std::string(TextOf(svg));
        struct Row {
            const char* Name;
            const char* Pattern;
            const char* Replacement;
            const char* Said;
        };
        const Row rows[] = {
            {"the curve in the axes' red", "rgb\\(0%,\\s*0%,\\s*100%\\)", "rgb(100%,0%,0%)",
             "has stroke rgb(100%,0%,0%), the drawing rgb(0%,0%,100%)"},
            {"a line twice as wide", "stroke-width(:|=\")1([;\"])", "stroke-width$012$2",
             "has stroke-width 2, the drawing 1"},
            {"a glyph a pixel to the right", "(<use[^>]*\\bx=\")([0-9]+)", "$011$02",
             "(path): number 1 is"},
            {"a glyph drawn from another glyph's outline", "(href=\"#glyph-?0-)1", "$012",
             "(path): "},
            {"an axis line left out", "<path[^>]*d=\"M 0 250.5 L 500 250.5 \"/>", "", "element 2"},
            {"an axis line moved half a pixel", "d=\"M 0 250.5 L 500 250.5 \"",
             "d=\"M 0.5 250.5 L 500 250.5 \"",
             "element 2 (path): number 1 is 0.5, the drawing's 0"},
            {"a round cap on an axis line", "stroke-linecap(:|=\")butt", "stroke-linecap$1round",
             "has stroke-linecap round, the drawing butt"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.Name) + (respelt ? ", respelt" : ""));
            std::string edited = Edited(text, row.Pattern, row.Replacement);
            TSvgDrawing file;
            std::string error;
            ASSERT_TRUE(ReadSvgDrawing(edited, file, error)) << error;
            std::string said = SvgDrawingDifference(file, SvgDrawingOf(svg));
            EXPECT_NE(said.find(row.Said), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << said;
        }
    }
}

TEST(VectorDrawing, APdfThatDrawsOtherwiseSaysWhere) {
    TDrawn rose = Draw(TRenderInputs{});
    std::vector<uint8_t> pdf = EncodePdf(rose.Figure());
    TPdfDrawing drawing = PdfDrawingOf(TextOf(pdf));
    TDrawn spiral = Draw(Inputs("t/3", "-7", "7", "18.85", "800"));
    EXPECT_NE(PdfDrawingDifference(PdfDrawingOf(TextOf(EncodePdf(spiral.Figure()))), drawing)
                  .find("the page content differs at byte "),
              std::string::npos);
    struct Row {
        const char* Name;
        const char* Pattern;
        const char* Replacement;
        // Empty where the edit draws the same.
        const char* Said;
    };
    const Row rows[] = {
        {"a taller page", "/MediaBox\\s*\\[\\s*0\\s+0\\s+500\\s+500\\s*\\]",
         "/MediaBox [0 0 500 501]", "the page is 500x501, the drawing's 500x500"},
        {"another font", "/BaseFont\\s*/([A-Z]{6}\\+)?DejaVuSans", "/BaseFont /DejaVuSerif",
         "is TrueType DejaVuSerif, the drawing's TrueType DejaVuSans"},
        {"a glyph wider by 5 thousandths", "(/Widths\\s*\\[[^\\]]*?\\b)([1-9][0-9]{2})\\b",
         "$01$025", "wide, the drawing's"},
        {"a glyph wider by a fraction of a thousandth",
         "(/Widths\\s*\\[[^\\]]*?\\b)([1-9][0-9]{2})\\b", "$01$02.4", ""},
        {"another subset tag and producer", "/([A-Z]{6})\\+DejaVuSans", "/ZZZZZZ+DejaVuSans", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TPdfDrawing file = PdfDrawingOf(Edited(TextOf(pdf), row.Pattern, row.Replacement));
        std::string said = PdfDrawingDifference(file, drawing);
        if (*row.Said)
            EXPECT_NE(said.find(row.Said), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
    }
}

// --- The pictures, as a viewer shows them --------------------------------------------------

struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;
    const uint8_t* At(int x, int y) const { return &Rgb[(static_cast<size_t>(y) * Width + x) * 3]; }
};

std::string ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

TRgbImage DecodePngRgb(const std::string& bytes) {
    TRgbImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
    png.format = PNG_FORMAT_RGB;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Rgb.resize(PNG_IMAGE_SIZE(png));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, image.Rgb.data(), 0, nullptr)) return {};
    return image;
}

TRgbImage DecodePpm(const std::string& bytes) {
    TRgbImage image;
    std::istringstream header(bytes);
    std::string magic;
    int largest = 0;
    if (!(header >> magic >> image.Width >> image.Height >> largest) || magic != "P6" ||
        largest != 255)
        return {};
    size_t start = static_cast<size_t>(header.tellg()) + 1;
    image.Rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    if (image.Rgb.size() != static_cast<size_t>(image.Width) * image.Height * 3) return {};
    return image;
}

// How much of a colour a rendered pixel shows over white, 0 to 1: for blue, how far blue
// stands above red and green.
double BlueIn(const uint8_t* rgb) {
    return std::max(0, rgb[2] - std::max(rgb[0], rgb[1])) / 255.0;
}
double RedIn(const uint8_t* rgb) {
    return std::max(0, rgb[0] - std::max(rgb[1], rgb[2])) / 255.0;
}

// Where the curve's blue has been drawn over the axes' red, smoothed edges blend the two into
// purple, which is neither: a pixel with ink and some blue in it.
bool UnderTheCurve(const uint8_t* rgb) {
    return rgb[1] <= 191 && rgb[2] >= 8;
}

// Each pixel of the bitmap in `index` has a rendered pixel within 2 px that shows at least a
// quarter of the colour, unless the rendered pixel is `under` what was drawn later; each
// rendered pixel that shows more than half of the colour has such a bitmap pixel within 2 px.
std::string CompareColour(const TBitmap& bitmap, const TRgbImage& rendered, uint8_t index,
                          double (*amount)(const uint8_t*), bool (*under)(const uint8_t*),
                          int& found) {
    auto near = [](int x, int y, auto&& test) {
        for (int ny = std::max(0, y - 2); ny <= std::min(499, y + 2); ++ny)
            for (int nx = std::max(0, x - 2); nx <= std::min(499, x + 2); ++nx)
                if (test(nx, ny)) return true;
        return false;
    };
    std::string faults;
    int missing = 0, extra = 0;
    found = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            auto place = [x, y] { return std::to_string(x) + "," + std::to_string(y) + "; "; };
            if (bitmap.ScanLine(y)[x] == index) {
                ++found;
                bool shown =
                    near(x, y, [&](int nx, int ny) { return amount(rendered.At(nx, ny)) >= 0.25; });
                bool covered = under && under(rendered.At(x, y));
                if (!shown && !covered && missing++ < 5) faults += "missing at " + place();
            }
            if (amount(rendered.At(x, y)) > 0.5 &&
                !near(x, y, [&](int nx, int ny) { return bitmap.ScanLine(ny)[nx] == index; }) &&
                extra++ < 5)
                faults += "extra at " + place();
        }
    return faults;
}

struct TCell {
    int Left, Top, Right, Bottom;
};

TCell CellOf(const TCanvasCall& call) {
    return {std::max(0, call.From.X), std::max(0, call.From.Y),
            std::min(500, call.From.X + TextAdvance(call.Font, call.Text)),
            std::min(500, call.From.Y + TextCellHeight(call.Font))};
}

// Compares each label the curve leaves clear, and no later text covers, with the bitmap's:
// about as much ink, reaching as far left and right within a pixel. Returns how far the
// labels' ink sits from the bitmap's on average (the centre of the ink in each cell, rendered
// minus bitmap): outlines and hinted bitmaps differ by a fraction of a pixel, a baseline or
// pen position off by one moves every label by a whole one.
TVertex CompareLabels(const std::vector<TCanvasCall>& calls, const TBitmap& bitmap,
                      const TRgbImage& rendered) {
    TVertex sum{0, 0};
    int labels = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
        const TCanvasCall& call = calls[k];
        if (!call.IsText) continue;
        const TCell cell = CellOf(call);
        bool covered = std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(k) + 1, calls.end(),
                                   [&cell](const TCanvasCall& later) {
                                       TCell other = CellOf(later);
                                       return later.IsText && other.Left < cell.Right &&
                                              cell.Left < other.Right && other.Top < cell.Bottom &&
                                              cell.Top < other.Bottom;
                                   });
        double bitmapInk = 0, renderedInk = 0;
        TVertex inBitmap{0, 0}, inRendered{0, 0};
        int bitmapLeft = 500, bitmapRight = -1, renderedLeft = 500, renderedRight = -1;
        bool clear = !covered;
        for (int y = cell.Top; y < cell.Bottom; ++y)
            for (int x = cell.Left; x < cell.Right; ++x) {
                clear =
                    clear && bitmap.ScanLine(y)[x] != IndexBlue && BlueIn(rendered.At(x, y)) == 0;
                double ink = bitmap.ScanLine(y)[x] == IndexRed, shown = RedIn(rendered.At(x, y));
                bitmapInk += ink;
                renderedInk += shown;
                inBitmap = {inBitmap.X + ink * x, inBitmap.Y + ink * y};
                inRendered = {inRendered.X + shown * x, inRendered.Y + shown * y};
                if (ink) {
                    bitmapLeft = std::min(bitmapLeft, x);
                    bitmapRight = std::max(bitmapRight, x);
                }
                if (shown >= 0.25) {
                    renderedLeft = std::min(renderedLeft, x);
                    renderedRight = std::max(renderedRight, x);
                }
            }
        if (!clear || bitmapInk == 0) continue;
        // Outlines smoothed at the edges show a little less ink than the hinted bitmaps.
        EXPECT_GT(renderedInk, bitmapInk / 2) << "label " << call.Text;
        EXPECT_LT(renderedInk, bitmapInk * 1.35) << "label " << call.Text;
        EXPECT_LE(std::abs(renderedLeft - bitmapLeft), 1) << "label " << call.Text;
        EXPECT_LE(std::abs(renderedRight - bitmapRight), 1) << "label " << call.Text;
        sum.X += inRendered.X / renderedInk - inBitmap.X / bitmapInk;
        sum.Y += inRendered.Y / renderedInk - inBitmap.Y / bitmapInk;
        ++labels;
    }
    EXPECT_GT(labels, 0);
    return labels == 0 ? sum : TVertex{sum.X / labels, sum.Y / labels};
}

// The axes' lines run along pixel rows and columns, so a viewer shows them on the very pixels
// the bitmap filled: away from the labels' cells, a pixel is red in the bitmap exactly where
// the rendered one shows most of the red, or the curve's blue lies over it. The count of the
// pixels where not.
int AxisPixelsAmiss(const std::vector<TCanvasCall>& calls, const TBitmap& bitmap,
                    const TRgbImage& rendered, std::string& first) {
    std::vector<bool> text(500 * 500, false);
    for (const TCanvasCall& call : calls) {
        if (!call.IsText) continue;
        TCell cell = CellOf(call);
        for (int y = cell.Top; y < cell.Bottom; ++y)
            for (int x = cell.Left; x < cell.Right; ++x)
                text[y * 500 + x] = true;
    }
    int amiss = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            if (text[y * 500 + x] || UnderTheCurve(rendered.At(x, y))) continue;
            if ((bitmap.ScanLine(y)[x] == IndexRed) != (RedIn(rendered.At(x, y)) > 0.75) &&
                amiss++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
        }
    return amiss;
}

struct TRasteriser {
    const char* Program;
    std::vector<uint8_t> (*Encode)(const TPlaneCopy&);
    const char* Input;
    std::vector<std::string> Arguments;
    const char* Output;
    TRgbImage (*Decode)(const std::string&);
};

// Draws each row, has `rasteriser` turn the file into pixels and compares them with the
// bitmap; skips when the program is not installed.
void CompareWithBitmap(const TRasteriser& rasteriser) {
    std::string program = ProgramOnPath(rasteriser.Program);
    if (program.empty()) GTEST_SKIP() << rasteriser.Program << " is not installed";
    struct Row {
        const char* Name;
        TRenderInputs Inputs;
    };
    const Row rows[] = {
        {"the default rose", TRenderInputs{}},
        {"the rose cut by a small window", Inputs("3*sin(6*t)", "-2", "2")},
        {"a window whose labels carry an exponent", Inputs("t/3", "-0.07", "0.07", "0.3")},
        {"a formula that fails mid-curve", Inputs("1/(t-1)", "-4", "4", "2", "4")},
    };
    fs::path folder = TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TDrawn drawn = Draw(row.Inputs);
        WriteFile(folder / rasteriser.Input, rasteriser.Encode(drawn.Figure()));
        TProgramRun run = RunProgram(program, rasteriser.Arguments, folder.string());
        ASSERT_EQ(run.ExitCode, 0) << run.Errors;
        TRgbImage rendered =
            rasteriser.Decode(ReadWholeFile((folder / rasteriser.Output).string()));
        ASSERT_EQ(rendered.Width, 500);
        ASSERT_EQ(rendered.Height, 500);
        const TBitmap& bitmap = *drawn.Outcome.Plane->Image1->Bitmap();
        int blue = 0, red = 0;
        EXPECT_EQ(CompareColour(bitmap, rendered, IndexBlue, BlueIn, nullptr, blue), "");
        EXPECT_EQ(CompareColour(bitmap, rendered, IndexRed, RedIn, UnderTheCurve, red), "");
        EXPECT_EQ(blue > 0, drawn.Outcome.CurvePoints > 0);
        EXPECT_GT(red, 0);
        std::string first;
        EXPECT_EQ(AxisPixelsAmiss(drawn.Outcome.CanvasCalls, bitmap, rendered, first), 0)
            << "first at " << first;
        TVertex offset = CompareLabels(drawn.Outcome.CanvasCalls, bitmap, rendered);
        EXPECT_LT(std::abs(offset.X), 0.75);
        EXPECT_LT(std::abs(offset.Y), 0.5);
    }
    fs::remove_all(folder);
}

TEST(VectorPictures, TheSvgShowsTheBitmapsCurveAxesAndLabelsWithinTwoPixels) {
    CompareWithBitmap({"rsvg-convert",
                       EncodeSvg,
                       "plane.svg",
                       {"-o", "plane.png", "plane.svg"},
                       "plane.png",
                       DecodePngRgb});
}

TEST(VectorPictures, ThePdfShowsTheBitmapsCurveAxesAndLabelsWithinTwoPixels) {
    CompareWithBitmap({"pdftoppm",
                       EncodePdf,
                       "plane.pdf",
                       {"-r", "72", "-singlefile", "plane.pdf", "plane"},
                       "plane.ppm",
                       DecodePpm});
}

// With no face installed the canvas draws its built-in digits, and the files copy their
// pixels: the comparisons above, run again in a process whose fontconfig knows no face.
TEST(VectorPictures, WithoutAnyFaceTheLabelsAreTheBuiltInDigits) {
    fs::path folder = TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" << (folder / "cache").string()
        << "</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
    TProgramRun child = RunProgram(fs::read_symlink("/proc/self/exe").string(),
                                   {"--gtest_filter=VectorPictures.The*"}, folder.string());
    unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(child.ExitCode, 0) << child.Output;
    EXPECT_NE(child.Errors.find("labels are drawn in built-in digits"), std::string::npos)
        << child.Errors;
    fs::remove_all(folder);
}

} // namespace
