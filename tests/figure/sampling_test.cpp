#include "figure/Sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr double Pi = std::numbers::pi;

TEST(SampleT, EachFromItsIndexEndingOnT2) {
    struct TCase {
        double T1, T2;
        int64_t N;
    } const cases[] = {{0, 6.28, 4}, {0, 2 * Pi, 100000}, {-Pi, Pi, 7}, {1, 0, 3}, {0.1, 0.7, 6}};
    for (const auto& c : cases) {
        double previous = c.T1;
        for (int64_t k = 0; k <= c.N; ++k) {
            const double t = SampleT(c.T1, c.T2, k, c.N);
            // Within one rounding of the exact t_k: no drift from adding steps.
            const long double exact = c.T1 + (static_cast<long double>(c.T2) - c.T1) * k / c.N;
            EXPECT_LE(std::fabs(t - exact), std::fabs(exact) * 1.2e-16 + 1e-300) << k;
            EXPECT_TRUE(c.T2 >= c.T1 ? t >= previous : t <= previous) << k;
            previous = t;
        }
        EXPECT_EQ(SampleT(c.T1, c.T2, c.N, c.N), c.T2);
    }
}

TEST(SampleCurve, TakesNPlusOneSamplesWithThePlanesPoints) {
    const TCurveSamples curve = SampleCurve("3*sin(6*t)", 0, 2 * Pi, 100000);
    ASSERT_EQ(curve.Samples.size(), 100001u);
    EXPECT_EQ(curve.Undefined, 0);
    EXPECT_TRUE(curve.Report.empty());
    for (size_t k : {size_t{0}, size_t{1234}, size_t{100000}}) {
        const TFigureSample& s = curve.Samples[k];
        EXPECT_NEAR(s.R, 3 * std::sin(6 * s.T), 1e-12);
        EXPECT_NEAR(s.X, s.R * std::cos(s.T), 1e-12);
        EXPECT_NEAR(s.Y, s.R * std::sin(s.T), 1e-12);
    }
}

// The lemniscate: r undefined exactly where cos 2t < 0, and the curve goes on after.
TEST(SampleCurve, BreaksTheLemniscateWhereCos2tIsNegative) {
    const TCurveSamples curve = SampleCurve("sqrt(cos(2*t))", 0, 2 * Pi, 1000);
    ASSERT_EQ(curve.Samples.size(), 1001u);
    for (const TFigureSample& s : curve.Samples) {
        const long double c = std::cos(2.0L * s.T);
        // On the boundary (t = 3pi/4 as a double, say) the engine's own rounding decides.
        if (std::fabs(c) > 1e-12) {
            EXPECT_EQ(s.Defined(), c > 0) << s.T;
        }
        EXPECT_EQ(curve.MessageOf(s).empty(), s.Defined());
    }
    EXPECT_EQ(curve.Undefined, 500);
    EXPECT_TRUE(curve.Samples.back().Defined());
    ASSERT_EQ(curve.Messages.size(), 1u);
    EXPECT_EQ(curve.Report, "r is undefined for t in [0.7917, 2.356] and [3.933, 5.498]: 500 of "
                            "1001 samples (square root of a negative number)");
}

TEST(SampleCurve, KeepsEachSamplesMessageAndFaults) {
    // 1/sin(t) at t = 0 exactly: division by zero in the formula.
    const TCurveSamples curve = SampleCurve("1/sin(t)", -1, 1, 4);
    ASSERT_EQ(curve.Samples.size(), 5u);
    EXPECT_EQ(curve.Samples[2].T, 0.0);
    EXPECT_FALSE(curve.Samples[2].Defined());
    EXPECT_EQ(curve.Undefined, 1);
    EXPECT_EQ(curve.Report, "r is undefined for t in [0, 0]: 1 of 5 samples (division by zero)");
    EXPECT_TRUE(curve.Samples[1].Defined() && curve.Samples[3].Defined());

    // An overflow of the run time is a sample's message too, not the end of the curve.
    const TCurveSamples faults = SampleCurve("exp(t)", 0, 1000, 2);
    EXPECT_TRUE(faults.Samples[0].Defined());
    EXPECT_TRUE(faults.Samples[1].Defined());
    ASSERT_FALSE(faults.Samples[2].Defined());
    EXPECT_EQ(faults.MessageOf(faults.Samples[2]), "Floating point overflow.");
}

TEST(SampleCurve, ReportsAtMostFourRanges) {
    const TCurveSamples curve = SampleCurve("sqrt(sin(8*t))", 0, 2 * Pi, 800);
    EXPECT_NE(curve.Report.find(" and 4 more: "), std::string::npos) << curve.Report;
}

// r at t alone, as a sample takes it.
TFigureSample SampleAt(const std::string& formula, double t) {
    return SampleCurve(formula, t, t, 1).Samples[0];
}

