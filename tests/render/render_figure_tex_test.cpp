// --figure -o FILE.tex: the figure as a pgfplots picture. Its text for the kinds of axis, the
// precision of its coordinates against the exact samples, and pdfLaTeX's typesetting of it
// against the figure's own PDF.
#include "tests/render/RenderToolRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::PrintTo;
using test_support::RowName;

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TexRow {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<std::string> Has;
    std::vector<std::string> HasNot;
    size_t Plots; // \addplot pieces
};

const TexRow TexRows[] = {
    {"RoseInPi",
     {"-r", "3*sin(6*t)", "--angles", "pi"},
     {"\\begin{polaraxis}[", "data cs=polarrad", "ymin=0, ymax=4", "ytick distance=1",
      "xtick={0,30,60,90,120,150,180,210,240,270,300,330}",
      "xticklabels={$0$,$\\frac{\\pi}{6}$,$\\frac{\\pi}{3}$,$\\frac{\\pi}{2}$,$\\frac{2\\pi}{3}$,",
      "$\\pi$,$\\frac{7\\pi}{6}$", "title={r = 3*sin(6*t)}",
      "\\definecolor{pccurve1}{RGB}{26,26,26}", "\\end{polaraxis}\n\\end{tikzpicture}\n"},
     {"\\documentclass", "\\addlegendentry", "dash pattern"},
     1},
    {"SpiralInDegrees",
     {"-r", "t/3", "--t2", "6*pi", "--angles", "degrees", "--size", "9cm"},
     {"\\begin{polaraxis}[", "xtick={0,45,90,135,180,225,270,315}",
      "xticklabels={$0^\\circ$,$45^\\circ$,$90^\\circ$"},
     {"\\pi"},
     1},
    // Where r is undefined the curve breaks: a plot of its own for each stretch, no line
    // across the gap.
    {"LemniscateWithGaps",
     {"-r", "sqrt(cos(2*t))", "--title", "Lemniscate: 50% of r_1 & {x}"},
     {"title={Lemniscate: 50\\% of r\\_1 \\& \\{x\\}}", "forget plot] coordinates {\n  (0,1)"},
     {"nan", "\\addlegendentry"},
     3},
    {"TwoCurvesWithLegendAndDash",
     {"-r", "1+cos(t)", "--label", "cardioid", "-r", "1", "--label", "circle", "--dash", "dash",
      "--colour", "vermillion", "--line-width", "2"},
     {"\\definecolor{pccurve2}{RGB}{213,94,0}", "legend pos=",
      "\\addlegendimage{pccurve1, line width=2bp, line cap=round, line join=round}\n"
      "\\addlegendentry{cardioid}\n",
      "\\addlegendimage{pccurve2, line width=2bp, line cap=round, line join=round, dash "
      "pattern=on 10bp off 6bp}\n\\addlegendentry{circle}\n",
      "\\addplot[pccurve2, data cs=polarrad, line width=2bp, line cap=round, line join=round, "
      "dash pattern=on 10bp off 6bp, forget plot]"},
     {"title="},
     2},
    {"CartesianGrid",
     {"--grid", "cartesian", "-r", "1+cos(t)", "--theme", "dark"},
     {"\\begin{axis}[", "xmin=-1,\n  xmax=2.5,\n  ymin=-1.5,\n  ymax=2,", "xtick distance=0.5",
      "ytick distance=0.5", "grid=major", "\\definecolor{pcbackground}{RGB}{28,28,30}",
      "\\definecolor{pccurve1}{RGB}{230,230,230}", "\\addplot[pccurve1, line width=1bp",
      "coordinates {\n  (2,0) (1.999941,0.012566)"},
     {"polaraxis", "hide axis"},
     1},
    // A window far from the origin: the disc holds all of it, with a few rings.
    {"PolarWindowFarFromTheOrigin",
     {"--x1", "1000", "--x2", "1001", "--y1", "1000", "--y2", "1001", "-r", "1414.2+t/100"},
     {"ymin=0, ymax=1500,\n  ytick distance=500,", "(0.785398163,1414.207854)"},
     {"e+"},
     1},
    // The stretches where r < 0 dashed as the figure dashes them, with dots.
    {"NegativeRDashedWithoutGrid",
     {"--grid", "none", "-r", "cos(2*t)", "--negative-r", "dashed", "--theme", "transparent"},
     {"\\begin{axis}[", "hide axis", "dash pattern=on 3bp off 2.5bp"},
     {"\\fill[pcbackground]", "grid=major"},
     5},
};

