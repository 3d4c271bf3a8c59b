// Factorial and IntPower: exact values, faults, the bounded cost of huge exponents, and the
// rounding loop that IntPower must reproduce bit for bit up to its bound.
#include "tests/formula/FormulaTestSupport.h"

#include "platform/core/RunTime.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <typeinfo>

using namespace formula_test;

namespace {

using test_support::PrintTo;
using test_support::RowName;

constexpr double Infinity = std::numeric_limits<double>::infinity();

// --- Factorial --------------------------------------------------------------------------

struct FactorialRow {
    std::string Name;
    int32_t N;
    double Expected; // the double nearest n!
};

class FactorialGives : public ::testing::TestWithParam<FactorialRow> {};

TEST_P(FactorialGives, TheNearestDouble) {
    EXPECT_EQ(Bits(Factorial(GetParam().N)), Bits(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, FactorialGives,
    ::testing::Values(FactorialRow{"MostNegative", INT_MIN, 1}, FactorialRow{"Negative", -5, 1},
                      FactorialRow{"Zero", 0, 1}, FactorialRow{"One", 1, 1},
                      FactorialRow{"Five", 5, 120}, FactorialRow{"Twelve", 12, 479001600},
                      // From 13 on a 32-bit product would wrap around.
                      FactorialRow{"Thirteen", 13, 6227020800.0},
                      FactorialRow{"Twenty", 20, 2432902008176640000.0},
                      FactorialRow{"TwentyTwoLastExact", 22, 0x1.e77526159f06cp+69},
                      FactorialRow{"TwentyThreeRounded", 23, 0x1.5e5c335f8a4cep+74},
                      FactorialRow{"TwentyFive", 25, 0x1.9a940c33f6121p+83},
                      FactorialRow{"LargestInDoubleRange", 170, 0x1.4ab7864418639p+1019}),
    RowName());

TEST(Factorial, PastTheDoubleRangeOverflows) {
    EXPECT_THROW(Factorial(171), EOverflow);
    EXPECT_THROW(Factorial(INT_MAX), EOverflow);
}

// --- IntPower: values -------------------------------------------------------------------

struct PowerRow {
    std::string Name;
    double X;
    int32_t N;
    double Expected;
    double RelativeTolerance; // 0: the same bits, sign of zero included
};

class IntPowerGives : public ::testing::TestWithParam<PowerRow> {};

TEST_P(IntPowerGives, TheValue) {
    const PowerRow& row = GetParam();
    double result = IntPower(row.X, row.N);
    EXPECT_TRUE(
        test_support::SameBitsOrRelativelyNear(result, row.Expected, row.RelativeTolerance));
}

// x^n for a base near 1 and a huge exponent, from the logarithm (x - 1 is exact).
double NearOnePower(double x, double n) {
    return std::exp(n * std::log1p(x - 1.0));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, IntPowerGives,
    ::testing::Values(PowerRow{"ZeroToTheZero", 0, 0, 1, 0},
                      PowerRow{"InfinityToTheZero", Infinity, 0, 1, 0},
                      PowerRow{"Square", 3, 2, 9, 0}, PowerRow{"NegativeCube", -2, 3, -8, 0},
                      PowerRow{"Reciprocal", 2, -1, 0.5, 0},
                      PowerRow{"NegativeBaseNegativeExponent", -2, -3, -0.125, 0},
                      PowerRow{"MinusZeroOddPower", -0.0, 3, -0.0, 0},
                      PowerRow{"MinusZeroEvenPower", -0.0, 4, 0.0, 0},
                      // Huge exponents whose rounding loop settles quickly keep the loop's result.
                      PowerRow{"OneToTheLargest", 1, INT_MAX, 1, 0},
                      PowerRow{"OneToTheMostNegative", 1, INT_MIN, 1, 0},
                      PowerRow{"MinusOneToTheLargestOdd", -1, INT_MAX, -1, 0},
                      PowerRow{"MinusOneToTheMostNegative", -1, INT_MIN, 1, 0},
                      PowerRow{"MinusOneToNegativeOdd", -1, -2147483647, -1, 0},
                      PowerRow{"HalfToTheLargest", 0.5, INT_MAX, 0, 0},
                      PowerRow{"MinusHalfToTheLargestOdd", -0.5, INT_MAX, -0.0, 0},
                      PowerRow{"MinusHalfToALargeEven", -0.5, INT_MAX - 1, 0.0, 0},
                      PowerRow{"ZeroToTheLargest", 0, INT_MAX, 0, 0},
                      PowerRow{"InfinityToTheLargest", Infinity, INT_MAX, Infinity, 0},
                      PowerRow{"MinusInfinityToTheLargestOdd", -Infinity, INT_MAX, -Infinity, 0},
                      PowerRow{"InfinityToNegative", Infinity, -3, 0.0, 0},
                      PowerRow{"MinusInfinityToNegativeOdd", -Infinity, -3, -0.0, 0},
                      // Past the bound and never settling: squaring in extended precision.
                      PowerRow{"SlowlyGrowingBaseHugeExponent", 1.0000001, 2000000000,
                               NearOnePower(1.0000001, 2e9), 1e-9},
                      PowerRow{"SlowlyGrowingBaseHugeNegativeExponent", 1.0000001, -2000000000,
                               NearOnePower(1.0000001, -2e9), 1e-9},
                      PowerRow{"SlowlyShrinkingBaseHugeExponent", 0.9999999, 2000000000,
                               NearOnePower(0.9999999, 2e9), 1e-9},
                      PowerRow{"NegativeSlowBaseOddExponent", -1.0000001, 1999999999,
                               -NearOnePower(1.0000001, 1999999999.0), 1e-9}),
    RowName());

// --- IntPower: faults -------------------------------------------------------------------

struct PowerFaultRow {
    std::string Name;
    double X;
    int32_t N;
    const std::type_info* Fault;
};

class IntPowerFaults : public ::testing::TestWithParam<PowerFaultRow> {};

TEST_P(IntPowerFaults, WithTheRunTimeException) {
    const PowerFaultRow& row = GetParam();
    try {
        IntPower(row.X, row.N);
        ADD_FAILURE() << "no fault";
    } catch (const EMathError& fault) {
        EXPECT_EQ(typeid(fault), *row.Fault) << fault.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, IntPowerFaults,
    ::testing::Values(
        PowerFaultRow{"ZeroToMinusOne", 0, -1, &typeid(EZeroDivide)},
        PowerFaultRow{"MinusZeroToMinusOne", -0.0, -1, &typeid(EZeroDivide)},
        PowerFaultRow{"ProductOverflows", 2, 1024, &typeid(EOverflow)},
        PowerFaultRow{"GrowingBaseLargest", 1.5, INT_MAX, &typeid(EOverflow)},
        // The loop overflows the product before it would divide.
        PowerFaultRow{"ProductOverflowsBeforeDividing", 2, -1024, &typeid(EOverflow)},
        PowerFaultRow{"MostNegativeExponentOverflows", 2, INT_MIN, &typeid(EOverflow)},
        PowerFaultRow{"ProductUnderflowsToZeroThenDivides", 0.5, INT_MIN, &typeid(EZeroDivide)},
        PowerFaultRow{"SquaringPastTheDoubleRange", 1.0001, 10000000, &typeid(EOverflow)},
        PowerFaultRow{"SquaringPastTheExtendedRange", 1.0001, 200000000, &typeid(EOverflow)},
        PowerFaultRow{"SquaringNegativeExponentKeepsTheProductsOverflow", 1.0001, -10000000,
                      &typeid(EOverflow)}),
    RowName());

// --- IntPower: the rounding loop, bit for bit, up to the bound --------------------------

// The plain definition: multiply |n| times, rounding to a double after each product.
double RoundingLoop(double x, int32_t n) {
    uint32_t count = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double product = 1.0;
    for (uint32_t i = 0; i < count; ++i)
        product = StoreDouble(FMul(product, x));
    return n < 0 ? StoreDouble(FDiv(1.0L, product)) : product;
}

// The result bits, or the fault's type, so that outcomes compare as one value.
std::string OutcomeOf(double (*power)(double, int32_t), double x, int32_t n) {
    try {
        return std::to_string(Bits(power(x, n)));
    } catch (const EMathError& fault) {
        return fault.what();
    }
}

TEST(IntPower, MatchesTheRoundingLoopUpToTheBound) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> decade(0, 5);
    auto randomBase = [&]() -> double {
        switch (kind(random)) {
        case 0: // near +-1, where rounding errors pile up
            return (unit(random) < 0 ? -1 : 1) * (1.0 + unit(random) * 1e-6);
        case 1: // shrinking into subnormals, where products settle
            return 0.5 + std::fabs(unit(random)) * 0.5;
        case 2:
            return unit(random) * 4;
        case 3: // growing fast towards overflow
            return unit(random) * 1e3;
        case 4:
            return unit(random) * 1e-3;
        default:
            return std::ldexp(1.0, static_cast<int>(unit(random) * 30));
        }
    };
    for (int sample = 0; sample < 1500; ++sample) {
        double x = randomBase();
        int limit = 1;
        for (int d = decade(random); d > 0; --d)
            limit = std::min(limit * 10, static_cast<int>(ExactPowerBound));
        int32_t n = std::uniform_int_distribution<int32_t>(-limit, limit)(random);
        ASSERT_EQ(OutcomeOf(IntPower, x, n), OutcomeOf(RoundingLoop, x, n))
            << "x = " << std::hexfloat << x << ", n = " << std::dec << n;
    }
    // The bound itself still runs the loop in full.
    const int32_t bound = static_cast<int32_t>(ExactPowerBound);
    for (double x : {1.0 + 0x1p-40, 1.0 - 0x1p-40, -(1.0 + 0x1p-45)})
        for (int32_t n : {bound, -bound})
            EXPECT_EQ(OutcomeOf(IntPower, x, n), OutcomeOf(RoundingLoop, x, n))
                << "x = " << std::hexfloat << x << ", n = " << std::dec << n;
}

// A shrinking base settles on a small subnormal that it no longer moves (0.85 times 3 units
// in the last place rounds back to 3), never on 0; a huge exponent keeps that result.
TEST(IntPower, HugeExponentKeepsTheSettledResultOfTheLoop) {
    for (double x : {0.6, -0.6, 0.55, -0.55}) {
        // Both exponents are odd, so a negative base gives the same sign.
        EXPECT_EQ(OutcomeOf(IntPower, x, INT_MAX), OutcomeOf(RoundingLoop, x, 20'001)) << x;
        EXPECT_NE(IntPower(x, INT_MAX), 0.0) << x;
    }
}

} // namespace
