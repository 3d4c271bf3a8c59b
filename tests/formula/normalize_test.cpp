// The normaliser: code strings of valid formulas, byte for byte, and the formulas it refuses.
#include "tests/formula/FormulaTestSupport.h"

using namespace formula_test;

namespace {

using test_support::PrintTo;
using test_support::RowName;

// Checks the normaliser against two tables and against its own table of names. Accepted formulas
// are compared with a code string written as hex, since operations have codes from C7 up that do
// not print; refused ones must all give the one sentinel text. The last test builds its formulas
// from FormulaNames, so a name added there is covered without a new row here.
struct EncodingRow {
    std::string Name;
    std::string Formula;
    std::string CodeHex; // the expected code string as hex bytes
};

class NormalizeEncodes : public ::testing::TestWithParam<EncodingRow> {};

// The expected text is decoded and encoded again, so both sides reach the comparison in the same
// hex layout and a mismatch shows as readable bytes.
TEST_P(NormalizeEncodes, GivesTheCodeString) {
    const EncodingRow& row = GetParam();
    EXPECT_EQ(Hex(NormalizeFormula(row.Formula)), Hex(Bytes(row.CodeHex)))
        << "formula '" << row.Formula << "'";
}

// Digits, operators and parentheses keep their ASCII codes, and variables become capitals. A minus
// at the start or after '(' is negation, C7, and elsewhere the operator 2D: "-x^2" gives C7 58 5E
// 32, but "t-1" gives 54 2D 31. A plus in those same places disappears, so "+x" gives 58 alone.
// The rows with a lone s make sure that S is taken as a variable when none of the names beginning
// with it follows.
INSTANTIATE_TEST_SUITE_P(
    ValidFormulas, NormalizeEncodes,
    ::testing::Values(EncodingRow{"DefaultFormula", "3*sin(6*t)", "33 2A C8 28 36 2A 54 29"},
                      EncodingRow{"LeadingMinusIsNegation", "-x^2", "C7 58 5E 32"},
                      EncodingRow{"DecimalCommaBecomesPoint", "arcsin(0,5)", "D1 28 30 2E 35 29"},
                      EncodingRow{"PiIsOneByte", "pi*t", "50 2A 54"},
                      EncodingRow{"SqrtAndSqr", "sqrt(x)+sqr(y)", "CF 28 58 29 2B CE 28 59 29"},
                      EncodingRow{"MinusAfterParenthesisIsNegation", "exp(-t)", "CA 28 C7 54 29"},
                      EncodingRow{"ArcTan", "arctan(x)", "CC 28 58 29"},
                      EncodingRow{"ArcCos", "arccos(x)", "D2 28 58 29"},
                      EncodingRow{"Abs", "abs(x)", "D0 28 58 29"},
                      EncodingRow{"Tan", "tan(t)", "CD 28 54 29"},
                      EncodingRow{"Cos", "cos(t)", "C9 28 54 29"},
                      EncodingRow{"Ln", "ln(x)", "CB 28 58 29"},
                      EncodingRow{"Fa", "fa(n)", "D3 28 4E 29"},
                      EncodingRow{"MixedCaseName", "Sin(T)", "C8 28 54 29"},
                      EncodingRow{"MixedCaseInside", "sIn(t)", "C8 28 54 29"},
                      EncodingRow{"UpperCaseName", "SIN(t)", "C8 28 54 29"},
                      EncodingRow{"NegatedExponent", "2^(-1)", "32 5E 28 C7 31 29"},
                      EncodingRow{"UnaryPlusAfterParenthesisVanishes", "2*(+x)", "32 2A 28 58 29"},
                      EncodingRow{"LeadingUnaryPlusVanishes", "+x", "58"},
                      EncodingRow{"LoneSIsAVariable", "s*n", "53 2A 4E"},
                      EncodingRow{"LoneSBeforePlus", "s+r", "53 2B 52"},
                      EncodingRow{"LoneSBeforeParenthesis", "s(n)", "53 28 4E 29"},
                      EncodingRow{"PowerOfGroup", "x*(y+z)^k", "58 2A 28 59 2B 5A 29 5E 4B"},
                      EncodingRow{"ArcSin", "arcsin(t)", "D1 28 54 29"},
                      EncodingRow{"MinusBetweenOperandsIsBinary", "t-1", "54 2D 31"},
                      // These pass the normaliser; the compiler or the evaluator deals with them.
                      EncodingRow{"LonePlusIsEmpty", "+", ""},
                      EncodingRow{"PiBeforeGroup", "PI(2)", "50 28 32 29"},
                      EncodingRow{"VariableThenDigit", "x2", "58 32"},
                      EncodingRow{"DigitThenVariable", "2x", "32 58"},
                      EncodingRow{"TrailingOperator", "3*", "33 2A"},
                      EncodingRow{"LeadingOperator", "*3", "2A 33"},
                      EncodingRow{"DoublePoint", "1..2", "31 2E 2E 32"},
                      EncodingRow{"ParenthesesOutOfOrder", "x)+(x", "58 29 2B 28 58"},
                      EncodingRow{"EmptyArgument", "sin()", "C8 28 29"},
                      EncodingRow{"OnlyParentheses", "()", "28 29"},
                      EncodingRow{"PiRunsIntoParenthesis", "pi(t)", "50 28 54 29"}),
    RowName());

// There is no field for a reason, because every refusal gives the same text.
struct RejectedRow {
    std::string Name;
    std::string Formula;
};

class NormalizeRejects : public ::testing::TestWithParam<RejectedRow> {};

TEST_P(NormalizeRejects, GivesTheSentinel) {
    EXPECT_EQ(NormalizeFormula(GetParam().Formula), TextBadExpression)
        << "formula '" << GetParam().Formula << "'";
}

// Several rows sit one step away from an accepted formula and mark the border. "sin(t" is refused
// because its parentheses differ in number, while "x)+(x" passes, as only the counts are compared.
// A sign is unary only at the start or after '(', so "2^-1" is refused and "2^(-1)" is not. A
// point needs a digit beside it, so ".5" and "5." fail, yet "1..2" is left to the compiler.
INSTANTIATE_TEST_SUITE_P(
    InvalidFormulas, NormalizeRejects,
    ::testing::Values(
        RejectedRow{"EmptyText", ""}, RejectedRow{"SpaceInside", "sin t"},
        RejectedRow{"LeadingSpace", " 3"}, RejectedRow{"Tab", "3\t"},
        RejectedRow{"CountsDiffer", "sin(t"}, RejectedRow{"MoreClosing", "t)"},
        RejectedRow{"NameRunIntoVariable", "sint"}, RejectedRow{"PiRunIntoVariable", "pix"},
        RejectedRow{"NameWithoutParenthesis", "sin"},
        RejectedRow{"NameFollowedByOperator", "SIN*2"},
        RejectedRow{"NameRunIntoVariableBeforeParenthesis", "SINT("},
        RejectedRow{"PiThenVariable", "PIT"}, RejectedRow{"LoneE", "e"}, RejectedRow{"LoneQ", "q"},
        RejectedRow{"LoneI", "i"}, RejectedRow{"LoneP", "p"}, RejectedRow{"LoneA", "a"},
        RejectedRow{"TwoVariables", "xy"}, RejectedRow{"SameVariableTwice", "tt"},
        RejectedRow{"ExponentLetter", "1E5"}, RejectedRow{"ExponentWithSign", "2.5E-3"},
        RejectedRow{"OperatorThenMinus", "2*-t"}, RejectedRow{"PowerThenMinus", "2^-1"},
        RejectedRow{"MinusThenMinus", "x--y"}, RejectedRow{"PlusThenPlus", "x++y"},
        RejectedRow{"OperatorThenClosing", "(3+)"}, RejectedRow{"PointWithoutLeadingDigit", ".5"},
        RejectedRow{"PointWithoutTrailingDigit", "5."},
        RejectedRow{"PointAfterParenthesis", "(.5)"}, RejectedRow{"CommaWithoutDigit", ",5"},
        RejectedRow{"CharacterOutsideSet", "3#t"}, RejectedRow{"Underscore", "x_1"},
        RejectedRow{"LetterOutsideSet", "sin(w)"},
        RejectedRow{"LetterWithDiacritics", "s\xC3\xADn(t)"}, RejectedRow{"Latin2Byte", "\xE9"},
        RejectedRow{"NameWithExtraLetter", "sinn(t)"}, RejectedRow{"UnknownName", "log(t)"}),
    RowName());

// The table of names is the whole language: every name, typed upper- or lower-case between
// other symbols, becomes its one code byte and takes exactly its own letters; a function
// name counts only with its '(' after it.
TEST(NormalizeNames, EveryNameInBothCasesGivesItsCode) {
    for (const TFormulaName& row : FormulaNames) {
        const bool function = IsFunctionCode(row.Code);
        std::string lower(row.Name);
        // Works only while the names in the table consist of the capitals A to Z; another
        // character would be shifted to something else.
        for (char& c : lower)
            c = static_cast<char>(c - 'A' + 'a');
        // For sin the formula is "2*sin(x)+1" and the expected code is "2*", C8, "(X)+1"; for pi,
        // which takes no argument, it is "2*pi+1" and "2*P+1". The symbols on both sides would
        // show a name that took a letter too many or too few.
        const std::string argument = function ? "(x)" : "";
        const std::string expected =
            "2*" + std::string(1, static_cast<char>(row.Code)) + (function ? "(X)" : "") + "+1";
        for (const std::string& name : {std::string(row.Name), lower}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Hex(NormalizeFormula("2*" + name + argument + "+1")), Hex(expected));
            if (function) {
                // pi is exempt because it is complete without a parenthesis.
                EXPECT_EQ(NormalizeFormula("2*" + name + "+1"), TextBadExpression);
            }
        }
    }
}

} // namespace