// Between each defined sample and an undefined neighbour, the edge: defined at its t, with
// the point r gives there, and undefined at the next double towards the neighbour.
TEST(SampleCurve, FindsEachEdgeToTheDouble) {
    struct TCase {
        const char* Formula;
        double T1, T2;
        int64_t N;
        size_t Edges;
    } const cases[] = {
        {"sqrt(cos(2*t))", 0, 2 * Pi, 1000, 4},
        // Undefined at a single sample, t = 0: defined again past it, either way.
        {"1/sin(t)", -1, 1, 4, 2},
        {"1/t", -1, 1, 2, 2},
        // A fault of the run time, not a message of the formula: exp overflows past 709.78.
        {"exp(t)", 0, 1000, 2, 1},
        // t running backwards; undefined at the start.
        {"sqrt(t)", 1, -1, 3, 1},
        {"ln(t-1)+sqrt(3-t)", 0, 4, 7, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Formula);
        const TCurveSamples curve = SampleCurve(c.Formula, c.T1, c.T2, c.N);
        size_t boundaries = 0;
        for (size_t k = 0; k + 1 < curve.Samples.size(); ++k)
            boundaries += curve.Samples[k].Defined() != curve.Samples[k + 1].Defined();
        EXPECT_EQ(boundaries, c.Edges);
        ASSERT_EQ(curve.Edges.size(), c.Edges);
        int64_t previous = -1;
        for (size_t e = 0; e < curve.Edges.size(); ++e) {
            const TCurveEdge& edge = curve.Edges[e];
            ASSERT_EQ(std::abs(edge.Beyond - edge.Sample), 1);
            EXPECT_GT(std::min(edge.Sample, edge.Beyond), previous) << "in the samples' order";
            previous = std::min(edge.Sample, edge.Beyond);
            EXPECT_EQ(curve.EdgeBetween(edge.Sample, edge.Beyond), static_cast<int64_t>(e));
            EXPECT_EQ(curve.EdgeBetween(edge.Beyond, edge.Sample), -1);
            const TFigureSample& from = curve.Samples[static_cast<size_t>(edge.Sample)];
            const TFigureSample& beyond = curve.Samples[static_cast<size_t>(edge.Beyond)];
            ASSERT_TRUE(from.Defined());
            ASSERT_FALSE(beyond.Defined());
            const TFigureSample at = SampleAt(c.Formula, edge.T);
            ASSERT_TRUE(at.Defined()) << edge.T;
            EXPECT_EQ(at.R, edge.R);
            EXPECT_EQ(at.X, edge.X);
            EXPECT_EQ(at.Y, edge.Y);
            const double next = std::nextafter(edge.T, beyond.T);
            EXPECT_FALSE(SampleAt(c.Formula, next).Defined()) << edge.T << " then " << next;
        }
    }
}

// The lemniscate's four edges are at the origin, where r falls to 0: within a square root of
// a double's rounding of it, not a sample's step short.
TEST(SampleCurve, TheLemniscatesEdgesMeetTheOrigin) {
    const TCurveSamples curve = SampleCurve("sqrt(cos(2*t))", 0, 2 * Pi, 1000);
    ASSERT_EQ(curve.Edges.size(), 4u);
    const double quarter[] = {Pi / 4, 3 * Pi / 4, 5 * Pi / 4, 7 * Pi / 4};
    int stepShort = 0;
    for (size_t e = 0; e < 4; ++e) {
        const TCurveEdge& edge = curve.Edges[e];
        EXPECT_LT(edge.R, 1e-7);
        EXPECT_GE(edge.R, 0.0);
        EXPECT_LT(std::hypot(edge.X, edge.Y), 1e-7);
        EXPECT_NEAR(edge.T, quarter[e], 1e-14);
        // Its sample no nearer; where t = pi/4 or 5pi/4 falls between samples, a step
        // (2 pi / 1000) away and far from the origin.
        const double sampleR = curve.Samples[static_cast<size_t>(edge.Sample)].R;
        EXPECT_LE(edge.R, sampleR);
        stepShort += sampleR > 0.05;
    }
    EXPECT_GE(stepShort, 2);
}

// A curve that changes more often than the edges it may have keeps its first ones, in t's
// order, and none past them.
TEST(SampleCurve, RefinesAtMostTheMostEdges) {
    const TCurveSamples curve = SampleCurve("sqrt(sin(5000*t))", 0, 2 * Pi, 100000);
    size_t boundaries = 0, lastRefined = 0;
    for (size_t k = 0; k + 1 < curve.Samples.size(); ++k)
        if (curve.Samples[k].Defined() != curve.Samples[k + 1].Defined()) {
            ++boundaries;
            if (boundaries == MostCurveEdges) lastRefined = k;
        }
    ASSERT_GT(boundaries, MostCurveEdges);
    ASSERT_EQ(curve.Edges.size(), MostCurveEdges);
    const TCurveEdge& last = curve.Edges.back();
    EXPECT_EQ(static_cast<size_t>(std::min(last.Sample, last.Beyond)), lastRefined);
    EXPECT_EQ(curve.EdgeBetween(static_cast<int64_t>(lastRefined) + 20,
                                static_cast<int64_t>(lastRefined) + 21),
              -1);
}

} // namespace
