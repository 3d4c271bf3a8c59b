// The area and arc length of a curve against closed forms: each within its stated bound and
// the bound within the goal. The references are the integrals over the double endpoints the
// measure is given (2*pi as a double lies 2.4e-16 below 2 pi), worked out in long double.
#include "figure/Measure.h"
#include "formula/Formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr long double PiL = 3.14159265358979323846264338327950288L;
const double TwoPi = static_cast<double>(2 * PiL); // what --t2 '2*pi' gives
const double SixPi = static_cast<double>(6 * PiL);
// What 2 pi as a double leaves out of a full turn.
const long double Short = 2 * PiL - TwoPi;
// The lemniscate constant: the whole lemniscate r^2 = cos 2t is 2 varpi long.
constexpr long double Varpi = 2.62205755429211981046483958989111941L;

struct ClosedFormRow {
    const char* Name;
    const char* Formula;
    double T1, T2;
    long double Area;
    std::optional<long double> Length;
};

void PrintTo(const ClosedFormRow& row, std::ostream* out) {
    *out << row.Formula;
}

class MeasureOf : public ::testing::TestWithParam<ClosedFormRow> {};

void ExpectWithin(const char* what, const TMeasured& measured, long double expected) {
    SCOPED_TRACE(what);
    EXPECT_LE(fabsl(measured.Value - expected), measured.Bound)
        << static_cast<double>(measured.Value) << " against " << static_cast<double>(expected);
    EXPECT_LE(measured.Bound, MeasureGoal * fabsl(expected));
}

TEST_P(MeasureOf, IsWithinItsBoundAndTheGoal) {
    const ClosedFormRow& row = GetParam();
    const TCurveMeasure measure = MeasureCurve(row.Formula, row.T1, row.T2);
    ASSERT_TRUE(measure.Compiled);
    EXPECT_TRUE(measure.GoalMet);
    EXPECT_TRUE(measure.WholeRange());
    ExpectWithin("area", measure.Area, row.Area);
    if (row.Length) ExpectWithin("length", measure.Length, *row.Length);
}

long double SpiralLength(long double theta) { // r = t/3
    return (theta * sqrtl(1 + theta * theta) + asinhl(theta)) / 6;
}

INSTANTIATE_TEST_SUITE_P(
    Curves, MeasureOf,
    ::testing::Values(
        // 1/2 (1 + cos t)^2 = 3/4 + cos t + cos 2t / 4; the arc 2 |cos t/2| is 2 near 2 pi.
        ClosedFormRow{"Cardioid", "1+cos(t)", 0, TwoPi,
                      (0.75L * TwoPi + sinl(TwoPi) + sinl(2.0L * TwoPi) / 8), 8 - 2 * Short},
        ClosedFormRow{"Circle", "2", 0, TwoPi, 2.0L * TwoPi, 2.0L * TwoPi},
        ClosedFormRow{"Rose", "3*sin(6*t)", 0, TwoPi,
                      4.5L * (TwoPi / 2.0L - sinl(12.0L * TwoPi) / 24), std::nullopt},
        ClosedFormRow{"Spiral", "t/3", 0, SixPi, powl(SixPi, 3) / 54, SpiralLength(SixPi)},
        // A kink at t = 3, where the derivative jumps: length 2 (x sqrt(1 + x^2) + asinh x)/2.
        ClosedFormRow{"AbsKink", "abs(t-3)", 0, 6, 9, 3 * sqrtl(10) + asinhl(3.0L)},
        // dr/dt is infinite at t = 0, where r is still defined: the area does not mind.
        ClosedFormRow{"RootFromZero", "sqrt(t)", 0, 1, 0.25L, std::nullopt},
        // A range given backwards is measured forwards.
        ClosedFormRow{"Backwards", "2", TwoPi, 0, 2.0L * TwoPi, 2.0L * TwoPi}),
    [](const ::testing::TestParamInfo<ClosedFormRow>& info) {
        return std::string(info.param.Name);
    });

bool DefinedAt(const std::string& formula, double t) {
    TPostfixProgram program{};
    std::string error;
    CompileFormula(formula, error, program);
    TFormulaVariables variables;
    variables.VarT = t;
    EvaluateProgram(variables, program, error);
    return error.empty();
}

