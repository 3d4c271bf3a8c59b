/*
 * Turns a figure design (curves r(t), page, grid, theme) into a display list of rectangles, lines,
 * circles, polylines and texts in page points. Build checks the design, samples the curves,
 * chooses a window, lays out the plot area, then emits the title, grid, curves, frame and legend
 * in painting order. The steps share the mapping from plane to page, the plot area and the list of
 * text boxes already placed, so the layout has to be settled before anything is painted. Text
 * widths come from the caller's measuring function, which drives the fitting of labels and the
 * choice of axis steps.
 */
#include "figure/Figure.h"

#include "formula/Formula.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

// The most samples all curves of one figure may take together: 40 bytes each.
constexpr int64_t MaxFigureSamples = 4'000'000;

} // namespace

// The values are positional, so they have to follow the order of TFigureColours' members. An
// unknown theme falls into the Light case through default.
TFigureColours FigureColours(TTheme theme) {
    switch (theme) {
    case TTheme::Dark:
        return {{0x1C, 0x1C, 0x1E, 255},
                {0xE6, 0xE6, 0xE6, 255},
                {0x4A, 0x4A, 0x4E, 255},
                {0x9A, 0x9A, 0x9E, 255},
                {0x1C, 0x1C, 0x1E, 235}};
    case TTheme::Transparent:
        // Alpha 0 in the background does more than leave the page clear: PolarGrid tests it and
        // then puts no patches behind the circle labels, since a patch in a clear colour would
        // hide nothing.
        return {{255, 255, 255, 0},
                {0x1A, 0x1A, 0x1A, 255},
                {0xB4, 0xB4, 0xB4, 255},
                {0x6E, 0x6E, 0x6E, 255},
                {255, 255, 255, 0}};
    case TTheme::Light:
    default:
        return {{255, 255, 255, 255},
                {0x1A, 0x1A, 0x1A, 255},
                {0xD2, 0xD2, 0xD2, 255},
                {0x6E, 0x6E, 0x6E, 255},
                {255, 255, 255, 235}};
    }
}

namespace {

TFigureColours ColoursOf(TTheme theme) {
    return FigureColours(theme);
}

// Ascent and descent of a line of text, in font sizes: a little more than DejaVu Sans's, so
// that the boxes hold the superscripts and the accents.
constexpr double Ascent = 0.80;
constexpr double Descent = 0.22;

// Valid UTF-8 without control characters: each invalid byte or control becomes U+FFFD.
std::string CleanText(std::string_view text) {
    // Decodes one code point at a time and copies its bytes only if the whole sequence passes. For
    // "é", bytes C3 A9, the lead gives length 2 and bits 3, and the next byte makes (3 << 6) |
    // 0x29 = 0xE9, which is kept.
    std::string clean;
    clean.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The count of leading one bits gives the sequence's length; 0 marks a byte that cannot
        // start one, such as a stray continuation byte 10xxxxxx.
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        // The length is checked against the end of the text first, so a sequence cut off at the
        // end is refused without reading past it.
        bool valid = length > 0 && at + length <= text.size();
        // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07
        // for 4.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; valid && i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates, beyond U+10FFFF, and the two non-characters XML refuses.
        const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The test of valid comes first. The smallest code for the length refuses overlong forms:
        // C0 80 decodes to 0, below 0x80. Tab and newline are below 0x20 and are refused too,
        // which keeps a text on one line.
        valid = valid && code >= least[length] && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF &&
                !(code < 0x20 || code == 0x7F);
        if (valid) {
            clean.append(text.substr(at, length));
            at += length;
        } else {
            clean += "\xEF\xBF\xBD";
            // After a failure the scan moves on by a single byte, so good characters after a
            // broken lead byte are still found. C0 80 thus gives two U+FFFD, one for each byte.
            at += std::max<size_t>(length == 0 || !valid ? 1 : length, 1);
        }
    }
    return clean;
}

// The text cut to a width, ending in an ellipsis where cut; bounded work for any length.
std::string FitText(std::string_view text, double size, double maxWidth, const TTextWidth& width) {
    // The cut at 4096 bytes may fall inside a character; CleanText then replaces the torn bytes
    // with U+FFFD. A text longer than that takes the path below even if its first part would fit,
    // because it has lost something and needs the ellipsis.
    std::string clean = CleanText(text.substr(0, std::min<size_t>(text.size(), 4096)));
    if (text.size() <= 4096 && width(clean, size) <= maxWidth) return clean;
    // Removes the trailing continuation bytes and then their lead byte, so the string stays valid
    // UTF-8 after each call.
    const auto popCodePoint = [](std::string& s) {
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
            s.pop_back();
        if (!s.empty()) s.pop_back();
    };
    // No character is narrower than a quarter of the size.
    size_t most = static_cast<size_t>(std::max(0.0, maxWidth / (0.25 * size))) + 1;
    size_t count = 0, cut = 0;
    // Counts characters, not bytes: each turn takes one byte and the continuation bytes after it,
    // so cut stays on a character boundary.
    while (cut < clean.size() && count < most) {
        ++cut;
        while (cut < clean.size() && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            ++cut;
        ++count;
    }
    clean.resize(cut);
    // The ellipsis is measured with the text, since it takes room as well. If nothing fits, the
    // string runs empty and the result is the ellipsis alone, even where that is wider than
    // maxWidth.
    while (!clean.empty() && width(clean + "…", size) > maxWidth)
        popCodePoint(clean);
    return clean + "…";
}

// The text side of the layout: it measures strings, builds texts with their boxes and remembers
// the boxes placed. Width is a reference, so the caller's function has to outlive this object.
// MakeText and MiddleText only build a text; it counts as placed once TFigureBuilder::AddText has
// put its box into Taken.
struct TLayout {
    const TTextWidth& Width;
    TFigureColours Colours;
    double Font = 10.0;
    std::vector<TBox> Taken; // every text's box so far

    TText MakeText(std::string text, TPt anchor, TTextAlign align, double size, TTextRole role,
                   TRgba colour) const {
        TText item;
        item.Text = std::move(text);
        item.Anchor = anchor;
        item.Align = align;
        item.Size = size;
        item.Role = role;
        item.Colour = colour;
        // The box follows from the alignment: a text 40 pt wide anchored at x = 100 spans 100 to
        // 140 for Start, 80 to 120 for Middle and 60 to 100 for End.
        const double w = Width(item.Text, size);
        const double x0 = align == TTextAlign::Start    ? anchor.X
                          : align == TTextAlign::Middle ? anchor.X - w / 2
                                                        : anchor.X - w;
        item.Box = {x0, anchor.Y - Ascent * size, x0 + w, anchor.Y + Descent * size};
        return item;
    }
    // A text whose box's middle is at y.
    TText MiddleText(std::string text, double x, double y, TTextAlign align, TTextRole role) const {
        // The baseline goes below y by half the difference of ascent and descent. At 10 pt that is
        // 2.9 pt, so the box runs from y + 2.9 - 8 to y + 2.9 + 2.2, which is 5.1 pt either way.
        return MakeText(std::move(text), {x, y + (Ascent - Descent) / 2 * Font}, align, Font, role,
                        Colours.Text);
    }
    // Widening one of the two boxes by the gap is enough to demand that distance between them.
    // BoxesOverlap compares strictly, so a text exactly gap away counts as free. Curves and grid
    // lines are not in Taken and do not matter here.
    bool Free(const TBox& box, double gap) const {
        const TBox wide{box.X0 - gap, box.Y0 - gap, box.X1 + gap, box.Y1 + gap};
        for (const TBox& taken : Taken)
            if (BoxesOverlap(wide, taken)) return false;
        return true;
    }
};

double LineHeight(double size) {
    return (Ascent + Descent) * size;
}

// Edges may coincide, unlike in BoxesOverlap. CurvePiece passes a box of no size to test a single
// point.
bool Inside(const TBox& inner, const TBox& outer) {
    return inner.X0 >= outer.X0 && inner.X1 <= outer.X1 && inner.Y0 >= outer.Y0 &&
           inner.Y1 <= outer.Y1;
}

// Liang–Barsky: the part of the segment a-b inside the box, as parameters u0 <= u1 in [0, 1].
bool ClipSegment(long double ax, long double ay, long double bx, long double by, const TBox& box,
                 long double& u0, long double& u1) {
    // For a = (-5, 5), b = (15, 5) and a box from 0 to 10 both ways, the left side gives u0 = -5 /
    // -20 = 0.25 and the right side u1 = 15 / 20 = 0.75. Where the result is false, u0 and u1 hold
    // half-finished values and must not be used.
    u0 = 0;
    u1 = 1;
    const long double dx = bx - ax, dy = by - ay;
    const long double p[4] = {-dx, dx, -dy, dy};
    const long double q[4] = {ax - box.X0, box.X1 - ax, ay - box.Y0, box.Y1 - ay};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side: it is either wholly outside it, or the side sets
        // no limit. Handling this first also avoids a division by zero.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const long double u = q[i] / p[i];
        // A negative p means the segment enters through this side, so it can only raise the start;
        // a positive p means it leaves and can only lower the end.
        if (p[i] < 0)
            u0 = std::max(u0, u);
        else
            u1 = std::min(u1, u);
        if (u0 > u1) return false;
    }
    return true;
}

