/*
 * Builds the text for one measured curve, its formula passed through Visible so that it cannot
 * break the line.
 */
#include "render/MeasureLines.h"

#include "figure/Measure.h"
#include "render/Messages.h"

std::string MeasureLine(const std::string& formula, double t1, double t2, int curve) {
    const std::string named = "r = " + Visible(formula);
    return (curve == 0 ? named : "curve " + std::to_string(curve) + " (" + named + ")") + ": " +
           MeasureSummary(MeasureCurve(formula, t1, t2));
}
