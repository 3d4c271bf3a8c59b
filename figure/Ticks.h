// Steps of 1, 2 or 5 times a power of ten, the ticks on them, and the labels of ticks and
// angles as a printed figure shows them: a true minus sign, decimals only as many as the step
// has, a power of ten shared by all labels only where plain decimals would be long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Mantissa * 10^Exponent, Mantissa one of 1, 2, 5.
struct TNiceStep {
    int32_t Mantissa = 1;
    int32_t Exponent = 0;
    double Value() const;
    TNiceStep Next() const; // the next larger: 1 -> 2 -> 5 -> 10
    TNiceStep Previous() const;
};

// The smallest nice step >= at least (which must be positive and finite).
TNiceStep NiceStepAtLeast(double atLeast);

// k * step exactly as the labels mean it (a division by a power of ten up to 10^22 is rounded
// once).
double TickValue(int64_t k, TNiceStep step);

// The multiples k of the step with from <= k * step <= to, a value within a millionth of a
// step outside counting as on the bound. Empty when there would be more than maxCount.
std::vector<int64_t> TickIndices(double from, double to, TNiceStep step, int64_t maxCount = 1000);

// How the labels of one axis are written: a power of ten that every label shares (Shared),
// and the decimals each label then has.
struct TTickFormat {
    bool Shared = false;
    int32_t Power = 0;    // the shared power of ten, when Shared
    int32_t Decimals = 0; // digits after the point of every label
};

// Plain decimals while the step has at most three of them and no label reaches 10^5 in size;
// otherwise the step's power of ten shared, so that the labels are small whole numbers.
TTickFormat ChooseTickFormat(TNiceStep step, int64_t largestIndex);

// The label of k * step: "−2", "0.25", "1500".
std::string TickLabel(int64_t k, TNiceStep step, const TTickFormat& format);

// "×10⁻⁵".
std::string PowerOfTenLabel(int32_t power);

// k * pi / denominator written reduced with a Unicode pi: "0", "π/6", "2π/3", "π", "3π/2".
std::string PiFractionLabel(int64_t k, int64_t denominator);

// k * 180 / denominator degrees: "30°". The denominator divides 180.
std::string DegreesLabel(int64_t k, int64_t denominator);

// The width in points a string takes at a font size. The layout calls it for every label, so
// that a real font's metrics can be given in place of the estimate.
using TTextWidth = std::function<double(std::string_view utf8, double fontSize)>;

// A conservative estimate from a table of advances, a little wider than DejaVu Sans and the
// common sans-serif faces, so that labels laid out by it do not touch when painted.
double EstimateTextWidth(std::string_view utf8, double fontSize);