// Step is kept beside the window because AxisStep may prefer it: grid lines then fall on the
// window's own edges.
struct TWindowChoice {
    TWorldWindow Window;
    std::optional<TNiceStep> Step; // the step an automatic window's bounds are multiples of
};

// A square around every point drawn, with 8 % to spare each side, its bounds on a step of
// about an eighth of its side.
TWindowChoice AutomaticWindow(const std::vector<TCurveSamples>& curves, TNegativeR negative) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const TCurveSamples& curve : curves)
        for (const TFigureSample& s : curve.Samples) {
            // Has to leave out the same samples that Curves leaves out, or the window would make
            // room for points that are not drawn.
            if (!s.Defined() || (negative == TNegativeR::Omit && s.R < 0)) continue;
            x0 = std::min(x0, s.X), x1 = std::max(x1, s.X);
            y0 = std::min(y0, s.Y), y1 = std::max(y1, s.Y);
        }
    // With no point counted the bounds are still infinite the wrong way round, so the test fails
    // and a window from -1 to 1 is used.
    if (!(x0 <= x1)) return {{-1, 1, -1, 1}, TNiceStep{5, -1}};
    // Halving before adding keeps the sum from overflowing where both bounds are near the largest
    // double.
    const double cx = x0 / 2 + x1 / 2, cy = y0 / 2 + y1 / 2;
    double span = std::max(x1 - x0, y1 - y0);
    // A curve that is one point, or too thin for the doubles around it.
    span = std::max(span, std::max({std::fabs(cx), std::fabs(cy)}) * 1e-6);
    // A single point at the origin leaves a span of 0 even after the line above, and a difference
    // of huge bounds may overflow to infinity; both get a span of 2.
    if (!(span > 0) || !std::isfinite(span)) span = 2;
    // Bounds from -1 to 1 give a half side of 1.08. Were the step 0.5, the edges -2.16 and 2.16
    // steps would round outwards to -3 and 3, so the window would run from -1.5 to 1.5.
    const double half = span / 2 * 1.08;
    const TNiceStep step = NiceStepAtLeast(2 * half / 8);
    const double size = step.Value();
    double wx0 = std::floor((cx - half) / size), wx1 = std::ceil((cx + half) / size);
    double wy0 = std::floor((cy - half) / size), wy1 = std::ceil((cy + half) / size);
    // Square, in whole steps.
    if (wx1 - wx0 < wy1 - wy0) {
        // The shorter side gets the missing steps, split as evenly as whole steps allow: with 3 to
        // add, 1 goes below and 2 above. Both ends stay multiples of the step.
        const double extra = (wy1 - wy0) - (wx1 - wx0);
        wx0 -= std::floor(extra / 2), wx1 += extra - std::floor(extra / 2);
    } else {
        const double extra = (wx1 - wx0) - (wy1 - wy0);
        wy0 -= std::floor(extra / 2), wy1 += extra - std::floor(extra / 2);
    }
    return {{wx0 * size, wx1 * size, wy0 * size, wy1 * size}, step};
}

std::string AngleLabel(int64_t k, int32_t divisions, TAngleUnit unit) {
    return unit == TAngleUnit::Pi ? PiFractionLabel(k, divisions) : DegreesLabel(k, divisions);
}

// The rays' spacing by the plot's size: finer on a larger figure.
int32_t RayDivisionsFor(const TBox& area) {
    // 12, 6 and 4 divisions of a half turn put the rays 15, 30 and 45 degrees apart. A value here
    // has to divide 12, because the sorting of angle labels in PolarGrid converts ray numbers to
    // twelfths by 12 / divisions.
    const double side = std::min(area.Width(), area.Height());
    return side >= 360 ? 12 : side >= 200 ? 6 : 4;
}

// The ticks of one axis as whole multiples of its step, with the one number format they share.
struct TGridLabels {
    TTickFormat Format;
    std::vector<int64_t> Ticks;
};

// Builds one figure and is used once. Build has to set the fonts and spacings before LayOut, and
// LayOut has to set the mapping and area_ before the painting methods run. The design, the figure
// and the width function are held by reference.
class TFigureBuilder {
  public:
    TFigureBuilder(const TFigureDesign& design, const TTextWidth& width, TFigure& figure)
        : design_(design), figure_(figure), layout_{width, ColoursOf(design.Theme), 10.0, {}} {}

    void Build();

  private:
    const TFigureDesign& design_;
    TFigure& figure_;
    TLayout layout_;
    TBox area_;
    // Spacings in points, derived from the font size in Build: at 10 pt the page margin is 8, the
    // gap and the tick length 3.5 and the title 12.
    double pad_ = 0, gap_ = 0, tickLength_ = 0, titleSize_ = 0;
    std::string title_;
    // Set only for an automatic window; with a window given by the design AxisStep finds its step
    // from the scale alone.
    std::optional<TNiceStep> preferredStep_;

    TDisplayList& List() { return figure_.List; }
    TStroke GridStroke() const { return {layout_.Colours.Grid, 0.4, {}, false}; }
    TStroke AxisStroke() const { return {layout_.Colours.Axis, 0.6, {}, false}; }

