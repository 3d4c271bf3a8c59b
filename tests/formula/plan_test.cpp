// The evaluation plan against EvaluateProgram: the same value bits, message, fault and
// error text for every formula and every t, on both arithmetic paths (with fused
// multiply-add where the machine has it, and without).
#include "formula/Plan.h"
#include "tests/formula/FormulaTestSupport.h"
#include "tests/formula/RandomFormulas.h"

#include "platform/core/RunTime.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using namespace formula_test;

namespace {

// What one evaluation gives, as one comparable text: the value's bits and the error text,
// or the fault.
template <class Evaluate> std::string OutcomeOf(Evaluate evaluate, std::string errorText) {
    // The error text is a copy, handed on by reference, so each evaluation starts from the same
    // entry text and its last state can be read even after a fault. A change to the text before a
    // throw is thus compared as well.
    try {
        double value = evaluate(errorText);
        // Bits tell 0.0 from -0.0 and let a NaN equal an identical NaN, neither of which == on
        // doubles would do.
        return std::to_string(Bits(value)) + " [" + errorText + "]";
    } catch (const EMathError& fault) {
        // The prefix keeps a fault from ever matching a value, and the fault's own text tells one
        // kind from another.
        return std::string("fault: ") + fault.what() + " [" + errorText + "]";
    }
}

// Compares the plan with the program for one formula at the given values of t.
::testing::AssertionResult PlanAgrees(const std::string& formula, bool allowFma,
                                      const std::vector<double>& tValues,
                                      const std::string& entryText = "") {
    TPostfixProgram program{};
    std::string compileError;
    try {
        CompileFormula(formula, compileError, program);
    } catch (const EMathError&) {
        // With no program there is nothing to compare, so such a formula counts as agreement
        // without running.
        return ::testing::AssertionSuccess(); // a number too large for a double
    }
    // Planned once and used for every t, as the plan depends on the program and not on the
    // variables.
    const TEvaluationPlan plan = PlanProgram(program, allowFma);
    for (double t : tValues) {
        TFormulaVariables variables;
        variables.VarT = t;
        // A compile error takes precedence, so entryText has an effect only for formulas that
        // compile. A formula that does not compile is still planned and run, which checks that the
        // plan treats the incoming error as the evaluator does.
        const std::string entry = compileError.empty() ? entryText : compileError;
        std::string expected = OutcomeOf(
            [&](std::string& text) { return EvaluateProgram(variables, program, text); }, entry);
        std::string got = OutcomeOf(
            [&](std::string& text) { return EvaluatePlan(variables, plan, text); }, entry);
        // Stops at the first t that differs. The hex of the formula is for mutated ones with
        // unprintable bytes, and hexfloat gives t exactly, so that the case can be repeated.
        if (got != expected)
            return ::testing::AssertionFailure() << "formula \"" << formula << "\" ("
                                                 << Hex(formula) << "), t = " << std::hexfloat << t
                                                 << ": plan " << got << ", program " << expected;
    }
    return ::testing::AssertionSuccess();
}

// Chosen for the edges of guards and of the range. 1e-15 comes with the double just below it, so a
// comparison with that bound sees both sides, and 1 + 2^-52 makes t-1 about 2.2e-16, tiny but not
// zero. 1e200 overflows when squared, DBL_MAX when multiplied by 3, and DBL_MIN and 5e-324 lead
// into subnormal results. Infinity brings in operands that are not finite, such as the NaN of t-t.
const std::vector<double> SpecialT = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      0.25,
                                      3.0,
                                      -2.5,
                                      0.7,
                                      1.5707963267948966,
                                      1e-15,
                                      std::nextafter(1e-15, 0.0),
                                      1.0000001,
                                      1 + 0x1p-52,
                                      1e200,
                                      DBL_MAX,
                                      DBL_MIN,
                                      5e-324,
                                      1e22,
                                      std::numeric_limits<double>::infinity()};

