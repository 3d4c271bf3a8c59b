#include "figure/Tex.h"

#include "figure/Svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <variant>

namespace {

// How far rounding a coordinate may move a point of a curve on the page, and how far a sample
// left out may lie from the line that passes it by: a hundredth of a pixel at 1200 dpi. The
// file then prints as the figure's own PDF does at any resolution a printer has, while a
// coordinate keeps about six digits on a page of a few inches instead of the seventeen of an
// exact double: pgfplots keeps every coordinate of a plot in TeX's memory as text.
constexpr double TolerancePt = 72.0 / 1200 / 100;

// The figure's points are PostScript's, 1/72 in: TeX's "bp" (its "pt" is 1/72.27 in).
std::string Pt(double value) {
    return SvgNumber(value, 3) + "bp";
}

std::string Rgb(const TRgba& c) {
    return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
}

struct TSymbol {
    char32_t Code;
    const char* Tex;
};

// What pdfLaTeX's default fonts show of the characters beyond ASCII a figure's labels use.
constexpr TSymbol Symbols[] = {
    {U'\u00B0', "\\ensuremath{^\\circ}"},
    {U'\u00B2', "\\ensuremath{^2}"},
    {U'\u00B3', "\\ensuremath{^3}"},
    {U'\u00B7', "\\ensuremath{\\cdot}"},
    {U'\u00B9', "\\ensuremath{^1}"},
    {U'\u00D7', "\\ensuremath{\\times}"},
    {U'\u00F7', "\\ensuremath{\\div}"},
    {U'\u2013', "--"},
    {U'\u2014', "---"},
    {U'\u2026', "\\ldots{}"},
    {U'\u2070', "\\ensuremath{^0}"},
    {U'\u2074', "\\ensuremath{^4}"},
    {U'\u2075', "\\ensuremath{^5}"},
    {U'\u2076', "\\ensuremath{^6}"},
    {U'\u2077', "\\ensuremath{^7}"},
    {U'\u2078', "\\ensuremath{^8}"},
    {U'\u2079', "\\ensuremath{^9}"},
    {U'\u207B', "\\ensuremath{^-}"},
    {U'\u2212', "\\ensuremath{-}"},
    {U'\u221A', "\\ensuremath{\\surd}"},
    {U'\u221E', "\\ensuremath{\\infty}"},
    {U'\u2264', "\\ensuremath{\\le}"},
    {U'\u2265', "\\ensuremath{\\ge}"},
    {U'\uFFFD', "?"},
};

// The letters of Latin-1 and Latin Extended-A that pdfLaTeX's default OT1 fonts cannot show
// (the ogonek, the eth, the thorn, the eng, ...): found by typesetting each.
constexpr char32_t NotInOt1[] = {0xD0,  0xD7,  0xDE,  0xF0,  0xF7,  0xFE,  0x104, 0x105, 0x110,
                                 0x111, 0x118, 0x119, 0x126, 0x127, 0x12E, 0x12F, 0x138, 0x13F,
                                 0x140, 0x149, 0x14A, 0x14B, 0x166, 0x167, 0x172, 0x173, 0x17F};

constexpr const char* Greek[] = {"alpha", "beta", "gamma", "delta",    "epsilon", "zeta", "eta",
                                 "theta", "iota", "kappa", "lambda",   "mu",      "nu",   "xi",
                                 "o",     "pi",   "rho",   "varsigma", "sigma",   "tau",  "upsilon",
                                 "phi",   "chi",  "psi",   "omega"};

std::string SymbolOf(char32_t code) {
    for (const TSymbol& symbol : Symbols)
        if (symbol.Code == code) return symbol.Tex;
    if (code >= U'\u03B1' && code <= U'\u03C9') {
        const char* name = Greek[code - U'\u03B1'];
        return name[1] ? std::string("\\ensuremath{\\") + name + "}" : "o";
    }
    const char* capital[] = {"Gamma", "Delta", "Theta", "Lambda", "Xi",
                             "Pi",    "Sigma", "Phi",   "Psi",    "Omega"};
    const char32_t capitals[] = {U'\u0393', U'\u0394', U'\u0398', U'\u039B', U'\u039E',
                                 U'\u03A0', U'\u03A3', U'\u03A6', U'\u03A8', U'\u03A9'};
    for (size_t k = 0; k < std::size(capitals); ++k)
        if (code == capitals[k]) return std::string("\\ensuremath{\\") + capital[k] + "}";
    return "";
}

// k pi / divisions, reduced, in mathematics: 0, \pi, \frac{\pi}{6}, \frac{2\pi}{3}.
std::string PiAngle(int64_t k, int64_t divisions) {
    const int64_t common = std::gcd(k, divisions);
    const int64_t top = k / common, bottom = divisions / common;
    if (top == 0) return "$0$";
    const std::string times = top == 1 ? "\\pi" : std::to_string(top) + "\\pi";
    if (bottom == 1) return "$" + times + "$";
    return "$\\frac{" + times + "}{" + std::to_string(bottom) + "}$";
}

// A single power of ten no larger than `value` (positive), as its exponent.
int32_t PlaceAtMost(double value) {
    return static_cast<int32_t>(std::floor(std::log10(value)));
}

// The points of a polyline worth writing: a point is left out while the segment that skips it
// passes within the tolerance of it and of every other point skipped. Rounding the digits
// alone keeps a curve of many thousand samples as many coordinates, more than TeX's memory
// holds (three curves of 20,000 segments exhaust it); on a page the samples lie far closer
// than that tolerance, so few remain. One pass, each point looked at once: the directions
// from the last point kept that pass near every point since are a cone that narrows with each
// point, and a point outside it (or nearer than the farthest so far, where the curve turned
// back) ends the stretch at the point before. A point skipped then lies within half the
// tolerance of the ray to the next kept point, and its foot on that ray within half of it of
// the segment: within the tolerance of the segment. The first and last points are always
// kept: a piece's ends, where it meets an undefined stretch at its curve's edge.
std::vector<size_t> KeptPoints(const std::vector<TPt>& points) {
    constexpr double Pi = 3.14159265358979323846;
    const double near = TolerancePt / 2;
    std::vector<size_t> kept;
    if (points.empty()) return kept;
    kept.push_back(0);
    size_t anchor = 0;
    bool cone = false;
    double base = 0, low = 0, high = 0, farthest = 0;
    for (size_t k = 1; k < points.size(); ++k) {
        for (int pass = 0; pass < 2; ++pass) {
            const double dx = points[k].X - points[anchor].X, dy = points[k].Y - points[anchor].Y;
            const double distance = std::hypot(dx, dy);
            if (distance <= near) break; // near the point kept: near any segment from it
            const double angle = std::atan2(dy, dx);
            const double half = std::asin(std::min(1.0, near / distance));
            if (!cone) {
                cone = true;
                base = angle, low = -half, high = half, farthest = distance;
                break;
            }
            const double relative = std::remainder(angle - base, 2 * Pi);
            if (relative >= low && relative <= high && distance >= farthest - near) {
                low = std::max(low, relative - half);
                high = std::min(high, relative + half);
                farthest = std::max(farthest, distance);
                break;
            }
            // The stretch ends at the point before; this one starts the next cone.
            anchor = k - 1;
            kept.push_back(anchor);
            cone = false;
        }
    }
    if (points.size() > 1) kept.push_back(points.size() - 1);
    return kept;
}

struct TPoint {
    double A = 0.0, B = 0.0; // t and r on a polar axis, x and y otherwise
};

class TTexWriter {
  public:
    TTexWriter(const TFigureDesign& design, const TFigure& figure, const TTexOptions& options)
        : design_(design), figure_(figure), options_(options),
          colours_(FigureColours(design.Theme)), polar_(design.Grid == TGridKind::Polar) {}

