// r and dr/dt together: the program run as EvaluateProgram runs it, each value carrying its
// derivative with respect to t (forward-mode automatic differentiation on dual numbers).
//
// Why this way: the engine holds the formula only as a postfix program, so the derivative is
// carried through the same codes the values go through, one rule per code, with no symbolic
// formula to build, simplify or bound in size. A difference quotient would lose half the
// digits to cancellation, and the arc length needs dr/dt to about as many digits as r.
#pragma once

#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <string>

struct TValueAndSlope {
    // Exactly the double EvaluateProgram gives, with its message and faults.
    double Value = 0.0;
    // dr/dt in extended precision, from the operations' exact values; meaningful only when
    // SlopeDefined.
    Extended Slope = 0.0L;
    // False where the derivative does not exist though r does: sqrt at 0 of a moving
    // argument (an infinite slope), a power of a base <= 0 to a moving exponent, the factorial
    // of a moving argument. abs at 0 takes the slope of either side, since only its square
    // enters the arc length.
    bool SlopeDefined = true;
};

// Returns at once with errorText alone while it holds a sentinel; otherwise as EvaluateProgram:
// errorText empty on success or a domain message (Value 0), and the run time's faults thrown.
TValueAndSlope EvaluateWithSlope(const TFormulaVariables& variables, const TPostfixProgram& program,
                                 std::string& errorText);
