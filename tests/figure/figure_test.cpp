#include "FigureChecks.h"

#include "figure/Svg.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

TFigureCurve Curve(const char* formula, double t1 = 0, double t2 = 2 * Pi, int64_t n = 1000) {
    TFigureCurve curve;
    curve.Formula = formula;
    curve.T1 = t1;
    curve.T2 = t2;
    curve.Segments = n;
    return curve;
}

std::vector<std::string> Strings(const std::vector<const TText*>& texts) {
    std::vector<std::string> strings;
    for (const TText* text : texts)
        strings.push_back(text->Text);
    return strings;
}

bool Has(const std::vector<std::string>& strings, const std::string& one) {
    return std::find(strings.begin(), strings.end(), one) != strings.end();
}

// With FIGURE_SVG_DIR set, each scenario's SVG is left there to be looked at.
void Keep(const std::string& name, const TFigure& figure) {
    const char* folder = std::getenv("FIGURE_SVG_DIR");
    if (!folder) return;
    std::ofstream(std::string(folder) + "/" + name + ".svg")
        << WriteFigureSvg(figure.List, "polarcurve figure: " + name);
}

struct TScenario {
    const char* Name;
    std::function<TFigureDesign()> Design;
    std::function<void(const TFigure&)> Expect;
};

const TScenario Scenarios[] = {
    {"rose-polar-pi",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("3*sin(6*t)")};
         return design;
     },
     [](const TFigure& f) {
         EXPECT_EQ(TextsOf(f.List, TTextRole::Title).at(0)->Text, "r = 3*sin(6*t)");
         EXPECT_TRUE(TextsOf(f.List, TTextRole::Legend).empty());
         EXPECT_EQ(f.RayDivisions, 6); // a 12 cm figure: rays every pi/6
         const std::vector<std::string> angles = Strings(TextsOf(f.List, TTextRole::RayAngle));
         for (const char* angle : {"0", "π/2", "π", "3π/2", "π/6", "2π/3", "5π/6", "7π/6"})
             EXPECT_TRUE(Has(angles, angle)) << angle;
         const std::vector<std::string> rings = Strings(TextsOf(f.List, TTextRole::RingRadius));
         EXPECT_GE(rings.size(), 3u);
         EXPECT_TRUE(Has(rings, "1") && Has(rings, "2") && Has(rings, "3"));
         // The automatic window: square, on whole steps, around the rose with room to spare.
         EXPECT_LE(f.Mapping.X1, -3.0);
         EXPECT_GE(f.Mapping.X2, 3.0);
         EXPECT_LE(f.Mapping.X2 - f.Mapping.X1, 9.0);
         EXPECT_EQ(ItemsOf<TCircle>(f.List).size(), 5u); // radii 1 ... 5 reach the corners
         EXPECT_TRUE(f.Notes.empty());
     }},
    {"lemniscate",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("sqrt(cos(2*t))")};
         return design;
     },
     [](const TFigure& f) {
         // Two lobes, each broken where cos 2t < 0: pieces at t in [0, pi/4], [3pi/4, 5pi/4]
         // and [7pi/4, 2pi].
         size_t pieces = 0;
         for (const TPolyline* line : ItemsOf<TPolyline>(f.List))
             pieces += line->Curve == 0;
         EXPECT_EQ(pieces, 3u);
         // Each piece goes on to the origin where it meets an undefined stretch: the first
         // ends there, the middle one begins and ends there, the last begins there.
         const TPt origin = f.Mapping.Map(0, 0);
         std::vector<std::pair<bool, bool>> ends;
         for (const TPolyline* line : ItemsOf<TPolyline>(f.List)) {
             if (line->Curve != 0) continue;
             ends.emplace_back(IsEdgeMark(line->Samples.front()), IsEdgeMark(line->Samples.back()));
             for (size_t i : {size_t{0}, line->Points.size() - 1})
                 if (IsEdgeMark(line->Samples[i])) {
                     EXPECT_LT(
                         std::hypot(line->Points[i].X - origin.X, line->Points[i].Y - origin.Y),
                         1e-7 * f.Mapping.Scale);
                 }
         }
         EXPECT_EQ(ends, (std::vector<std::pair<bool, bool>>{
                             {false, true}, {true, true}, {true, false}}));
         ASSERT_EQ(f.Notes.size(), 1u);
         EXPECT_EQ(f.Notes[0].rfind("r is undefined for t in [0.7917, 2.356] and [3.933, 5.498]: "
                                    "500 of 1001 samples",
                                    0),
                   0u)
             << f.Notes[0];
     }},
    {"cardioid-and-circle",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("1+cos(t)"), Curve("1")};
         design.Curves[1].Label = "unit circle";
         design.Curves[1].Dash = {4, 2};
         return design;
     },
     [](const TFigure& f) {
         EXPECT_TRUE(TextsOf(f.List, TTextRole::Title).empty());
         EXPECT_EQ(Strings(TextsOf(f.List, TTextRole::Legend)),
                   (std::vector<std::string>{"r = 1+cos(t)", "unit circle"}));
         // Each curve its palette colour and pattern, the legend's samples the same.
         std::vector<TStroke> strokes(2);
         for (const TPolyline* line : ItemsOf<TPolyline>(f.List))
             if (line->Curve >= 0) strokes[line->Curve] = line->Stroke;
         EXPECT_EQ(strokes[0].Colour, (TRgba{0x1A, 0x1A, 0x1A, 255}));
         EXPECT_EQ(strokes[1].Colour, (TRgba{0xE6, 0x9F, 0x00, 255}));
         EXPECT_TRUE(strokes[0].Dash.empty());
         EXPECT_EQ(strokes[1].Dash, (std::vector<double>{4, 2}));
         size_t legendSamples = 0;
         for (const TPolyline* line : ItemsOf<TPolyline>(f.List))
             if (line->Curve < 0) {
                 EXPECT_EQ(line->Stroke.Colour, strokes[legendSamples++].Colour);
             }
         EXPECT_EQ(legendSamples, 2u);
     }},
    {"spiral-degrees",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("t/3", 0, 6 * Pi, 2000)};
         design.Angles = TAngleUnit::Degrees;
         design.Size = {16 * PointsPerCm, 16 * PointsPerCm};
         return design;
     },
     [](const TFigure& f) {
         EXPECT_EQ(f.RayDivisions, 12); // 16 cm: rays every 15 degrees
         const std::vector<std::string> angles = Strings(TextsOf(f.List, TTextRole::RayAngle));
         for (const char* angle : {"0°", "90°", "180°", "270°", "30°", "45°"})
             EXPECT_TRUE(Has(angles, angle)) << angle;
         for (const std::string& angle : angles)
             EXPECT_EQ(angle.find("π"), std::string::npos);
         EXPECT_DOUBLE_EQ(TextsOf(f.List, TTextRole::RayAngle)[0]->Size, 16 * PointsPerCm / 36);
     }},
    {"dark-theme",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("2*cos(3*t)"), Curve("1.5"), Curve("0.5+t/8")};
         design.Theme = TTheme::Dark;
         design.Size = {10 * PointsPerCm, 7.5 * PointsPerCm};
         return design;
     },
     [](const TFigure& f) {
         EXPECT_EQ(f.List.Background, (TRgba{0x1C, 0x1C, 0x1E, 255}));
         for (const TText* text : ItemsOf<TText>(f.List))
             EXPECT_EQ(text->Colour, (TRgba{0xE6, 0xE6, 0xE6, 255})) << text->Text;
         // The first palette colour, black, is the theme's text colour here.
         for (const TPolyline* line : ItemsOf<TPolyline>(f.List))
             if (line->Curve == 0) {
                 EXPECT_EQ(line->Stroke.Colour, (TRgba{0xE6, 0xE6, 0xE6, 255}));
             }
         EXPECT_EQ(TextsOf(f.List, TTextRole::Legend).size(), 3u);
         // A small page keeps its labels at 8 pt.
         EXPECT_EQ(TextsOf(f.List, TTextRole::RayAngle).at(0)->Size, 8.0);
         // Wider than high: the window widened to keep one scale.
         EXPECT_NEAR((f.Mapping.X2 - f.Mapping.X1) * f.Mapping.Scale, f.List.Clip.Width(), 1e-9);
         EXPECT_NEAR((f.Mapping.Y2 - f.Mapping.Y1) * f.Mapping.Scale, f.List.Clip.Height(), 1e-9);
     }},
    {"cartesian-tiny-window",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("0.00004*sin(3*t)")};
         design.Grid = TGridKind::Cartesian;
         design.Window = TWorldWindow{-5e-5, 5e-5, -5e-5, 5e-5};
         return design;
     },
     [](const TFigure& f) {
         const std::vector<std::string> x = Strings(TextsOf(f.List, TTextRole::TickX));
         const std::vector<std::string> y = Strings(TextsOf(f.List, TTextRole::TickY));
         EXPECT_TRUE(Has(x, "−2") && Has(x, "0") && Has(x, "2")) << x.size();
         EXPECT_EQ(Strings(TextsOf(f.List, TTextRole::ExponentX)),
                   (std::vector<std::string>{"×10⁻⁵"}));
         EXPECT_EQ(Strings(TextsOf(f.List, TTextRole::ExponentY)),
                   (std::vector<std::string>{"×10⁻⁵"}));
         for (const std::string& label : x)
             EXPECT_EQ(label.find('.'), std::string::npos) << label;
         EXPECT_EQ(x, y);
     }},
    {"cartesian-limacon-dashed",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("1+2*cos(t)")};
         design.Grid = TGridKind::Cartesian;
         design.Negative = TNegativeR::Dashed;
         design.Size = {15 * PointsPerCm, 10 * PointsPerCm};
         return design;
     },
     [](const TFigure& f) {
         // The inner loop, where r < 0, dashed; the outer solid.
         const TCurveSamples& curve = f.Curves[0];
         for (const TPolyline* line : ItemsOf<TPolyline>(f.List)) {
             if (line->Curve != 0) continue;
             bool negative = false;
             for (int32_t k : line->Samples)
                 negative = negative || (k >= 0 && curve.Samples[k].R < 0);
             EXPECT_EQ(!line->Stroke.Dash.empty(), negative);
         }
         EXPECT_TRUE(TextsOf(f.List, TTextRole::ExponentX).empty());
     }},
    {"reciprocal-sine",
     [] {
         TFigureDesign design;
         design.Curves = {Curve("1/sin(t)", -Pi, Pi, 1000)};
         design.Window = TWorldWindow{-4, 4, -4, 4};
         return design;
     },
     [](const TFigure& f) {
         // y = 1 and y = -1, broken at t = 0 and cut far off the page near t = -pi and pi.
         size_t pieces = 0;
         for (const TPolyline* line : ItemsOf<TPolyline>(f.List))
             pieces += line->Curve == 0;
         EXPECT_GE(pieces, 2u);
         ASSERT_EQ(f.Notes.size(), 1u);
         // t = 0, and -pi and pi where the engine's sine is 0.
         EXPECT_NE(f.Notes[0].find("3 of 1001 samples"), std::string::npos) << f.Notes[0];
     }},
};

