// The forward-mode derivative: r exactly as EvaluateProgram gives it, dr/dt against closed
// forms, d2r/dt2 against the slope's differences, the points where the derivative does not exist,
// and the evaluator's messages and faults unchanged.
#include "formula/Derivative.h"
#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// One error string serves both steps: what CompileFormula leaves in it is what EvaluateWithSlope
// receives on entry, so a compile failure can travel through to the caller. Only VarT is set; the
// other variables keep their defaults.
TValueAndSlope WithSlope(const std::string& formula, double t, std::string& error) {
    TPostfixProgram program{};
    CompileFormula(formula, error, program);
    TFormulaVariables variables;
    variables.VarT = t;
    return EvaluateWithSlope(variables, program, error);
}

// Hands the error text over just as WithSlope does, so the two results can be compared text for
// text and bit for bit.
double Evaluate(const std::string& formula, double t, std::string& error) {
    TPostfixProgram program{};
    CompileFormula(formula, error, program);
    TFormulaVariables variables;
    variables.VarT = t;
    return EvaluateProgram(variables, program, error);
}

struct SlopeRow {
    const char* Name;
    const char* Formula;
    std::function<long double(long double)> Slope;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would print as raw
// bytes.
void PrintTo(const SlopeRow& row, std::ostream* out) {
    *out << row.Formula;
}

class SlopeOf : public ::testing::TestWithParam<SlopeRow> {};

// Every operand is a double rounded once per code, so the slope agrees with the closed form
// to a few units of 2^-52 of its size.
TEST_P(SlopeOf, MatchesTheClosedFormAndKeepsTheValue) {
    const SlopeRow& row = GetParam();
    // All five lie above 0, as ln(t) needs, and below 3, as arcsin(t/3) needs. They also miss the
    // poles and kinks, such as pi/2 = 1.571 for tan(t) and pi/4 = 0.785 for sqrt(abs(cos(2*t))).
    for (double t : {0.3, 0.7, 1.1, 1.9, 2.6}) {
        std::string error, expectedError;
        const TValueAndSlope got = WithSlope(row.Formula, t, error);
        const double value = Evaluate(row.Formula, t, expectedError);
        ASSERT_EQ(error, expectedError) << "t = " << t;
        if (!error.empty()) continue;
        EXPECT_EQ(got.Value, value) << "t = " << t;
        ASSERT_TRUE(got.SlopeDefined) << "t = " << t;
        const long double expected = row.Slope(t);
        // Relative for slopes above 1 in size, absolute below. For 3*sin(6*t) at 0.3 the slope is
        // 18*cos(1.8) = -4.09, which allows about 4.1e-14.
        EXPECT_LE(fabsl(got.Slope - expected), 1e-14L * std::max(1.0L, fabsl(expected)))
            << "t = " << t << ": " << static_cast<double>(got.Slope) << " against "
            << static_cast<double>(expected);
        // The second derivative against a central difference of the closed-form slope, good
        // to about h^2: a wrong rule is off by far more.
        ASSERT_TRUE(got.SecondDefined) << "t = " << t;
        // For 3*sin(6*t) the difference itself errs by at most 18*216*h^2/6 = 6.5e-8, within the
        // 1e-7 allowed; a much larger h would break that.
        const long double h = 1e-5L;
        const long double second = (row.Slope(t + h) - row.Slope(t - h)) / (2 * h);
        EXPECT_LE(fabsl(got.Second - second), 1e-7L * std::max(1.0L, fabsl(second)))
            << "t = " << t << ": " << static_cast<double>(got.Second) << " against "
            << static_cast<double>(second);
    }
}

// A new row needs both derivatives at all five t, or the ASSERTs fail. Name becomes part of the
// test's name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Formulas, SlopeOf,
    ::testing::Values(
        SlopeRow{"Rose", "3*sin(6*t)", [](long double t) { return 18 * cosl(6 * t); }},
        SlopeRow{"Cardioid", "1+cos(t)", [](long double t) { return -sinl(t); }},
        SlopeRow{"Spiral", "t/3", [](long double) { return 1.0L / 3; }},
        SlopeRow{"WholePower", "t^3-2*t^(-2)",
                 [](long double t) { return 3 * t * t + 4 / (t * t * t); }},
        SlopeRow{"ConstantBase", "2^t", [](long double t) { return powl(2, t) * logl(2); }},
        SlopeRow{"BothMove", "t^t", [](long double t) { return powl(t, t) * (logl(t) + 1); }},
        SlopeRow{"Quotient", "(t+1)/(t*t+2)",
                 [](long double t) { return (2 - 2 * t - t * t) / ((t * t + 2) * (t * t + 2)); }},
        SlopeRow{"ExpLn", "exp(-t/10)*ln(t)",
                 [](long double t) { return expl(-t / 10) * (1 / t - logl(t) / 10); }},
        SlopeRow{"Tangent", "tan(t)", [](long double t) { return 1 / (cosl(t) * cosl(t)); }},
        SlopeRow{"ArcTan", "arctan(t)", [](long double t) { return 1 / (1 + t * t); }},
        SlopeRow{"ArcSin", "arcsin(t/3)", [](long double t) { return 1 / sqrtl(9 - t * t); }},
        SlopeRow{"ArcCos", "arccos(t/3)", [](long double t) { return -1 / sqrtl(9 - t * t); }},
        SlopeRow{"Lemniscate", "sqrt(abs(cos(2*t)))",
                 [](long double t) {
                     const long double c = cosl(2 * t);
                     // The slope of abs(c) has the sign of c and the slope of cos(2*t) brings a
                     // minus of its own: at t = 1.1, cos(2.2) = -0.59 and the factor is +1.
                     return (c < 0 ? 1 : -1) * sinl(2 * t) / sqrtl(fabsl(c));
                 }},
        SlopeRow{"SqrFactorialConstant", "sqr(t)*fa(3)-pi", [](long double t) { return 12 * t; }},
        SlopeRow{"NonWholeConstantExponent", "t^1.5",
                 [](long double t) { return 1.5L * sqrtl(t); }}),
    [](const ::testing::TestParamInfo<SlopeRow>& info) { return std::string(info.param.Name); });

