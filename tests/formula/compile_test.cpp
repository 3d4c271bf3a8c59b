// The compiler: ScanToken on code strings, the programs of the precedence table, the
// failure texts and the limits of the program and of the operator stack.
#include "tests/formula/FormulaTestSupport.h"

#include "platform/core/RunTime.h"

#include <cmath>

using namespace formula_test;

namespace {

using test_support::PrintTo;
using test_support::RowName;

// Given as bits because ProgramIs compares values bit by bit, so the constant must be exactly the
// double that the compiler stores.
constexpr double Pi = std::bit_cast<double>(0x400921FB54442D18ULL);

// --- ScanToken --------------------------------------------------------------------------

struct ScanRow {
    std::string Name;
    std::string Code;
    // Counted from 1: in "12.5*T" position 5 is the '*', and both 0 and 7 lie outside.
    int Position;
    bool Result;
    unsigned char Kind;
    int Length;   // expected length; Untouched when ScanToken must leave it alone
    double Value; // expected value; compared only when Length is not Untouched and Kind is a number
};

// The test presets the output arguments to these values, which no row expects as a scanned result,
// so a write by ScanToken where none is allowed shows up.
constexpr int Untouched = -77;
constexpr double UntouchedValue = -7.5;
constexpr unsigned char UntouchedKind = 0x01;

class ScanTokenReads : public ::testing::TestWithParam<ScanRow> {};

TEST_P(ScanTokenReads, KindLengthAndValue) {
    const ScanRow& row = GetParam();
    unsigned char kind = UntouchedKind;
    double value = UntouchedValue;
    int length = Untouched;
    ASSERT_EQ(ScanToken(row.Code, row.Position, kind, value, length), row.Result);
    EXPECT_EQ(int(kind), int(row.Kind));
    EXPECT_EQ(length, row.Length);
    // Only a good number may write the value. A bad one sets the kind and the length but leaves
    // the value alone, so the 0 in such rows is a filler that is never compared.
    if (row.Kind == KindNumber)
        EXPECT_EQ(Bits(value), Bits(row.Value)) << value << " vs " << row.Value;
    else
        EXPECT_EQ(Bits(value), Bits(UntouchedValue)) << "value must be left alone";
}

// The scan starts at the position and never looks back: from 2, "12.5" reads as 2.5 with length 3.
// A bad number is taken whole, so "1.2.3" has length 5 instead of ending at the second point. A
// sign belongs to a number only after an exponent letter: "2E-3" is one token, "2-3" stops after
// the 2.
INSTANTIATE_TEST_SUITE_P(
    CodeStrings, ScanTokenReads,
    ::testing::Values(ScanRow{"NumberAtStart", "12.5*T", 1, true, KindNumber, 4, 12.5},
                      ScanRow{"NumberFromItsMiddle", "12.5*T", 2, true, KindNumber, 3, 2.5},
                      ScanRow{"OperatorLeavesLengthAndValue", "12.5*T", 5, true, '*', Untouched, 0},
                      ScanRow{"VariableLeavesLengthAndValue", "12.5*T", 6, true, 'T', Untouched, 0},
                      ScanRow{"PastTheEndIsFalse", "12.5*T", 7, false, UntouchedKind, Untouched, 0},
                      ScanRow{"PositionZeroIsFalse", "12.5*T", 0, false, UntouchedKind, Untouched,
                              0},
                      ScanRow{"EmptyCodeIsFalse", "", 1, false, UntouchedKind, Untouched, 0},
                      ScanRow{"ExponentWithSign", "2E-3", 1, true, KindNumber, 4, 0.002},
                      ScanRow{"ExponentWithoutDigitIsBad", "2E+", 1, true, KindBadNumber, 3, 0},
                      ScanRow{"SignWithoutExponentEndsNumber", "2-3", 1, true, KindNumber, 1, 2.0},
                      ScanRow{"TwoPointsIsBad", "1.2.3", 1, true, KindBadNumber, 5, 0},
                      ScanRow{"AdjacentPointsIsBad", "1..2", 1, true, KindBadNumber, 4, 0},
                      ScanRow{"NumberEndsAtParenthesis", "6.28)", 1, true, KindNumber, 4, 6.28},
                      ScanRow{"FunctionCode", "\xC8(T)", 1, true, CodeSin, Untouched, 0},
                      ScanRow{"NegationCode", "\xC7T", 1, true, CodeNeg, Untouched, 0},
                      ScanRow{"PiLetter", "P*T", 1, true, 'P', Untouched, 0}),
    RowName());

// --- Programs ---------------------------------------------------------------------------

struct ProgramRow {
    std::string Name;
    std::string Formula;
    // The tokens in postfix order, without the end markers: ProgramIs expects KindEnd in each slot
    // after these.
    std::vector<TFormulaToken> Program;
};

class CompileFormulaGives : public ::testing::TestWithParam<ProgramRow> {};

TEST_P(CompileFormulaGives, TheProgram) {
    const ProgramRow& row = GetParam();
    TPostfixProgram program;
    program.fill({'?', 123.0}); // every slot must be rewritten
    // A successful compilation must clear the text itself, because callers tell success from
    // failure by its being empty.
    std::string errorText = "stale";
    CompileFormula(row.Formula, errorText, program);
    EXPECT_EQ(errorText, "");
    EXPECT_TRUE(ProgramIs(program, row.Program));
}

// The kinds are upper-case letters whatever the formula's case: "-t^2" and "SIN(T)^2" both give T.
const TFormulaToken Plus = Token('+'), Minus = Token('-'), Times = Token('*'), Power = Token('^'),
                    Neg = Token(CodeNeg), Sin = Token(CodeSin), T = Token('T'), X = Token('X'),
                    Y = Token('Y'), Z = Token('Z'), K = Token('K');

// The order of the tokens shows the grouping. "-t^2" negates last, so it means -(t^2); "2^3^2" is
// (2^3)^2 = 64, not 512. Missing or surplus operands are no compile error: "3*" and "2T" compile
// as they stand, and "+" and "()" give an empty program with no error text.
INSTANTIATE_TEST_SUITE_P(
    Formulas, CompileFormulaGives,
    ::testing::Values(
        ProgramRow{"DefaultFormula", "3*sin(6*t)", {Number(3), Number(6), T, Times, Sin, Times}},
        ProgramRow{"NegationBindsLooserThanPower", "-t^2", {T, Number(2), Power, Neg}},
        ProgramRow{
            "PowerGroupsFromTheLeft", "2^3^2", {Number(2), Number(3), Power, Number(2), Power}},
        ProgramRow{"ProductBeforeSum", "1+2*3", {Number(1), Number(2), Number(3), Times, Plus}},
        ProgramRow{"Parentheses", "(1+2)*3", {Number(1), Number(2), Plus, Number(3), Times}},
        ProgramRow{"NegatedFunctionPlusOne", "-sin(t)+1", {T, Sin, Neg, Number(1), Plus}},
        ProgramRow{"NegatedExponent", "2^(-t)", {Number(2), T, Neg, Power}},
        ProgramRow{"FunctionBindsTighterThanPower", "SIN(T)^2", {T, Sin, Number(2), Power}},
        ProgramRow{"NegationBindsLooserThanProduct", "-2*3", {Number(2), Number(3), Times, Neg}},
        ProgramRow{"NegationBindsTighterThanSum", "-T+1", {T, Neg, Number(1), Plus}},
        ProgramRow{
            "DifferenceFromTheLeft", "3-2-1", {Number(3), Number(2), Minus, Number(1), Minus}},
        ProgramRow{
            "QuotientFromTheLeft", "8/4*2", {Number(8), Number(4), Token('/'), Number(2), Times}},
        ProgramRow{"PowerOfGroup", "x*(y+z)^k", {X, Y, Z, Plus, K, Power, Times}},
        ProgramRow{"PiIsANumber", "pi", {Number(Pi)}},
        ProgramRow{"DecimalComma", "2,5", {Number(2.5)}},
        ProgramRow{"NearestDouble", "6.28", {Number(6.28)}},
        ProgramRow{"ConstantNearOneEMinus15", "0.000000000000001", {Number(1e-15)}},
        ProgramRow{"EmptyCodeString", "+", {}}, ProgramRow{"OnlyParentheses", "()", {}},
        ProgramRow{"TrailingOperatorCompiles", "3*", {Number(3), Times}},
        ProgramRow{"OperandsSideBySideCompile", "2T", {Number(2), T}},
        ProgramRow{
            "EveryVariable",
            "k+n+r+s+x+y+z",
            {K, Token('N'), Plus, Token('R'), Plus, Token('S'), Plus, X, Plus, Y, Plus, Z, Plus}}),
    RowName());

// --- Failures ---------------------------------------------------------------------------

struct FailureRow {
    std::string Name;
    std::string Formula;
    // A view, not a copy, so a row must name text that outlives it and not a temporary string.
    std::string_view ErrorText;
};

class CompileFormulaFails : public ::testing::TestWithParam<FailureRow> {};

TEST_P(CompileFormulaFails, WithTheSentinel) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(GetParam().Formula, errorText, program);
    // Only the text is checked; what a failed compilation leaves in the program is not fixed by
    // these rows.
    EXPECT_EQ(errorText, GetParam().ErrorText);
}

