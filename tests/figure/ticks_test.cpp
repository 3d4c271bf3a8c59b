/*
 * Checks how axis ticks are chosen and labelled. A step is a mantissa of 1, 2 or 5 with a power of
 * ten, and a tick is an integer index k standing for k times that step, so positions stay exact
 * until they are used. The label is made from k, the step and a format chosen once for the whole
 * axis. Angle labels and the estimate of a text's width are tested on their own.
 */
#include "figure/Ticks.h"

#include <gtest/gtest.h>

namespace {

TEST(NiceStep, SmallestOneTwoFiveAtLeast) {
    // The result is never below the request: 1.0000001 already needs 2, and 7 carries over to 1
    // with exponent 1. Requests such as 0.001 and 1e-5 are not exact in binary, yet must give that
    // very step and not the next one.
    struct TCase {
        double AtLeast;
        int32_t Mantissa, Exponent;
    } const cases[] = {
        {1, 1, 0}, {1.0000001, 2, 0}, {0.3, 5, -1},  {2, 2, 0},       {2.1, 5, 0},
        {7, 1, 1}, {1e-5, 1, -5},     {2e-5, 2, -5}, {1e300, 1, 300}, {0.001, 1, -3},
    };
    for (const auto& c : cases) {
        const TNiceStep step = NiceStepAtLeast(c.AtLeast);
        EXPECT_EQ(step.Mantissa, c.Mantissa) << c.AtLeast;
        EXPECT_EQ(step.Exponent, c.Exponent) << c.AtLeast;
    }
}

TEST(TickIndices, CoverTheRangeFromEndToEnd) {
    EXPECT_EQ(TickIndices(-4, 4, {1, 0}), (std::vector<int64_t>{-4, -3, -2, -1, 0, 1, 2, 3, 4}));
    // 0.3 is not exactly 3 * 0.1: the bound still counts.
    EXPECT_EQ(TickIndices(0.1, 0.3, {1, -1}), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(TickIndices(-5e-5, 5e-5, {2, -5}), (std::vector<int64_t>{-2, -1, 0, 1, 2}));
    // No multiple of 1 lies between 0.1 and 0.2, so an empty list is a normal result.
    EXPECT_TRUE(TickIndices(0.1, 0.2, {1, 0}).empty());
    // The last argument limits the count. About 1e9 ticks exceed 1000, and the list comes back
    // empty rather than cut short.
    EXPECT_TRUE(TickIndices(0, 1e9, {1, 0}, 1000).empty()); // too many
}

// K is the tick's index and Largest the greatest index on its axis. The format depends on Largest
// and not on K, so that all labels of one axis share it.
struct TLabelCase {
    int64_t K;
    TNiceStep Step;
    int64_t Largest;
    const char* Label;
};

TEST(TickLabel, PlainDecimalsOrASharedPower) {
    // Labels keep the step's decimals, so 2 * 0.5 is "1.0" beside "1.5". With a shared power the
    // label is k times the mantissa: 2 * 5e-6 gives "10", to be read with 10⁻⁶. 60000 is still
    // written out, while 300000 is not.
    const TLabelCase cases[] = {
        {0, {1, 0}, 4, "0"},       {-3, {1, 0}, 4, "−3"},      {3, {5, -1}, 4, "1.5"},
        {2, {5, -1}, 4, "1.0"},    {-1, {2, -3}, 5, "−0.002"}, {7, {2, 2}, 7, "1400"},
        {-1, {2, -5}, 2, "−2"},                         // with "×10⁻⁵"
        {2, {5, -6}, 2, "10"},     {3, {1, 5}, 3, "3"}, // 300000 is long: "3" with "×10⁵"
        {12, {5, 3}, 12, "60000"},
    };
    for (const TLabelCase& c : cases) {
        const TTickFormat format = ChooseTickFormat(c.Step, c.Largest);
        EXPECT_EQ(TickLabel(c.K, c.Step, format), c.Label)
            << c.K << " * " << c.Step.Mantissa << "e" << c.Step.Exponent;
    }
    EXPECT_TRUE(ChooseTickFormat({2, -5}, 2).Shared);
    EXPECT_EQ(ChooseTickFormat({2, -5}, 2).Power, -5);
    EXPECT_FALSE(ChooseTickFormat({1, -3}, 50).Shared);
    EXPECT_EQ(PowerOfTenLabel(-5), "×10⁻⁵");
    EXPECT_EQ(PowerOfTenLabel(12), "×10¹²");
}

TEST(AngleLabels, ReducedPiFractionsAndDegrees) {
    const char* const twelfths[] = {"0",    "π/12",   "π/6",  "π/4",  "π/3",   "5π/12",
                                    "π/2",  "7π/12",  "2π/3", "3π/4", "5π/6",  "11π/12",
                                    "π",    "13π/12", "7π/6", "5π/4", "4π/3",  "17π/12",
                                    "3π/2", "19π/12", "5π/3", "7π/4", "11π/6", "23π/12"};
    // The fraction is reduced first: k = 10 gives 10/12 and so 5π/6, and k = 12 gives a plain π
    // without a factor of 1.
    for (int64_t k = 0; k < 24; ++k)
        EXPECT_EQ(PiFractionLabel(k, 12), twelfths[k]);
    EXPECT_EQ(PiFractionLabel(-2, 4), "−π/2");
    EXPECT_EQ(DegreesLabel(1, 6), "30°");
    EXPECT_EQ(DegreesLabel(7, 4), "315°");
    EXPECT_EQ(DegreesLabel(-1, 12), "−15°");
}

TEST(EstimateTextWidth, GrowsWithTextAndSizeAndCountsCharactersNotBytes) {
    EXPECT_EQ(EstimateTextWidth("", 10), 0);
    EXPECT_GT(EstimateTextWidth("−10", 10), EstimateTextWidth("10", 10));
    EXPECT_DOUBLE_EQ(EstimateTextWidth("π", 20), 2 * EstimateTextWidth("π", 10));
    // Two bytes, one character: no wider than a capital letter.
    EXPECT_LE(EstimateTextWidth("π", 10), EstimateTextWidth("M", 10));
    // At least DejaVu Sans's advance for digits (0.636 em).
    EXPECT_GE(EstimateTextWidth("0123456789", 10), 63.6);
}

} // namespace
