// The evaluator: runs a postfix program on a value stack of doubles. Each operation is
// worked out in extended precision and rounded to a double when its result is pushed; the
// run time's helpers raise the floating-point faults where the operation would fault.
#include "formula/ExactArithmetic.h"
#include "formula/Formula.h"
#include "formula/Operations.h"
#include "platform/core/CorrectlyRounded.h"
#include "platform/core/RunTime.h"

#include <algorithm>
#include <bit>
#include <cmath>

using operations::Pi;
using operations::Threshold;

namespace {

constexpr double HalfPi = std::bit_cast<double>(0x3FF921FB54442D18ULL);
// pi/2 rounded to the 64-bit significand, for arccos, which subtracts before rounding.
constexpr Extended HalfPiExtended = 0xC.90FDAA22168C235p-3L;
static_assert(static_cast<double>(HalfPiExtended) == HalfPi);

// The double that an extended result rounds to. Only a result that is not finite needs a
// second look: the checked operation then raises the fault it stands for, or gives back
// the infinity that an infinite operand legitimately made.
template <typename Fast, typename Checked> double Rounded(Fast fast, Checked checked) {
    double result = static_cast<double>(fast());
    if (!std::isfinite(result)) [[unlikely]]
        result = StoreDouble(checked());
    return result;
}

uint64_t Bits(double value) {
    return std::bit_cast<uint64_t>(value);
}

// One product of the power's loop: on SSE when the exact test accepts it, otherwise on the
// x87 path, which raises the fault of a product that overflows.
template <bool Fma> [[gnu::always_inline]] inline double LoopProduct(double product, double x) {
    const double fast = product * x;
    if (exact::ProductIsExact<Fma>(product, x, fast)) [[likely]]
        return fast;
    return StoreDouble(FMul(product, x));
}

// Multiplies 1.0 by x `count` times, rounding each product to a double. Stops early with the
// same result once the products repeat with a period of one (0, 1, an infinity, a tiny
// subnormal that x no longer moves) or two (x = -1, or a negative x flipping the sign of
// such a value); a product of exactly +-1 recurs only when |x| is 1, so this covers it.
// Compared by bits, so that -0 and +0 stay apart. False when `budget` products have gone
// by without an end.
template <bool Fma>
[[gnu::always_inline]] inline bool MultiplyRepeatedly(double x, uint32_t count, uint32_t budget,
                                                      double& result) {
    double previous = 0.0;
    double product = 1.0;
    for (uint32_t done = 0; done < count; ++done) {
        if (done == budget) return false;
        double next = LoopProduct<Fma>(product, x);
        if (Bits(next) == Bits(product)) break;
        if (done > 0 && Bits(next) == Bits(previous)) {
            uint32_t remaining = count - done - 1;
            product = remaining % 2 == 0 ? next : product;
            break;
        }
        previous = product;
        product = next;
    }
    result = product;
    return true;
}

[[gnu::target("fma")]] bool MultiplyRepeatedlyFma(double x, uint32_t count, uint32_t budget,
                                                  double& result) {
    return MultiplyRepeatedly<true>(x, count, budget, result);
}

bool MultiplyRepeatedlyPlain(double x, uint32_t count, uint32_t budget, double& result) {
    return MultiplyRepeatedly<false>(x, count, budget, result);
}

// |x|^count by binary squaring in extended precision, for exponents too large to run the
// loop. A negative exponent keeps the loop's faults: the product it would store as a double
// overflows, or, having underflowed to 0, divides 1.0 by zero.
double PowerBySquaring(double x, uint32_t count, bool negative) {
    Extended power = 1;
    Extended base = x;
    for (uint32_t rest = count;;) {
        if (rest & 1) power = FMul(power, base);
        rest >>= 1;
        if (rest == 0) break;
        base = FMul(base, base);
    }
    double stored = StoreDouble(power);
    if (!negative) return stored;
    return StoreDouble(FDiv(1.0L, stored == 0 ? Extended(stored) : power));
}

// Rounds y to the nearest 32-bit integer n and tells whether n equals y, with Round's fault
// for a value outside the range. Inside the range a whole number is its own rounding and
// a fraction never equals its rounding, so a truncating conversion decides without the run
// time's rounding, which saves and restores the floating-point environment each call.
bool IsWholeInt32(double y, int32_t& n) {
    if (y >= -2147483648.0 && y <= 2147483647.0) {
        n = static_cast<int32_t>(y);
        return n == y;
    }
    n = Round(y); // faults, except within half a unit of the range's ends
    return n == y;
}

bool Divide(double x, double y, double& result) {
    if (std::fabs(y) < Threshold) return false;
    result = Rounded([=] { return Extended(x) / y; }, [=] { return FDiv(x, y); });
    return true;
}

// e^(y ln x), with ln x in extended precision.
double ExpOfProduct(double y, Extended logarithm) {
    Extended exponent = FMul(y, logarithm);
    return StoreDouble(CheckFunction(correctly_rounded::Exp(exponent), exponent));
}

// A whole exponent goes to IntPower for every base; otherwise only a base of at least the
// threshold has a real logarithm.
bool Power(double x, double y, double& result) {
    int32_t n = 0;
    if (IsWholeInt32(y, n)) {
        result = IntPower(x, n);
        return true;
    }
    if (x < Threshold) return false;
    result = ExpOfProduct(y, CheckFunction(correctly_rounded::Log(x), x));
    return true;
}

bool Logarithm(double x, double& result) {
    if (x < Threshold) return false;
    result = StoreDouble(CheckFunction(correctly_rounded::Log(x), x));
    return true;
}

bool Tangent(double x, double& result) {
    Extended sine, cosine;
    SinCos(x, sine, cosine);
    cosine = CheckFunction(cosine, x);
    if (fabsl(cosine) < Threshold) return false;
    result = StoreDouble(FDiv(CheckFunction(sine, x), cosine));
    return true;
}

bool SquareRoot(double x, double& result) {
    if (x < 0) return false;
    result = StoreDouble(CheckFunction(sqrtl(x), x));
    return true;
}

// arctan(x / sqrt(1 - x*x)) for |x| < 1, all in extended precision.
Extended ArcTanOfSineRatio(double x) {
    Extended value = x;
    Extended ratio = FDiv(value, sqrtl(FSub(1, FMul(value, value))));
    return correctly_rounded::ArcTan(ratio);
}

bool ArcSin(double x, double& result) {
    if (std::fabs(x) < 1)
        result = StoreDouble(ArcTanOfSineRatio(x));
    else if (x == -1)
        result = -HalfPi;
    else if (x == 1)
        result = HalfPi;
    else
        return false;
    return true;
}

bool ArcCos(double x, double& result) {
    if (std::fabs(x) < 1)
        result = StoreDouble(FSub(HalfPiExtended, ArcTanOfSineRatio(x)));
    else if (x == -1)
        result = Pi;
    else if (x == 1)
        result = 0.0;
    else
        return false;
    return true;
}

bool FactorialOf(double x, double& result) {
    if (x < 0) return false;
    int32_t n = 0;
    if (!IsWholeInt32(x, n)) return false;
    result = Factorial(n);
    return true;
}

double Fail(std::string& errorText, TFormulaMessage message) {
    errorText.assign(MessageText(message));
    return 0.0;
}

} // namespace