class TexFigures : public testing::TestWithParam<TexRow> {};

TEST_P(TexFigures, SayWhatTheFigureDraws) {
    const TexRow& row = GetParam();
    TScratchFolder folder;
    TProgramRun run = Render(folder, Joined({"--figure", "-o", "f.tex"}, row.Options));
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    const std::string tex = ReadWholeFile(folder / "f.tex");
    EXPECT_EQ(tex.rfind("% polarcurve-render ", 0), 0u);
    EXPECT_NE(tex.find("\n% polarcurve-inputs;polarcurve.figure=1;"), std::string::npos);
    for (const std::string& part : row.Has)
        EXPECT_NE(tex.find(part), std::string::npos) << part << "\n" << tex.substr(0, 3000);
    for (const std::string& part : row.HasNot)
        EXPECT_EQ(tex.find(part), std::string::npos) << part;
    EXPECT_EQ(Count(tex, "\\addplot["), row.Plots);
    EXPECT_EQ(Count(tex, "{"), Count(tex, "}") + Count(tex, "\\{") - Count(tex, "\\}"));
}

INSTANTIATE_TEST_SUITE_P(RenderTool, TexFigures, testing::ValuesIn(TexRows), RowName());

// The distance on the page of p from the segment a-b.
double FromSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
    const double u =
        length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(px - ax - u * dx, py - ay - u * dy);
}