// Both paths; the one with fused multiply-add only where the machine has it.
class PlanPath : public ::testing::TestWithParam<bool> {
  protected:
    // An empty program is planned just to ask the planner whether it grants fused multiply-add.
    // UseFma stays false where the machine lacks it, and without the skip the run named WithFma
    // would quietly repeat the other path. The run without it is never skipped.
    void SetUp() override {
        if (GetParam() && !PlanProgram(TPostfixProgram{}, true).UseFma)
            GTEST_SKIP() << "no fused multiply-add on this machine";
    }
};

// The formulas of the evaluator's own tests, and shapes that reach each kind of step.
const std::vector<std::string> KnownFormulas = {"3*sin(6*t)",
                                                "-t^2",
                                                "2^3^2",
                                                "1+2*3",
                                                "x",
                                                "y",
                                                "z",
                                                "r",
                                                "s",
                                                "k",
                                                "n",
                                                "t",
                                                "2*t+x",
                                                "2^(-1)",
                                                "(-2)^3",
                                                "0^0",
                                                "2^0.5",
                                                "t^2.0",
                                                "-2^2",
                                                "1/0.000000000000001",
                                                "ln(0.000000000000001)",
                                                "tan(pi/4)",
                                                "tan(t)",
                                                "sqrt(0)",
                                                "sqrt(-0)",
                                                "sqrt(t)",
                                                "-t",
                                                "arcsin(1)",
                                                "arcsin(-1)",
                                                "arcsin(0.5)",
                                                "arcsin(0)",
                                                "arccos(-1)",
                                                "arccos(1)",
                                                "arccos(0)",
                                                "arccos(0.5)",
                                                "arccos(t)",
                                                "arctan(1)",
                                                "sin(t)",
                                                "cos(0)",
                                                "exp(1)",
                                                "sqr(t)",
                                                "abs(t)",
                                                "pi",
                                                "fa(0)",
                                                "fa(1)",
                                                "fa(5)",
                                                "fa(12)",
                                                "fa(13)",
                                                "fa(-0)",
                                                "3-2-1",
                                                "8/4/2",
                                                "t*2,5",
                                                "t*t",
                                                "t/2",
                                                "(-8)^(1/3)",
                                                "0^0.5",
                                                "t^0.5",
                                                "1/0",
                                                "1/0.0000000000000009",
                                                "1/t",
                                                "ln(0)",
                                                "ln(-1)",
                                                "ln(t)",
                                                "tan(pi/2)",
                                                "tan(-pi/2)",
                                                "sqrt(-1)",
                                                "arcsin(1.5)",
                                                "arcsin(t)",
                                                "arccos(2)",
                                                "arccos(-2)",
                                                "fa(2.5)",
                                                "fa(-1)",
                                                "fa(-3000000000)",
                                                "2T",
                                                "PI(2)",
                                                "3*",
                                                "2+",
                                                "*3",
                                                "sin()",
                                                "-",
                                                "+",
                                                "()",
                                                "ln(0)+1/0",
                                                "sqrt(-1)*",
                                                "0^(-1)",
                                                "2^2147483648",
                                                "2^(-2147483649)",
                                                "2^2147483647.5",
                                                "fa(3000000000)",
                                                "fa(171)",
                                                "exp(1000)",
                                                "exp(20000)",
                                                "10^400.5",
                                                "sqr(t)",
                                                "t+t",
                                                "t/0.001",
                                                "2^1024",
                                                "1.5^2147483647",
                                                "2^(-2147483648)",
                                                "0.5^(-2147483647)",
                                                "t-t",
                                                "0*t",
                                                "1/(-t)",
                                                "t^2+2*t+1",
                                                "fa(10)/t",
                                                "(t+1)/(t-1)*(t^2+1)/(t*t-2)",
                                                "sqrt(abs(cos(t)))*exp(-t/10)",
                                                "2^(t/3)",
                                                "t*(t+1)-t/(t+2)+t*(t+3)-t/(t+4)",
                                                "t^3-t^4+t^5+t^(-2)+t^2147483647",
                                                "1/(1/t)",
                                                "t/(1/0.000000000000001)",
                                                "t/t/t",
                                                "t*0.1+0.1*t+t*3+3*t",
                                                "x*t+t*x+t/x",
                                                "t-(t-(t-(t-1)))",
                                                "1.0000001^99999+t",
                                                "(1+t/1e9)^99999",
                                                "t^t",
                                                "(t*2)^(t*3)",
                                                "-(-(t))",
                                                "abs(-t)*sqr(t+1)",
                                                "1/0+t",
                                                "t+1/0",
                                                "sqrt(-1)+ln(t)",
                                                "ln(t)+sqrt(-1)",
                                                "t*1e300*1e300",
                                                "t/1e-300/1e-300",
                                                "1e308+t*1e308",
                                                "t^1+t^0+t^(-1)",
                                                "sin(1/0)*t",
                                                "fa(t)^2/(t+1)"};