    void LayOut(const TWorldWindow& window);
    bool Place(const TBox& area, const TWorldWindow& window);
    TNiceStep AxisStep(bool horizontal);
    TGridLabels AxisLabels(double from, double to, TNiceStep step) const;
    // Texts have to enter the list through here: it records the box that later calls of Free test
    // against. The box is copied before the text is moved away.
    void AddText(TText text) {
        layout_.Taken.push_back(text.Box);
        List().Items.push_back(std::move(text));
    }
    void PolarGrid();
    void CartesianGrid(TNiceStep xStep, TNiceStep yStep);
    void Curves();
    void CurvePiece(size_t curve, const std::vector<TPt>& points, const std::vector<int32_t>& index,
                    const TStroke& stroke);
    void Legend();
    TStroke CurveStroke(size_t curve, bool negative) const;
};

TPt Mapped(const TFigureMapping& m, long double x, long double y, bool& finite) {
    // The y axis turns over, as page y grows downwards. With Left = 50, Top = 20, X1 = -2, Y2 = 1
    // and Scale = 100, the origin lands at (250, 120). The work is done in long double, and finite
    // is overwritten whatever it held before.
    const long double px = m.Left + (x - m.X1) * m.Scale;
    const long double py = m.Top + (m.Y2 - y) * m.Scale;
    finite = std::isfinite(px) && std::isfinite(py);
    return {static_cast<double>(px), static_cast<double>(py)};
}

bool TFigureBuilder::Place(const TBox& area, const TWorldWindow& window) {
    // Below four font sizes a side there is no useful plot. The empty area_ is the signal that
    // Build turns into its error, and the negated test also catches NaN.
    if (!(area.Width() > 4 * layout_.Font && area.Height() > 4 * layout_.Font)) {
        area_ = {};
        return false;
    }
    // One scale for x and y: the plot keeps the window's shape, as large as the room allows
    // and centred in it.
    const double ww = window.X2 - window.X1, wh = window.Y2 - window.Y1;
    // A window of 4 by 2 in a room of 400 by 300 pt allows 100 or 150 pt a unit; the smaller wins,
    // and the plot of 400 by 200 is centred with 50 pt spare above and below.
    const double scale = std::min(area.Width() / ww, area.Height() / wh);
    const double cx = (area.X0 + area.X1) / 2, cy = (area.Y0 + area.Y1) / 2;
    const TBox fitted{cx - ww * scale / 2, cy - wh * scale / 2, cx + ww * scale / 2,
                      cy + wh * scale / 2};
    TFigureMapping& m = figure_.Mapping;
    m.X1 = window.X1, m.X2 = window.X2, m.Y1 = window.Y1, m.Y2 = window.Y2;
    m.Left = fitted.X0, m.Top = fitted.Y0, m.Scale = scale;
    area_ = fitted;
    return true;
}

TGridLabels TFigureBuilder::AxisLabels(double from, double to, TNiceStep step) const {
    TGridLabels labels;
    labels.Ticks = TickIndices(from, to, step);
    // The format is chosen from the largest index by size, so that one format serves the whole
    // axis and the labels look alike.
    int64_t largest = 0;
    for (int64_t k : labels.Ticks)
        largest = std::max(largest, k < 0 ? -k : k);
    labels.Format = ChooseTickFormat(step, largest);
    return labels;
}

// An axis's step: ticks about 30 pt apart (on an automatic window, its own step where that is
// near), then coarser until the labels keep clear of each other, or finer until there are
// two ticks at least.
TNiceStep TFigureBuilder::AxisStep(bool horizontal) {
    // Reads the mapping, so Place has to have succeeded first. It depends on nothing that changes
    // afterwards, which is why Build can call it again after LayOut and get the steps the layout
    // measured.
    const TFigureMapping& m = figure_.Mapping;
    const double from = horizontal ? m.X1 : m.Y1, to = horizontal ? m.X2 : m.Y2;
    const double font = layout_.Font;
    const auto clear = [&](TNiceStep step) {
        const TGridLabels labels = AxisLabels(from, to, step);
        if (labels.Ticks.empty()) return false;
        // Labels of the y axis are stacked, so their height decides and not their width: at 10 pt
        // the ticks have to be 1.9 * 10.2 = 19.4 pt apart.
        if (!horizontal) return step.Value() * m.Scale >= 1.9 * LineHeight(font);
        double lastRight = -INFINITY;
        for (int64_t k : labels.Ticks) {
            const double w = layout_.Width(TickLabel(k, step, labels.Format), font);
            const double centre = (TickValue(k, step) - m.X1) * m.Scale;
            // Neighbouring x labels need 0.8 of a font size between them. Starting from minus
            // infinity lets the first label pass.
            if (centre - w / 2 < lastRight + 0.8 * font) return false;
            lastRight = centre + w / 2;
        }
        return true;
    };
    TNiceStep step = NiceStepAtLeast(30.0 / m.Scale);
    // The window's own step is taken only if it is coarser than the one found, and by no more than
    // 2.5 times: with 0.5 found, 1 would be accepted but 2 would not.
    if (preferredStep_ && preferredStep_->Value() > step.Value() &&
        preferredStep_->Value() <= 2.5 * step.Value())
        step = *preferredStep_;
    for (int tries = 0; tries < 40 && !clear(step); ++tries)
        step = step.Next();
    // A coarse step may leave one tick or none. It is refined only while the finer labels still
    // keep clear, so readable labels win over a second tick. Both loops have a limit on their
    // turns.
    for (int tries = 0; tries < 40 && AxisLabels(from, to, step).Ticks.size() < 2; ++tries) {
        if (!clear(step.Previous())) break;
        step = step.Previous();
    }
    return step;
}

void TFigureBuilder::LayOut(const TWorldWindow& window) {
    const TPageSize& page = design_.Size;
    const double font = layout_.Font;
    const double line = LineHeight(font);
    double top = pad_ + (title_.empty() ? 0.0 : LineHeight(titleSize_) + 0.8 * font);
    double left = pad_, right = pad_, bottom = pad_;
    if (design_.Grid == TGridKind::Polar) {
        // Which rays will be drawn depends on the size of the plot, which is not known yet. The
        // widest label of the finest spacing, 24 rays 15 degrees apart, is therefore reserved on
        // both sides.
        double widest = 0;
        for (int64_t k = 0; k < 24; ++k)
            widest = std::max(widest, layout_.Width(AngleLabel(k, 12, design_.Angles), font));
        top += line + gap_;
        bottom += line + gap_;
        left += widest + gap_;
        right += widest + gap_;
    } else if (design_.Grid == TGridKind::Cartesian) {
        // The labels' sizes depend on the steps, which depend on the plot's size: settle them
        // by laying out again while the room the labels need grows.
        double labelWidth = layout_.Width("−0.00", font), halfLast = labelWidth / 2;
        bool sharedX = false, sharedY = false;
        // The room for labels only grows from one pass to the next, through max and or, so two
        // layouts cannot alternate. The loop ends once the labels fit the room assumed, or after
        // four passes with the last placement.
        for (int pass = 0; pass < 4; ++pass) {
            const TBox area{pad_ + labelWidth + gap_ + tickLength_,
                            top + line * (sharedY ? 1.6 : 0.6), page.Width - pad_ - halfLast,
                            page.Height - bottom - tickLength_ - gap_ - line * (sharedX ? 2.2 : 1)};
            if (!Place(area, window)) return;
            const TNiceStep xStep = AxisStep(true), yStep = AxisStep(false);
            const TFigureMapping& m = figure_.Mapping;
            const TGridLabels x = AxisLabels(m.X1, m.X2, xStep), y = AxisLabels(m.Y1, m.Y2, yStep);
            double needWidth = 0, needHalf = 0;
            for (int64_t k : y.Ticks)
                needWidth = std::max(needWidth, layout_.Width(TickLabel(k, yStep, y.Format), font));
            for (int64_t k : x.Ticks)
                needHalf =
                    std::max(needHalf, layout_.Width(TickLabel(k, xStep, x.Format), font) / 2);
            if (needWidth <= labelWidth && needHalf <= halfLast && x.Format.Shared == sharedX &&
                y.Format.Shared == sharedY)
                return;
            labelWidth = std::max(labelWidth, needWidth);
            halfLast = std::max(halfLast, needHalf);
            sharedX = sharedX || x.Format.Shared;
            sharedY = sharedY || y.Format.Shared;
        }
        return;
    }
    Place({left, top, page.Width - right, page.Height - bottom}, window);
}

