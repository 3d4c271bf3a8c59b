// The area a curve's radius sweeps, A = 1/2 of the integral of r^2 dt, and its arc length,
// L = the integral of sqrt(r^2 + (dr/dt)^2) dt, over its t range, each with an error bound.
// r comes from the formula engine exactly as a figure samples it, dr/dt from the engine's
// forward-mode derivative (formula/Derivative.h); both integrals from one adaptive
// Gauss–Kronrod (15/7) quadrature in extended precision. Pure C++.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The relative accuracy asked of both integrals.
inline constexpr long double MeasureGoal = 1e-12L;
// The most intervals one curve's quadrature may use; past them it stops and says so.
inline constexpr int64_t MeasureIntervalCap = 100'000;

struct TMeasured {
    long double Value = 0;
    long double Bound = 0; // an infinity when some interval could not be measured at all
};

struct TCurveMeasure {
    bool Compiled = false; // false: the formula does not compile, nothing else is set
    // The range measured over, first below last whichever way t ran.
    double T1 = 0.0, T2 = 0.0;
    // The stretches of t where r is defined, each from its first defined double to its last;
    // one part [T1, T2] when r is defined everywhere the search looked, none when nowhere.
    std::vector<std::pair<double, double>> Parts;
    TMeasured Area, Length;
    bool GoalMet = false;
    int64_t Intervals = 0;
    bool WholeRange() const { return Parts.size() == 1 && Parts[0] == std::make_pair(T1, T2); }
};

// Measures r(t) = formulaText over t1 ... t2 (either order). The result does not depend on
// any sampling of the curve: the defined parts are found on a grid of its own, refined by
// bisection to the last double.
TCurveMeasure MeasureCurve(const std::string& formulaText, double t1, double t2);

// "area 4.712388980384690 ± 3.1e-15, length 8.000000000000000 ± 2e-14 (t from 0 to
// 6.283185307179586)", and what was left out or not reached.
std::string MeasureSummary(const TCurveMeasure& measure);