// Parentheses must match in order and not just in number: ")(" and "x)+(x" have as many closing as
// opening ones and still fail. Empty text is an error, unlike "+" above, which compiles to an
// empty program.
INSTANTIATE_TEST_SUITE_P(
    Formulas, CompileFormulaFails,
    ::testing::Values(FailureRow{"TwoPoints", "1.2.3", TextBadNumber},
                      FailureRow{"AdjacentPoints", "1..2", TextBadNumber},
                      FailureRow{"BadNumberLaterInFormula", "t+1.2.3*4", TextBadNumber},
                      FailureRow{"ClosingBeforeOpening", ")(", TextBadExpression},
                      FailureRow{"ClosingWithNothingOpen", "x)+(x", TextBadExpression},
                      FailureRow{"NormaliserSentinelPassesOn", "sin t", TextBadExpression},
                      FailureRow{"EmptyText", "", TextBadExpression}),
    RowName());

TEST(CompileFormula, NumberBeyondTheDoubleRangeOverflowsWhenStored) {
    TPostfixProgram program{};
    std::string errorText;
    // The number is 1e400, past the largest double of about 1.8e308. This fault arrives as an
    // exception, not through the error text.
    EXPECT_THROW(CompileFormula("1" + std::string(400, '0'), errorText, program), EOverflow);
}