    std::string Write();

  private:
    const TFigureDesign& design_;
    const TFigure& figure_;
    const TTexOptions& options_;
    TFigureColours colours_;
    bool polar_;
    std::string out_;
    TBox area_;
    int32_t placeA_ = 0, placeB_ = 0; // the last digits' places of a coordinate's two numbers

    void Comments();
    void Colours();
    void AxisOptions();
    void Curves();
    // The world point of a curve's polyline point: its sample's or its edge's, or for a point
    // where the figure cut a segment at its guard box, the page point mapped back.
    TPoint PointOf(const TPolyline& line, size_t k) const;
    std::string StrokeOptions(const TStroke& stroke) const;
};

TPoint TTexWriter::PointOf(const TPolyline& line, size_t k) const {
    const TFigureMapping& m = figure_.Mapping;
    const int32_t index = line.Samples[k];
    const TCurveSamples& curve = figure_.Curves[static_cast<size_t>(line.Curve)];
    if (index >= 0) {
        const TFigureSample& s = curve.Samples[static_cast<size_t>(index)];
        return polar_ ? TPoint{s.T, s.R} : TPoint{s.X, s.Y};
    }
    if (IsEdgeMark(index)) {
        const TCurveEdge& e = curve.Edges[static_cast<size_t>(EdgeOfMark(index))];
        return polar_ ? TPoint{e.T, e.R} : TPoint{e.X, e.Y};
    }
    const double x = m.X1 + (line.Points[k].X - m.Left) / m.Scale;
    const double y = m.Y2 - (line.Points[k].Y - m.Top) / m.Scale;
    return polar_ ? TPoint{std::atan2(y, x), std::hypot(x, y)} : TPoint{x, y};
}

void TTexWriter::Comments() {
    out_ += "% ";
    out_ += options_.Heading;
    out_ += ": a figure for pgfplots\n";
    std::string_view stored = options_.StoredLine;
    out_ += "% ";
    for (bool first = true; first || !stored.empty(); first = false) {
        if (!first) out_ += TexStoredMore;
        const size_t take = std::min(stored.size(), TexStoredChunk);
        out_.append(stored.substr(0, take));
        out_ += '\n';
        stored.remove_prefix(take);
    }
}

void TTexWriter::Colours() {
    out_ += "\\definecolor{pcbackground}{RGB}{" + Rgb(colours_.Background) + "}\n";
    out_ += "\\definecolor{pctext}{RGB}{" + Rgb(colours_.Text) + "}\n";
    out_ += "\\definecolor{pcgrid}{RGB}{" + Rgb(colours_.Grid) + "}\n";
    out_ += "\\definecolor{pcaxis}{RGB}{" + Rgb(colours_.Axis) + "}\n";
    out_ += "\\definecolor{pclegend}{RGB}{" + Rgb(colours_.LegendFill) + "}\n";
    for (size_t c = 0; c < design_.Curves.size(); ++c) {
        const TFigureCurve& curve = design_.Curves[c];
        out_ += "\\definecolor{pccurve" + std::to_string(c + 1) + "}{RGB}{" +
                Rgb(curve.Colour.value_or(PaletteColour(c, design_.Theme))) + "}\n";
    }
}

std::string TTexWriter::StrokeOptions(const TStroke& stroke) const {
    std::string out = "line width=" + Pt(stroke.Width) + ", line cap=round, line join=round";
    if (stroke.Colour.A != 255) out += ", draw opacity=" + SvgNumber(stroke.Colour.A / 255.0, 4);
    if (!stroke.Dash.empty()) {
        // An odd pattern repeats once more to alternate, as SVG's and cairo's do.
        std::vector<double> dash = stroke.Dash;
        if (dash.size() % 2) dash.insert(dash.end(), stroke.Dash.begin(), stroke.Dash.end());
        out += ", dash pattern=";
        for (size_t k = 0; k < dash.size(); ++k)
            out += std::string(k ? " " : "") + (k % 2 ? "off " : "on ") + Pt(dash[k]);
    }
    return out;
}

void TTexWriter::AxisOptions() {
    const TFigureMapping& m = figure_.Mapping;
    const TDisplayList& list = figure_.List;
    std::string title;
    int legendX = 0, legendY = 0;
    for (const TItem& item : list.Items)
        if (const TText* text = std::get_if<TText>(&item)) {
            if (text->Role == TTextRole::Title) title = text->Text;
            if (text->Role == TTextRole::Legend && legendX == 0) {
                const double x = (text->Box.X0 + text->Box.X1) / 2;
                const double y = (text->Box.Y0 + text->Box.Y1) / 2;
                legendX = x > (area_.X0 + area_.X1) / 2 ? 1 : -1;
                legendY = y < (area_.Y0 + area_.Y1) / 2 ? 1 : -1;
            }
        }
    std::vector<std::string> options;
    auto add = [&](std::string option) { options.push_back(std::move(option)); };
    const double pageHeight = list.Height;
    if (polar_) {
        // A disc in the middle of the plot; the window's corners have no place on it.
        const double side = std::min(area_.Width(), area_.Height());
        add("at={(" + Pt((area_.X0 + area_.X1) / 2) + "," +
            Pt(pageHeight - (area_.Y0 + area_.Y1) / 2) + ")}, anchor=center");
        add("scale only axis, width=" + Pt(side) + ", height=" + Pt(side));
    } else {
        add("at={(" + Pt(area_.X0) + "," + Pt(pageHeight - area_.Y1) + ")}, anchor=south west");
        add("scale only axis, width=" + Pt(area_.Width()) + ", height=" + Pt(area_.Height()));
    }
    if (design_.Grid == TGridKind::Polar) {
        // Its radius: half the window's shorter side at least, so that a window centred on
        // the origin keeps the figure's scale and no other enlarges it (the points written
        // reach a page or so beyond the plot, which TeX's dimensions must still hold); the
        // whole window where the origin is outside it; out to the farthest point of a curve
        // inside the window; on a ring.
        double radius = std::min(m.X2 - m.X1, m.Y2 - m.Y1) / 2;
        if (m.X1 <= 0 && m.X2 >= 0 && m.Y1 <= 0 && m.Y2 >= 0)
            radius = std::max(radius, std::min({-m.X1, m.X2, -m.Y1, m.Y2}));
        else
            radius = std::hypot(std::max(std::fabs(m.X1), std::fabs(m.X2)),
                                std::max(std::fabs(m.Y1), std::fabs(m.Y2)));
        const auto reach = [&](double x, double y, double r) {
            if (!(design_.Negative == TNegativeR::Omit && r < 0) && x >= m.X1 && x <= m.X2 &&
                y >= m.Y1 && y <= m.Y2)
                radius = std::max(radius, std::fabs(r));
        };
        for (const TCurveSamples& curve : figure_.Curves) {
            for (const TFigureSample& s : curve.Samples)
                if (s.Defined()) reach(s.X, s.Y, s.R);
            for (const TCurveEdge& e : curve.Edges)
                reach(e.X, e.Y, e.R);
        }
        // The figure's rings where they are few; around a window far from the origin, whose
        // rings are fine steps of a large radius, a coarser step (thousands of rings make
        // pgfplots overflow TeX's dimensions).
        TNiceStep ring = figure_.Step;
        if (radius / ring.Value() > 12) ring = NiceStepAtLeast(radius / 6);
        const double step = ring.Value();
        radius = std::max(step, std::ceil(radius / step * (1 - 1e-12)) * step);
        add("ymin=0, ymax=" + TexNumber(radius, ring.Exponent));
        add("ytick distance=" + TexNumber(step, ring.Exponent));
        // pgfplots takes a polar axis's angles in degrees: the ticks are, their labels not.
        const int32_t divisions = std::max(figure_.RayDivisions, 1);
        std::string ticks, labels;
        for (int64_t k = 0; k < 2 * divisions; ++k) {
            ticks += (k ? "," : "") + std::to_string(k * 180 / divisions);
            labels += k ? "," : "";
            labels += design_.Angles == TAngleUnit::Pi
                          ? PiAngle(k, divisions)
                          : "$" + std::to_string(k * 180 / divisions) + "^\\circ$";
        }
        add("xtick={" + ticks + "}");
        add("xticklabels={" + labels + "}");
    } else {
        add("xmin=" + TexNumber(m.X1, PlaceAtMost(m.X2 - m.X1) - 9));
        add("xmax=" + TexNumber(m.X2, PlaceAtMost(m.X2 - m.X1) - 9));
        add("ymin=" + TexNumber(m.Y1, PlaceAtMost(m.Y2 - m.Y1) - 9));
        add("ymax=" + TexNumber(m.Y2, PlaceAtMost(m.Y2 - m.Y1) - 9));
        if (design_.Grid == TGridKind::Cartesian) {
            add("xtick distance=" + TexNumber(figure_.Step.Value(), figure_.Step.Exponent));
            add("ytick distance=" + TexNumber(figure_.StepY.Value(), figure_.StepY.Exponent));
            add("tick align=outside, xtick pos=bottom, ytick pos=left");
        } else {
            add("hide axis");
        }
    }
    if (design_.Grid != TGridKind::None) {
        add("grid=major, grid style={draw=pcgrid, line width=0.4pt}");
        add("axis line style={draw=pcaxis, line width=0.6pt}, tick style={draw=pcaxis}");
        add("tick label style={text=pctext}");
    }
    if (!title.empty()) add("title={" + TexText(title) + "}, title style={text=pctext}");
    if (legendX != 0) {
        add(std::string("legend pos=") + (legendY > 0 ? "north" : "south") + " " +
            (legendX > 0 ? "east" : "west"));
        add("legend cell align=left, legend style={fill=pclegend, draw=pcgrid, text=pctext}");
    }
    for (size_t k = 0; k < options.size(); ++k)
        out_ += "  " + options[k] + (k + 1 < options.size() ? ",\n" : "]\n");
}

void TTexWriter::Curves() {
    const TFigureMapping& m = figure_.Mapping;
    const double tolerance = TolerancePt / m.Scale; // in the plane's units
    std::vector<const TPolyline*> lines;
    double largestR = 0;
    for (const TItem& item : figure_.List.Items)
        if (const TPolyline* line = std::get_if<TPolyline>(&item); line && line->Curve >= 0) {
            lines.push_back(line);
            if (polar_)
                for (size_t k = 0; k < line->Points.size(); ++k)
                    largestR = std::max(largestR, std::fabs(PointOf(*line, k).B));
        }
    // Each of the two numbers moves the point by at most half its last place: at most
    // tolerance / 2 along each of two directions at right angles, so less than the tolerance.
    // On a polar axis t's rounding moves the point by r times its own, at most largestR.
    placeB_ = PlaceAtMost(tolerance);
    placeA_ = polar_ && largestR > tolerance ? PlaceAtMost(tolerance / largestR) : placeB_;
    out_ += "% Each coordinate's last digit is in the place of 1e" + std::to_string(placeA_) +
            (polar_ ? " (t) and 1e" + std::to_string(placeB_) + " (r)" : "") +
            ": rounding moves a point by less than a hundredth of a pixel at 1200 dpi.\n"
            "% A sample is left out where the line past it runs within that distance of it.\n";
    const std::string cs = polar_ ? ", data cs=polarrad" : "";
    std::vector<bool> named(design_.Curves.size());
    for (const TPolyline* line : lines) {
        const size_t c = static_cast<size_t>(line->Curve);
        std::string options = "pccurve" + std::to_string(c + 1) + cs + ", " +
                              StrokeOptions(line->Stroke) + ", forget plot";
        std::vector<std::string> points;
        for (size_t k : KeptPoints(line->Points)) {
            const TPoint p = PointOf(*line, k);
            std::string text = "(" + TexNumber(p.A, placeA_) + "," + TexNumber(p.B, placeB_) + ")";
            if (points.empty() || text != points.back()) points.push_back(std::move(text));
        }
        // A point alone, where its neighbours are undefined, is a dot as wide as the line.
        if (points.size() == 1)
            options += ", only marks, mark=*, mark size=" + Pt(line->Stroke.Width / 2) +
                       ", mark options={solid}";
        out_ += "\\addplot[" + options + "] coordinates {";
        for (size_t k = 0; k < points.size(); ++k)
            out_ += (k % 6 == 0 ? "\n  " : " ") + points[k];
        out_ += "\n};\n";
        named[c] = true;
    }
    // The legend, in the curves' order, each with its solid line.
    std::vector<const TText*> legend;
    for (const TItem& item : figure_.List.Items)
        if (const TText* text = std::get_if<TText>(&item); text && text->Role == TTextRole::Legend)
            legend.push_back(text);
    for (size_t c = 0; c < legend.size() && c < design_.Curves.size(); ++c) {
        const TFigureCurve& curve = design_.Curves[c];
        TStroke stroke;
        stroke.Colour = curve.Colour.value_or(PaletteColour(c, design_.Theme));
        stroke.Width = design_.LineWidth;
        for (double length : curve.Dash)
            stroke.Dash.push_back(length * design_.LineWidth);
        out_ += "\\addlegendimage{pccurve" + std::to_string(c + 1) + ", " + StrokeOptions(stroke) +
                "}\n\\addlegendentry{" + TexText(legend[c]->Text) + "}\n";
    }
}

std::string TTexWriter::Write() {
    const TDisplayList& list = figure_.List;
    area_ = list.Clip;
    Comments();
    if (options_.Standalone)
        out_ += "\\documentclass{standalone}\n\\usepackage{pgfplots}\n"
                "\\pgfplotsset{compat=1.18}\n\\usepgfplotslibrary{polar}\n\\begin{document}\n";
    else
        out_ += "% For \\input: the document loads pgfplots (\\pgfplotsset{compat=1.18})" +
                std::string(polar_ ? " and \\usepgfplotslibrary{polar}" : "") + ".\n";
    out_ += "\\begin{tikzpicture}\n";
    Colours();
    // The page of the figure's other files, the plot where they have it.
    const std::string page = "(0bp,0bp) rectangle (" + Pt(list.Width) + "," + Pt(list.Height) + ")";
    out_ += "\\path[use as bounding box] " + page + ";\n";
    if (list.Background.A != 0)
        out_ +=
            "\\fill[pcbackground" +
            (list.Background.A != 255 ? ", fill opacity=" + SvgNumber(list.Background.A / 255.0, 4)
                                      : std::string()) +
            "] " + page + ";\n";
    const char* axis = polar_ ? "polaraxis" : "axis";
    out_ += std::string("\\begin{") + axis + "}[\n";
    AxisOptions();
    Curves();
    out_ += std::string("\\end{") + axis + "}\n\\end{tikzpicture}\n";
    if (options_.Standalone) out_ += "\\end{document}\n";
    return std::move(out_);
}

} // namespace

