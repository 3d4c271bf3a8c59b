// Random and mutated formulas for the tests that run many formulas through the engine:
// mostly the language, a little of what is not.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace formula_test {

// Pieces that random formulas are built from: mostly the language, a little of what is not.
inline const std::vector<std::string> Pieces = {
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

// Starting points of three sorts: formulas that compile and evaluate, ones the compiler refuses
// such as "1..2" and "x)+(x", and ones that strain the evaluation, such as a division by t-t, huge
// exponents and exp(1000).
inline const std::vector<std::string> Seeds = {"3*sin(6*t)",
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

// Every choice is drawn from the one generator through Pick, so the same seed and the same order
// of calls give the same formulas. An added or reordered draw changes all that follow. The
// standard leaves the distribution's algorithm open, so another standard library may give other
// formulas.
class FormulaSource {
  public:
    explicit FormulaSource(uint64_t seed) : Random(seed) {}

    // The length is counted in pieces, not characters, and 0 gives an empty formula. Parentheses
    // are listed twice in Pieces and so come up twice as often as other entries.
    std::string RandomFormula(std::size_t pieces) {
        std::string formula;
        for (std::size_t i = 0; i < pieces; ++i)
            formula += Pieces[Pick(Pieces.size())];
        return formula;
    }

    // A seed with a few insertions, deletions, replacements and duplications.
    std::string Mutated() {
        std::string formula = Seeds[Pick(Seeds.size())];
        // Makes one to four edits, each on the result of the one before.
        for (std::size_t edits = 1 + Pick(4); edits > 0; --edits) {
            // The position may equal the size, which means the end. Insertions accept that;
            // erasing and replacing need a character there and otherwise do nothing. The + 1 also
            // keeps Pick's argument above zero once the formula has become empty.
            std::size_t at = Pick(formula.size() + 1);
            switch (Pick(5)) {
            case 0:
                formula.insert(at, Pieces[Pick(Pieces.size())]);
                break;
            case 1:
                // erase stops at the end of the string, so a count that reaches past it is
                // harmless.
                if (at < formula.size()) formula.erase(at, 1 + Pick(3));
                break;
            case 2:
                // Any byte value can appear here, including NUL and bytes above 127.
                if (at < formula.size()) formula[at] = static_cast<char>(Pick(256));
                break;
            case 3:
                // Inserts a copy of the tail from a random position: with "2T", a tail from 1 and
                // at = 0 the result is "T2T". The tail may be empty.
                formula.insert(at, formula.substr(Pick(formula.size() + 1)));
                break;
            default: {
                // Built in steps: GCC 12 at -O3 warns wrongly about "(" + text.
                std::string group = "(";
                // Repeats everything before the position in parentheses right after it: "1+2*3"
                // with at = 3 becomes "1+2(1+2)*3". With at = 0 it inserts "()".
                group += formula.substr(0, at);
                group += ")";
                formula.insert(at, group);
            } break;
            }
        }
        return formula;
    }

    // Returns an index from 0 to count - 1. The count must be at least 1, since 0 - 1 would wrap
    // around to the largest size_t.
    std::size_t Pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(Random);
    }

  private:
    std::mt19937_64 Random;
};

} // namespace formula_test
