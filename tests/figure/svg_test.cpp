/*
 * Builds figures from a design, writes them to an SVG string, and checks that string by searching
 * it or by parsing its numbers back. The geometry test walks the figure's item list and the
 * document's paths in step, so it depends on the writer emitting one path per polyline, in list
 * order. The other tests fix exact text: equal input gives equal bytes, labels and the stored line
 * are escaped and the latter can be unescaped, and numbers take their shortest form.
 */
#include "FigureChecks.h"

#include "figure/Svg.h"

#include <algorithm>
#include <charconv>
#include <numbers>

namespace {

// The window is a parameter so that one curve, which reaches a radius of 3, can be drawn at very
// different scales: it fills most of a ±4 window, mostly leaves a ±1e-4 one and is a speck in
// ±3e5.
TFigure Rose(const TWorldWindow& window, TGridKind grid = TGridKind::Polar) {
    TFigureDesign design;
    TFigureCurve curve;
    curve.Formula = "3*sin(6*t)";
    curve.Segments = 1000;
    design.Curves = {curve};
    design.Window = window;
    design.Grid = grid;
    return BuildFigure(design);
}

// The numbers of every <path d="..."> of the document, path by path.
std::vector<std::vector<double>> PathNumbers(const std::string& svg) {
    std::vector<std::vector<double>> paths;
    for (size_t at = svg.find("<path d=\""); at != std::string::npos;
         at = svg.find("<path d=\"", at + 1)) {
        // The searched text is nine characters long, so start is the first character of the path
        // data and end is its closing quote.
        const size_t start = at + 9, end = svg.find('"', start);
        std::vector<double> numbers;
        for (size_t i = start; i < end;) {
            const char c = svg[i];
            // Only these commands and blanks are skipped. Anything else, such as a comma or a
            // curve command, reaches from_chars and fails there.
            if (c == 'M' || c == 'L' || c == 'Z' || c == ' ') {
                ++i;
                continue;
            }
            double value;
            const auto [ptr, error] = std::from_chars(svg.data() + i, svg.data() + end, value);
            // One unreadable number discards all paths, so the caller stops at its first ASSERT_LT
            // instead of comparing a partial list.
            if (error != std::errc()) return {};
            numbers.push_back(value);
            i = static_cast<size_t>(ptr - svg.data());
        }
        paths.push_back(numbers);
    }
    return paths;
}

// Read back from the file, each curve's path is its samples: within 1e-6 pt of the list's
// points and, mapped back, within 1e-6 of a unit of the plane, whatever the window's scale.
TEST(FigureSvg, CurvesPathsAreTheMappedSamples) {
    // The scales make different checks decisive. The page is about 340 pt wide, so in the ±3e5
    // window 1e-6 of a unit is far less than 1e-6 pt and the mapped-back check is the stricter; in
    // the ±1e-4 window it is the other way round.
    const TWorldWindow windows[] = {
        {-4, 4, -4, 4}, {-1e-4, 1e-4, -1e-4, 1e-4}, {-3e5, 3e5, -3e5, 3e5}};
    for (const TWorldWindow& window : windows) {
        const TFigure f = Rose(window);
        ASSERT_TRUE(f.Ok) << f.Error;
        const std::string svg = WriteFigureSvg(f.List);
        const std::vector<std::vector<double>> paths = PathNumbers(svg);
        size_t path = 0, checked = 0, samples = 0;
        for (const TItem& item : f.List.Items) {
            const TPolyline* line = std::get_if<TPolyline>(&item);
            if (!line) continue;
            ASSERT_LT(path, paths.size());
            // The index advances before the curve test, because polylines that belong to no curve
            // have a path too and must be counted to stay in step.
            const std::vector<double>& numbers = paths[path++];
            if (line->Curve < 0) continue;
            // This must be an ASSERT: the loop below reads numbers[2 * i + 1] without a bounds
            // check of its own.
            ASSERT_EQ(numbers.size(), 2 * line->Points.size());
            samples += std::count_if(line->Samples.begin(), line->Samples.end(),
                                     [](int32_t k) { return k >= 0; });
            for (size_t i = 0; i < line->Points.size(); ++i) {
                EXPECT_NEAR(numbers[2 * i], line->Points[i].X, 1e-6);
                EXPECT_NEAR(numbers[2 * i + 1], line->Points[i].Y, 1e-6);
                // A point with a negative index has no sample behind it, so only its page position
                // can be compared.
                if (line->Samples[i] < 0) continue;
                const TFigureSample& s = f.Curves[0].Samples[line->Samples[i]];
                const TFigureMapping& m = f.Mapping;
                // Inverts the mapping: the page's y grows downwards, hence X1 plus the offset here
                // but Y2 minus it below. The second tolerance term grows with the window bound and
                // allows for rounding in double; at 3e5 it adds 3e-10.
                EXPECT_NEAR(m.X1 + (numbers[2 * i] - m.Left) / m.Scale, s.X,
                            1e-6 + 1e-15 * std::fabs(m.X1));
                EXPECT_NEAR(m.Y2 - (numbers[2 * i + 1] - m.Top) / m.Scale, s.Y,
                            1e-6 + 1e-15 * std::fabs(m.Y2));
                ++checked;
            }
        }
        // Together these rule out an empty pass: no path is left over, each real sample was
        // compared, and there was at least one.
        EXPECT_EQ(path, paths.size());
        EXPECT_EQ(checked, samples);
        EXPECT_GT(checked, 0u);
    }
}

TEST(FigureSvg, SameListSameBytesAndTextsStayText) {
    const TFigure f = Rose({-4, 4, -4, 4});
    const std::string svg = WriteFigureSvg(f.List, "inputs");
    // The second figure is built anew, so the building of the list must be repeatable too, not
    // just the writing.
    EXPECT_EQ(svg, WriteFigureSvg(Rose({-4, 4, -4, 4}).List, "inputs"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find(">r = 3*sin(6*t)</text>"), std::string::npos);
    EXPECT_NE(svg.find(">π/6</text>"), std::string::npos);
    EXPECT_NE(svg.find("width=\"340.157pt\""), std::string::npos);
    EXPECT_NE(svg.find("<clipPath id=\"plot\">"), std::string::npos);
    EXPECT_NE(svg.find("<metadata>inputs</metadata>"), std::string::npos);
    // The trailing blank lets coordinates such as -0.5 pass and catches only a zero written with a
    // sign.
    EXPECT_EQ(svg.find("-0 "), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(FigureSvg, EscapesTextsAndTheStoredLine) {
    TFigureDesign design;
    TFigureCurve curve;
    curve.Formula = "1";
    curve.Label = "a<b & c>d";
    design.Curves = {curve, curve};
    const std::string svg = WriteFigureSvg(BuildFigure(design).List, "x");
    EXPECT_NE(svg.find(">a&lt;b &amp; c&gt;d</text>"), std::string::npos);

    // Markup characters become entities, a backslash is doubled so that it can't be taken for an
    // escape, and control bytes or malformed UTF-8 become \xNN byte by byte. U+FFFE is well-formed
    // UTF-8 but not allowed in XML, so its three bytes are escaped as well. The explicit length 13
    // keeps the text after the NUL.
    struct TCase {
        std::string Bytes, Escaped;
    } const cases[] = {
        {"--x1 -4 -r '3*sin(6*t)'", "--x1 -4 -r '3*sin(6*t)'"},
        {"a<b&c>d -->", "a&lt;b&amp;c&gt;d --&gt;"},
        {"back\\slash \\x41", "back\\\\slash \\\\x41"},
        {std::string("nul\0tab\tline\n", 13), "nul\\x00tab\\x09line\\x0A"},
        {"bad \xFF\xC3 utf8 π", "bad \\xFF\\xC3 utf8 π"},
        {"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"}, // U+FFFE
        {"</metadata><script>", "&lt;/metadata&gt;&lt;script&gt;"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(EscapeStoredLine(c.Bytes), c.Escaped);
        std::string back;
        ASSERT_TRUE(UnescapeStoredLine(c.Escaped, back)) << c.Escaped;
        EXPECT_EQ(back, c.Bytes);
        const std::string doc = WriteFigureSvg(BuildFigure(design).List, c.Bytes);
        EXPECT_NE(doc.find("<metadata>" + c.Escaped + "</metadata>"), std::string::npos);
    }
    std::string back;
    // In turn: a lone backslash, an unknown escape, a hex escape one digit short, an entity that
    // none of the cases above produces, and a bare ampersand.
    for (const char* bad : {"\\", "\\q", "\\x4", "&quot;", "&"})
        EXPECT_FALSE(UnescapeStoredLine(bad, back)) << bad;
}

TEST(FigureSvg, NumbersAreShortAndExact) {
    // A value that rounds to zero loses its sign, as -0.0001 does at three decimals. Trailing
    // zeros and a bare point are dropped, and 2e6 is written out without an exponent.
    struct TCase {
        double Value;
        int Decimals;
        const char* Text;
    } const cases[] = {{0, 3, "0"},
                       {-0.0, 3, "0"},
                       {-0.0001, 3, "0"},
                       {1.5, 3, "1.5"},
                       {340.15748, 3, "340.157"},
                       {-12.0, 6, "-12"},
                       {0.1, 6, "0.1"},
                       {2e6, 3, "2000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(SvgNumber(c.Value, c.Decimals), c.Text) << c.Value;
}

} // namespace
