// Random and mutated formulas through normalise, compile and evaluate: every run ends in a
// value, a known message or one of the three faults, and every intermediate form keeps its
// invariants.
#include "FormulaTestSupport.h"

#include "RunTime.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace formula_test;

namespace {

// Pieces that random formulas are built from: mostly the language, a little of what is not.
const std::vector<std::string> Pieces = {
    "0",       "1",       "2",       "9",          "3.5",
    "0,25",    "12",      ".",       ",",          "+",
    "-",       "*",       "/",       "^",          "(",
    ")",       "(",       ")",       "t",          "x",
    "k",       "n",       "r",       "s",          "y",
    "z",       "pi",      "sin(",    "cos(",       "tan(",
    "exp(",    "ln(",     "sqr(",    "sqrt(",      "abs(",
    "arctan(", "arcsin(", "arccos(", "fa(",        "SIN(",
    "Pi",      "e",       "E",       "a",          "q",
    " ",       "#",       "1E5",     "2147483648", "0.000000000000001",
    "1000",    "\xC8",    "\xC7",    "\xE9",       "\t"};

const std::vector<std::string> Seeds = {"3*sin(6*t)",
                                        "-t^2",
                                        "2^3^2",
                                        "1+2*3",
                                        "(1+2)*3",
                                        "-sin(t)+1",
                                        "2^(-t)",
                                        "fa(t)",
                                        "arcsin(t/7)",
                                        "arccos(-1)",
                                        "tan(pi/2)",
                                        "ln(t)",
                                        "sqrt(t)-abs(t)",
                                        "exp(t)^t",
                                        "1/(t-t)",
                                        "2T",
                                        "PI(2)",
                                        "3*",
                                        "x)+(x",
                                        "1..2",
                                        "t^1.5",
                                        "(-8)^(1/3)",
                                        "sqr(t)*fa(12)",
                                        "t^2147483647",
                                        "1.0000001^2000000000",
                                        "0^(-1)",
                                        "exp(1000)"};

const std::set<std::string> KnownTexts = {
    std::string(TextBadExpression),     std::string(TextBadNumber),
    std::string(MessageDivisionByZero), std::string(MessageBadPowerBase),
    std::string(MessageBadLogarithm),   std::string(MessageUndefinedTangent),
    std::string(MessageNegativeRoot),   std::string(MessageBadArcSin),
    std::string(MessageBadArcCos),      std::string(MessageBadFactorial),
    std::string(MessageBadExpression)};

bool IsCodeStringByte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '(' || c == ')' || c == '+' || c == '-' ||
           c == '*' || c == '/' || c == '^' ||
           std::string_view("KNRSTXYZP").find(static_cast<char>(c)) != std::string_view::npos ||
           (c >= CodeNeg && c <= CodeFa);
}

bool IsProgramKind(unsigned char c) {
    return c == KindNumber ||
           std::string_view("KNRSTXYZ+-*/^").find(static_cast<char>(c)) != std::string_view::npos ||
           (c >= CodeNeg && c <= CodeFa);
}

class FormulaSource {
  public:
    explicit FormulaSource(uint64_t seed) : Random(seed) {}

    std::string RandomFormula(std::size_t pieces) {
        std::string formula;
        for (std::size_t i = 0; i < pieces; ++i)
            formula += Pieces[Pick(Pieces.size())];
        return formula;
    }

    // A seed with a few insertions, deletions, replacements and duplications.
    std::string Mutated() {
        std::string formula = Seeds[Pick(Seeds.size())];
        for (std::size_t edits = 1 + Pick(4); edits > 0; --edits) {
            std::size_t at = Pick(formula.size() + 1);
            switch (Pick(5)) {
            case 0:
                formula.insert(at, Pieces[Pick(Pieces.size())]);
                break;
            case 1:
                if (at < formula.size()) formula.erase(at, 1 + Pick(3));
                break;
            case 2:
                if (at < formula.size()) formula[at] = static_cast<char>(Pick(256));
                break;
            case 3:
                formula.insert(at, formula.substr(Pick(formula.size() + 1)));
                break;
            default:
                formula.insert(at, "(" + formula.substr(0, at) + ")");
                break;
            }
        }
        return formula;
    }

    std::size_t Pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(Random);
    }

  private:
    std::mt19937_64 Random;
};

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