class FigureScenario : public testing::TestWithParam<TScenario> {};

TEST_P(FigureScenario, DrawsTheSamplesWithClearLabels) {
    const TScenario& scenario = GetParam();
    const TFigureDesign design = scenario.Design();
    const TFigure figure = BuildFigure(design);
    ASSERT_TRUE(figure.Ok) << figure.Error;
    Keep(scenario.Name, figure);
    ExpectLabelsClear(figure.List);
    ExpectCurvesAreTheSamples(figure, [&](int32_t c, int32_t k) {
        const TFigureSample& s = figure.Curves[c].Samples[k];
        return s.Defined() && !(design.Negative == TNegativeR::Omit && s.R < 0);
    });
    // Every text reads at 8 pt or more on paper.
    for (const TText* text : ItemsOf<TText>(figure.List))
        EXPECT_GE(text->Size, 8.0);
    scenario.Expect(figure);
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureScenario, testing::ValuesIn(Scenarios),
                         [](const testing::TestParamInfo<TScenario>& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Ticks on both axes at every multiple of the step in the window, each labelled, centred on
// its tick, and none missing at either end; over windows of every scale and offset.
TEST(CartesianGrid, LabelsEveryTickFromEndToEnd) {
    const TWorldWindow windows[] = {{-4, 4, -4, 4},         {-5e-5, 5e-5, -5e-5, 5e-5},
                                    {0, 1e-4, 0, 1e-4},     {-3e6, 3e6, -2e6, 2e6},
                                    {0.1, 0.35, -0.1, 0.1}, {1000, 1001, -0.5, 0.5},
                                    {-7, 7, -2, 2}};
    for (const TWorldWindow& window : windows) {
        for (const TPageSize size :
             {TPageSize{340, 340}, TPageSize{600, 300}, TPageSize{200, 260}}) {
            TFigureDesign design;
            design.Curves = {Curve("1")};
            design.Grid = TGridKind::Cartesian;
            design.Window = window;
            design.Size = size;
            const TFigure f = BuildFigure(design);
            ASSERT_TRUE(f.Ok) << f.Error;
            SCOPED_TRACE(testing::Message() << window.X1 << ".." << window.X2 << " on "
                                            << size.Width << "x" << size.Height);
            ExpectLabelsClear(f.List);
            const double step = f.Step.Value();
            const std::vector<const TText*> x = TextsOf(f.List, TTextRole::TickX);
            const std::vector<const TText*> y = TextsOf(f.List, TTextRole::TickY);
            ASSERT_GE(x.size(), 2u);
            ASSERT_GE(y.size(), 2u);
            // From end to end: no multiple of the step left out before the first or after the
            // last, and the labels one step apart.
            const TFigureMapping& m = f.Mapping;
            const double firstX = m.X1 + (x.front()->Anchor.X - m.Left) / m.Scale;
            const double lastX = m.X1 + (x.back()->Anchor.X - m.Left) / m.Scale;
            EXPECT_LT(firstX - step, m.X1 - 1e-9 * step);
            EXPECT_GT(lastX + step, m.X2 + 1e-9 * step);
            EXPECT_NEAR(lastX - firstX, step * (x.size() - 1), 1e-6 * step);
            const double topY =
                m.Y2 - ((y.back()->Box.Y0 + y.back()->Box.Y1) / 2 - m.Top) / m.Scale;
            EXPECT_GT(topY + f.StepY.Value(), m.Y2 - 1e-9 * f.StepY.Value());
            EXPECT_NEAR(topY, TickValue(TickIndices(m.Y1, m.Y2, f.StepY).back(), f.StepY),
                        1e-9 * f.StepY.Value());
            // Every label is centred on its tick, a line of the grid.
            for (const TText* label : x)
                EXPECT_NEAR((label->Box.X0 + label->Box.X1) / 2, label->Anchor.X, 1e-9);
            // Shared exponent only when the labels would otherwise be long.
            const bool shared = !TextsOf(f.List, TTextRole::ExponentX).empty();
            EXPECT_EQ(shared, step < 1e-3 || std::max(std::fabs(m.X1), std::fabs(m.X2)) >= 1e5);
            for (const TText* label : x)
                EXPECT_LE(label->Text.size(), 10u) << label->Text;
        }
    }
}

TEST(PolarGrid, ThinsRayLabelsOnASmallFigureAndKeepsThemOffEachOther) {
    for (double side : {72 * 2.0, 72 * 3.0, 340.0, 720.0}) {
        for (TAngleUnit unit : {TAngleUnit::Pi, TAngleUnit::Degrees}) {
            TFigureDesign design;
            design.Curves = {Curve("2+sin(5*t)")};
            design.Angles = unit;
            design.Size = {side, side * 0.8};
            const TFigure f = BuildFigure(design);
            ASSERT_TRUE(f.Ok) << f.Error;
            ExpectLabelsClear(f.List);
            const std::vector<std::string> angles = Strings(TextsOf(f.List, TTextRole::RayAngle));
            EXPECT_TRUE(Has(angles, unit == TAngleUnit::Pi ? "π/2" : "90°")) << side;
        }
    }
}

TEST(NegativeR, DrawDashedOrOmit) {
    for (TNegativeR mode : {TNegativeR::Draw, TNegativeR::Dashed, TNegativeR::Omit}) {
        TFigureDesign design;
        design.Curves = {Curve("1+2*cos(t)")};
        design.Negative = mode;
        const TFigure f = BuildFigure(design);
        ASSERT_TRUE(f.Ok);
        ExpectCurvesAreTheSamples(f, [&](int32_t, int32_t k) {
            return mode != TNegativeR::Omit || f.Curves[0].Samples[k].R >= 0;
        });
        size_t dashed = 0;
        for (const TPolyline* line : ItemsOf<TPolyline>(f.List))
            dashed += line->Curve == 0 && !line->Stroke.Dash.empty();
        EXPECT_EQ(dashed > 0, mode == TNegativeR::Dashed);
    }
}

// Runs meet undefined stretches and stretches of r < 0 in each mode: an edge only where r is
// undefined, joining the dashed or solid piece at its end, never where omit leaves r < 0 out.
TEST(NegativeR, EdgesOnlyWhereRIsUndefined) {
    for (TNegativeR mode : {TNegativeR::Draw, TNegativeR::Dashed, TNegativeR::Omit}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TFigureDesign design;
        // Undefined where cos t < 0; r < 0 where it is below 1/4 (near the edges).
        design.Curves = {Curve("sqrt(cos(t))-0.5")};
        design.Negative = mode;
        const TFigure f = BuildFigure(design);
        ASSERT_TRUE(f.Ok) << f.Error;
        ASSERT_EQ(f.Curves[0].Edges.size(), 2u);
        ExpectCurvesAreTheSamples(f, [&](int32_t, int32_t k) {
            const TFigureSample& s = f.Curves[0].Samples[k];
            return s.Defined() && (mode != TNegativeR::Omit || s.R >= 0);
        });
        size_t edges = 0;
        for (const TPolyline* line : ItemsOf<TPolyline>(f.List)) {
            if (line->Curve != 0) continue;
            for (int32_t k : line->Samples)
                if (IsEdgeMark(k)) {
                    ++edges;
                    // r = -1/2 at the edge: the piece that goes on to it is r < 0's.
                    EXPECT_EQ(line->Stroke.Dash.empty(), mode != TNegativeR::Dashed);
                }
        }
        EXPECT_EQ(edges, mode == TNegativeR::Omit ? 0u : 2u);
    }
}

// A sample alone between undefined ones goes on to the edges either side of it: a short line
// through it, not a dot; a curve undefined at a single sample goes on to it from both sides.
TEST(BuildFigure, DrawsOnToTheEdgesBesideASampleAlone) {
    struct TCase {
        const char* Formula;
        double T1, T2;
        int64_t N;
        std::vector<std::vector<int32_t>> Lines; // each line's Samples
    } const cases[] = {
        // Defined for |t| <= 0.1: of t = -1, -0.5, 0, 0.5, 1 only 0.
        {"sqrt(0.01-t^2)", -1, 1, 4, {{EdgeMark(0), 2, EdgeMark(1)}}},
        // Undefined at t = 0 alone (0/0), defined again just past it.
        {"sin(t)/t", -1, 1, 2, {{0, EdgeMark(0)}, {EdgeMark(1), 2}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Formula);
        TFigureDesign design;
        design.Curves = {Curve(c.Formula, c.T1, c.T2, c.N)};
        design.Window = TWorldWindow{-2, 2, -2, 2};
        const TFigure f = BuildFigure(design);
        ASSERT_TRUE(f.Ok) << f.Error;
        ExpectCurvesAreTheSamples(
            f, [&](int32_t, int32_t k) { return f.Curves[0].Samples[k].Defined(); });
        std::vector<std::vector<int32_t>> lines;
        for (const TPolyline* line : ItemsOf<TPolyline>(f.List))
            if (line->Curve == 0) lines.push_back(line->Samples);
        EXPECT_EQ(lines, c.Lines);
    }
}

TEST(BuildFigure, RefusesWhatCannotBeDrawnInOneLine) {
    struct TCase {
        std::function<void(TFigureDesign&)> Change;
        const char* Says;
    } const cases[] = {
        {[](TFigureDesign& s) { s.Curves.clear(); }, "no curve"},
        {[](TFigureDesign& s) { s.Curves[0].Formula = "3*sin("; }, "curve 1: the formula"},
        {[](TFigureDesign& s) { s.Curves.push_back(Curve("t^^2")); }, "curve 2: the formula"},
        {[](TFigureDesign& s) { s.Curves[0].Segments = 0; }, "segments must be from 1"},
        {[](TFigureDesign& s) { s.Curves[0].Segments = 2'000'000; }, "segments must be from 1"},
        {[](TFigureDesign& s) { s.Curves[0].T2 = INFINITY; }, "finite"},
        {[](TFigureDesign& s) {
             s.Window = TWorldWindow{1, 1, 0, 1};
         },
         "x1 must be less than x2"},
        {[](TFigureDesign& s) {
             s.Window = TWorldWindow{0, 1, 2, 1};
         },
         "y1 must be less than y2"},
        {[](TFigureDesign& s) {
             s.Window = TWorldWindow{1e9, 1e9 + 1e-3, 0, 1};
         },
         "too narrow"},
        {[](TFigureDesign& s) {
             s.Size = {72, 72};
         },
         "too small"},
        {[](TFigureDesign& s) { s.LineWidth = 0; }, "line width"},
        {[](TFigureDesign& s) { s.Curves.assign(17, Curve("1")); }, "at most 16 curves"},
        {[](TFigureDesign& s) { s.Curves.assign(5, Curve("1", 0, 1, 1'000'000)); },
         "too many samples"},
    };
    for (const auto& c : cases) {
        TFigureDesign design;
        design.Curves = {Curve("3*sin(6*t)")};
        c.Change(design);
        const TFigure f = BuildFigure(design);
        EXPECT_FALSE(f.Ok) << c.Says;
        EXPECT_NE(f.Error.find(c.Says), std::string::npos) << f.Error;
        EXPECT_EQ(f.Error.find('\n'), std::string::npos);
    }
}

TEST(BuildFigure, CutsALongTitleAndLabelToThePageAndCleansBadText) {
    TFigureDesign design;
    design.Curves = {Curve("1", 0, 1, 10), Curve("1")};
    design.Curves[0].Label = std::string(1 << 20, 'x');
    design.Curves[1].Label = "bad \xFF\x01 byte";
    design.Title = std::string(100000, 'W');
    const TFigure f = BuildFigure(design);
    ASSERT_TRUE(f.Ok) << f.Error;
    ExpectLabelsClear(f.List);
    const std::string& title = TextsOf(f.List, TTextRole::Title).at(0)->Text;
    EXPECT_EQ(title.substr(title.size() - 3), "…");
    EXPECT_EQ(TextsOf(f.List, TTextRole::Legend).at(1)->Text, "bad \xEF\xBF\xBD\xEF\xBF\xBD byte");
}

// A real font's measure, here one wider than the estimate, moves the labels apart.
TEST(BuildFigure, MeasuresLabelsWithTheWidthGiven) {
    TFigureDesign design;
    design.Curves = {Curve("3*sin(6*t)")};
    design.Grid = TGridKind::Cartesian;
    const TTextWidth wide = [](std::string_view text, double size) {
        return 1.5 * EstimateTextWidth(text, size);
    };
    const TFigure f = BuildFigure(design, wide);
    ASSERT_TRUE(f.Ok);
    for (const TText* text : ItemsOf<TText>(f.List))
        EXPECT_NEAR(text->Box.Width(), wide(text->Text, text->Size), 1e-9);
    ExpectLabelsClear(f.List);
}

} // namespace