namespace operations {

TFormulaMessage ApplyUnary(unsigned char kind, double& x) {
    switch (kind) {
    case CodeNeg:
        x = -x;
        return TFormulaMessage::None;
    case CodeSin:
        x = Rounded([=] { return SinOf(x); }, [=] { return CheckFunction(SinOf(x), x); });
        return TFormulaMessage::None;
    case CodeCos:
        x = Rounded([=] { return CosOf(x); }, [=] { return CheckFunction(CosOf(x), x); });
        return TFormulaMessage::None;
    case CodeExp:
        x = Rounded([=] { return correctly_rounded::Exp(x); },
                    [=] { return CheckFunction(correctly_rounded::Exp(x), x); });
        return TFormulaMessage::None;
    case CodeLn:
        return Logarithm(x, x) ? TFormulaMessage::None : TFormulaMessage::BadLogarithm;
    case CodeArcTan:
        x = Rounded([=] { return correctly_rounded::ArcTan(x); },
                    [=] { return CheckFunction(correctly_rounded::ArcTan(x), x); });
        return TFormulaMessage::None;
    case CodeTan:
        return Tangent(x, x) ? TFormulaMessage::None : TFormulaMessage::UndefinedTangent;
    case CodeSqr:
        x = Rounded([=] { return Extended(x) * x; }, [=] { return FMul(x, x); });
        return TFormulaMessage::None;
    case CodeSqrt:
        return SquareRoot(x, x) ? TFormulaMessage::None : TFormulaMessage::NegativeRoot;
    case CodeAbs:
        x = std::fabs(x);
        return TFormulaMessage::None;
    case CodeArcSin:
        return ArcSin(x, x) ? TFormulaMessage::None : TFormulaMessage::BadArcSin;
    case CodeArcCos:
        return ArcCos(x, x) ? TFormulaMessage::None : TFormulaMessage::BadArcCos;
    case CodeFa:
        return FactorialOf(x, x) ? TFormulaMessage::None : TFormulaMessage::BadFactorial;
    default: // a kind no compiled program holds
        return TFormulaMessage::BadExpression;
    }
}

TFormulaMessage ApplyBinary(unsigned char kind, double& x, double y) {
    const Extended left = x;
    switch (kind) {
    case '+':
        x = Rounded([=] { return left + y; }, [=] { return FAdd(left, y); });
        return TFormulaMessage::None;
    case '-':
        x = Rounded([=] { return left - y; }, [=] { return FSub(left, y); });
        return TFormulaMessage::None;
    case '*':
        x = Rounded([=] { return left * y; }, [=] { return FMul(left, y); });
        return TFormulaMessage::None;
    case '/':
        return Divide(x, y, x) ? TFormulaMessage::None : TFormulaMessage::DivisionByZero;
    default: // '^'
        return Power(x, y, x) ? TFormulaMessage::None : TFormulaMessage::BadPowerBase;
    }
}

} // namespace operations

