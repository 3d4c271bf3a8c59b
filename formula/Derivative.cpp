// Forward-mode differentiation over the postfix program. The values are the evaluator's own
// (operations::ApplyUnary and ApplyBinary), so r, its messages and its faults are exactly
// EvaluateProgram's; the derivatives are worked out in extended precision from the operands'
// exact values by the chain rule: for y = f(x), y' = f'(x) x' and y'' = f''(x) x'^2 + f'(x) x''.
// They carry rounding of their own (a few units of 2^-64 per code, more where a rule divides
// by a value near 0), far below what the quadrature resolves in r itself. A derivative that
// does not exist, or overflows, is a NaN or an infinity, and the result says it is undefined.
#include "formula/Derivative.h"

#include "formula/Operations.h"
#include "platform/core/CorrectlyRounded.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();

struct TJet {
    double Value;
    Extended D1, D2;
};

// x^n for a whole n by squaring in extended precision; an infinity when it overflows.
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

// Applies y = f(x) to the jet of x, given f'(x) and f''(x).
void Chain(const TJet& x, Extended f1, Extended f2, TJet& y) {
    if (x.D1 == 0 && x.D2 == 0) {
        y.D1 = y.D2 = 0; // a constant stays constant, even where f has no derivative
        return;
    }
    y.D1 = f1 * x.D1;
    y.D2 = f2 * x.D1 * x.D1 + f1 * x.D2;
}

// The derivatives of a function code at x (its result y.Value already set).
void UnaryJet(unsigned char kind, const TJet& x, TJet& y) {
    const Extended v = x.Value, r = y.Value;
    switch (kind) {
    case CodeNeg:
        return Chain(x, -1, 0, y);
    case CodeSin: {
        Extended sine, cosine;
        SinCos(x.Value, sine, cosine);
        return Chain(x, cosine, -sine, y);
    }
    case CodeCos: {
        Extended sine, cosine;
        SinCos(x.Value, sine, cosine);
        return Chain(x, -sine, -cosine, y);
    }
    case CodeExp: {
        const Extended e = correctly_rounded::Exp(v);
        return Chain(x, e, e, y);
    }
    case CodeLn:
        return Chain(x, 1 / v, -1 / (v * v), y);
    case CodeArcTan: {
        const Extended q = 1 / (1 + v * v);
        return Chain(x, q, -2 * v * q * q, y);
    }
    case CodeTan: {
        Extended sine, cosine;
        SinCos(x.Value, sine, cosine);
        const Extended tangent = sine / cosine, secant2 = 1 + tangent * tangent;
        return Chain(x, secant2, 2 * tangent * secant2, y);
    }
    case CodeSqr:
        return Chain(x, 2 * v, 2, y);
    case CodeSqrt:
        // At 0 the root of a moving argument rises infinitely fast.
        if (r == 0) return Chain(x, NaN, NaN, y);
        return Chain(x, 1 / (2 * r), -1 / (4 * r * r * r), y);
    case CodeAbs:
        // Either side's slope at 0: they differ in sign only.
        return Chain(x, x.Value < 0 ? -1 : 1, 0, y);
    case CodeArcSin:
    case CodeArcCos: {
        const Extended rest = (1 - v) * (1 + v);
        if (rest == 0) return Chain(x, NaN, NaN, y);
        const Extended f1 = 1 / sqrtl(rest), f2 = v * f1 / rest;
        return kind == CodeArcSin ? Chain(x, f1, f2, y) : Chain(x, -f1, -f2, y);
    }
    default: // CodeFa: defined at whole numbers only, so constant or nowhere differentiable
        return Chain(x, NaN, NaN, y);
    }
}