// On a bad input Error is set and the method returns early; Ok becomes true only on the last line.
// The checks all come before the sampling, so a mistake in the last curve costs no work on the
// first.
void TFigureBuilder::Build() {
    // --- The inputs -----------------------------------------------------------------------
    if (design_.Curves.empty()) {
        figure_.Error = "no curve to draw";
        return;
    }
    if (design_.Curves.size() > MaxFigureCurves) {
        figure_.Error = "at most " + std::to_string(MaxFigureCurves) + " curves in one figure";
        return;
    }
    const TPageSize& page = design_.Size;
    // Written as a negated conjunction so that a NaN, for which comparisons are false, is refused
    // as well. The same form is used for the line width and the window.
    if (!(page.Width >= PointsPerInch && page.Width <= 100 * PointsPerInch &&
          page.Height >= PointsPerInch && page.Height <= 100 * PointsPerInch)) {
        figure_.Error = "the page's sides must be from 1 in to 100 in";
        return;
    }
    if (!(design_.LineWidth > 0 && design_.LineWidth <= 50)) {
        figure_.Error = "the line width must be more than 0 and at most 50 pt";
        return;
    }
    int64_t samples = 0;
    for (size_t i = 0; i < design_.Curves.size(); ++i) {
        const TFigureCurve& curve = design_.Curves[i];
        const std::string which = "curve " + std::to_string(i + 1) + ": ";
        if (curve.Segments < 1 || curve.Segments > MaxFigureSegments) {
            figure_.Error = which + "the number of segments must be from 1 to " +
                            std::to_string(MaxFigureSegments);
            return;
        }
        if (!std::isfinite(curve.T1) || !std::isfinite(curve.T2)) {
            figure_.Error = which + "t1 and t2 must be finite";
            return;
        }
        TPostfixProgram program{};
        std::string errorText;
        // Compiled here only to learn whether the formula is valid; the program is dropped and
        // SampleCurve is given the text again.
        CompileFormula(curve.Formula, errorText, program);
        if (!errorText.empty()) {
            const std::string_view gloss = GlossOf(errorText);
            figure_.Error = which + "the formula " +
                            FitText(curve.Formula, 10, 300, EstimateTextWidth) + " gives " +
                            errorText + (gloss.empty() ? "" : " (" + std::string(gloss) + ")");
            return;
        }
        // A curve cut into n segments has n + 1 samples: 1000 segments count as 1001.
        samples += curve.Segments + 1;
    }
    if (samples > MaxFigureSamples) {
        figure_.Error = "too many samples in all: the curves' segments may add up to at most " +
                        std::to_string(MaxFigureSamples - 1);
        return;
    }
    if (design_.Window) {
        const TWorldWindow& w = *design_.Window;
        // std::max may pass over a NaN that is not the first value. Such a bound is still refused
        // by the comparison of the lower with the upper bound further down.
        const double largest =
            std::max({std::fabs(w.X1), std::fabs(w.X2), std::fabs(w.Y1), std::fabs(w.Y2)});
        if (!(std::isfinite(largest) && largest <= 1e300)) {
            figure_.Error = "the window's bounds must be finite, at most 1e300 in size";
            return;
        }
        if (!(w.X1 < w.X2) || !(w.Y1 < w.Y2)) {
            figure_.Error = !(w.X1 < w.X2) ? "x1 must be less than x2" : "y1 must be less than y2";
            return;
        }
        // Keeps the neighbouring doubles in the window much closer together than the window is
        // wide: around 1e9 the sides have to be at least 1.
        if (std::min(w.X2 - w.X1, w.Y2 - w.Y1) < largest * 1e-9) {
            figure_.Error = "the window is too narrow for where it lies: its width and height "
                            "must be at least a billionth of its bounds' size";
            return;
        }
    }

    // --- The samples ----------------------------------------------------------------------
    for (size_t i = 0; i < design_.Curves.size(); ++i) {
        const TFigureCurve& curve = design_.Curves[i];
        // Pushed in the design's order: CurveStroke, the legend and the notes find a curve by its
        // index in both lists.
        figure_.Curves.push_back(SampleCurve(curve.Formula, curve.T1, curve.T2, curve.Segments));
        const std::string& report = figure_.Curves.back().Report;
        if (!report.empty())
            figure_.Notes.push_back(
                (design_.Curves.size() > 1 ? "curve " + std::to_string(i + 1) + ": " : "") +
                report);
    }

    // --- The page -------------------------------------------------------------------------
    layout_.Font = LabelFontSize(page);
    pad_ = 0.8 * layout_.Font;
    gap_ = 0.35 * layout_.Font;
    tickLength_ = 0.35 * layout_.Font;
    titleSize_ = 1.2 * layout_.Font;
    TDisplayList& list = List();
    list.Width = page.Width;
    list.Height = page.Height;
    list.Background = layout_.Colours.Background;
    // A title in the design wins, even an empty one, which leaves the title out. Without one, a
    // single curve is titled with its formula, while several curves get none and are named in the
    // legend.
    if (design_.Title)
        title_ = *design_.Title;
    else if (design_.Curves.size() == 1)
        title_ = "r = " + design_.Curves.front().Formula;
    if (!title_.empty()) title_ = FitText(title_, titleSize_, page.Width - 2 * pad_, layout_.Width);

    TWorldWindow window;
    if (design_.Window) {
        window = *design_.Window;
    } else {
        const TWindowChoice choice = AutomaticWindow(figure_.Curves, design_.Negative);
        window = choice.Window;
        preferredStep_ = choice.Step;
    }
    area_ = {};
    LayOut(window);
    if (!(area_.Width() > 0)) {
        figure_.Error = "the page is too small for the plot and its labels at " +
                        std::to_string(static_cast<int>(std::lround(layout_.Font))) +
                        " pt: make it larger";
        return;
    }
    list.Clip = area_;
    // The guard box goes past the plot by the longer side of the page, so the places where curves
    // are cut lie off the page and cannot be seen.
    const double reach = std::max(page.Width, page.Height);
    list.Guard = {area_.X0 - reach, area_.Y0 - reach, area_.X1 + reach, area_.Y1 + reach};
    // Half a unit of the last digit within 1e-6 pt, and within 1e-6 of a unit of the plane.
    const double tolerance = std::min(1e-6, 1e-6 * figure_.Mapping.Scale);
    list.CurveDecimals =
        std::clamp(static_cast<int32_t>(std::ceil(std::log10(0.5 / tolerance))), 6, 12);

    // The title just above the plot and the labels over it, however the plot was centred.
    const double overPlot = design_.Grid == TGridKind::Polar       ? LineHeight(layout_.Font) + gap_
                            : design_.Grid == TGridKind::Cartesian ? LineHeight(layout_.Font) * 1.6
                                                                   : 0.0;
    // A wide window leaves the plot centred with room above it, so the title is placed from the
    // plot's top and not from the page's; max keeps it from rising into the page margin.
    const double titleBaseline =
        std::max(pad_ + Ascent * titleSize_,
                 area_.Y0 - overPlot - 0.8 * layout_.Font - Descent * titleSize_);
    // The title goes first so that its box is in Taken when the angle labels look for room.
    if (!title_.empty())
        AddText(layout_.MakeText(title_, {page.Width / 2, titleBaseline}, TTextAlign::Middle,
                                 titleSize_, TTextRole::Title, layout_.Colours.Text));
    if (design_.Grid == TGridKind::Polar) PolarGrid();
    if (design_.Grid == TGridKind::Cartesian) CartesianGrid(AxisStep(true), AxisStep(false));
    // Curves come after the grid and before the frame and legend: they cover grid lines and circle
    // labels, while the legend's box covers them.
    Curves();
    if (design_.Grid != TGridKind::None) {
        TRect frame;
        frame.Box = area_;
        frame.Stroke = AxisStroke();
        list.Items.push_back(frame);
    }
    if (design_.Legend.value_or(design_.Curves.size() > 1)) Legend();
    figure_.Ok = true;
}