using operations::ApplyBinary;
using operations::ApplyUnary;

double Factorial(int32_t n) {
    // 171! is the first factorial past the double range, and the product only grows after
    // it: every larger n overflows as it does.
    constexpr int32_t FirstOverflowing = 171;
    // The product in extended precision, rounded once when stored. Worked out once, since a
    // Draw command may ask for the same factorial at every sample.
    static const std::array<double, FirstOverflowing> table = [] {
        std::array<double, FirstOverflowing> values{};
        Extended product = 1;
        for (int32_t factor = 0; factor < FirstOverflowing; ++factor) {
            if (factor >= 2) product = FMul(product, factor);
            values[static_cast<std::size_t>(factor)] = StoreDouble(product);
        }
        return values;
    }();
    if (n < FirstOverflowing) return table[static_cast<std::size_t>(std::max(n, 0))];
    RaiseOverflow();
}

double operations::IntPowerWith(bool fma, double x, int32_t n) {
    // The magnitude of -2^31 has no int32 value, but it has a uint32 one.
    const uint32_t count = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    // Past the bound the loop still runs as many products as the bound allows, so that every
    // base that overflows or settles within them keeps the loop's own result or fault.
    const uint32_t budget = std::min(count, ExactPowerBound);
    double product = 1.0;
    bool ended = fma ? MultiplyRepeatedlyFma(x, count, budget, product)
                     : MultiplyRepeatedlyPlain(x, count, budget, product);
    if (!ended) return PowerBySquaring(x, count, n < 0);
    if (n >= 0) return product;
    return Rounded([=] { return 1.0L / product; }, [=] { return FDiv(1.0L, product); });
}

double operations::PowerOfBase(double x, Extended logarithm, double y) {
    int32_t n = 0;
    if (IsWholeInt32(y, n)) return IntPower(x, n);
    return ExpOfProduct(y, logarithm);
}

double IntPower(double x, int32_t n) {
    static const bool fma = exact::MachineHasFma();
    return operations::IntPowerWith(fma, x, n);
}

bool exact::MachineHasFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}

double EvaluateProgram(const TFormulaVariables& variables, const TPostfixProgram& program,
                       std::string& errorText) {
    // A formula that failed to compile has no program to run; its text goes on unchanged.
    if (IsSentinelText(errorText)) return 0.0;
    errorText.clear();

    // The top of the stack is kept in `top`, the values under it in stack[1 .. size - 1];
    // a push stores the old top at stack[size], so stack[0] takes the meaningless top of
    // the empty stack. Every token pushes at most one value: the stack cannot outgrow the
    // program.
    std::array<double, ProgramCapacity> stack;
    double top = 0.0;
    std::size_t size = 0;
    auto push = [&](double value) {
        stack[size++] = top;
        top = value;
    };
    for (std::size_t slot = 0; slot < program.size() && program[slot].Kind != KindEnd; ++slot) {
        const TFormulaToken& token = program[slot];
        const unsigned char kind = token.Kind;
        switch (kind) {
        case KindNumber:
            push(token.Value);
            break;
        case '+':
        case '-':
        case '*':
        case '/':
        case '^': {
            // A formula such as '3*' leaves an operator without both operands.
            if (size < 2) return Fail(errorText, TFormulaMessage::BadExpression);
            double x = stack[--size];
            const TFormulaMessage message = ApplyBinary(kind, x, top);
            if (message != TFormulaMessage::None) return Fail(errorText, message);
            top = x;
            break;
        }
        default: {
            if (const int place = operations::VariablePlace(kind); place >= 0) {
                push(operations::VariableAt(variables, static_cast<std::size_t>(place)));
                break;
            }
            if (size < 1) return Fail(errorText, TFormulaMessage::BadExpression);
            const TFormulaMessage message = ApplyUnary(kind, top);
            if (message != TFormulaMessage::None) return Fail(errorText, message);
            break;
        }
        }
    }
    // Operands side by side ('2T') leave more than one value; an empty program leaves none.
    if (size != 1) return Fail(errorText, TFormulaMessage::BadExpression);
    return top;
}