struct UndefinedRow {
    const char* Formula;
    double T;
    double Value;
};

class SlopeUndefined : public ::testing::TestWithParam<UndefinedRow> {};

// r exists, its derivative does not: the measure must not take a slope there.
TEST_P(SlopeUndefined, WhereRIsDefined) {
    const UndefinedRow& row = GetParam();
    std::string error;
    const TValueAndSlope got = WithSlope(row.Formula, row.T, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(got.Value, row.Value);
    EXPECT_FALSE(got.SlopeDefined);
}

// The roots and arcsin have an infinite slope at the edge of their domain. (-2)^t and fa(t) have
// values at whole t, here 4 and 6, but none at the fractions beside them, so no difference
// quotient exists.
INSTANTIATE_TEST_SUITE_P(Points, SlopeUndefined,
                         ::testing::Values(UndefinedRow{"sqrt(t)", 0, 0},
                                           UndefinedRow{"sqrt(t-1)", 1, 0},
                                           UndefinedRow{"(-2)^t", 2, 4},
                                           UndefinedRow{"fa(t)", 3, 6},
                                           UndefinedRow{"arcsin(t)", 1, M_PI / 2}));

// At t = 1 the argument 2*t-2 is 0, where the slope is -2 from the left and 2 from the right;
// fabsl accepts both.
TEST(Slope, AbsAtZeroTakesEitherSidesSlope) {
    std::string error;
    const TValueAndSlope got = WithSlope("abs(2*t-2)", 1, error);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(got.SlopeDefined);
    EXPECT_EQ(fabsl(got.Slope), 2.0L);
}

// sqrt and fa are harmless here because their arguments do not move with t. The sum is 0 + 24 +
// 0*7, with x left at 0, which also makes the slope of x*t zero.
TEST(Slope, ConstantsHaveNone) {
    std::string error;
    const TValueAndSlope got = WithSlope("sqrt(0)+fa(4)+x*t", 7, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(got.Value, 24.0);
    EXPECT_TRUE(got.SlopeDefined);
    EXPECT_EQ(got.Slope, 0.0L);
}

TEST(Slope, MessagesFaultsAndSentinelsAsTheEvaluatorHasThem) {
    std::string error;
    WithSlope("1/(t-1)", 1, error);
    EXPECT_EQ(error, MessageDivisionByZero);
    WithSlope("ln(t)", -1, error);
    EXPECT_EQ(error, MessageBadLogarithm);
    EXPECT_THROW(WithSlope("exp(t)", 1000, error), EOverflow);
    // Clears what the overflow left in the floating-point state before the calls below evaluate
    // again.
    ResetFloatingPointState();
    // A missing operand shows up only when the program runs, so the evaluator's message comes
    // back; the unclosed "sin(" below keeps the compiler's sentinel instead.
    WithSlope("3*", 0, error);
    EXPECT_EQ(error, MessageBadExpression);
    WithSlope("sin(", 0, error);
    EXPECT_EQ(error, TextBadExpression);
}

} // namespace
