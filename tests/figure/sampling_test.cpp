#include "figure/Sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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

} // namespace