// Every coordinate against the exact samples: each within a hundredth of a pixel at 1200 dpi of
// a sample's point on the page, in the samples' order, from the first to the last; every
// sample left out between two within that distance again of the line between them. And no
// more digits or points than that takes: a long curve keeps a small part of its samples.
TEST(RenderTool, TexCoordinatesKeepWhatThePageNeeds) {
    struct Case {
        std::vector<std::string> Options;
        bool Polar;
        double MostKept;                          // coordinates for each sample, at most
        std::vector<std::array<double, 2>> Edges; // x and y of the curve's edges drawn
    };
    const Case cases[] = {
        {{"-r", "3*sin(6*t)", "-n", "3000"}, true, 1, {}},
        {{"--grid", "cartesian", "-r", "1+cos(t)", "--size", "20cm"}, false, 1, {}},
        {{"--grid", "none", "-r", "0.00001*t", "--x1", "-1e-4", "--x2", "1e-4", "--y1", "-1e-4",
          "--y2", "1e-4", "--size", "8cm"},
         false,
         1,
         {}},
        {{"-r", "2+sin(5*t)", "-n", "400000", "--size", "8cm"}, true, 0.05, {}},
        {{"--grid", "cartesian", "-r", "1/cos(t)", "--t1", "-1", "--t2", "1", "-n", "100000"},
         false,
         0.01,
         {}},
        // Undefined for t < 0 and past 3: the plot begins at the origin (t = 0) and ends
        // at t = 3, between samples.
        {{"-r", "sqrt(t*(3-t))", "--t1", "-1", "--t2", "5", "-n", "7"}, true, 1, {{0, 0}, {0, 0}}},
        {{"--grid", "cartesian", "-r", "sqrt(t*(3-t))", "--t1", "-1", "--t2", "5", "-n", "7"},
         false,
         1,
         {{0, 0}, {0, 0}}},
    };
    const double tolerance = 72.0 / 1200 / 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Options));
        TScratchFolder folder;
        ASSERT_EQ(Render(folder, Joined({"--figure", "-o", "f.tex", "--table", "f.csv"}, c.Options))
                      .ExitCode,
                  0);
        const std::string tex = ReadWholeFile(folder / "f.tex");
        // t, r, x, y of each sample. Read line by line: the test's own memory is what the
        // tool's runs later in this process are charged with at their start.
        std::vector<std::array<double, 4>> samples;
        std::ifstream csv(folder / "f.csv");
        for (std::string line; std::getline(csv, line);) {
            if (line.rfind("1,", 0) != 0 || line.substr(line.size() - 3) != ",ok") continue;
            std::array<double, 4> fields{};
            const char* at = line.c_str();
            for (int k = 0; k < 6 && at; ++k) {
                if (k >= 2) fields[static_cast<size_t>(k - 2)] = std::strtod(at, nullptr);
                at = std::strchr(at, ',');
                if (at) ++at;
            }
            samples.push_back(fields);
        }
        // The points per unit of the plane.
        auto option = [&](const std::string& key) {
            const size_t at = tex.find(key);
            EXPECT_NE(at, std::string::npos) << key;
            return at == std::string::npos ? 1.0
                                           : std::strtod(tex.c_str() + at + key.size(), nullptr);
        };
        const double scale = c.Polar ? option(", width=") / (2 * option("ymax="))
                                     : option(", width=") / (option("xmax=") - option("xmin="));
        ASSERT_EQ(Count(tex, "coordinates {"), 1u);
        size_t at = tex.find("coordinates {"), next = 0, written = 0, edges = 0;
        const size_t plotEnd = tex.find("};", at);
        int mostDigits = 0;
        double worstRounding = 0, worstLeftOut = 0, lastX = 0, lastY = 0;
        while ((at = tex.find('(', at)) != std::string::npos) {
            char* end = nullptr;
            const double a = std::strtod(tex.c_str() + at + 1, &end);
            const double b = std::strtod(end + 1, &end);
            int digits = 0;
            for (const char* p = tex.c_str() + at + 1; p < end; ++p)
                digits += *p >= '0' && *p <= '9';
            mostDigits = std::max(mostDigits, digits);
            at = end - tex.c_str();
            const double x = (c.Polar ? b * std::cos(a) : a) * scale;
            const double y = (c.Polar ? b * std::sin(a) : b) * scale;
            const size_t from = next;
            while (next < samples.size() && std::hypot(x - samples[next][2] * scale,
                                                       y - samples[next][3] * scale) >= tolerance)
                ++next;
            if (next == samples.size() && (written == 0 || tex.find('(', at) > plotEnd)) {
                // The curve's edge, before its first sample or after its last.
                next = from;
                ASSERT_LT(edges, c.Edges.size()) << "no sample for coordinate " << written;
                EXPECT_LT(std::hypot(x - c.Edges[edges][0] * scale, y - c.Edges[edges][1] * scale),
                          tolerance);
                ++edges, ++written;
                lastX = x, lastY = y;
                continue;
            }
            ASSERT_LT(next, samples.size()) << "no sample for coordinate " << written;
            EXPECT_TRUE(written > edges || next == 0);
            worstRounding = std::max(worstRounding, std::hypot(x - samples[next][2] * scale,
                                                               y - samples[next][3] * scale));
            for (size_t k = from; written > 0 && k < next; ++k)
                worstLeftOut =
                    std::max(worstLeftOut, FromSegment(samples[k][2] * scale, samples[k][3] * scale,
                                                       lastX, lastY, x, y));
            lastX = x, lastY = y;
            ++written, ++next;
        }
        EXPECT_EQ(next, samples.size()) << "the last sample is written";
        EXPECT_EQ(edges, c.Edges.size());
        EXPECT_GT(worstRounding, 0.0) << "the coordinates are rounded, not exact";
        EXPECT_LT(worstLeftOut, 2 * tolerance);
        EXPECT_LE(static_cast<double>(written - edges),
                  c.MostKept * static_cast<double>(samples.size()));
        // Six or seven digits a number on a page of a few inches: far from a double's 17.
        EXPECT_LE(mostDigits, 16) << "digits of a coordinate pair";
    }
}

