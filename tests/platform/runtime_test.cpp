/*
 * Checks extended-precision arithmetic: which fault a bad operation raises, how values narrow to
 * double and int32_t, how text becomes a number, and whether sine and cosine match a correctly
 * rounded reference bit for bit. FaultOf turns a thrown fault into a plain value, so tables can
 * list faults as expected results. Parsed text is narrowed through StoreDouble wherever the
 * expected value is a double. The sine tests run once with remembering on and once with it off,
 * and both runs go through the same checking helper. Literals such as 1e4000L need an Extended
 * with the range of the 80-bit format.
 */
#include "platform/core/CorrectlyRounded.h"
#include "platform/core/RunTime.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr Extended Infinity = std::numeric_limits<Extended>::infinity();
constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();

enum class Fault { None, Invalid, ZeroDivide, Overflow };

// Runs `operation` and tells which fault, if any, it raised.
template <typename Operation> Fault FaultOf(Operation operation) {
    // The operation's result is dropped, as only the fault matters here. An exception of another
    // type is not caught and fails the calling test instead of passing as None.
    try {
        operation();
    } catch (const EInvalidOp&) {
        return Fault::Invalid;
    } catch (const EZeroDivide&) {
        return Fault::ZeroDivide;
    } catch (const EOverflow&) {
        return Fault::Overflow;
    }
    return Fault::None;
}

TEST(Faults, CarryTheRunTimeTexts) {
    EXPECT_STREQ(EInvalidOp().what(), "Invalid floating point operation");
    EXPECT_STREQ(EZeroDivide().what(), "Floating point division by zero");
    EXPECT_STREQ(EOverflow().what(), "Floating point overflow");
}