void TFigureBuilder::PolarGrid() {
    const TFigureMapping& m = figure_.Mapping;
    const double font = layout_.Font;
    // The nearest and farthest points of the window from the origin.
    const double nx = std::clamp(0.0, m.X1, m.X2), ny = std::clamp(0.0, m.Y1, m.Y2);
    const double rmin = std::hypot(nx, ny);
    const double fx = std::max(std::fabs(m.X1), std::fabs(m.X2));
    const double fy = std::max(std::fabs(m.Y1), std::fabs(m.Y2));
    const double rmax = std::hypot(fx, fy);
    // About six circles between the nearest and the farthest radius, but not closer than 2.5 font
    // sizes, so that their labels have room.
    TNiceStep step = NiceStepAtLeast(std::max((rmax - rmin) / 6, 2.5 * font / m.Scale));
    figure_.Step = step;
    bool finite = true;
    const TPt origin = Mapped(m, 0, 0, finite);
    const bool originFinite = finite;
    const TBox& guard = List().Guard;
    const bool originNear = originFinite && origin.X > guard.X0 && origin.X < guard.X1 &&
                            origin.Y > guard.Y0 && origin.Y < guard.Y1;

    // The circles; around an origin far off the page, the arcs across the plot as polylines.
    const double first = std::max(1.0, std::ceil(rmin / step.Value() - 1e-9));
    const double last = std::floor(rmax / step.Value() + 1e-9);
    std::vector<int64_t> rings;
    for (double k = first; k <= last && rings.size() < 400; ++k)
        rings.push_back(static_cast<int64_t>(k));
    double a0 = 0, a1 = 2 * Pi;
    if (!originNear) {
        // The window seen from the origin: its corners' angles about the direction of its
        // centre.
        const double centre = std::atan2(m.Y1 / 2 + m.Y2 / 2, m.X1 / 2 + m.X2 / 2);
        a0 = INFINITY, a1 = -INFINITY;
        for (double x : {m.X1, m.X2})
            for (double y : {m.Y1, m.Y2}) {
                // Angles are taken relative to the centre's direction so that they do not jump at
                // 180 degrees. Corners at 170 and -170 about a centre at 180 become -10 and 10,
                // and the arc spans 20 degrees instead of 340.
                const double a = std::remainder(std::atan2(y, x) - centre, 2 * Pi);
                a0 = std::min(a0, a), a1 = std::max(a1, a);
            }
        a0 += centre, a1 += centre;
    }
    for (int64_t k : rings) {
        const double radius = TickValue(k, step);
        if (originNear) {
            TCircle circle;
            circle.Centre = origin;
            circle.Radius = radius * m.Scale;
            circle.Stroke = GridStroke();
            circle.Clipped = true;
            List().Items.push_back(circle);
            continue;
        }
        TPolyline arc;
        // 96 pieces need 97 points, so both ends of the arc are included.
        for (int i = 0; i <= 96; ++i) {
            const double a = a0 + (a1 - a0) * i / 96;
            arc.Points.push_back(Mapped(m, radius * std::cos(a), radius * std::sin(a), finite));
        }
        arc.Stroke = GridStroke();
        arc.Clipped = true;
        List().Items.push_back(std::move(arc));
    }

    // The rays, from the origin to where they leave the plot, and their angles outside it.
    const int32_t divisions = RayDivisionsFor(area_);
    figure_.RayDivisions = divisions;
    struct TRayLabel {
        int64_t K;
        TPt Exit;
        double Dx, Dy;
    };
    std::vector<TRayLabel> labels;
    // The distance from the origin to the top-left corner plus the diagonal is at least the
    // distance to any point of the plot, so a ray this long crosses the plot completely wherever
    // the origin lies.
    const double far = std::hypot(area_.Width(), area_.Height()) +
                       std::hypot(origin.X - area_.X0, origin.Y - area_.Y0) + 1;
    for (int64_t k = 0; k < 2 * divisions; ++k) {
        const double angle = Pi * static_cast<double>(k) / divisions;
        // The sine is negated because page y grows downwards: the ray at 90 degrees has dy = -1
        // and goes up.
        const double dx = std::cos(angle), dy = -std::sin(angle);
        long double u0, u1;
        const long double ox = origin.X, oy = origin.Y;
        // The order matters: with an origin that is not finite the clipping would work on
        // infinities. A ray that meets the plot in a mere corner point has almost no length and is
        // dropped together with its label.
        if (!originFinite || !ClipSegment(ox, oy, ox + far * dx, oy + far * dy, area_, u0, u1) ||
            u1 - u0 < 1e-9)
            continue;
        TLine ray;
        ray.From = {static_cast<double>(ox + u0 * far * dx),
                    static_cast<double>(oy + u0 * far * dy)};
        ray.To = {static_cast<double>(ox + u1 * far * dx), static_cast<double>(oy + u1 * far * dy)};
        ray.Stroke = GridStroke();
        ray.Clipped = true;
        List().Items.push_back(ray);
        // Only rays that were drawn get a label. Exit is the far end, where the ray leaves the
        // plot, and the direction decides at a corner which side the label goes to.
        labels.push_back({k, ray.To, dx, dy});
    }

    // Circle labels: along the one mid-ray, and the one stride of circles, that labels the
    // most circles with no two labels touching.
    TTickFormat format = ChooseTickFormat(step, rings.empty() ? 0 : rings.back());
    const auto ringLabel = [&](int64_t k) {
        std::string text = TickLabel(k, step, {false, 0, format.Decimals});
        // A shared power is written into each circle's label here, unlike on the axes, where it
        // stands once beside the ticks.
        if (format.Shared)
            text = TickLabel(k, step, {true, format.Power, 0}) + PowerOfTenLabel(format.Power);
        return text;
    };
    std::vector<TText> best;
    double bestScore = 0;
    // Labels whose boxes come closer than a gap to the frame are left out, so they are not cut by
    // it.
    const TBox inner{area_.X0 + gap_, area_.Y0 + gap_, area_.X1 - gap_, area_.Y1 - gap_};
    for (int32_t j = 0; j < 2 * divisions; ++j) {
        // Directions halfway between two rays, so that a ray does not run through the numbers:
        // with 6 divisions they are 15, 45, 75 degrees and so on.
        const double angle = Pi * (j + 0.5) / divisions;
        for (int64_t stride : {1, 2, 5, 10, 20, 50}) {
            std::vector<TText> texts;
            bool clear = true;
            for (int64_t k : rings) {
                // The stride picks multiples of k and not every nth circle in view, so with a
                // stride of 2 and circles 3 to 8 the labels go on 4, 6 and 8.
                if (k % stride != 0) continue;
                const double radius = TickValue(k, step);
                const TPt at =
                    Mapped(m, radius * std::cos(angle), radius * std::sin(angle), finite);
                TText text = layout_.MiddleText(ringLabel(k), at.X, at.Y, TTextAlign::Middle,
                                                TTextRole::RingRadius);
                if (!Inside(text.Box, inner)) continue;
                for (const TText& other : texts)
                    clear = clear && !BoxesOverlap({text.Box.X0 - gap_, text.Box.Y0 - gap_,
                                                    text.Box.X1 + gap_, text.Box.Y1 + gap_},
                                                   other.Box);
                texts.push_back(std::move(text));
            }
            if (!clear) continue;
            // The most labels, then the fewest of the curves' points under them.
            double score = 1e9 * static_cast<double>(texts.size());
            for (const TCurveSamples& curve : figure_.Curves)
                for (const TFigureSample& s : curve.Samples) {
                    if (!s.Defined()) continue;
                    const TPt p = Mapped(m, s.X, s.Y, finite);
                    for (const TText& text : texts)
                        score -= p.X >= text.Box.X0 - gap_ && p.X <= text.Box.X1 + gap_ &&
                                 p.Y >= text.Box.Y0 - gap_ && p.Y <= text.Box.Y1 + gap_;
                }
            if (score > bestScore) best = std::move(texts), bestScore = score;
            // The first stride whose labels keep clear ends the search in this direction, as
            // larger strides only thin the labels out. A direction with no labels scores 0, which
            // does not beat the starting score.
            break;
        }
    }
    for (TText& text : best) {
        if (layout_.Colours.Background.A != 0) {
            // The patch is added just before its text so that it hides the circle behind the
            // number but not the number itself.
            TRect patch;
            const double halo = 0.15 * font;
            patch.Box = {text.Box.X0 - halo, text.Box.Y0, text.Box.X1 + halo, text.Box.Y1};
            patch.Fill = layout_.Colours.Background;
            patch.Stroke.Width = 0;
            patch.Clipped = true;
            List().Items.push_back(patch);
        }
        AddText(std::move(text));
    }

    // The angles, outside the frame where each ray leaves it: the right angles first, then
    // the others by how round they are, each where it keeps clear of those placed.
    const auto roundness = [divisions](int64_t k) {
        // Brings the ray's number to steps of 15 degrees: with 6 divisions ray 1 becomes 2, which
        // is 30 degrees, and ray 3 becomes 6, a right angle. Multiples of 90 come first, then of
        // 45, then of 30.
        const int64_t twelfths = k * (12 / divisions);
        return twelfths % 6 == 0 ? 0 : twelfths % 3 == 0 ? 1 : twelfths % 2 == 0 ? 2 : 3;
    };
    // The order decides who gets the room, since a later label that would touch an earlier one is
    // dropped. The stable sort keeps equally round angles in order of angle, so the same design
    // gives the same labels.
    std::stable_sort(labels.begin(), labels.end(), [&](const TRayLabel& a, const TRayLabel& b) {
        return roundness(a.K) < roundness(b.K);
    });
    const TBox pageBox{0, 0, List().Width, List().Height};
    for (const TRayLabel& ray : labels) {
        const std::string text = AngleLabel(ray.K, divisions, design_.Angles);
        // Exit was computed through the clipping and may miss the edge by rounding, so the
        // tolerance grows with the size of the coordinates.
        const double eps = 1e-6 * (1 + std::fabs(ray.Exit.X) + std::fabs(ray.Exit.Y));
        const bool onRight = std::fabs(ray.Exit.X - area_.X1) < eps;
        const bool onLeft = std::fabs(ray.Exit.X - area_.X0) < eps;
        const bool onTop = std::fabs(ray.Exit.Y - area_.Y0) < eps;
        const bool onBottom = std::fabs(ray.Exit.Y - area_.Y1) < eps;
        TText label;
        // A ray that leaves through a corner lies on two edges. The flatter ones, with |dx| at
        // least |dy|, get their label at the side and the steeper ones above or below.
        if ((onRight || onLeft) && (!(onTop || onBottom) || std::fabs(ray.Dx) >= std::fabs(ray.Dy)))
            label = layout_.MiddleText(text, onRight ? area_.X1 + gap_ : area_.X0 - gap_,
                                       ray.Exit.Y, onRight ? TTextAlign::Start : TTextAlign::End,
                                       TTextRole::RayAngle);
        else if (onTop)
            label = layout_.MakeText(text, {ray.Exit.X, area_.Y0 - gap_ - Descent * font},
                                     TTextAlign::Middle, font, TTextRole::RayAngle,
                                     layout_.Colours.Text);
        else if (onBottom)
            label = layout_.MakeText(text, {ray.Exit.X, area_.Y1 + gap_ + Ascent * font},
                                     TTextAlign::Middle, font, TTextRole::RayAngle,
                                     layout_.Colours.Text);
        else
            continue; // a ray that ends inside the plot: the origin is the window's edge
        if (!Inside(label.Box, pageBox) || !layout_.Free(label.Box, 0.3 * font)) continue;
        AddText(std::move(label));
    }
}