TEST(RenderTool, TexFromAndCheckKeepStandaloneAndLongInputs) {
    TScratchFolder folder;
    // A label longer than a stored comment line: its stored inputs go on over more lines.
    const std::string label(2500, 'a');
    ASSERT_EQ(Render(folder, {"--figure", "--standalone", "-r", "1", "--label", label, "-r", "2",
                              "-o", "f.tex"})
                  .ExitCode,
              0);
    const std::string tex = ReadWholeFile(folder / "f.tex");
    EXPECT_EQ(tex.find("\\documentclass{standalone}\n\\usepackage{pgfplots}\n"
                       "\\pgfplotsset{compat=1.18}\n\\usepgfplotslibrary{polar}\n"
                       "\\begin{document}\n"),
              tex.find("\n\\documentclass") + 1);
    EXPECT_EQ(tex.substr(tex.size() - 15), "\\end{document}\n");
    EXPECT_GE(Count(tex, "\n%+"), 2u);
    std::istringstream lines(tex);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 1100u);
    TProgramRun check = Render(folder, {"--check", "f.tex"});
    EXPECT_EQ(check.ExitCode, 0) << check.Output << check.Errors;
    EXPECT_EQ(check.Output.rfind("the same ", 0), 0u) << check.Output;
    ASSERT_EQ(Render(folder, {"--from", "f.tex", "-o", "again.tex"}).ExitCode, 0);
    EXPECT_TRUE(ReadWholeFile(folder / "again.tex") == tex);
    // The same figure from its SVG: the LaTeX file is the same too.
    ASSERT_EQ(Render(folder, {"--from", "f.tex", "-o", "f.svg"}).ExitCode, 0);
    ASSERT_EQ(Render(folder, {"--from", "f.svg", "-o", "fromsvg.tex"}).ExitCode, 0);
    EXPECT_TRUE(ReadWholeFile(folder / "fromsvg.tex") == tex);

    // A continuation line taken for a comment of its own: the stored inputs end within the
    // label, and the file is refused.
    std::string cut = tex;
    cut.replace(cut.find("\n%+") + 1, 2, "% ");
    std::ofstream(folder / "cut.tex", std::ios::binary) << cut;
    TProgramRun cutCheck = Render(folder, {"--check", "cut.tex"});
    EXPECT_EQ(cutCheck.ExitCode, 3) << cutCheck.Output << cutCheck.Errors;
    EXPECT_EQ(cutCheck.Errors.rfind("polarcurve-render: cannot read cut.tex: ", 0), 0u)
        << cutCheck.Errors;
    // A file of ours without its stored inputs is none of ours.
    std::string bare = tex.substr(tex.find("\\documentclass"));
    std::ofstream(folder / "bare.tex", std::ios::binary) << "% a note\n" << bare;
    TProgramRun bareCheck = Render(folder, {"--check", "bare.tex"});
    EXPECT_EQ(bareCheck.ExitCode, 3) << bareCheck.Errors;
    EXPECT_NE(bareCheck.Errors.find("not a file polarcurve-render writes"), std::string::npos)
        << bareCheck.Errors;
}

// --- pdfLaTeX ------------------------------------------------------------------------------

// The program's path from PATH, or empty.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

struct TGrey {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
    bool Dark(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x] < 160; }
};

// A binary PGM as pdftoppm writes it.
TGrey ReadPgm(const std::string& path) {
    TGrey grey;
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int most = 0;
    file >> magic >> grey.Width >> grey.Height >> most;
    file.get();
    if (magic != "P5" || most != 255 || grey.Width <= 0 || grey.Height <= 0) return {};
    grey.Pixels.resize(static_cast<size_t>(grey.Width) * grey.Height);
    file.read(reinterpret_cast<char*>(grey.Pixels.data()),
              static_cast<std::streamsize>(grey.Pixels.size()));
    return file ? grey : TGrey{};
}

// The dark pixels of `a` with no dark pixel of `b` within `reach` pixels across or down.
long Unmatched(const TGrey& a, const TGrey& b, int reach, long& dark) {
    long unmatched = 0;
    dark = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) {
            if (!a.Dark(x, y)) continue;
            ++dark;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < b.Width && v < b.Height && b.Dark(u, v);
                }
            unmatched += !near;
        }
    return unmatched;
}