TEST(CompileFormula, SmallNumberWrittenWithThousandsOfDigitsKeepsItsValue) {
    // 1e-301, written as 0.(300 zeros)1(4900 zeros): more than 5120 digits after the point,
    // yet well inside the double range.
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula("0." + std::string(300, '0') + "1" + std::string(4900, '0'), errorText, program);
    ASSERT_EQ(errorText, "");
    ASSERT_EQ(program[0].Kind, KindNumber);
    // Compared as a ratio, because with a difference of 1e-14 allowed even a result of 0 would
    // pass for 1e-301.
    EXPECT_NEAR(program[0].Value / 1e-301, 1.0, 1e-14);
}

// --- Limits -----------------------------------------------------------------------------

// "t+t+...+t" with `operands` operands: 2 * operands - 1 tokens.
std::string SumOfT(int operands) {
    std::string formula = "t";
    // Starts at 1 because the first operand is already in place; each round adds one operand and
    // one operator.
    for (int i = 1; i < operands; ++i)
        formula += "+t";
    return formula;
}

// Depth 2 around "t" gives "((t))". Parentheses leave no tokens in the program, so the depth loads
// the operator stack alone.
std::string Nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '(') + inner +
           std::string(static_cast<std::size_t>(depth), ')');
}

TEST(CompileFormulaLimits, ProgramOf255TokensKeepsTheEndMarker) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(SumOfT(128), errorText, program);
    ASSERT_EQ(errorText, "");
    // 128 operands and 127 operators fill slots 0 to 254. Grouping from the left puts a '+' last,
    // and slot 255 is left for the end marker.
    EXPECT_EQ(program[254].Kind, '+');
    EXPECT_EQ(program[255].Kind, KindEnd);
}

TEST(CompileFormulaLimits, ProgramOf256TokensIsRefused) {
    TPostfixProgram program{};
    std::string errorText;
    // Replacing the first "t" by "-t" adds a negation to the 255 tokens, which would take the slot
    // the end marker needs.
    CompileFormula("-t" + SumOfT(128).substr(1), errorText, program); // 256 tokens
    EXPECT_EQ(errorText, TextBadExpression);
}

TEST(CompileFormulaLimits, OperatorStackOf255EntriesFits) {
    TPostfixProgram program{};
    std::string errorText;
    // All 255 opening parentheses are waiting when the "t" is read, yet the finished program is a
    // single token.
    CompileFormula(Nested(255, "t"), errorText, program);
    EXPECT_EQ(errorText, "");
    EXPECT_TRUE(ProgramIs(program, {Token('T')}));
}

TEST(CompileFormulaLimits, OperatorStackOf256EntriesIsRefused) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(Nested(256, "t"), errorText, program);
    EXPECT_EQ(errorText, TextBadExpression);
}

TEST(CompileFormulaLimits, FormulaOf100000CharactersIsRefused) {
    TPostfixProgram program{};
    std::string errorText;
    // 50,000 operands make 99,999 tokens, far more than the 255 that fit. The result is the
    // ordinary error text, not an exception.
    CompileFormula(SumOfT(50'000), errorText, program); // 99,999 characters
    EXPECT_EQ(errorText, TextBadExpression);
}

TEST(CompileFormulaLimits, HundredThousandNestedParenthesesAreRefused) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(Nested(100'000, "t"), errorText, program);
    EXPECT_EQ(errorText, TextBadExpression);
}

// The limits count tokens and not characters, so a number of 100,003 characters is accepted. Its
// value, 1e-100001, lies below the smallest double and becomes +0 without a fault, whereas a
// number that is too large throws.
TEST(CompileFormulaLimits, LongNumberTextIsOneToken) {
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula("0." + std::string(100'000, '0') + "1", errorText, program);
    EXPECT_EQ(errorText, "");
    EXPECT_TRUE(ProgramIs(program, {Number(0.0)}));
}

} // namespace
