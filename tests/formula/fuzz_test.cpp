// Random and mutated formulas through normalise, compile and evaluate: every run ends in a
// value, a known message or one of the three faults, and every intermediate form keeps its
// invariants.
#include "tests/formula/FormulaTestSupport.h"
#include "tests/formula/RandomFormulas.h"

#include "platform/core/RunTime.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace formula_test;

namespace {

// Drives random, mutated, long and raw-byte formulas through CheckFormula, which normalises,
// compiles and evaluates each one and checks every stage's result, partly against the stage
// before. Any text the evaluator leaves behind must be in this set, so a new message has to be
// added here before a formula can produce it. The two predicates below do the same for the bytes
// of a code string and the kinds of a compiled program.
const std::set<std::string> KnownTexts = {
    std::string(TextBadExpression),     std::string(TextBadNumber),
    std::string(MessageDivisionByZero), std::string(MessageBadPowerBase),
    std::string(MessageBadLogarithm),   std::string(MessageUndefinedTangent),
    std::string(MessageNegativeRoot),   std::string(MessageBadArcSin),
    std::string(MessageBadArcCos),      std::string(MessageBadFactorial),
    std::string(MessageBadExpression)};

// Lower-case letters and the comma are absent because normalising turns them into capitals and a
// point; 'P' is pi. The parameter is unsigned because a code such as C8, for sin, would be
// negative in a signed char and miss the range test.
bool IsCodeStringByte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '(' || c == ')' || c == '+' || c == '-' ||
           c == '*' || c == '/' || c == '^' ||
           std::string_view("KNRSTXYZP").find(static_cast<char>(c)) != std::string_view::npos ||
           (c >= CodeNeg && c <= CodeFa);
}

// Narrower than the code string's set: postfix order needs no parentheses, and a number fills one
// slot instead of a run of digits. KindEnd is left out because the caller's loop stops at it.
bool IsProgramKind(unsigned char c) {
    return c == KindNumber ||
           std::string_view("KNRSTXYZ+-*/^").find(static_cast<char>(c)) != std::string_view::npos ||
           (c >= CodeNeg && c <= CodeFa);
}

constexpr double TValues[] = {0.0, 1.0, -2.5, 0.75, 1e300, -1e-300, 1.5707963267948966, 40.0};

// Runs one formula through the whole engine and checks what each step gives back.
void CheckFormula(const std::string& formula) {
    SCOPED_TRACE("formula bytes: " + Hex(formula));
    const std::string code = NormalizeFormula(formula);
    if (code != TextBadExpression) {
        for (unsigned char c : code)
            ASSERT_TRUE(IsCodeStringByte(c)) << "code string byte " << int(c);
    }

    TPostfixProgram program;
    // '?' is no legal kind and 1.0 is not the value of an end slot, so a slot the compiler leaves
    // unwritten is caught below. "stale" does the same for the error text.
    program.fill({'?', 1.0});
    std::string compileError = "stale";
    try {
        CompileFormula(formula, compileError, program);
    } catch (const EOverflow&) {
        return; // a number too large for a double
    }
    ASSERT_TRUE(compileError.empty() || compileError == TextBadExpression ||
                compileError == TextBadNumber)
        << compileError;
    // The check goes one way only: "1..2" passes the normaliser, so the compiler may still refuse
    // a formula whose code string is good.
    if (code == TextBadExpression) {
        ASSERT_EQ(compileError, TextBadExpression);
    }

    if (compileError.empty()) {
        std::size_t slot = 0;
        while (program[slot].Kind != KindEnd) {
            ASSERT_TRUE(IsProgramKind(program[slot].Kind)) << "slot " << slot;
            ++slot;
        }
        ASSERT_LT(slot, program.size());
        for (; slot < program.size(); ++slot)
            ASSERT_TRUE(program[slot].Kind == KindEnd && program[slot].Value == 0.0)
                << "slot " << slot;
    }

    const TPostfixProgram before = program;
    for (double t : TValues) {
        // Each t starts from the compile error again. A formula that failed to compile is
        // therefore evaluated too, and must hand back that same text.
        std::string errorText = compileError;
        TFormulaVariables variables;
        variables.VarT = t;
        try {
            double value = EvaluateProgram(variables, program, errorText);
            if (errorText.empty()) {
                ASSERT_FALSE(std::isnan(value)) << "t = " << t;
            } else {
                ASSERT_TRUE(KnownTexts.count(errorText)) << errorText;
                if (!compileError.empty()) {
                    ASSERT_EQ(errorText, compileError);
                }
            }
        } catch (const EInvalidOp&) {
        } catch (const EZeroDivide&) {
        } catch (const EOverflow&) {
        }
    }
    for (std::size_t slot = 0; slot < program.size(); ++slot)
        ASSERT_TRUE(program[slot].Kind == before[slot].Kind &&
                    Bits(program[slot].Value) == Bits(before[slot].Value))
            << "evaluation changed slot " << slot;
}

TEST(FormulaFuzz, RandomFormulas) {
    FormulaSource source(1);
    for (int i = 0; i < 20000; ++i) {
        CheckFormula(source.RandomFormula(1 + source.Pick(12)));
        // A failed ASSERT returns from CheckFormula alone, so the loop has to stop itself.
        if (HasFatalFailure()) return;
    }
}

TEST(FormulaFuzz, MutatedFormulas) {
    FormulaSource source(2);
    for (int i = 0; i < 20000; ++i) {
        CheckFormula(source.Mutated());
        if (HasFatalFailure()) return;
    }
}

TEST(FormulaFuzz, LongFormulas) {
    FormulaSource source(3);
    for (int i = 0; i < 40; ++i) {
        CheckFormula(source.RandomFormula(200 + source.Pick(3000)));
        if (HasFatalFailure()) return;
    }
}

TEST(FormulaFuzz, RandomBytes) {
    FormulaSource source(4);
    for (int i = 0; i < 5000; ++i) {
        std::string formula(source.Pick(20), '\0');
        for (char& c : formula)
            c = static_cast<char>(source.Pick(256));
        CheckFormula(formula);
        if (HasFatalFailure()) return;
    }
}

} // namespace
