// The evaluator: values, every guard's message, the faults of the run time, the sentinel
// pass-through, the threshold, and the stack's safety on programs no formula makes.
#include "tests/formula/FormulaTestSupport.h"

#include "platform/core/RunTime.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string_view>

using namespace formula_test;

namespace {

using test_support::PrintTo;
using test_support::RowName;

// Given by their bits so that zero-tolerance rows compare against one exact double. HalfPi differs
// from Pi only in the exponent, 0x3FF against 0x400, and MinusHalfPi only adds the sign bit,
// giving 0xBFF.
constexpr double Pi = std::bit_cast<double>(0x400921FB54442D18ULL);
constexpr double HalfPi = std::bit_cast<double>(0x3FF921FB54442D18ULL);
constexpr double MinusHalfPi = std::bit_cast<double>(0xBFF921FB54442D18ULL);
constexpr double Infinity = std::numeric_limits<double>::infinity();
// The largest double below the one nearest 1e-15, so no other double fits between a passing and a
// failing argument.
const double BelowOneEMinus15 = std::nextafter(1e-15, 0.0);

// --- Values -----------------------------------------------------------------------------

struct ValueRow {
    std::string Name;
    std::string Formula;
    double T;
    double Expected;
    double Tolerance; // 0: the same bits, sign of zero included
};

class EvaluateGives : public ::testing::TestWithParam<ValueRow> {};

TEST_P(EvaluateGives, TheValue) {
    const ValueRow& row = GetParam();
    Outcome outcome = CompileAndEvaluate(row.Formula, row.T);
    // Checked first because a refused formula also returns 0.0, which would otherwise satisfy a
    // row that expects 0.
    ASSERT_EQ(outcome.ErrorText, "");
    EXPECT_TRUE(test_support::SameBitsOrNear(outcome.Value, row.Expected, row.Tolerance));
}

// The rows with tolerance 0 fix grouping and signs as well as values. 2^3^2 is (2^3)^2 = 64, not
// 2^9 = 512; 8/4/2 is 1, not 4; -t^2 at 3 is -(3^2) = -9. Minus zero survives negation and sqrt.
// At 1e-200, t*t would be 1e-400 and becomes 0 without a fault. Doubles near 1e15 are 0.125 apart,
// so the 0.2 allowed for 1/0.000000000000001 lets the quotient be one step off.
INSTANTIATE_TEST_SUITE_P(
    Formulas, EvaluateGives,
    ::testing::Values(
        ValueRow{"DefaultFormula", "3*sin(6*t)", 0.25, 3 * std::sin(1.5), 1e-15},
        ValueRow{"NegatedSquare", "-t^2", 3, -9, 0},
        ValueRow{"PowerFromTheLeft", "2^3^2", 0, 64, 0}, ValueRow{"Precedence", "1+2*3", 0, 7, 0},
        ValueRow{"VariableX", "x", 5, 0, 0}, ValueRow{"VariableY", "y", 5, 0, 0},
        ValueRow{"VariableZ", "z", 5, 0, 0}, ValueRow{"VariableR", "r", 5, 0, 0},
        ValueRow{"VariableS", "s", 5, 0, 0}, ValueRow{"VariableK", "k", 5, 0, 0},
        ValueRow{"VariableN", "n", 5, 0, 0}, ValueRow{"VariableT", "t", 5, 5, 0},
        ValueRow{"OtherVariablesAddNothing", "2*t+x", 1.25, 2.5, 0},
        ValueRow{"NegativeWholeExponent", "2^(-1)", 0, 0.5, 0},
        ValueRow{"NegativeBaseWholeExponent", "(-2)^3", 0, -8, 0},
        ValueRow{"ZeroToTheZero", "0^0", 0, 1, 0},
        ValueRow{"RealExponent", "2^0.5", 0, std::sqrt(2.0), 2e-16},
        ValueRow{"WholeExponentWrittenWithPoint", "t^2.0", -3, 9, 0},
        ValueRow{"NegationAfterPower", "-2^2", 0, -4, 0},
        ValueRow{"DivisorAtTheThreshold", "1/0.000000000000001", 0, 1e15, 0.2},
        ValueRow{"LogarithmAtTheThreshold", "ln(0.000000000000001)", 0, -34.538776394910684, 1e-13},
        ValueRow{"TangentOfQuarterPi", "tan(pi/4)", 0, 1, 1e-15},
        ValueRow{"TangentOfNegativeArgument", "tan(t)", -1, std::tan(-1.0), 1e-15},
        ValueRow{"SquareRootOfZero", "sqrt(0)", 0, 0, 0},
        ValueRow{"SquareRootOfMinusZero", "sqrt(-0)", 0, -0.0, 0},
        ValueRow{"SquareRoot", "sqrt(t)", 2.25, 1.5, 0},
        ValueRow{"NegationOfZeroIsMinusZero", "-t", 0, -0.0, 0},
        ValueRow{"ArcSinOfOne", "arcsin(1)", 0, HalfPi, 0},
        ValueRow{"ArcSinOfMinusOne", "arcsin(-1)", 0, MinusHalfPi, 0},
        ValueRow{"ArcSinOfHalf", "arcsin(0.5)", 0, Pi / 6, 2e-16},
        ValueRow{"ArcSinOfZero", "arcsin(0)", 0, 0, 0},
        ValueRow{"ArcCosOfMinusOne", "arccos(-1)", 0, Pi, 0},
        ValueRow{"ArcCosOfOne", "arccos(1)", 0, 0, 0},
        ValueRow{"ArcCosOfZero", "arccos(0)", 0, HalfPi, 0},
        ValueRow{"ArcCosOfHalf", "arccos(0.5)", 0, Pi / 3, 3e-16},
        ValueRow{"ArcCosNearOne", "arccos(t)", std::nextafter(1.0, 0.0),
                 std::acos(std::nextafter(1.0, 0.0)), 1e-23},
        ValueRow{"ArcTan", "arctan(1)", 0, Pi / 4, 1e-16},
        ValueRow{"Sine", "sin(t)", 1, std::sin(1.0), 1e-16}, ValueRow{"Cosine", "cos(0)", 0, 1, 0},
        ValueRow{"Exponential", "exp(1)", 0, M_E, 5e-16}, ValueRow{"Square", "sqr(t)", -3, 9, 0},
        ValueRow{"Absolute", "abs(t)", -2.5, 2.5, 0}, ValueRow{"Pi", "pi", 0, Pi, 0},
        ValueRow{"FactorialOfZero", "fa(0)", 0, 1, 0}, ValueRow{"FactorialOfOne", "fa(1)", 0, 1, 0},
        ValueRow{"FactorialOfFive", "fa(5)", 0, 120, 0},
        ValueRow{"FactorialOfTwelve", "fa(12)", 0, 479001600, 0},
        ValueRow{"FactorialOfThirteen", "fa(13)", 0, 6227020800.0, 0},
        ValueRow{"FactorialOfMinusZero", "fa(-0)", 0, 1, 0},
        ValueRow{"DifferenceFromTheLeft", "3-2-1", 0, 0, 0},
        ValueRow{"QuotientFromTheLeft", "8/4/2", 0, 1, 0},
        ValueRow{"DecimalComma", "t*2,5", 2, 5, 0},
        ValueRow{"UnderflowIsSilent", "t*t", 1e-200, 0, 0},
        ValueRow{"SubnormalIsKept", "t/2", DBL_MIN, DBL_MIN / 2, 0},
        ValueRow{"SineOfHugeArgument", "sin(t)", 1e22, -0.8522008497671888, 1e-15}),
    RowName());

// --- Messages ---------------------------------------------------------------------------

struct MessageRow {
    std::string Name;
    std::string Formula;
    double T;
    // A view, so the text it points to must outlive the row.
    std::string_view Message;
};

class EvaluateReports : public ::testing::TestWithParam<MessageRow> {};

TEST_P(EvaluateReports, TheMessage) {
    const MessageRow& row = GetParam();
    Outcome outcome = CompileAndEvaluate(row.Formula, row.T);
    EXPECT_EQ(outcome.ErrorText, row.Message);
    // Whatever the guard, the value beside a message is zero, even when part of the formula was
    // already computed.
    EXPECT_EQ(outcome.Value, 0.0);
}

// Several rows settle which test comes first. (-8)^(1/3) is refused although -2 is a real cube
// root, since the exponent is not whole. fa(-3000000000) must give the message: rounding it to a
// 32-bit integer first would raise EInvalidOp, as fa(3000000000) does. In ln(0)+1/0 the logarithm
// is evaluated before the division, and in sqrt(-1)* the root fails before the product misses its
// operand. 2T compiles to two values with no operator to join them.
INSTANTIATE_TEST_SUITE_P(
    Formulas, EvaluateReports,
    ::testing::Values(
        MessageRow{"RootOfNegativeBase", "(-8)^(1/3)", 0, MessageBadPowerBase},
        MessageRow{"RealPowerOfZero", "0^0.5", 0, MessageBadPowerBase},
        MessageRow{"RealPowerBelowThreshold", "t^0.5", BelowOneEMinus15, MessageBadPowerBase},
        MessageRow{"DivisionByZero", "1/0", 0, MessageDivisionByZero},
        MessageRow{"DivisionBelowThreshold", "1/0.0000000000000009", 0, MessageDivisionByZero},
        MessageRow{"DivisionByNegativeTiny", "1/t", -BelowOneEMinus15, MessageDivisionByZero},
        MessageRow{"LogarithmOfZero", "ln(0)", 0, MessageBadLogarithm},
        MessageRow{"LogarithmOfNegative", "ln(-1)", 0, MessageBadLogarithm},
        MessageRow{"LogarithmBelowThreshold", "ln(t)", BelowOneEMinus15, MessageBadLogarithm},
        MessageRow{"TangentOfHalfPi", "tan(pi/2)", 0, MessageUndefinedTangent},
        MessageRow{"TangentOfMinusHalfPi", "tan(-pi/2)", 0, MessageUndefinedTangent},
        MessageRow{"RootOfNegative", "sqrt(-1)", 0, MessageNegativeRoot},
        MessageRow{"ArcSinAboveOne", "arcsin(1.5)", 0, MessageBadArcSin},
        MessageRow{"ArcSinJustBelowMinusOne", "arcsin(t)", std::nextafter(-1.0, -2.0),
                   MessageBadArcSin},
        MessageRow{"ArcCosAboveOne", "arccos(2)", 0, MessageBadArcCos},
        MessageRow{"ArcCosBelowMinusOne", "arccos(-2)", 0, MessageBadArcCos},
        MessageRow{"FactorialOfFraction", "fa(2.5)", 0, MessageBadFactorial},
        MessageRow{"FactorialOfNegative", "fa(-1)", 0, MessageBadFactorial},
        MessageRow{"FactorialOfHugeNegativeIsTestedBeforeRounding", "fa(-3000000000)", 0,
                   MessageBadFactorial},
        MessageRow{"OperandsSideBySide", "2T", 0, MessageBadExpression},
        MessageRow{"PiBeforeGroup", "PI(2)", 0, MessageBadExpression},
        // Too few values for an operator or function, or none at all.
        MessageRow{"TrailingProduct", "3*", 0, MessageBadExpression},
        MessageRow{"TrailingSum", "2+", 0, MessageBadExpression},
        MessageRow{"LeadingOperator", "*3", 0, MessageBadExpression},
        MessageRow{"EmptyArgument", "sin()", 0, MessageBadExpression},
        MessageRow{"LoneMinus", "-", 0, MessageBadExpression},
        MessageRow{"EmptyProgram", "+", 0, MessageBadExpression},
        MessageRow{"OnlyParentheses", "()", 0, MessageBadExpression},
        // The first failing guard ends the run.
        MessageRow{"FirstGuardWins", "ln(0)+1/0", 0, MessageBadLogarithm},
        MessageRow{"GuardBeforeMissingOperand", "sqrt(-1)*", 0, MessageNegativeRoot}),
    RowName());

// The compiler holds the table to one row per message in order; what it cannot see is a
// text left empty or given twice, which would show a blank box or make two messages one.
// The sentinels and the evaluator's "Chybný výraz" are different texts by their bytes.
TEST(MessageTable, EveryMessageHasATextOfItsOwn) {
    std::set<std::string_view> texts;
    // Relies on the enumerators running from 0 without gaps, with Count last; a message placed
    // after Count would go untested.
    for (std::size_t value = 0; value < static_cast<std::size_t>(TFormulaMessage::Count); ++value) {
        const auto message = static_cast<TFormulaMessage>(value);
        const std::string_view text = MessageText(message);
        // None stands for no error, so it alone must have an empty text, and it is kept out of the
        // set and the gloss checks.
        if (message == TFormulaMessage::None) {
            EXPECT_TRUE(text.empty());
            continue;
        }
        EXPECT_FALSE(text.empty()) << "message " << value;
        // insert reports false in second when an equal text is already in the set, which is how a
        // duplicate is caught.
        EXPECT_TRUE(texts.insert(text).second) << "message " << value << " repeats " << text;
        // Every message reaches the render tool's reader with an English gloss, found by
        // its text.
        EXPECT_FALSE(GlossOf(text).empty()) << "message " << value << " has no gloss";
        // Ties the two ways of reaching a row together: the search by text must end at the row the
        // enumerator's value indexes.
        EXPECT_EQ(GlossOf(text), MessageTable[value].Gloss);
    }
    // A text that belongs to no message, such as that of a run-time fault, gets an empty gloss and
    // not some other message's.
    EXPECT_TRUE(GlossOf("").empty());
    EXPECT_TRUE(GlossOf("Floating point overflow").empty());
}

// --- Faults of the run time -------------------------------------------------------------

enum class Fault { InvalidOp, ZeroDivide, Overflow };

struct FaultRow {
    std::string Name;
    std::string Formula;
    double T;
    Fault Expected;
};

// EXPECT_THROW needs its type at compile time, hence one case per fault. A new enumerator needs a
// case here too: without one, action would not be called and the test would pass unchecked.
void ExpectFault(Fault fault, const std::function<void()>& action) {
    switch (fault) {
    case Fault::InvalidOp:
        EXPECT_THROW(action(), EInvalidOp);
        break;
    case Fault::ZeroDivide:
        EXPECT_THROW(action(), EZeroDivide);
        break;
    case Fault::Overflow:
        EXPECT_THROW(action(), EOverflow);
        break;
    }
}

class EvaluateFaults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(EvaluateFaults, WithTheRunTimeException) {
    // The lambda delays the evaluation until EXPECT_THROW is in place to catch what it raises.
    ExpectFault(GetParam().Expected, [&] { CompileAndEvaluate(GetParam().Formula, GetParam().T); });
}

// Faults differ from messages in that they leave as exceptions. The exponent must fit 32 bits
// after rounding, so 2147483647.5 is already too large. A negative whole power is computed from
// the magnitude and then inverted: 2^(-2147483648) overflows on the way up, while
// 0.5^(-2147483647) shrinks to 0 and the inversion divides by zero. exp(1000), about 2e434, fits
// an extended value but not a double, whereas exp(20000) fits neither; both must end in the same
// overflow. fa(171) is about 1.2e309, just past the largest double, 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Formulas, EvaluateFaults,
    ::testing::Values(
        FaultRow{"ZeroToNegativeWholePower", "0^(-1)", 0, Fault::ZeroDivide},
        FaultRow{"ExponentBeyondInt32", "2^2147483648", 0, Fault::InvalidOp},
        FaultRow{"ExponentBelowInt32", "2^(-2147483649)", 0, Fault::InvalidOp},
        FaultRow{"FractionalExponentRoundingOutOfRange", "2^2147483647.5", 0, Fault::InvalidOp},
        FaultRow{"FactorialBeyondInt32", "fa(3000000000)", 0, Fault::InvalidOp},
        FaultRow{"FactorialPastTheDoubleRange", "fa(171)", 0, Fault::Overflow},
        FaultRow{"ExponentialTooLargeForDouble", "exp(1000)", 0, Fault::Overflow},
        FaultRow{"ExponentialTooLargeForExtended", "exp(20000)", 0, Fault::Overflow},
        FaultRow{"RealPowerTooLarge", "10^400.5", 0, Fault::Overflow},
        FaultRow{"ProductTooLarge", "t*t", 1e200, Fault::Overflow},
        FaultRow{"SquareTooLarge", "sqr(t)", 1e200, Fault::Overflow},
        FaultRow{"SumTooLarge", "t+t", DBL_MAX, Fault::Overflow},
        FaultRow{"QuotientTooLarge", "t/0.001", DBL_MAX, Fault::Overflow},
        FaultRow{"WholePowerTooLarge", "2^1024", 0, Fault::Overflow},
        FaultRow{"LargestExponentOfGrowingBase", "1.5^2147483647", 0, Fault::Overflow},
        FaultRow{"MostNegativeExponentUsesItsMagnitude", "2^(-2147483648)", 0, Fault::Overflow},
        FaultRow{"ShrinkingBaseToMostNegativeExponent", "0.5^(-2147483647)", 0, Fault::ZeroDivide},
        FaultRow{"InfinityMinusInfinity", "t-t", Infinity, Fault::InvalidOp},
        FaultRow{"SineOfInfinity", "sin(t)", Infinity, Fault::InvalidOp},
        FaultRow{"TangentOfInfinity", "tan(t)", Infinity, Fault::InvalidOp},
        FaultRow{"ZeroTimesInfinity", "0*t", Infinity, Fault::InvalidOp}),
    RowName());

