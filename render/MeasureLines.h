// The lines --measure prints and puts into a table: "r = 3*sin(6*t): area ... ± ..." for the
// plane's curve, "curve 2 (r = 1+cos(t)): area ..." for a figure's.
#pragma once

#include <string>

// curve 0 for the plane's one curve, otherwise the figure's curve number from 1.
std::string MeasureLine(const std::string& formula, double t1, double t2, int curve = 0);