// Formulas that do not compile, such as "3*", belong here too: for them the comparison is about
// the error text carried through both evaluators.
TEST_P(PlanPath, AgreesOnEveryKnownFormula) {
    for (const std::string& formula : KnownFormulas)
        ASSERT_TRUE(PlanAgrees(formula, GetParam(), SpecialT));
}

// Right operands that are chains of operations on leaves, worked out in a second register
// while the accumulator waits: every form of step there, with faults and messages inside
// the chain and before it.
TEST_P(PlanPath, AgreesOnChainsBesideTheAccumulator) {
    // In "sin(t)+x*t" the sine stays in the accumulator while x*t is worked out in the second
    // register. "sin(t)+1/(t-t)" divides by zero inside the chain for every finite t. The formulas
    // that begin with ln(t) or sqrt(t) have their message raised before the chain, at t = -1 for
    // instance, so they show whether the order of messages is kept.
    for (const char* formula :
         {"sin(t)+x*t", "sin(t)-t*3", "sin(t)*(3/t)", "sin(t)-t*t/x", "sin(t)*(t+1)^2",
          "sin(t)/(t-x/t)", "sin(t)+1/(t+1)", "sin(t)+(t+1)*(t-1)*0.1", "sin(t)+1/(t-t)",
          "sin(t)+1/(t*x)", "t^2+t*1e300*1e300", "ln(t)+t^0.5", "ln(t)-(0.5-t)^t",
          "t/(x+t)+t*(x-t)-2^(t-x)", "sqrt(t)*(t^7-t)/(t^-3)"}) {
        ASSERT_TRUE(PlanAgrees(formula, GetParam(), SpecialT));
    }
}

// Functions called straight and powers of a constant base with the base's logarithm worked
// out once: their guards on both sides, results that are not finite, faults inside the
// exponent and in the power, and more such powers than the plan keeps logarithms for.
TEST_P(PlanPath, AgreesOnFunctionsAndPowersOfConstantBases) {
    // Builds 39 powers, 2^t and then one for each base from 3 to 40, against the 32 logarithms a
    // plan keeps. Each base and each divisor in the exponents differs, so a power that picked up
    // another one's logarithm would change the sum.
    std::string manyPowers = "2^t";
    for (int k = 3; k <= 40; ++k)
        manyPowers += "+" + std::to_string(k) + "^(t/" + std::to_string(k) + ")";
    // The values of t in SpecialT steer these to their edges. "ln(t-1)" meets a logarithm of zero
    // at t = 1, "2^(1/(t-1))" divides by zero inside the exponent at the same t, and "10^(t*400)"
    // asks there for 10^400, beyond the largest double though within the x87's extended range.
    // "sqrt(t-3)" is zero at t = 3 and has a negative argument below it.
    for (const std::string& formula : {std::string("2^t"),
                                       std::string("0.5^(t*3)"),
                                       std::string("1e-15^(t/2)"),
                                       std::string("0.000000000000000999^(t/2)"),
                                       std::string("1^t"),
                                       std::string("(-2)^t"),
                                       std::string("10^(t*400)"),
                                       std::string("2^(t*1e10)"),
                                       std::string("2^(t-t)"),
                                       std::string("2^(1/(t-1))"),
                                       std::string("1e308^(t+0.5)"),
                                       std::string("pi^sin(t)"),
                                       std::string("sin(t)^t+2^sin(t)"),
                                       std::string("exp(t*1000)"),
                                       std::string("exp(-t)"),
                                       std::string("ln(t-1)"),
                                       std::string("ln(t*1e308*10)"),
                                       std::string("sqrt(t-3)"),
                                       std::string("sqrt(-t)"),
                                       std::string("arctan(t*1e300)"),
                                       std::string("sin(t*1e300)"),
                                       std::string("cos(t)*sin(t)/ln(t)"),
                                       manyPowers}) {
        ASSERT_TRUE(PlanAgrees(formula, GetParam(), SpecialT));
    }
}