// --- Threshold --------------------------------------------------------------------------

struct ThresholdRow {
    // One formula is run at two values of t; Message belongs to the smaller one, and the larger
    // must give no message.
    std::string Name;
    std::string Formula;
    std::string_view Message;
};

class ThresholdGuard : public ::testing::TestWithParam<ThresholdRow> {};

// The extended value nearest 1e-15 lies below the double nearest 1e-15 and above the next
// double down, so exactly one of the two passes.
TEST_P(ThresholdGuard, NearestDoublePassesNextBelowFails) {
    EXPECT_EQ(CompileAndEvaluate(GetParam().Formula, 1e-15).ErrorText, "");
    EXPECT_EQ(CompileAndEvaluate(GetParam().Formula, BelowOneEMinus15).ErrorText,
              GetParam().Message);
}

// The negated divisor shows that the guard takes the magnitude: -1e-15 passes although it is below
// the threshold as a signed number, and its neighbour nearer to zero fails. t^0.5 has a fractional
// exponent because a whole one is not held to this threshold, as 0^0 = 1 shows.
INSTANTIATE_TEST_SUITE_P(
    Guards, ThresholdGuard,
    ::testing::Values(ThresholdRow{"Divisor", "1/t", MessageDivisionByZero},
                      ThresholdRow{"NegativeDivisor", "1/(-t)", MessageDivisionByZero},
                      ThresholdRow{"Logarithm", "ln(t)", MessageBadLogarithm},
                      ThresholdRow{"RealPowerBase", "t^0.5", MessageBadPowerBase}),
    RowName());