void TFigureBuilder::CartesianGrid(TNiceStep xStep, TNiceStep yStep) {
    const TFigureMapping& m = figure_.Mapping;
    const double font = layout_.Font;
    figure_.Step = xStep;
    figure_.StepY = yStep;
    const TGridLabels x = AxisLabels(m.X1, m.X2, xStep), y = AxisLabels(m.Y1, m.Y2, yStep);
    bool finite = true;
    for (int64_t k : x.Ticks) {
        // Only X is used, so the 0 given for y has no effect; the line spans the whole height of
        // the plot. The y ticks below do the same with the coordinates exchanged.
        const double X = Mapped(m, TickValue(k, xStep), 0, finite).X;
        // Tick 0 is the coordinate axis itself and gets the darker axis stroke if it lies in the
        // window.
        TLine line{{X, area_.Y0}, {X, area_.Y1}, k == 0 ? AxisStroke() : GridStroke(), true};
        List().Items.push_back(line);
        // The tick mark lies outside the plot area, so it must not be marked Clipped or it would
        // vanish.
        List().Items.push_back(
            TLine{{X, area_.Y1}, {X, area_.Y1 + tickLength_}, AxisStroke(), false});
    }
    for (int64_t k : y.Ticks) {
        const double Y = Mapped(m, 0, TickValue(k, yStep), finite).Y;
        TLine line{{area_.X0, Y}, {area_.X1, Y}, k == 0 ? AxisStroke() : GridStroke(), true};
        List().Items.push_back(line);
        List().Items.push_back(
            TLine{{area_.X0 - tickLength_, Y}, {area_.X0, Y}, AxisStroke(), false});
    }
    // The labels' tops stand one gap below the tick marks: at 10 pt the baseline is 3.5 + 3.5 + 8
    // = 15 pt under the plot.
    const double xBaseline = area_.Y1 + tickLength_ + gap_ + Ascent * font;
    for (int64_t k : x.Ticks)
        AddText(layout_.MakeText(TickLabel(k, xStep, x.Format),
                                 {Mapped(m, TickValue(k, xStep), 0, finite).X, xBaseline},
                                 TTextAlign::Middle, font, TTextRole::TickX, layout_.Colours.Text));
    const double yRight = area_.X0 - tickLength_ - gap_;
    for (int64_t k : y.Ticks)
        AddText(layout_.MiddleText(TickLabel(k, yStep, y.Format), yRight,
                                   Mapped(m, 0, TickValue(k, yStep), finite).Y, TTextAlign::End,
                                   TTextRole::TickY));
    // With a shared format the tick labels leave the power of ten out, so it has to be painted
    // once for the axis or the numbers would read wrong.
    if (x.Format.Shared)
        AddText(layout_.MakeText(PowerOfTenLabel(x.Format.Power),
                                 {area_.X1, xBaseline + 1.2 * LineHeight(font)}, TTextAlign::End,
                                 font, TTextRole::ExponentX, layout_.Colours.Text));
    if (y.Format.Shared)
        AddText(layout_.MakeText(PowerOfTenLabel(y.Format.Power),
                                 {yRight, area_.Y0 - 0.6 * LineHeight(font) - Descent * font},
                                 TTextAlign::End, font, TTextRole::ExponentY,
                                 layout_.Colours.Text));
}

