// Forward-mode differentiation over the postfix program. The values are the evaluator's own
// (operations::ApplyUnary and ApplyBinary), so r, its messages and its faults are exactly
// EvaluateProgram's; each slope is worked out in extended precision from the operands' exact
// values by the chain rule. The slope carries rounding of its own (a few units of 2^-64 per
// code, more where the rule divides by a value near 0), which is far below what the
// quadrature resolves in r itself.
#include "formula/Derivative.h"

#include "formula/Operations.h"
#include "platform/core/CorrectlyRounded.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

struct TDual {
    double Value;
    Extended Slope;
};

// x^n for a whole n by squaring in extended precision; an infinity when it overflows, which
// leaves the slope undefined.
Extended WholePower(Extended x, int64_t n) {
    const bool negative = n < 0;
    uint64_t rest = negative ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
    Extended power = 1, base = x;
    while (rest) {
        if (rest & 1) power *= base;
        rest >>= 1;
        if (rest) base *= base;
    }
    return negative ? 1 / power : power;
}

// The slope of a function code at x, its result y, for an argument of slope d. False where
// the derivative does not exist.
bool UnarySlope(unsigned char kind, double x, double y, Extended d, Extended& slope) {
    const Extended ex = x;
    switch (kind) {
    case CodeNeg:
        slope = -d;
        return true;
    case CodeSin:
        slope = CosOf(x) * d;
        return true;
    case CodeCos:
        slope = -SinOf(x) * d;
        return true;
    case CodeExp:
        slope = correctly_rounded::Exp(ex) * d;
        return true;
    case CodeLn:
        slope = d / ex;
        return true;
    case CodeArcTan:
        slope = d / (1 + ex * ex);
        return true;
    case CodeTan: {
        Extended sine, cosine;
        SinCos(x, sine, cosine);
        slope = d / (cosine * cosine);
        return true;
    }
    case CodeSqr:
        slope = 2 * ex * d;
        return true;
    case CodeSqrt:
        // At 0 the root of a moving argument rises infinitely fast.
        if (y == 0) {
            slope = 0;
            return d == 0;
        }
        slope = d / (2 * Extended(y));
        return true;
    case CodeAbs:
        // Either side's slope at 0: they differ in sign only.
        slope = x < 0 ? -d : d;
        return true;
    case CodeArcSin:
    case CodeArcCos: {
        const Extended root = sqrtl((1 - ex) * (1 + ex));
        if (root == 0) {
            slope = 0;
            return d == 0;
        }
        slope = (kind == CodeArcSin ? d : -d) / root;
        return true;
    }
    default: // CodeFa: defined at whole numbers only, so constant or nowhere differentiable
        slope = 0;
        return d == 0;
    }
}

// The slope of x op y for operands of slopes dx and dy, the result being z.
bool BinarySlope(unsigned char kind, TDual a, TDual b, double z, Extended& slope) {
    const Extended x = a.Value, y = b.Value;
    switch (kind) {
    case '+':
        slope = a.Slope + b.Slope;
        return true;
    case '-':
        slope = a.Slope - b.Slope;
        return true;
    case '*':
        slope = a.Slope * y + x * b.Slope;
        return true;
    case '/':
        slope = (a.Slope * y - x * b.Slope) / (y * y);
        return true;
    default: { // '^'
        Extended baseTerm = 0, exponentTerm = 0;
        if (a.Slope != 0 && y != 0) {
            // d/dx x^y = y x^(y-1); for a whole y the engine multiplies, any base allowed.
            const bool whole = y == std::nearbyint(y) && fabsl(y) <= 4294967296.0L;
            baseTerm = whole ? y * WholePower(x, static_cast<int64_t>(y) - 1) : y * Extended(z) / x;
            baseTerm *= a.Slope;
        }
        if (b.Slope != 0) {
            // d/dy x^y = x^y ln x, which exists for a base above 0 only: where the exponent
            // moves, a base <= 0 has no power at the neighbouring t.
            if (!(a.Value > 0)) {
                slope = 0;
                return false;
            }
            exponentTerm = Extended(z) * correctly_rounded::Log(a.Value) * b.Slope;
        }
        slope = baseTerm + exponentTerm;
        return std::isfinite(slope);
    }
    }
}

TValueAndSlope Fail(std::string& errorText, TFormulaMessage message) {
    errorText.assign(MessageText(message));
    return {};
}

} // namespace

TValueAndSlope EvaluateWithSlope(const TFormulaVariables& variables, const TPostfixProgram& program,
                                 std::string& errorText) {
    if (IsSentinelText(errorText)) return {};
    errorText.clear();
    // Every token pushes at most one value, as in EvaluateProgram.
    std::array<TDual, ProgramCapacity> stack;
    std::size_t size = 0;
    bool defined = true;
    for (std::size_t slot = 0; slot < program.size() && program[slot].Kind != KindEnd; ++slot) {
        const TFormulaToken& token = program[slot];
        const unsigned char kind = token.Kind;
        if (kind == KindNumber) {
            stack[size++] = {token.Value, 0};
        } else if (IsBinaryOperator(kind)) {
            if (size < 2) return Fail(errorText, TFormulaMessage::BadExpression);
            const TDual right = stack[--size];
            TDual& left = stack[size - 1];
            double value = left.Value;
            const TFormulaMessage message = operations::ApplyBinary(kind, value, right.Value);
            if (message != TFormulaMessage::None) return Fail(errorText, message);
            Extended slope = 0;
            if (defined) defined = BinarySlope(kind, left, right, value, slope);
            left = {value, slope};
        } else if (const int place = operations::VariablePlace(kind); place >= 0) {
            const double value = operations::VariableAt(variables, static_cast<std::size_t>(place));
            stack[size++] = {value, kind == 'T' ? 1.0L : 0.0L};
        } else {
            if (size < 1) return Fail(errorText, TFormulaMessage::BadExpression);
            TDual& top = stack[size - 1];
            double value = top.Value;
            const TFormulaMessage message = operations::ApplyUnary(kind, value);
            if (message != TFormulaMessage::None) return Fail(errorText, message);
            Extended slope = 0;
            if (defined) defined = UnarySlope(kind, top.Value, value, top.Slope, slope);
            top = {value, slope};
        }
    }
    if (size != 1) return Fail(errorText, TFormulaMessage::BadExpression);
    const bool finite = std::isfinite(stack[0].Slope);
    return {stack[0].Value, finite ? stack[0].Slope : 0.0L, defined && finite};
}