TEST(ThresholdGuard, CosineIsComparedInExtendedPrecision) {
    // cos(pi/2 rounded to a double) is about 6.1e-17 in extended precision: below 1e-15.
    EXPECT_EQ(CompileAndEvaluate("tan(t)", HalfPi).ErrorText, MessageUndefinedTangent);
    // Off pi/2 by about 1e-15 the cosine is about 1e-15 and decides by its side.
    EXPECT_EQ(CompileAndEvaluate("tan(t)", HalfPi - 1.2e-15).ErrorText, "");
    // Doubles near pi/2 are 2.2e-16 apart, so the offsets are rounded to whole steps. 1.2e-15
    // becomes 5 steps, 1.11e-15, and 0.8e-15 becomes 4 steps, 0.89e-15. Adding the 6.1e-17 by
    // which HalfPi falls short of pi/2 gives cosines of about 1.17e-15 and 0.95e-15, one on each
    // side of the threshold. Offsets closer to 1e-15 could round to the wrong side.
    EXPECT_EQ(CompileAndEvaluate("tan(t)", HalfPi - 0.8e-15).ErrorText, MessageUndefinedTangent);
}

// --- Error text on entry ----------------------------------------------------------------

// A program that would report "Chybný výraz" if it ran: two values side by side.
TPostfixProgram TwoValues() {
    TPostfixProgram program;
    // Every slot must be filled, since the array starts out uninitialised; the end markers make
    // the program stop after its second value.
    program.fill({KindEnd, 0.0});
    program[0] = Number(1);
    program[1] = Number(2);
    return program;
}