TEST(Faults, RaisedAtTheOperationThatCausesThem) {
    struct Case {
        const char* name;
        Fault expected;
        Extended (*operation)();
    };
    // The sum adds 1e4931 because a small addend would be rounded away and leave the largest value
    // unchanged. The product would be 1e8000, while the format ends near 1.19e4932. An infinity
    // that was already an operand is no overflow, so infinity plus one raises nothing.
    // CheckFunction gets the argument beside the result: exp(20000) is infinite for a finite
    // argument, which counts as overflow.
    const Case cases[] = {
        {"divide nonzero by zero", Fault::ZeroDivide, [] { return FDiv(500, 0); }},
        {"divide zero by zero", Fault::Invalid, [] { return FDiv(0, 0); }},
        {"divide by negative zero", Fault::ZeroDivide, [] { return FDiv(-1, -0.0L); }},
        {"infinity times zero", Fault::Invalid, [] { return FMul(Infinity, 0); }},
        {"infinity minus infinity", Fault::Invalid, [] { return FSub(Infinity, Infinity); }},
        {"infinity over infinity", Fault::Invalid, [] { return FDiv(Infinity, Infinity); }},
        {"extended product too large", Fault::Overflow, [] { return FMul(1e4000L, 1e4000L); }},
        {"extended sum too large", Fault::Overflow,
         [] { return FAdd(std::numeric_limits<Extended>::max(), 1e4931L); }},
        {"infinity plus one stays", Fault::None, [] { return FAdd(Infinity, 1); }},
        {"underflow is silent", Fault::None, [] { return FMul(1e-4000L, 1e-4000L); }},
        {"sine of infinity", Fault::Invalid,
         [] { return CheckFunction(std::sin(Infinity), Infinity); }},
        {"exponential too large", Fault::Overflow,
         [] { return CheckFunction(std::exp(20000.0L), 20000.0L); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultOf(c.operation), c.expected) << c.name;
}

TEST(Faults, StoringIntoADouble) {
    // 1e309 is an ordinary Extended but lies above the largest double, about 1.8e308, so the fault
    // belongs to the store and not to the literal.
    EXPECT_EQ(FaultOf([] { return StoreDouble(1e309L); }), Fault::Overflow);
    EXPECT_EQ(FaultOf([] { return StoreDouble(-1e309L); }), Fault::Overflow);
    // An infinity passes through unchanged: only a finite value that does not fit overflows.
    EXPECT_EQ(StoreDouble(Infinity), std::numeric_limits<double>::infinity());
    // Below the smallest denormal double, about 4.9e-324, the value becomes zero without a fault.
    EXPECT_EQ(StoreDouble(1e-400L), 0.0);
    EXPECT_GT(StoreDouble(1e-310L), 0.0); // a denormal, silently
    EXPECT_EQ(StoreDouble(1.0L / 3), 1.0 / 3);
}

TEST(Rounding, NearestWithTiesToEven) {
    // The halves tell ties to even from ties away from zero: 62.5 gives 62, but 187.5 gives 188.
    // The last two rows lie just outside the int32_t range and still convert, because the range
    // applies to the rounded result.
    const std::pair<Extended, int32_t> cases[] = {
        {62.5L, 62},
        {187.5L, 188},
        {312.5L, 312},
        {437.5L, 438},
        {-2.5L, -2},
        {-3.5L, -4},
        {0.49999L, 0},
        {2147483647.4L, INT32_MAX},
        {-2147483648.4L, INT32_MIN},
    };
    for (auto [value, expected] : cases)
        EXPECT_EQ(Round(value), expected) << static_cast<double>(value);
}

TEST(Rounding, TruncationTowardZero) {
    const std::pair<Extended, int32_t> cases[] = {
        {500.9L, 500},
        {-2.5L, -2},
        {-0.9L, 0},
        {2147483647.9L, INT32_MAX},
        {-2147483648.9L, INT32_MIN},
    };
    for (auto [value, expected] : cases)
        EXPECT_EQ(Trunc(value), expected) << static_cast<double>(value);
}

TEST(Rounding, OutOfRangeOrNaNIsInvalid) {
    // The limits are not symmetric. 2147483647.5 is a tie that goes to the even 2147483648, one
    // too many. -2147483648.5 would tie to the even INT32_MIN and fit, so the negative case needs
    // .6.
    for (Extended value : {2147483647.5L, -2147483648.6L, 3e9L, -3e9L, Infinity, -Infinity, NaN}) {
        EXPECT_EQ(FaultOf([=] { return Round(value); }), Fault::Invalid);
    }
    // Truncation drops the fraction first, so it leaves the range only at the next whole number:
    // 2147483647.9 still fits, 2147483648.0 does not.
    for (Extended value : {2147483648.0L, -2147483649.0L, 3e9L, Infinity, NaN}) {
        EXPECT_EQ(FaultOf([=] { return Trunc(value); }), Fault::Invalid);
    }
}

struct EditCase {
    const char* text;
    double expected;
};

// Names the case in the test's output. The quotes keep blanks and the empty text visible.
std::ostream& operator<<(std::ostream& out, const EditCase& c) {
    return out << '"' << c.text << '"';
}

class EditConversion : public testing::TestWithParam<EditCase> {};

TEST_P(EditConversion, YieldsAValueForEveryText) {
    const EditCase& c = GetParam();
    double value = StoreDouble(EditTextToFloat(c.text));
    EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    // The bits, so that -0 and +0 differ.
    EXPECT_TRUE(test_support::SameBits(value, c.expected)) << '"' << c.text << '"';
}

// A text that breaks the form keeps the mantissa digits read so far, but neither its decimal point
// nor its exponent counts: "1.5x" gives 15, "1e2x" gives 1 and "3,5" gives 3. In a whole form both
// apply, so "2.5e+1" gives 25.
INSTANTIATE_TEST_SUITE_P(
    Texts, EditConversion,
    testing::Values(EditCase{"6.28", 6.28}, EditCase{"  -4", -4}, EditCase{".5", 0.5},
                    EditCase{"1e2", 100}, EditCase{"3,5", 3}, EditCase{"1.5x", 15},
                    EditCase{"-4 ", 4}, EditCase{"2e", 2}, EditCase{"-", 0}, EditCase{"abc", 0},
                    EditCase{"", 0}, EditCase{"+7", 7}, EditCase{"500.9", 500.9},
                    EditCase{"-2.5", -2.5}, EditCase{"1E-2", 0.01}, EditCase{"2.5e+1", 25},
                    EditCase{"1e2x", 1}, EditCase{"-1.5e", 15}, EditCase{" ", 0},
                    EditCase{"0.1", 0.1}, EditCase{"-0", -0.0}, EditCase{"1e-6000", 0},
                    EditCase{"123456789012345678901234567890", 1.2345678901234568e29},
                    // A form with no digit is a zero, and the sign applies to it; a text
                    // that breaks the form (a sign alone, an 'e' with no digit, a blank)
                    // loses its sign.
                    EditCase{"-.", -0.0}, EditCase{"-e5", -0.0}, EditCase{"-.e5", -0.0},
                    EditCase{" -E+2", -0.0}, EditCase{"-.e-99999", -0.0}, EditCase{"+.", 0},
                    EditCase{".", 0}, EditCase{"e5", 0}, EditCase{" -", 0}, EditCase{"-e", 0},
                    EditCase{"-.e", 0}, EditCase{"-e+", 0}, EditCase{"- .", 0}, EditCase{"-. ", 0},
                    EditCase{"-..", 0}, EditCase{"-.x", 0}));

TEST(EditConversionFaults, TooLargeForADoubleOverflowsWhenStored) {
    Extended value = EditTextToFloat("1e400");
    // 1e400 is within the extended range, so reading it succeeds and the fault waits for the
    // store.
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(FaultOf([=] { return StoreDouble(value); }), Fault::Overflow);
}

TEST(EditConversionFaults, HugeExponentGivesInfinityWithoutFault) {
    EXPECT_EQ(EditTextToFloat("1e6000"), Infinity);
    // This exponent is too large even for a 64-bit integer, so it must not wrap round to a small
    // or negative one.
    EXPECT_EQ(EditTextToFloat("-1e99999999999999999999"), -Infinity);
    // Zero digits stay zero whatever the exponent. Multiplying zero by an infinite power of ten
    // would be an invalid operation.
    EXPECT_EQ(EditTextToFloat("0e6000"), 0);
}

TEST(EditConversionFaults, LongTextsEndCleanly) {
    const size_t megabyte = 1 << 20;
    EXPECT_EQ(EditTextToFloat(std::string(megabyte, 'x')), 0);
    EXPECT_EQ(EditTextToFloat(std::string(megabyte, ' ')), 0);
    EXPECT_EQ(EditTextToFloat("0." + std::string(megabyte, '0')), 0);
    // So many digits leave the extended range while they are accumulated.
    EXPECT_EQ(FaultOf([&] { return EditTextToFloat(std::string(megabyte, '9')); }),
              Fault::Overflow);
}

TEST(StrictConversion, AcceptsOnlyTheWholeForm) {
    struct Case {
        const char* text;
        bool converts;
        double expected;
    };
    const Case cases[] = {
        {"12.5", true, 12.5},
        {"2E-3", true, 0.002},
        {"2e3", true, 2000},
        {"6.28", true, 6.28},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"0.000000000000001", true, 1e-15},
        {"2E+", false, 0},
        {"2E", false, 0},
        {"1.2.3", false, 0},
        {"1..2", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"E5", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"-1", false, 0},
    };
    for (const Case& c : cases) {
        // No accepted text can yield -7, since a leading minus is refused, so finding it
        // afterwards proves that a failed conversion wrote nothing.
        Extended value = -7;
        EXPECT_EQ(TextToFloat(c.text, value), c.converts) << c.text;
        if (c.converts)
            EXPECT_EQ(StoreDouble(value), c.expected) << c.text;
        else
            EXPECT_EQ(value, -7) << c.text << " must leave the value untouched";
    }
}

TEST(StrictConversion, PowerOfTenAppliedByMultiplyOrDivide) {
    // 10^-27 is exact only as a divisor: dividing gives the correctly rounded result.
    Extended value = 0;
    // 10^27 is 2^27 times 5^27, and 5^27 fits in the 64-bit significand, so the division rounds
    // only once. Multiplying by an already rounded 10^-27 would round twice.
    ASSERT_TRUE(TextToFloat("1E-27", value));
    EXPECT_EQ(value, 1.0L / 1e27L);
    ASSERT_TRUE(TextToFloat("3E27", value));
    EXPECT_EQ(value, 3.0L * 1e27L);
    ASSERT_TRUE(TextToFloat("1E300", value));
    // 10^300 has no exact extended form, so this result is compared only after narrowing to
    // double.
    EXPECT_EQ(StoreDouble(value), 1e300);
}

// The correctly rounded functions' bits, a NaN matching any NaN.
bool SameBits(Extended a, Extended b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Ten bytes hold the 80-bit value. The rest of a long double is padding with unspecified
    // contents and must stay out of the comparison. Comparing bytes also tells -0 from +0.
    return std::memcmp(&a, &b, 10) == 0;
}

void ExpectCorrectlyRoundedValues(double x) {
    // Neither function can return -7, so an output that SinCos leaves unwritten fails the
    // comparison.
    Extended sine = -7, cosine = -7;
    SinCos(x, sine, cosine);
    EXPECT_TRUE(SameBits(sine, correctly_rounded::Sin(x))) << std::hexfloat << x;
    EXPECT_TRUE(SameBits(cosine, correctly_rounded::Cos(x))) << std::hexfloat << x;
    EXPECT_TRUE(SameBits(SinOf(x), correctly_rounded::Sin(x))) << std::hexfloat << x;
    EXPECT_TRUE(SameBits(CosOf(x), correctly_rounded::Cos(x))) << std::hexfloat << x;
}

// Remembering, as a batch does, or not, as a single picture does.
class SineAndCosine : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { RememberSinCos(GetParam()); }
    // Remembering is switched off again so that the setting does not carry over into later tests
    // in the same process.
    void TearDown() override { RememberSinCos(false); }
};

