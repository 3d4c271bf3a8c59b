// The evaluator's operations, shared by EvaluateProgram and the evaluation plan so that both
// work every value out by the same code. Internal to the formula engine.
#pragma once

#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace operations {

// The extended value nearest to 1e-15 lies just below it: the double nearest to 1e-15
// passes every guard, the next double below fails. For a double d, d < Threshold is the
// same test as d < 1e-15 in doubles.
inline constexpr Extended Threshold = 1e-15L;

// The same guard for code that stays on SSE, where a comparison with an extended value would
// take the x87: for a double d, d < DoubleThreshold exactly when d < Threshold.
inline constexpr double DoubleThreshold = 1e-15;
static_assert(!(DoubleThreshold < Threshold) &&
              std::bit_cast<double>(std::bit_cast<uint64_t>(DoubleThreshold) - 1) < Threshold);

// The double nearest to pi, by its bits, so that no conversion can move its last bit.
inline constexpr double Pi = std::bit_cast<double>(0x400921FB54442D18ULL);

// The variables by their letters. A letter's place here is also the place of its variable
// among the doubles of TFormulaVariables, so that the evaluator and the plan read a variable
// by its place.
inline constexpr std::string_view VariableLetters = "KNRSTXYZ";
static_assert(offsetof(TFormulaVariables, VarK) == 0 &&
              offsetof(TFormulaVariables, VarN) == 1 * sizeof(double) &&
              offsetof(TFormulaVariables, VarR) == 2 * sizeof(double) &&
              offsetof(TFormulaVariables, VarS) == 3 * sizeof(double) &&
              offsetof(TFormulaVariables, VarT) == 4 * sizeof(double) &&
              offsetof(TFormulaVariables, VarX) == 5 * sizeof(double) &&
              offsetof(TFormulaVariables, VarY) == 6 * sizeof(double) &&
              offsetof(TFormulaVariables, VarZ) == 7 * sizeof(double) &&
              sizeof(TFormulaVariables) == VariableLetters.size() * sizeof(double));

// The language's one-letter names are exactly these letters.
constexpr bool VariablesAreTheOneLetterNames() {
    std::size_t count = 0;
    for (const TFormulaName& name : FormulaNames) {
        if (name.Name.size() != 1) continue;
        if (VariableLetters.find(name.Name[0]) == std::string_view::npos) return false;
        ++count;
    }
    return count == VariableLetters.size();
}
static_assert(VariablesAreTheOneLetterNames());

// A byte's place among the variables, or -1: one load, for the evaluator's inner loop.
inline constexpr std::array<int8_t, 256> VariablePlaces = [] {
    std::array<int8_t, 256> places{};
    places.fill(-1);
    for (std::size_t place = 0; place < VariableLetters.size(); ++place)
        places[static_cast<unsigned char>(VariableLetters[place])] = static_cast<int8_t>(place);
    return places;
}();

inline constexpr int VariablePlace(unsigned char kind) {
    return VariablePlaces[kind];
}

// A variable read straight from its place, without a table of members in between.
[[gnu::always_inline]] inline double VariableAt(const TFormulaVariables& variables,
                                                std::size_t place) {
    double value;
    std::memcpy(&value, reinterpret_cast<const char*>(&variables) + place * sizeof(double),
                sizeof value);
    return value;
}

// Applies a function code (or CodeNeg) to x. TFormulaMessage::None means success; otherwise
// it names the message of the guard that failed.
TFormulaMessage ApplyUnary(unsigned char kind, double& x);

// Applies a binary operator to x (the left operand, which receives the result) and y.
TFormulaMessage ApplyBinary(unsigned char kind, double& x, double y);

// IntPower with the products worked out with fused multiply-add or without; IntPower
// itself takes what the machine has. Both give the same bits.
double IntPowerWith(bool fma, double x, int32_t n);

// x^y for a base x that passes the power's guard (not below the threshold), given its
// logarithm in extended precision: the plan works that out once for a constant base.
double PowerOfBase(double x, Extended logarithm, double y);

} // namespace operations
