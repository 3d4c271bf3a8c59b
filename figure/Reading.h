// The figure's options read strictly: a text is what it says in full or it is refused with a
// one-line message that names the option. Unlike the window's boxes, nothing is read leniently.
#pragma once

#include "figure/DisplayList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

template <typename T> struct TReadResult {
    bool Ok = false;
    T Value{};
    std::string Error; // "--t2: ..." when not Ok
};

// A finite number: a plain decimal ("-1.5e-4", read as the run time reads numbers) or else a
// formula without variables, worked out by the formula engine ("2*pi", "-pi/2", "sqrt(2)").
// A formula that reads t or another variable, does not compile, or faults is refused.
TReadResult<double> ReadConstant(std::string_view text, std::string_view optionName);

// A whole number from min to max, digits only (an optional leading '+').
TReadResult<int64_t> ReadWhole(std::string_view text, std::string_view optionName, int64_t min,
                               int64_t max);

// A plain decimal within [min, max].
TReadResult<double> ReadNumberIn(std::string_view text, std::string_view optionName, double min,
                                 double max);

struct TPageSize {
    double Width = 0.0, Height = 0.0; // points
};

// "12cm", "16x9cm", "16cmx9cm", "800x600px", "4in", "340pt", "120mm": W[xH] with a unit after
// the last number, or after each. A single side makes a square. Pixels are 1/dpi in. Each side
// must come to 1 in ... 100 in.
TReadResult<TPageSize> ReadPageSize(std::string_view text, double dpi,
                                    std::string_view optionName = "--size");

// "#RRGGBB" or "#RRGGBBAA", or one of the Okabe–Ito names (black, orange, skyblue,
// bluishgreen, yellow, blue, vermillion, reddishpurple) and white, grey.
TReadResult<TRgba> ReadColour(std::string_view text, std::string_view optionName);

// The pattern of a curve's line as multiples of its width: "solid" (none), "dash", "dot",
// "dashdot", or on/off lengths "4,2" (each > 0, at most 8, an even count or repeated).
TReadResult<std::vector<double>> ReadDash(std::string_view text, std::string_view optionName);

// The points of the page per centimetre, inch, and so on.
inline constexpr double PointsPerInch = 72.0;
inline constexpr double PointsPerCm = 72.0 / 2.54;
