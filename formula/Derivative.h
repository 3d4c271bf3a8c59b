// r, dr/dt and d2r/dt2 together: the program run as EvaluateProgram runs it, each value
// carrying its first two derivatives with respect to t (forward-mode automatic
// differentiation on truncated Taylor series, dual numbers of second order).
//
// Why this way: the engine holds the formula only as a postfix program, so the derivatives
// are carried through the same codes the values go through, one rule per code, with no
// symbolic formula to build, simplify or bound in size. A difference quotient would lose half
// the digits to cancellation, and the arc length needs dr/dt to about as many digits as r.
// The second derivative lets a quadrature that may only ask for r at doubles of t take r and
// dr/dt at the extended-precision node it meant (r(t + e) = r + e r' + e^2 r''/2): near the end
// of a square root's domain the rounding of a node to a double moves dr/dt by far more than
// the rule's own error.
#pragma once

#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <string>

struct TValueAndSlope {
    // Exactly the double EvaluateProgram gives, with its message and faults.
    double Value = 0.0;
    // dr/dt and d2r/dt2 in extended precision, from the operations' exact values; meaningful
    // only when SlopeDefined and SecondDefined.
    Extended Slope = 0.0L;
    Extended Second = 0.0L;
    // False where the derivative does not exist though r does: sqrt at 0 of a moving
    // argument (an infinite slope), a power of a base <= 0 to a moving exponent, the factorial
    // of a moving argument. abs at 0 takes the slope of either side, since only its square
    // enters the arc length.
    bool SlopeDefined = true;
    bool SecondDefined = true;
};

// Returns at once with errorText alone while it holds a sentinel; otherwise as EvaluateProgram:
// errorText empty on success or a domain message (Value 0), and the run time's faults thrown.
TValueAndSlope EvaluateWithSlope(const TFormulaVariables& variables, const TPostfixProgram& program,
                                 std::string& errorText);