// A chain's last step merged with the accumulator's step on B: each form of chain end with
// each operation after it, with faults and messages in the chain, in the merged operation
// (t = 1 and t*t = 2 divide by zero) and before them. The step counts show the merge took
// place, so that the agreement is that of the merged steps.
TEST_P(PlanPath, AgreesOnChainEndsMergedWithTheAccumulatorStep) {
    struct Row {
        const char* Formula;
        // Counts the final Finish step as well. "sin(t)+t*x" has 4: load t, sine, the product
        // merged with the sum, and Finish. Unmerged, the sum would be a step of its own and the
        // count 5.
        int Steps;
    };
    // The element type is spelled out because a loop over bare nested braces could not deduce it.
    for (const Row& row : std::initializer_list<Row>{{"sin(t)+t*x", 4},
                                                     {"sin(t)-t/x", 4},
                                                     {"sin(t)*(t+x)", 4},
                                                     {"ln(t)/(t-t)", 4},
                                                     {"sin(t)+t*3", 4},
                                                     {"sin(t)-(t+1)", 4},
                                                     {"sin(t)*(t^2)", 4},
                                                     {"sin(t)/(t-1)", 4},
                                                     {"sin(t)+t*3*x", 5},
                                                     {"sin(t)-(t+1)/x", 5},
                                                     {"sin(t)*(t^2-x)", 5},
                                                     {"sqrt(t)/(t*t-x)", 5},
                                                     {"sin(t)+(t*x+1)", 5},
                                                     {"sin(t)-t*t*3", 5},
                                                     {"sin(t)*(t^2+1)", 5},
                                                     {"sin(t)/(t*t-2)", 5},
                                                     {"(t+1)/(t-1)*(t^2+1)/(t*t-2)", 7},
                                                     {"sin(t)+(t-x)^t", 5},
                                                     {"sin(t)+t^x", 4}}) {
        TPostfixProgram program{};
        std::string errorText;
        CompileFormula(row.Formula, errorText, program);
        // An EXPECT, so that a wrong count still lets the comparison of values run. A planner that
        // stopped merging would pass that comparison, which is why the count is checked at all.
        EXPECT_EQ(steps::BodyOf(PlanProgram(program, GetParam())).StepCount, row.Steps)
            << row.Formula;
        ASSERT_TRUE(PlanAgrees(row.Formula, GetParam(), SpecialT));
    }
}