class SentinelOnEntry : public ::testing::TestWithParam<std::string_view> {};

// A run would replace the text with MessageBadExpression, so finding the sentinel unchanged proves
// that the program was never started.
TEST_P(SentinelOnEntry, PassesThroughWithoutRunning) {
    std::string errorText(GetParam());
    TFormulaVariables variables;
    EvaluateProgram(variables, TwoValues(), errorText);
    EXPECT_EQ(errorText, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sentinels, SentinelOnEntry,
                         ::testing::Values(TextBadExpression, TextBadNumber), [](const auto& info) {
                             // The parameters are texts with a space in them, which GoogleTest
                             // does not accept in a test name, so each is mapped to a plain word.
                             return info.param == TextBadExpression ? std::string("BadExpression")
                                                                    : std::string("BadNumber");
                         });

struct EntryTextRow {
    std::string Name;
    std::string Text;
};

class OtherTextOnEntry : public ::testing::TestWithParam<EntryTextRow> {};

TEST_P(OtherTextOnEntry, IsEmptiedAndTheProgramRuns) {
    std::string errorText = GetParam().Text;
    TPostfixProgram program{};
    // The compiler gets a string of its own, so the row's text reaches EvaluateProgram exactly as
    // written.
    std::string compileError;
    CompileFormula("t+1", compileError, program);
    TFormulaVariables variables;
    variables.VarT = 2;
    // With t = 2 the result 3 shows that the program really ran; an emptied text alone would not
    // prove it.
    EXPECT_EQ(EvaluateProgram(variables, program, errorText), 3.0);
    EXPECT_EQ(errorText, "");
}

// Only the exact bytes of a sentinel stop the run.
INSTANTIATE_TEST_SUITE_P(
    Texts, OtherTextOnEntry,
    ::testing::Values(EntryTextRow{"ChybnyVyrazWithDiacritics", std::string(MessageBadExpression)},
                      EntryTextRow{"EvaluatorMessage", std::string(MessageDivisionByZero)},
                      EntryTextRow{"SentinelWithTrailingSpace", "Chybny vyraz "},
                      EntryTextRow{"SentinelInLowerCase", "chybne cislo"},
                      EntryTextRow{"SentinelPrefix", "Chybny"}),
    RowName());

// The caller need not check between the two calls as long as it passes the same string to both:
// the sentinel left for 1.2.3 comes out of the evaluation unchanged.
TEST(EvaluateProgram, CompileFailureReachesTheFirstEvaluation) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula("1.2.3", errorText, program);
    TFormulaVariables variables;
    EvaluateProgram(variables, program, errorText);
    EXPECT_EQ(errorText, TextBadNumber);
}

