// The evaluator's operations, shared by EvaluateProgram and the evaluation plan so that both
// work every value out by the same code. Internal to the formula engine.
#pragma once

#include "Formula.h"
#include "RunTime.h"

#include <cstdint>

namespace operations {

// The extended value nearest to 1e-15 lies just below it: the double nearest to 1e-15
// passes every guard, the next double below fails. For a double d, d < Threshold is the
// same test as d < 1e-15 in doubles.
inline constexpr Extended Threshold = 1e-15L;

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