// pdfLaTeX typesets each --standalone file; one with no grid, title or legend draws its curve
// where the figure's own PDF does. Both are rasterised at 100 dpi in grey: the curve is all
// that is dark on either page (the hidden axis draws nothing), so the test takes the dark
// pixels of each and asks that every one lies within 2 pixels of one of the other, both ways.
// The two pages are the same size, since the LaTeX picture's bounding box is the figure's page
// and its axis sits where the figure's plot does: no alignment is needed, and an offset, a
// wrong scale or a lost gap shows.
TEST(RenderTool, PdfLatexTypesetsTheFigureAsItsOwnPdfDrawsIt) {
    const std::string pdflatex = OnPath("pdflatex"), pdftoppm = OnPath("pdftoppm");
    if (pdflatex.empty() || pdftoppm.empty()) {
        if (std::getenv("POLARCURVE_SKIP_PDFLATEX"))
            GTEST_SKIP() << "no pdflatex or pdftoppm, and POLARCURVE_SKIP_PDFLATEX is set";
        FAIL() << "pdflatex and pdftoppm are needed (scripts/install-deps.sh installs them); "
                  "set POLARCURVE_SKIP_PDFLATEX=1 to skip this test without them";
    }
    auto typeset = [&](const TScratchFolder& folder, const std::string& name) {
        TProgramRun run = RunProgram(
            pdflatex,
            {"-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape", name + ".tex"},
            folder.Path());
        EXPECT_EQ(run.ExitCode, 0) << name << ": " << run.Output.substr(0, 4000);
        return run.ExitCode == 0;
    };
    const std::vector<std::string> compared[] = {
        {"-r", "sqrt(cos(2*t))", "--size", "8x6cm"},
        {"-r", "2*cos(3*t)+0.5", "--line-width", "1.5", "--size", "7cm"},
        {"--x1", "-1", "--x2", "3", "--y1", "-1", "--y2", "2", "-r", "t/2", "--t2", "4*pi",
         "--size", "10x7cm"},
    };
    for (const std::vector<std::string>& options : compared) {
        SCOPED_TRACE(testing::PrintToString(options));
        TScratchFolder folder;
        ASSERT_EQ(Render(folder, Joined({"--figure", "--standalone", "--grid", "none", "--title",
                                         "", "-o", "curve.tex", "-o", "figure.pdf"},
                                        options))
                      .ExitCode,
                  0);
        ASSERT_TRUE(typeset(folder, "curve"));
        for (const char* name : {"curve", "figure"})
            ASSERT_EQ(
                RunProgram(pdftoppm,
                           {"-r", "100", "-gray", "-singlefile", std::string(name) + ".pdf", name},
                           folder.Path())
                    .ExitCode,
                0);
        const TGrey tex = ReadPgm(folder / "curve.pgm"), own = ReadPgm(folder / "figure.pgm");
        ASSERT_GT(own.Width, 0);
        ASSERT_EQ(tex.Width, own.Width);
        ASSERT_EQ(tex.Height, own.Height);
        long texDark = 0, ownDark = 0;
        EXPECT_EQ(Unmatched(tex, own, 2, texDark), 0);
        EXPECT_EQ(Unmatched(own, tex, 2, ownDark), 0);
        EXPECT_GT(ownDark, 300);
        EXPECT_GT(texDark, ownDark / 2);
    }
    // Each kind of axis, with labels in pi and degrees, a legend, a title, the dark theme and
    // a polar window far from the origin, typesets without an error.
    TScratchFolder folder;
    ASSERT_EQ(Render(folder, {"--figure", "--standalone", "-r", "1+cos(t)", "--label",
                              "cardioid θ ≤ 2π, Dvořák", "-r", "1", "--dash", "dash", "-r",
                              "sqrt(cos(2*t))", "--title", "Three: 100% {x_1} & $y$ \\z ~^", "-o",
                              "polar.tex", "--negative-r", "dashed"})
                  .ExitCode,
              0);
    ASSERT_EQ(Render(folder, {"--figure", "--standalone", "--grid", "cartesian", "--theme", "dark",
                              "--angles", "degrees", "-r", "cos(2*t)", "-o", "cart.tex"})
                  .ExitCode,
              0);
    ASSERT_EQ(Render(folder, {"--figure", "--standalone", "--angles", "degrees", "-r", "t", "--t2",
                              "6*pi", "-o", "degrees.tex"})
                  .ExitCode,
              0);
    ASSERT_EQ(Render(folder, {"--figure", "--standalone", "--x1", "1000", "--x2", "1001", "--y1",
                              "1000", "--y2", "1001", "-r", "1414.2+t/100", "-o", "far.tex"})
                  .ExitCode,
              0);
    for (const char* name : {"polar", "cart", "degrees", "far"})
        typeset(folder, name);
}

} // namespace