// One compiled program can be evaluated again and again, as drawing a curve over many t requires.
// The formula mixes operators, functions, a variable and constants so that a slot overwritten with
// an intermediate result would show.
TEST(EvaluateProgram, LeavesTheProgramAsItWasAndRepeats) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula("3*sin(6*t)-t^2/fa(3)", errorText, program);
    // A full copy, taken before the first run, so that changes made by either evaluation are seen.
    const TPostfixProgram before = program;
    TFormulaVariables variables;
    variables.VarT = 0.7;
    double first = EvaluateProgram(variables, program, errorText);
    double second = EvaluateProgram(variables, program, errorText);
    // Compared as bits, which is stricter than ==: that would take 0.0 and -0.0 as equal.
    EXPECT_EQ(Bits(first), Bits(second));
    // Covers the whole array, including the slots after the end marker, which an evaluation has no
    // reason to touch.
    for (std::size_t slot = 0; slot < program.size(); ++slot) {
        EXPECT_EQ(program[slot].Kind, before[slot].Kind) << "slot " << slot;
        EXPECT_EQ(Bits(program[slot].Value), Bits(before[slot].Value)) << "slot " << slot;
    }
}

// --- Programs no formula makes: the stack stays within bounds ---------------------------

struct HandProgramRow {
    std::string Name;
    std::vector<TFormulaToken> Tokens; // the rest of the 256 slots repeat Filler
    // KindEnd ends the program after Tokens; another kind leaves it without an end marker, so only
    // the size of the array can stop the run.
    TFormulaToken Filler;
};