TEST_P(PlanPath, AgreesOnRandomAndMutatedFormulas) {
    // The two paths get different seeds, so together they cover more formulas than one list run
    // twice, and the fixed numbers let a failure be repeated.
    FormulaSource source(GetParam() ? 11 : 12);
    std::mt19937_64 random(GetParam() ? 21 : 22);
    std::uniform_real_distribution<double> wide(-50, 50);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    for (int i = 0; i < 6000; ++i) {
        // Alternates: odd rounds take a mutated formula, even ones a random formula of size 1 to
        // 16.
        std::string formula = i % 2 ? source.Mutated() : source.RandomFormula(1 + source.Pick(16));
        // One t of ordinary size, one with its exponent spread over the whole range of doubles,
        // and one special value. The second can leave the range at either end: 40 * 2^1023 becomes
        // infinity and 0.3 * 2^-1074 becomes zero, and both are meant to reach the evaluators.
        std::vector<double> tValues = {wide(random), std::ldexp(wide(random), exponent(random)),
                                       SpecialT[source.Pick(SpecialT.size())]};
        ASSERT_TRUE(PlanAgrees(formula, GetParam(), tValues));
    }
}

// Sums, products and quotients whose results land near midpoints of doubles, where the
// x87's two roundings and SSE's one differ, and at the ends of the range.
TEST_P(PlanPath, AgreesWhereTheTwoRoundingsDiffer) {
    std::mt19937_64 random(GetParam() ? 31 : 32);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    std::uniform_int_distribution<int> step(-8, 8);
    // The constants vary in length, because the planner picks a step by what the constant allows:
    // 3 and 0.5 have short significands, while 0.1 and 3.0000001 fill theirs. Constants on the
    // left, as in "1-t" and "0.1+t", take other forms of step than those on the right, and
    // "t*t+0.3" carries a result already rounded into a second operation.
    for (const char* formula : {"t+0.5",
                                "t*3.0000001",
                                "t/3",
                                "t*t",
                                "t/0.1",
                                "1/t",
                                "t*t*t",
                                "t^3",
                                "t^4",
                                "sqr(t)",
                                "t+t*0.1",
                                "t*(t+1.25)",
                                "(t+1)/(t+3)",
                                "t*t-t/7",
                                "t^2-t^3",
                                "t+1",
                                "t-3",
                                "1-t",
                                "0.1+t",
                                "t-1000000",
                                "t+0.000001",
                                "t*t+0.3",
                                "0.7-t*t",
                                "t+1.0000000000000002",
                                "t-0.00000000000000000001"}) {
        // Collected afresh for each formula while the generator runs on, so no two formulas share
        // their draws.
        std::vector<double> tValues;
        for (int i = 0; i < 2000; ++i) {
            // Every fourth value keeps this base, from 1/8 up to but not including 16, where t is
            // close in size to the constants it is combined with.
            double base =
                std::ldexp(unit(random), std::uniform_int_distribution<int>(-3, 3)(random));
            // Exponents from -1001 down to -1069, on both sides of 2^-1022 where subnormals begin.
            // Products such as t*t underflow here.
            if (i % 4 == 1) base = std::ldexp(unit(random), -1000 - static_cast<int>(i % 70));
            // Exponents from 300 to 328. The cube stays finite, below 2^990, while t^4 is at least
            // 2^1200 and overflows, so powers are seen both inside and outside the range.
            if (i % 4 == 2) base = std::ldexp(unit(random), 300 + static_cast<int>(i % 30));
            // Exponents from -77 to 79. In a sum with a constant, one operand then often lies far
            // below the other's last bit, which is where a second rounding matters.
            if (i % 4 == 3) base = std::ldexp(unit(random), static_cast<int>(i % 160) - 80);
            // Moves up to eight doubles away, upwards for a positive k and towards zero for a
            // negative one: k = -2 takes two steps down. The smallest base is 2^-1069, which is 32
            // units of the smallest subnormal, so eight steps down still leave t above zero.
            for (int k = step(random); k != 0; k += k > 0 ? -1 : 1)
                base = std::nextafter(base, k > 0 ? INFINITY : 0.0);
            tValues.push_back(base);
        }
        ASSERT_TRUE(PlanAgrees(formula, GetParam(), tValues));
    }
}