std::string TexNumber(double value, int32_t lastPlace) {
    if (value == 0 || !std::isfinite(value)) return "0";
    const int32_t first = static_cast<int32_t>(std::floor(std::log10(std::fabs(value))));
    const int digits = std::clamp(first - lastPlace + 1, 1, 17);
    char text[40];
    // Plain decimals (1500, 0.0025) from 10^-4 up to 10^15; beyond, an exponent.
    if (first < -4 || first > 15 || lastPlace < -20) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.*f", std::max(0, -lastPlace), value);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

std::string TexText(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            switch (lead) {
            case '\\':
                out += "\\textbackslash{}";
                break;
            case '{':
                out += "\\{";
                break;
            case '}':
                out += "\\}";
                break;
            case '$':
                out += "\\$";
                break;
            case '&':
                out += "\\&";
                break;
            case '#':
                out += "\\#";
                break;
            case '%':
                out += "\\%";
                break;
            case '_':
                out += "\\_";
                break;
            case '^':
                out += "\\^{}";
                break;
            case '~':
                out += "\\textasciitilde{}";
                break;
            case '<':
                out += "\\textless{}";
                break;
            case '>':
                out += "\\textgreater{}";
                break;
            case '|':
                out += "\\textbar{}";
                break;
            case '-':
                out += "-{}";
                break; // no ligature with the next
            default:
                out += lead >= 0x20 && lead != 0x7F ? static_cast<char>(lead) : '?';
            }
            ++at;
            continue;
        }
        const size_t length = (lead >> 5) == 6    ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 1;
        char32_t code = lead & (0x7F >> length);
        bool valid = length > 1 && at + length <= utf8.size();
        for (size_t i = 1; valid && i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(utf8[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++at;
            continue;
        }
        const std::string symbol = SymbolOf(code);
        if (!symbol.empty())
            out += symbol;
        else if (code >= 0xC0 && code <= 0x17F &&
                 !std::binary_search(std::begin(NotInOt1), std::end(NotInOt1), code))
            out.append(utf8.substr(at, length)); // LaTeX composes them from the OT1 fonts
        else
            out += '?';
        at += length;
    }
    return out;
}

std::string WriteFigureTex(const TFigureDesign& design, const TFigure& figure,
                           const TTexOptions& options) {
    return TTexWriter(design, figure, options).Write();
}