class HandMadeProgram : public ::testing::TestWithParam<HandProgramRow> {};

TEST_P(HandMadeProgram, ReportsChybnyVyraz) {
    TPostfixProgram program;
    // The filler goes in first and the row's tokens then overwrite the front. Nothing checks the
    // length, so Tokens must not hold more than 256 entries.
    program.fill(GetParam().Filler);
    for (std::size_t slot = 0; slot < GetParam().Tokens.size(); ++slot)
        program[slot] = GetParam().Tokens[slot];
    std::string errorText;
    TFormulaVariables variables;
    EvaluateProgram(variables, program, errorText);
    EXPECT_EQ(errorText, MessageBadExpression);
}

// Operators and functions with nothing on the stack must not read below its bottom, and 256 values
// in a row must not write past its top or run on beyond the last slot. A lone value before ^
// leaves one operand missing. An opening parenthesis and KindBadNumber are token kinds that have
// no place in a finished program, and they too must end in the message.
INSTANTIATE_TEST_SUITE_P(
    Programs, HandMadeProgram,
    ::testing::Values(HandProgramRow{"NoToken", {}, Token(KindEnd)},
                      HandProgramRow{"OnlyOperators", {}, Token('+')},
                      HandProgramRow{"OnlyFunctions", {}, Token(CodeSin)},
                      HandProgramRow{
                          "OperatorAfterOneValue", {Number(1), Token('^')}, Token(KindEnd)},
                      HandProgramRow{"NoEndMarkerAndEveryTokenAValue", {}, Number(1)},
                      HandProgramRow{"OpeningParenthesis", {Number(1), Token('(')}, Token(KindEnd)},
                      HandProgramRow{"BadNumberKind", {Token(KindBadNumber)}, Token(KindEnd)}),
    RowName());

} // namespace