// The derivatives of a op b, the result's value z.Value already set.
void BinaryJet(unsigned char kind, const TJet& a, const TJet& b, TJet& z) {
    const Extended x = a.Value, y = b.Value, q = z.Value;
    switch (kind) {
    case '+':
        z.D1 = a.D1 + b.D1;
        z.D2 = a.D2 + b.D2;
        return;
    case '-':
        z.D1 = a.D1 - b.D1;
        z.D2 = a.D2 - b.D2;
        return;
    case '*':
        z.D1 = a.D1 * y + x * b.D1;
        z.D2 = a.D2 * y + 2 * a.D1 * b.D1 + x * b.D2;
        return;
    case '/': {
        // z = x / y: z' = (x' - z y') / y, z'' = (x'' - 2 z' y' - z y'') / y.
        const Extended z1 = (a.D1 - q * b.D1) / y;
        z.D1 = z1;
        z.D2 = (a.D2 - 2 * z1 * b.D1 - q * b.D2) / y;
        return;
    }
    default: { // '^'
        if (b.D1 == 0 && b.D2 == 0) {
            // A fixed exponent: for a whole one the engine multiplies, any base allowed.
            if (y == 0) return Chain(a, 0, 0, z);
            if (y == std::nearbyint(y) && fabsl(y) <= 4294967296.0L) {
                const int64_t n = static_cast<int64_t>(y);
                const Extended f1 = y * WholePower(x, n - 1);
                const Extended f2 = n == 1 ? 0 : y * (y - 1) * WholePower(x, n - 2);
                return Chain(a, f1, f2, z);
            }
            return Chain(a, y * q / x, y * (y - 1) * q / (x * x), z);
        }
        // A moving exponent: x^y = e^(y ln x), which exists near t for a base above 0 only.
        if (!(a.Value > 0)) {
            z.D1 = z.D2 = NaN;
            return;
        }
        const Extended log = correctly_rounded::Log(a.Value);
        const Extended l1 = b.D1 * log + y * a.D1 / x;
        const Extended l2 =
            b.D2 * log + 2 * b.D1 * a.D1 / x + y * (a.D2 / x - a.D1 * a.D1 / (x * x));
        z.D1 = q * l1;
        z.D2 = q * (l2 + l1 * l1);
        return;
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
    // Every token pushes at most one value, as in EvaluateProgram. A derivative that does not
    // exist is a NaN from there on.
    std::array<TJet, ProgramCapacity> stack;
    std::size_t size = 0;
    for (std::size_t slot = 0; slot < program.size() && program[slot].Kind != KindEnd; ++slot) {
        const TFormulaToken& token = program[slot];
        const unsigned char kind = token.Kind;
        if (kind == KindNumber) {
            stack[size++] = {token.Value, 0, 0};
        } else if (IsBinaryOperator(kind)) {
            if (size < 2) return Fail(errorText, TFormulaMessage::BadExpression);
            const TJet right = stack[--size];
            const TJet left = stack[size - 1];
            TJet& result = stack[size - 1];
            const TFormulaMessage message =
                operations::ApplyBinary(kind, result.Value, right.Value);
            if (message != TFormulaMessage::None) return Fail(errorText, message);
            BinaryJet(kind, left, right, result);
        } else if (const int place = operations::VariablePlace(kind); place >= 0) {
            const double value = operations::VariableAt(variables, static_cast<std::size_t>(place));
            stack[size++] = {value, kind == 'T' ? 1.0L : 0.0L, 0};
        } else {
            if (size < 1) return Fail(errorText, TFormulaMessage::BadExpression);
            const TJet argument = stack[size - 1];
            TJet& result = stack[size - 1];
            const TFormulaMessage message = operations::ApplyUnary(kind, result.Value);
            if (message != TFormulaMessage::None) return Fail(errorText, message);
            UnaryJet(kind, argument, result);
        }
    }
    if (size != 1) return Fail(errorText, TFormulaMessage::BadExpression);
    const TJet& r = stack[0];
    TValueAndSlope result;
    result.Value = r.Value;
    result.SlopeDefined = std::isfinite(r.D1);
    result.SecondDefined = result.SlopeDefined && std::isfinite(r.D2);
    result.Slope = result.SlopeDefined ? r.D1 : 0.0L;
    result.Second = result.SecondDefined ? r.D2 : 0.0L;
    return result;
}
