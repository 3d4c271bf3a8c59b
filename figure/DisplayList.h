// A figure as a device-independent list of things to paint, in points (1/72 in), the page's
// top-left corner at (0, 0) and y growing downwards. Every backend (SVG here, cairo's PNG and
// PDF later) paints the items in order and needs nothing else: no layout, no text measuring
// beyond painting a string at its baseline.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct TRgba {
    uint8_t R = 0, G = 0, B = 0;
    uint8_t A = 255; // 0 is fully transparent
    bool operator==(const TRgba&) const = default;
};

struct TPt {
    double X = 0.0, Y = 0.0;
    bool operator==(const TPt&) const = default;
};

// Left, top, right, bottom.
struct TBox {
    double X0 = 0.0, Y0 = 0.0, X1 = 0.0, Y1 = 0.0;
    double Width() const { return X1 - X0; }
    double Height() const { return Y1 - Y0; }
};

inline bool BoxesOverlap(const TBox& a, const TBox& b) {
    return a.X0 < b.X1 && b.X0 < a.X1 && a.Y0 < b.Y1 && b.Y0 < a.Y1;
}

struct TStroke {
    TRgba Colour;
    double Width = 1.0;
    // On and off lengths in points, starting with on; empty for a solid line.
    std::vector<double> Dash;
    // Round caps and joins (curves), or butt caps and mitre joins (grid and frame).
    bool Round = false;
};

// A filled and/or outlined rectangle: the page's background, the legend's box, the patch
// behind a label on the grid.
struct TRect {
    TBox Box;
    TRgba Fill{0, 0, 0, 0}; // A = 0: not filled
    TStroke Stroke;         // Width = 0 or Colour.A = 0: not outlined
    bool Clipped = false;
};

struct TLine {
    TPt From, To;
    TStroke Stroke;
    bool Clipped = false; // to the display list's Clip
};

struct TCircle {
    TPt Centre;
    double Radius = 0.0;
    TStroke Stroke;
    bool Clipped = false;
};

// The mark in TPolyline::Samples of a point that is its curve's edge e (TCurveSamples::Edges),
// and back.
inline int32_t EdgeMark(int64_t edge) {
    return static_cast<int32_t>(-2 - edge);
}
inline bool IsEdgeMark(int32_t mark) {
    return mark <= -2;
}
inline int64_t EdgeOfMark(int32_t mark) {
    return -2 - static_cast<int64_t>(mark);
}

// An open polyline. A single point is painted as a dot (a zero-length line with round caps):
// a curve's sample that stands alone between undefined ones with no edge to go on to.
struct TPolyline {
    std::vector<TPt> Points;
    // For a curve: the index of the sample each point maps; -1 for a point where a segment to
    // a sample far outside the page was cut at the guard box (see TDisplayList::Guard); or
    // EdgeMark(e), at most -2, for the curve's edge e, where r stops being defined between a
    // sample and its neighbour: a run of samples that meets an undefined one begins or ends
    // there, so only a polyline's first or last point is one.
    std::vector<int32_t> Samples;
    TStroke Stroke;
    int32_t Curve = -1; // the curve's index, -1 for anything else (the legend's samples)
    bool Clipped = false;
};

enum class TTextAlign : uint8_t { Start, Middle, End };

enum class TTextRole : uint8_t {
    Title,
    TickX,      // a cartesian x label
    TickY,      // a cartesian y label
    ExponentX,  // "×10⁻⁵" shared by the x labels
    ExponentY,  // the same for the y labels
    RayAngle,   // a polar ray's angle
    RingRadius, // a polar circle's radius
    Legend,
};

// One line of text painted with its baseline through Anchor.Y and its start, middle or end at
// Anchor.X. Box is where the layout reserved room for it, from the estimate of its width and
// an ascent and descent in proportion to Size; no two boxes of a figure overlap.
struct TText {
    std::string Text; // valid UTF-8
    TPt Anchor;
    TTextAlign Align = TTextAlign::Start;
    double Size = 10.0; // the font's size in points
    TRgba Colour;
    TBox Box;
    TTextRole Role = TTextRole::Title;
};

using TItem = std::variant<TRect, TLine, TCircle, TPolyline, TText>;

struct TDisplayList {
    double Width = 0.0, Height = 0.0; // the page
    TRgba Background;                 // painted under everything; A = 0 leaves it clear
    TBox Clip;                        // the plot area, for the items marked Clipped
    // The box every curve's segments are cut at, far outside the page: backends that keep
    // coordinates in fixed point (cairo) stay within their range.
    TBox Guard;
    std::vector<TItem> Items; // in painting order
    std::string FontFamily = "DejaVu Sans";
    // The digits after the point a backend that writes numbers keeps for the curves' points,
    // so that they stay within 1e-6 pt of the list's and within 1e-6 of a unit of the plane.
    int32_t CurveDecimals = 6;
};