// r^2 = cos 2t has three stretches of t in [0, 2 pi] where r is defined, a lobe and two
// halves, each of area 1/2. Each part ends at the last double where r is defined.
TEST(Measure, LemniscateOverWhereItIsDefined) {
    const std::string formula = "sqrt(cos(2*t))";
    const TCurveMeasure measure = MeasureCurve(formula, 0, TwoPi);
    ASSERT_EQ(measure.Parts.size(), 3u);
    EXPECT_FALSE(measure.WholeRange());
    long double gaps = 0;
    for (const auto& [first, last] : measure.Parts) {
        if (first != 0) {
            EXPECT_TRUE(DefinedAt(formula, first));
            EXPECT_FALSE(DefinedAt(formula, std::nextafter(first, 0.0))) << first;
            gaps += sqrtl(cosl(2.0L * first));
        }
        if (last != TwoPi) {
            EXPECT_TRUE(DefinedAt(formula, last));
            EXPECT_FALSE(DefinedAt(formula, std::nextafter(last, 10.0))) << last;
            gaps += sqrtl(cosl(2.0L * last));
        }
    }
    EXPECT_NEAR(static_cast<double>(measure.Parts[0].second), M_PI / 4, 1e-15);
    EXPECT_TRUE(measure.GoalMet);
    ExpectWithin("area", measure.Area, 1 - Short / 2);
    // Between a part's last double and the true end, r falls to 0 almost along its ray: that
    // stretch is r there long, to far below the bound.
    ExpectWithin("length", measure.Length, 2 * Varpi - gaps - Short);
    const std::string summary = MeasureSummary(measure);
    EXPECT_NE(summary.find("r is undefined on part of the range: measured over [0, "
                           "0.7853981633974483] and [2.356194490192345"),
              std::string::npos)
        << summary;
}

// On the lemniscate ds = dr / sqrt(1 - r^4), so the arc up to the end of r's domain, where
// dr/dt is infinite, has a reference in r that is smooth: the series of (1 - r^4)^(-1/2).
// Rounding each node to a double of t would alone move this by about 1e-13, ten times the
// bound, which is what the nodes' Taylor correction is for.
long double LemniscateArc(long double r) {
    long double sum = 0, term = 1, power = r;
    const long double r4 = r * r * r * r;
    for (int k = 0; k < 400; ++k) {
        sum += term * power / (4 * k + 1);
        term *= (2.0L * k + 1) / (2.0L * k + 2);
        power *= r4;
    }
    return sum;
}

// Up to the end of the first lobe's domain and from the start of the second's, from several
// places, so that the nodes fall differently near the end.
TEST(Measure, LengthUpToWhereTheSlopeIsInfinite) {
    const std::string formula = "sqrt(cos(2*t))";
    // The last double where r is defined below pi/4, and the first above 3 pi/4.
    double end = M_PI / 4, start = 3 * M_PI / 4;
    while (DefinedAt(formula, std::nextafter(end, 1.0)))
        end = std::nextafter(end, 1.0);
    while (!DefinedAt(formula, start))
        start = std::nextafter(start, 4.0);
    ASSERT_TRUE(DefinedAt(formula, end));
    ASSERT_NEAR(end, M_PI / 4, 1e-15);
    ASSERT_NEAR(start, 3 * M_PI / 4, 1e-15);
    for (double from : {0.39269908169872414, 0.5, 0.6, 0.7, 0.75, 0.78}) {
        for (const auto& [a, b] : {std::pair{from, end}, std::pair{start, M_PI - from}}) {
            SCOPED_TRACE(testing::Message() << "t from " << a << " to " << b);
            const TCurveMeasure measure = MeasureCurve(formula, a, b);
            EXPECT_TRUE(measure.GoalMet);
            ExpectWithin(
                "length", measure.Length,
                fabsl(LemniscateArc(sqrtl(cosl(2.0L * a))) - LemniscateArc(sqrtl(cosl(2.0L * b)))));
        }
    }
}

TEST(Measure, NothingWhereRIsNeverDefined) {
    const TCurveMeasure measure = MeasureCurve("ln(-1-t^2)", 0, 6.28);
    EXPECT_TRUE(measure.Compiled);
    EXPECT_TRUE(measure.Parts.empty());
    EXPECT_EQ(measure.Area.Value, 0);
    EXPECT_EQ(MeasureSummary(measure),
              "r is undefined over the whole range (t from 0 to 6.28): nothing to measure");
    EXPECT_FALSE(MeasureCurve("sin(", 0, 1).Compiled);
}

// A pole: the area grows without end as the interval nears it. The work stops well before
// the cap once more intervals stop helping, and says the goal was not met.
TEST(Measure, APoleStopsShortOfTheGoal) {
    const TCurveMeasure measure = MeasureCurve("1/(t-1.5)", 0, 3);
    ASSERT_EQ(measure.Parts.size(), 2u);
    EXPECT_FALSE(measure.GoalMet);
    EXPECT_LE(measure.Intervals, MeasureIntervalCap);
    EXPECT_NE(MeasureSummary(measure).find("the accuracy goal (1e-12 relative) was not met"),
              std::string::npos);
}

TEST(Measure, SummaryShowsValuesBoundsAndRange) {
    const std::string summary = MeasureSummary(MeasureCurve("2", 0, 1));
    EXPECT_EQ(summary.rfind("area 2.000000000000000 ± ", 0), 0u) << summary;
    EXPECT_NE(summary.find(", length 2.000000000000000 ± "), std::string::npos) << summary;
    EXPECT_NE(summary.find("(t from 0 to 1)"), std::string::npos) << summary;
}

TEST(Measure, AZeroRangeMeasuresNothing) {
    const TCurveMeasure measure = MeasureCurve("1+t", 2, 2);
    EXPECT_TRUE(measure.GoalMet);
    EXPECT_EQ(measure.Area.Value, 0);
    EXPECT_EQ(measure.Length.Value, 0);
}

} // namespace