// "t+1" compiles, so the entry text reaches both evaluators instead of being replaced by a compile
// error. The check is that plan and program end with the same text; what that text is does not
// enter into it.
TEST_P(PlanPath, KeepsTheSentinelsAndEmptiesOtherTexts) {
    for (std::string entry : {std::string(TextBadExpression), std::string(TextBadNumber),
                              std::string(MessageBadExpression), std::string("Chybny")})
        ASSERT_TRUE(PlanAgrees("t+1", GetParam(), {2.0}, entry));
}

// The generated names stand in for the default indices, so a report says which path failed.
// GoogleTest requires them to be unique within the suite and free of spaces.
INSTANTIATE_TEST_SUITE_P(Arithmetic, PlanPath, ::testing::Values(true, false),
                         [](const auto& info) {
                             return info.param ? std::string("WithFma") : std::string("WithoutFma");
                         });

// Hand-made programs that no formula makes run as they are.
TEST(Plan, RunsAMalformedProgramAsItIs) {
    // Every slot holds a number, so there is neither an end nor an operation to reduce the stack.
    // The planner must decline such a program, shown by Planned being false, and EvaluatePlan must
    // still report a bad expression instead of relying on planned steps.
    TPostfixProgram program;
    program.fill(Number(1));
    const TEvaluationPlan plan = PlanProgram(program);
    EXPECT_FALSE(plan.Planned);
    std::string errorText;
    EvaluatePlan(TFormulaVariables{}, plan, errorText);
    EXPECT_EQ(errorText, MessageBadExpression);
}

// Constant parts are worked out once: a constant power costs nothing per sample, and a
// constant part that faults still faults, at its place.
TEST(Plan, FoldsConstantPartsButNotFaultingOnes) {
    TPostfixProgram program{};
    std::string errorText;
    // The power, the sum 2+3 and their product all fold into one constant, which leaves a single
    // addition with t. Were the power left in the plan, its loop would run again for every sample.
    CompileFormula("1.0000001^99999*(2+3)+t", errorText, program);
    TEvaluationPlan plan = PlanProgram(program);
    EXPECT_EQ(steps::BodyOf(plan).StepCount, 2); // the sum, with one constant, and the end
    // The constant part divides by zero and stands to the right of a logarithm that can fail too.
    // If folding raised its message while planning, or ahead of the logarithm, the order of
    // evaluation would change, and the two values of t below would show it.
    CompileFormula("ln(t)+1/0", errorText, program);
    plan = PlanProgram(program);
    TFormulaVariables variables;
    // ln(0) fails first, so its message must win over the one from 1/0.
    variables.VarT = 0;
    EvaluatePlan(variables, plan, errorText);
    EXPECT_EQ(errorText, MessageBadLogarithm);
    // ln(1) is fine, so evaluation gets as far as the division. The text still holds the
    // logarithm's message from the run before, which must not survive into this result.
    variables.VarT = 1;
    EvaluatePlan(variables, plan, errorText);
    EXPECT_EQ(errorText, MessageDivisionByZero);
}

// The steps a formula's plan holds, one a line, "Finish" left out.
std::vector<std::string> StepsOf(const std::string& formula) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(formula, errorText, program);
    std::vector<std::string> lines;
    // Reads the plan's own dump instead of its fields, so the expected lists below depend on the
    // wording and the number format of steps::Dump: changing either means changing the rows.
    std::istringstream dump(steps::Dump(PlanProgram(program)));
    for (std::string line; std::getline(dump, line);)
        lines.push_back(line);
    // Only a Finish at the very end is removed; one anywhere else would stay in the list and fail
    // the comparison. A list is therefore one shorter than the StepCount of the same plan.
    if (!lines.empty() && lines.back() == "Finish") lines.pop_back();
    return lines;
}