TStroke TFigureBuilder::CurveStroke(size_t curve, bool negative) const {
    const TFigureCurve& design = design_.Curves[curve];
    TStroke stroke;
    stroke.Colour = design.Colour.value_or(PaletteColour(curve, design_.Theme));
    stroke.Width = design_.LineWidth;
    stroke.Round = true;
    std::vector<double> pattern = design.Dash;
    // The pattern for negative r has to differ from the curve's own. A solid curve gets dashes;
    // one that is dashed already gets on lengths of nearly nothing, which the round caps turn into
    // dots.
    if (negative)
        pattern =
            design.Dash.empty() ? std::vector<double>{3, 2.5} : std::vector<double>{0.01, 2.5};
    // Patterns are in units of the line's width: {3, 2.5} at 1.5 pt becomes 4.5 pt on and 3.75 pt
    // off. A thicker line keeps the same look.
    for (double& length : pattern)
        length *= design_.LineWidth;
    stroke.Dash = pattern;
    return stroke;
}

// One unbroken run of samples as polylines: a segment to a point far off the page is cut
// where it crosses the guard box, and one entirely outside is left out.
void TFigureBuilder::CurvePiece(size_t curve, const std::vector<TPt>& points,
                                const std::vector<int32_t>& index, const TStroke& stroke) {
    // points and index run in parallel. For an inner point i, a far one i + 1 and an inner one i +
    // 2, two polylines result, with the samples [i, -1] and [-1, i + 2].
    const TBox& guard = List().Guard;
    TPolyline line;
    line.Stroke = stroke;
    line.Curve = static_cast<int32_t>(curve);
    line.Clipped = true;
    // Adds a copy and clears only the points and marks, so the stroke, the curve's index and the
    // clipping carry over to the next polyline. With no points it adds nothing.
    const auto flush = [&] {
        if (!line.Points.empty()) List().Items.push_back(line);
        line.Points.clear();
        line.Samples.clear();
    };
    // A lone point has no segment for the loop below to work on, so it is passed on as it is to be
    // painted as a dot.
    if (points.size() == 1) {
        if (Inside({points[0].X, points[0].Y, points[0].X, points[0].Y}, guard)) {
            line.Points = points;
            line.Samples = index;
            flush();
        }
        return;
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const TPt a = points[i], b = points[i + 1];
        long double u0, u1;
        if (!ClipSegment(a.X, a.Y, b.X, b.Y, guard, u0, u1)) {
            flush();
            continue;
        }
        // The difference is taken in long double because the far end may be huge, and a cut point
        // computed in double could land visibly off the segment.
        const auto at = [&](long double u) {
            return TPt{static_cast<double>(a.X + u * (static_cast<long double>(b.X) - a.X)),
                       static_cast<double>(a.Y + u * (static_cast<long double>(b.Y) - a.Y))};
        };
        // An end that was not cut is taken over exactly instead of being computed again, so
        // consecutive segments meet in the same point.
        const TPt from = u0 == 0 ? a : at(u0);
        const TPt to = u1 == 1 ? b : at(u1);
        // The segment continues the current polyline only if it starts uncut at the sample that
        // polyline ended with.
        if (!line.Points.empty() && !(u0 == 0 && line.Samples.back() == index[i])) flush();
        if (line.Points.empty()) {
            line.Points.push_back(from);
            line.Samples.push_back(u0 == 0 ? index[i] : -1);
        }
        line.Points.push_back(to);
        line.Samples.push_back(u1 == 1 ? index[i + 1] : -1);
        // After a cut the curve is outside the guard box, so the polyline ends here; otherwise the
        // next entry would be joined to this exit by a false line.
        if (u1 != 1) flush();
    }
    flush();
}

void TFigureBuilder::Curves() {
    const TFigureMapping& m = figure_.Mapping;
    for (size_t c = 0; c < figure_.Curves.size(); ++c) {
        const std::vector<TFigureSample>& samples = figure_.Curves[c].Samples;
        std::vector<TPt> mapped(samples.size());
        std::vector<bool> usable(samples.size());
        for (size_t k = 0; k < samples.size(); ++k) {
            // A sample that is undefined is not mapped; its entry stays at (0, 0) and is not read,
            // since usable is false for it.
            bool finite = samples[k].Defined();
            if (finite) mapped[k] = Mapped(m, samples[k].X, samples[k].Y, finite);
            usable[k] = finite && !(design_.Negative == TNegativeR::Omit && samples[k].R < 0);
        }
        const TStroke solid = CurveStroke(c, false), dashed = CurveStroke(c, true);
        std::vector<TPt> points;
        std::vector<int32_t> index;
        // A run that meets an undefined sample goes on to the curve's edge there (not where
        // --negative-r omit leaves r < 0 out: the curve goes on, only not drawn).
        const TCurveSamples& curve = figure_.Curves[c];
        const auto addEdge = [&](size_t sample, size_t beyond, bool front) {
            // Tests whether the neighbour is undefined, not whether it is usable: a run may also
            // end at a negative r left out by the design, and there the curve has no edge.
            if (samples[beyond].Defined()) return;
            const int64_t e =
                curve.EdgeBetween(static_cast<int64_t>(sample), static_cast<int64_t>(beyond));
            if (e < 0) return;
            const TCurveEdge& edge = curve.Edges[static_cast<size_t>(e)];
            bool finite = true;
            const TPt p = Mapped(m, edge.X, edge.Y, finite);
            // An edge with negative r is left out in the same mode as the samples are, or a stub
            // of the hidden part would show.
            if (!finite || (design_.Negative == TNegativeR::Omit && edge.R < 0)) return;
            const int32_t mark = EdgeMark(e);
            if (front) {
                points.insert(points.begin(), p);
                index.insert(index.begin(), mark);
            } else {
                points.push_back(p);
                index.push_back(mark);
            }
        };
        // Runs of usable samples; in the dashed mode each run splits where the sign of r
        // changes, the segment joining a negative r to the rest drawn dashed, and an edge
        // joins the piece at its end.
        size_t k = 0;
        while (k < samples.size()) {
            if (!usable[k]) {
                ++k;
                continue;
            }
            size_t end = k;
            while (end + 1 < samples.size() && usable[end + 1])
                ++end;
            const auto take = [&](size_t from, size_t to) {
                // points and index are shared by the pieces, so they are filled afresh for each
                // one. The range includes both ends.
                points.assign(mapped.begin() + from, mapped.begin() + to + 1);
                index.resize(to - from + 1);
                for (size_t j = from; j <= to; ++j)
                    index[j - from] = static_cast<int32_t>(j);
                // Only the first piece of a run can touch the edge before it and only the last the
                // edge after it; the splits in between are ordinary samples.
                if (from == k && k > 0) addEdge(k, k - 1, true);
                if (to == end && end + 1 < samples.size()) addEdge(end, end + 1, false);
            };
            if (design_.Negative != TNegativeR::Dashed || end == k) {
                take(k, end);
                const bool negative = design_.Negative == TNegativeR::Dashed && samples[k].R < 0;
                CurvePiece(c, points, index, negative ? dashed : solid);
            } else {
                size_t start = k;
                const auto negativeSegment = [&](size_t i) {
                    return samples[i].R < 0 || samples[i + 1].R < 0;
                };
                for (size_t i = k; i < end; ++i) {
                    // Goes on while the next segment is of the same kind. For r = 1, 1, -1, -1, 1
                    // the segments are one solid and three dashed, giving the pieces 0 to 1 and 1
                    // to 4. Testing i + 1 < end first keeps the look ahead inside the run.
                    if (i + 1 < end && negativeSegment(i + 1) == negativeSegment(i)) continue;
                    take(start, i + 1);
                    CurvePiece(c, points, index, negativeSegment(i) ? dashed : solid);
                    // The next piece starts at the sample where this one ended, so the curve has
                    // no gap where the stroke changes.
                    start = i + 1;
                }
            }
            k = end + 1;
        }
    }
}

