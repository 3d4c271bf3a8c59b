// A figure to hand out: one or more polar curves sampled by the formula engine, on a polar or
// cartesian grid, laid out for a page of a given size as a display list. No window system and
// no graphics library: the backends paint the list.
#pragma once

#include "figure/DisplayList.h"
#include "figure/Reading.h"
#include "figure/Sampling.h"
#include "figure/Ticks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TNegativeR : uint8_t {
    Draw,   // the point (r cos t, r sin t) as always
    Dashed, // the stretches where r < 0 drawn dashed
    Omit,   // gaps where r < 0
};

enum class TGridKind : uint8_t { Polar, Cartesian, None };
enum class TAngleUnit : uint8_t { Pi, Degrees };
enum class TTheme : uint8_t { Light, Dark, Transparent };

struct TFigureCurve {
    std::string Formula;
    double T1 = 0.0;
    double T2 = 6.283185307179586; // 2 pi
    int64_t Segments = 1000;
    std::string Label;           // empty: "r = " and the formula as typed
    std::optional<TRgba> Colour; // empty: the next of the Okabe–Ito palette
    std::vector<double> Dash;    // in line widths; empty for solid
};

struct TWorldWindow {
    double X1 = -1.0, X2 = 1.0, Y1 = -1.0, Y2 = 1.0;
};

struct TFigureDesign {
    std::vector<TFigureCurve> Curves;
    // Empty: a square around every curve's points with a margin, on grid steps. Either way
    // the window shown is widened, about its centre, to the plot area's shape, so that x and
    // y have one scale.
    std::optional<TWorldWindow> Window;
    TPageSize Size{12 * PointsPerCm, 12 * PointsPerCm};
    double LineWidth = 1.0; // points
    TTheme Theme = TTheme::Light;
    TGridKind Grid = TGridKind::Polar;
    TAngleUnit Angles = TAngleUnit::Pi;
    TNegativeR Negative = TNegativeR::Draw;
    std::optional<std::string> Title; // empty: "r = " and the formula for one curve, else none
    std::optional<bool> Legend;       // empty: a legend when there is more than one curve
};

// Where the world's x-y plane lies on the page: X = Left + (x - X1) * Scale,
// Y = Top + (Y2 - y) * Scale.
struct TFigureMapping {
    double X1 = 0.0, X2 = 0.0, Y1 = 0.0, Y2 = 0.0; // the window shown
    double Left = 0.0, Top = 0.0, Scale = 1.0;
    TPt Map(double x, double y) const;
};

struct TFigure {
    bool Ok = false;
    std::string Error; // one line, when not Ok
    TDisplayList List;
    TFigureMapping Mapping;
    std::vector<TCurveSamples> Curves;
    // One line for each curve with samples where r is undefined: "curve 2: r is undefined ...".
    std::vector<std::string> Notes;
    // The steps the grid took, for the reader of the figure and the tests.
    TNiceStep Step;           // the polar circles, or the cartesian x axis
    TNiceStep StepY;          // the cartesian y axis
    int32_t RayDivisions = 0; // polar: rays every pi / RayDivisions
};

inline constexpr size_t MaxFigureCurves = 16;

// Checks the design, samples the curves and lays the figure out; textWidth measures every label
// (EstimateTextWidth unless a real font's metrics are given).
TFigure BuildFigure(const TFigureDesign& design, const TTextWidth& textWidth = EstimateTextWidth);

// The colours of a theme's page, labels, grid, frame and legend box.
struct TFigureColours {
    TRgba Background, Text, Grid, Axis, LegendFill;
};
TFigureColours FigureColours(TTheme theme);

// The Okabe–Ito colours in their order; the first, black, takes the theme's text colour.
TRgba PaletteColour(size_t index, TTheme theme);

// The font size of the labels for a page: about 1/36 of its shorter side, never under 8 pt
// and never over 14 pt.
double LabelFontSize(const TPageSize& size);