INSTANTIATE_TEST_SUITE_P(Remembering, SineAndCosine, testing::Bool());

TEST_P(SineAndCosine, TheLibraryBitsForEveryKindOfArgument) {
    // 0.0 and -0.0 compare equal, yet their sines differ in sign, so a value remembered for one
    // must not be returned for the other. The large arguments span very many periods, where an
    // inexact pi in the reduction would ruin every digit.
    const double cases[] = {0.0,
                            -0.0,
                            std::numeric_limits<double>::denorm_min(),
                            -1e-300,
                            0x1.921fb54442d18p-1, // about pi/4, where the reduction starts
                            0x1.921fb54442d18p+0,
                            -3.0,
                            6.283185307179586,
                            1e22,
                            -0x1.fffffffffffffp+1023,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (int pass = 0; pass < 2; ++pass) // the second pass finds them remembered
        for (double x : cases)
            ExpectCorrectlyRoundedValues(x);
}

// The steps of a range taken again and again, as a batch of pictures does, and more
// arguments than are remembered at once, so that some are forgotten and taken anew.
TEST_P(SineAndCosine, StayTheLibrarysWhileArgumentsRepeatAndAreForgotten) {
    std::vector<double> steps;
    // Adding the step repeatedly gives about 800 arguments, each carrying the rounding of the sums
    // before it.
    for (double t = 0; t <= 6.28; t += 6.28 / 800)
        steps.push_back(t);
    for (int line = 0; line < 4; ++line)
        for (double t : steps) {
            // The same t comes back on every line, while its multiple changes from 2t to 5t, so
            // repeated and changing arguments alternate.
            ExpectCorrectlyRoundedValues(t);
            ExpectCorrectlyRoundedValues((line + 2) * t);
        }
    for (int k = 0; k < 40000; ++k)
        ExpectCorrectlyRoundedValues(k * 0.37 - 7000);
    // Going backwards meets the latest arguments first and the oldest last. The same k gives
    // exactly the same double as in the loop above.
    for (int k = 40000; k-- > 0;)
        ExpectCorrectlyRoundedValues(k * 0.37 - 7000);
    // The first steps return after 80000 other checks.
    for (double t : steps)
        ExpectCorrectlyRoundedValues(t);
}

} // namespace