void TFigureBuilder::Legend() {
    const double font = layout_.Font;
    const double inset = 0.5 * font, sample = 2.2 * font, row = 1.35 * font;
    // Limits the whole box to 60 % of the plot's width: at 10 pt and a plot of 300 pt a label may
    // take 180 - 22 - 15 = 143 pt. On a narrow plot the floor of four font sizes wins.
    const double maxLabel = std::max(4 * font, area_.Width() * 0.6 - sample - 3 * inset);
    std::vector<std::string> labels;
    double widest = 0;
    for (const TFigureCurve& curve : design_.Curves) {
        labels.push_back(FitText(curve.Label.empty() ? "r = " + curve.Formula : curve.Label, font,
                                 maxLabel, layout_.Width));
        widest = std::max(widest, layout_.Width(labels.back(), font));
    }
    const double w = inset + sample + inset + widest + inset;
    // The subtraction is unsigned and relies on at least one curve, which Build has checked. Two
    // rows at 10 pt need 10 + 13.5 + 10.2 = 33.7 pt.
    const double h = 2 * inset + (labels.size() - 1) * row + LineHeight(font);
    // The corner of the plot whose box covers the fewest of the curves' points, and no label.
    const TFigureMapping& m = figure_.Mapping;
    const double margin = 0.6 * font;
    // Top right, top left, bottom right, bottom left. On equal scores the strict comparison below
    // keeps the earlier one, so top right is the default.
    const TBox corners[4] = {
        {area_.X1 - margin - w, area_.Y0 + margin, area_.X1 - margin, area_.Y0 + margin + h},
        {area_.X0 + margin, area_.Y0 + margin, area_.X0 + margin + w, area_.Y0 + margin + h},
        {area_.X1 - margin - w, area_.Y1 - margin - h, area_.X1 - margin, area_.Y1 - margin},
        {area_.X0 + margin, area_.Y1 - margin - h, area_.X0 + margin + w, area_.Y1 - margin},
    };
    double bestScore = INFINITY;
    TBox box = corners[0];
    for (const TBox& corner : corners) {
        // Covering a text costs far more than the curves' points can add up to, but it is not
        // forbidden: if all four corners touch one, the best of them is still used.
        double score = layout_.Free(corner, 0.2 * font) ? 0 : 1e12;
        for (const TCurveSamples& curve : figure_.Curves)
            for (const TFigureSample& s : curve.Samples) {
                bool finite = s.Defined();
                const TPt p = finite ? Mapped(m, s.X, s.Y, finite) : TPt{};
                score += finite && p.X >= corner.X0 && p.X <= corner.X1 && p.Y >= corner.Y0 &&
                         p.Y <= corner.Y1;
            }
        if (score < bestScore) bestScore = score, box = corner;
    }
    TRect frame;
    frame.Box = box;
    frame.Fill = layout_.Colours.LegendFill;
    frame.Stroke = GridStroke();
    List().Items.push_back(frame);
    for (size_t i = 0; i < labels.size(); ++i) {
        const double middle = box.Y0 + inset + i * row + LineHeight(font) / 2;
        TPolyline line;
        // Samples stays empty and Curve stays -1, which tells a backend that this line is not a
        // curve with sample points.
        line.Points = {{box.X0 + inset, middle}, {box.X0 + inset + sample, middle}};
        // The sample line shows the stroke for positive r. Row i belongs to curve i, as the labels
        // were collected in the same order.
        line.Stroke = CurveStroke(i, false);
        List().Items.push_back(std::move(line));
        AddText(layout_.MiddleText(labels[i], box.X0 + 2 * inset + sample, middle,
                                   TTextAlign::Start, TTextRole::Legend));
    }
}

} // namespace

// Callers get no sign of a result that is not finite; the flag Mapped reports is dropped here.
TPt TFigureMapping::Map(double x, double y) const {
    bool finite;
    return Mapped(*this, x, y, finite);
}

TRgba PaletteColour(size_t index, TTheme theme) {
    static constexpr TRgba OkabeIto[8] = {
        {0x00, 0x00, 0x00, 255}, {0xE6, 0x9F, 0x00, 255}, {0x56, 0xB4, 0xE9, 255},
        {0x00, 0x9E, 0x73, 255}, {0xF0, 0xE4, 0x42, 255}, {0x00, 0x72, 0xB2, 255},
        {0xD5, 0x5E, 0x00, 255}, {0xCC, 0x79, 0xA7, 255},
    };
    // The colours repeat after eight curves. Slot 0 takes the theme's text colour instead of the
    // table's black, which could not be seen on the dark background.
    const size_t slot = index % 8;
    return slot == 0 ? ColoursOf(theme).Text : OkabeIto[slot];
}

// A thirty-sixth of the shorter side, kept between 8 and 14 pt: 360 pt gives 10, while 288 pt and
// less give 8 and 504 pt and more give 14.
double LabelFontSize(const TPageSize& size) {
    return std::clamp(std::min(size.Width, size.Height) / 36.0, 8.0, 14.0);
}

// The builder keeps references to the arguments and to the local figure, but it lives only for
// this one statement. On a failed check the figure still comes back, with Error telling why.
TFigure BuildFigure(const TFigureDesign& design, const TTextWidth& textWidth) {
    TFigure figure;
    TFigureBuilder(design, textWidth, figure).Build();
    return figure;
}