// Which steps each shape of formula gets: every form, every operation and every other code
// at least once. A step that silently fell back to a general one would give the same values
// and pass every other test; here it fails.
TEST(Plan, GivesEachShapeItsSteps) {
    // Steps are written as the operation, the form, then the operands that are leaves. The form
    // names the left and the right operand: VarConst is a variable and a constant, Acc the
    // accumulator, Pop a value taken off the stack. A closing B puts the result in the second
    // register, so BVarB takes B and a variable and leaves B. ThenAdd and its like go on to
    // combine the accumulator with that result, as "Multiply VarVarBThenAdd T X" does for
    // sin(t)+t*x.
    struct Row {
        const char* Formula;
        std::vector<std::string> Steps;
    };
    // The constant decides between steps for the same operator. A division by 3 is DivideShort, by
    // 0.1 DivideConstant, and by 0 the plain Divide, which still has to give its message.
    // Exponents 2 and 4 take PowerSmall, 5 and -1 PowerWhole, and 0.5 the generic power. The rows
    // with ^ after sin(t) keep "Generic(^) AccB" as a separate step, which makes them the ones
    // that show chains in B without merging.
    const std::vector<Row> rows = {
        // Leaves, constants worked out once, and functions.
        {"t", {"LoadVariable T"}},
        {"pi", {"LoadConstant 3.141592653589793"}},
        {"2*3+t", {"AddShort ConstVar 6 T"}},
        {"-t", {"LoadVariable T", "Negate"}},
        {"abs(sqr(t))", {"LoadVariable T", "Square", "Absolute"}},
        {"sin(cos(exp(ln(arctan(sqrt(t))))))",
         {"LoadVariable T", "SquareRoot", "ArcTangent", "NaturalLogarithm", "Exponential", "Cosine",
          "Sine"}},
        {"tan(arcsin(arccos(fa(t))))",
         {"LoadVariable T", "UnaryGeneric(FA)", "UnaryGeneric(ARCCOS)", "UnaryGeneric(ARCSIN)",
          "UnaryGeneric(TAN)"}},
        // Two leaves, and each operation by what its constant allows.
        {"t*x", {"Multiply VarVar T X"}},
        {"t-x", {"Subtract VarVar T X"}},
        {"t+1", {"AddShort VarConst T 1"}},
        {"1-t", {"SubtractShort ConstVar 1 T"}},
        {"t+0", {"Add VarConst T 0"}},
        {"t*3", {"MultiplyShort VarConst T 3"}},
        {"3*t", {"MultiplyShort ConstVar 3 T"}},
        {"t*0.1", {"Multiply VarConst T 0.1"}},
        {"t/3", {"DivideShort VarConst T 3"}},
        {"t/0.1", {"DivideConstant VarConst T 0.1"}},
        {"t/0", {"Divide VarConst T 0"}},
        {"1/t", {"Divide ConstVar 1 T"}},
        {"t^2", {"PowerSmall VarConst T 2"}},
        {"t^4", {"PowerSmall VarConst T 4"}},
        {"t^5", {"PowerWhole VarConst T 5"}},
        {"t^(-1)", {"PowerWhole VarConst T -1"}},
        {"t^0.5", {"Generic(^) VarConst T 0.5"}},
        {"t^x", {"Generic(^) VarVar T X"}},
        {"2^t", {"LoadVariable T", "PowerOfConstant 2"}},
        {"0^t", {"Generic(^) ConstVar 0 T"}}, // a base that fails the guard
        // The accumulator and the stack.
        {"sin(t)+x", {"LoadVariable T", "Sine", "Add AccVar X"}},
        {"sin(t)*3", {"LoadVariable T", "Sine", "MultiplyShort AccConst 3"}},
        {"x-sin(t)", {"LoadVariable T", "Sine", "Subtract VarAcc X"}},
        {"3/sin(t)", {"LoadVariable T", "Sine", "Divide ConstAcc 3"}},
        {"sin(t)/cos(t)",
         {"LoadVariable T", "Sine", "Push", "LoadVariable T", "Cosine", "Divide PopAcc"}},
        {"1/0+t", {"LoadConstant 1", "Divide AccConst 0", "Add AccVar T"}}, // a faulting part
        // Chains in B, with the accumulator's step on B where it does not merge.
        {"sin(t)^(t*x)", {"LoadVariable T", "Sine", "Multiply VarVarB T X", "Generic(^) AccB"}},
        {"sin(t)+2*t", {"LoadVariable T", "Sine", "MultiplyShort ConstVarB 2 T", "Add AccB"}},
        {"sin(t)^(t*3*x)",
         {"LoadVariable T", "Sine", "MultiplyShort VarConstB T 3", "Multiply BVarB X",
          "Generic(^) AccB"}},
        {"sin(t)^(t*x*3)",
         {"LoadVariable T", "Sine", "Multiply VarVarB T X", "MultiplyShort BConstB 3",
          "Generic(^) AccB"}},
        {"sin(t)^(x*(t*3))",
         {"LoadVariable T", "Sine", "MultiplyShort VarConstB T 3", "Multiply VarBB X",
          "Generic(^) AccB"}},
        {"sin(t)^(3*(t*x))",
         {"LoadVariable T", "Sine", "Multiply VarVarB T X", "MultiplyShort ConstBB 3",
          "Generic(^) AccB"}},
        // Chain ends merged with the accumulator's step on B.
        {"sin(t)+t*x", {"LoadVariable T", "Sine", "Multiply VarVarBThenAdd T X"}},
        {"sin(t)-t*3", {"LoadVariable T", "Sine", "MultiplyShort VarConstBThenSubtract T 3"}},
        {"sin(t)*(t*3*x)",
         {"LoadVariable T", "Sine", "MultiplyShort VarConstB T 3", "Multiply BVarBThenMultiply X"}},
        {"sin(t)/(t*x+1)",
         {"LoadVariable T", "Sine", "Multiply VarVarB T X", "AddShort BConstBThenDivide 1"}},
        {"sin(t)+t^x", {"LoadVariable T", "Sine", "Generic(^) VarVarBThenAdd T X"}},
        // The benchmarks' formulas.
        {"t^2+2*t+1",
         {"PowerSmall VarConst T 2", "MultiplyShort ConstVarB 2 T", "Add AccB",
          "AddShort AccConst 1"}},
        {"(t+1)/(t-1)*(t^2+1)/(t*t-2)",
         {"AddShort VarConst T 1", "SubtractShort VarConstBThenDivide T 1",
          "PowerSmall VarConstB T 2", "AddShort BConstBThenMultiply 1", "Multiply VarVarB T T",
          "SubtractShort BConstBThenDivide 2"}},
    };
    // Whole lists are compared, so an extra, missing or reordered step fails as well as a wrong
    // one. EXPECT lets the loop go on, and one run then reports every shape that changed.
    for (const Row& row : rows)
        EXPECT_EQ(StepsOf(row.Formula), row.Steps) << row.Formula;
}

// The plan keeps the logarithms of 32 constant bases; a power past them runs as the
// evaluator's power (here after a spill, chosen before the terms on its left had taken
// the last logarithm).
TEST(Plan, WorksOutTheLogarithmsOfTheFirst32ConstantBases) {
    // Makes 33 powers, one more than the plan has room for. They all have the base 2 and still use
    // up the 32 places, so a logarithm is kept for each power and not shared between equal bases.
    std::string formula = "2^t";
    for (int term = 2; term <= 33; ++term)
        formula += "+2^t";
    const std::vector<std::string> steps = StepsOf(formula);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "PowerOfConstant 2"), 32);
    // Guards the index below, which would wrap around on a list of fewer than two steps.
    ASSERT_GE(steps.size(), 2u);
    // The last power has no logarithm of its own and runs as the generic step on the constant and
    // t. PowerOfConstant takes its exponent from the accumulator, so the sum so far was pushed to
    // make room; that is why the closing addition takes its left operand from the stack, although
    // the generic step did not need the exponent loaded first.
    EXPECT_EQ(steps[steps.size() - 2], "Generic(^) ConstVar 2 T");
    EXPECT_EQ(steps.back(), "Add PopAcc");
}

} // namespace
