// Arithmetic on doubles that gives, bit for bit, what the x87 gives when it works an operation
// out with a 64-bit significand and rounds the result to a double when it is stored: the
// operation runs on SSE and a cheap test accepts its result or sends that one operation to
// the x87 path, which also raises the faults. Internal to the formula engine.
//
// Why the test is exact. SSE gives r = RN53(z) for the exact result z; the x87 stores
// RN53(RN64(z)). Let e = z - r.
//  1. Every double and every midpoint between neighbouring doubles (subnormal ones, and
//     DBL_MAX + 2^970, the overflow threshold) lies on the 64-bit grid, and rounding is
//     monotone and keeps grid points; so the two roundings can differ only when RN64(z) is a
//     midpoint m of doubles with m != z.
//  2. There the tie goes to the even one of r and its neighbour, which have opposite
//     parity: an even r is never changed. (Exact ties and zeros are even; overflow needs
//     r = DBL_MAX, which is odd.)
//  3. RN64(z) = m needs |z - m| <= g * 2^-12, g the gap of doubles on that side of r (half
//     as wide just below a power of two). Then with kappa = 1 + 2^-10,
//     |kappa * e| >= (g/2)(1 + 2^-11 - 2^-21) > g/2: r + kappa*e lies past m and does not
//     round back to r, with room for the <= 2^-50 relative error of the approximate forms
//     of e below. So RN(r + kappa*e) == r proves that RN64(z) is no midpoint. (Quotients
//     use an equivalent comparison that needs no second division: see QuotientIsExact.)
//  4. Infinities and NaN fail the finiteness test. e is exact for + and - always (TwoSum),
//     for * when |r| >= 2^-960 (no partial product underflows), for / when |r| and |x| are
//     both >= 2^-960 (the remainder x - r*y is exact).
// A product by a constant of at most 11 significant bits needs no test: the exact product
// fits 64 bits, so the x87 rounds once, as SSE does. Nor does a normal quotient x / c by
// such a constant, c = C * 2^j with C odd of b <= 11 bits. Let a midpoint of normal doubles
// be m = M * 2^k, M odd of 54 bits. If RN64(x / c) = m != x / c, then x is about c * m
// >= 2^(b + 52 + j + k), so x, a double, is a multiple of 2^(b - 1 + j + k); c * m is an
// odd multiple of 2^(j + k); so |x - c * m| >= 2^(j + k) and |x / c - m| > 2^(k - b)
// >= 2^(k - 11), which is half the 64-bit gap at m: RN64(x / c) cannot be m.
//
// Each routine is a template on the presence of fused multiply-add; the caller compiles its
// loop once with the "fma" target and once without, and picks one at run time, so that no
// fused instruction can reach a machine without it.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace exact {

inline constexpr double Kappa = 1 + 0x1p-10;
inline constexpr double SmallestExactError = 0x1p-960;

// True when the machine has fused multiply-add; worked out once.
bool MachineHasFma();

[[gnu::always_inline]] inline bool IsEven(double r) {
    return (std::bit_cast<uint64_t>(r) & 1) == 0;
}

// RN(r + kappa * e) == r: the exact result lies too far from a midpoint for the x87's
// first rounding to reach it.
template <bool Fma> [[gnu::always_inline]] inline bool StaysAfterNudge(double r, double e) {
    if constexpr (Fma)
        return __builtin_fma(Kappa, e, r) == r;
    else
        return r + Kappa * e == r;
}

// Dekker's split of a into two halves of at most 26 significant bits each. Overflows to NaN
// for |a| near the top of the range, which every test below then refuses.
[[gnu::always_inline]] inline void Split(double a, double& high, double& low) {
    const double scaled = 134217729.0 * a; // 2^27 + 1
    high = scaled - (scaled - a);
    low = a - high;
}

// x * y - r exactly, for r = RN(x * y) and no underflow of the partial products.
template <bool Fma>
[[gnu::always_inline]] inline double ProductError(double x, double y, double r) {
    if constexpr (Fma) {
        return __builtin_fma(x, y, -r);
    } else {
        double xHigh, xLow, yHigh, yLow;
        Split(x, xHigh, xLow);
        Split(y, yHigh, yLow);
        return ((xHigh * yHigh - r) + xHigh * yLow + xLow * yHigh) + xLow * yLow;
    }
}

// The accepting tests: true when r is the x87's result of the operation. Parity is a coin
// toss from one operation to the next, so the tests combine their parts without branches:
// with fused multiply-add the error terms cost less than a mispredicted jump. Without it,
// Dekker's error of a product of two different operands or of a quotient costs more than a
// jump mispredicted half the time, so those tests can look at the parity first
// (ParityFirst); a square shares its split, and a power's loop would mispredict at every
// product, so they stay without the jump.
// And and or without a jump: the results of comparisons combined as bits.
[[gnu::always_inline]] inline bool Both(bool a, bool b) {
    return static_cast<int>(a) & static_cast<int>(b);
}
[[gnu::always_inline]] inline bool Either(bool a, bool b) {
    return static_cast<int>(a) | static_cast<int>(b);
}

[[gnu::always_inline]] inline bool IsFinite(double r) {
    return (std::bit_cast<uint64_t>(r) & 0x7FF0000000000000ULL) != 0x7FF0000000000000ULL;
}

template <bool Fma> [[gnu::always_inline]] inline bool SumIsExact(double x, double y, double r) {
    const double z = r - x; // TwoSum, exact for every finite r
    const double e = (x - (r - z)) + (y - z);
    return Both(IsFinite(r), Either(IsEven(r), StaysAfterNudge<Fma>(r, e)));
}

template <bool Fma, bool ParityFirst = false>
[[gnu::always_inline]] inline bool ProductIsExact(double x, double y, double r) {
    if constexpr (ParityFirst) {
        if (IsEven(r)) return IsFinite(r);
    }
    const bool errorIsExact = std::fabs(r) >= SmallestExactError;
    const bool stays = StaysAfterNudge<Fma>(r, ProductError<Fma>(x, y, r));
    return Both(IsFinite(r), Either(IsEven(r), Both(errorIsExact, stays)));
}

// Half the gap of doubles beside r, for |r| >= 2^-960 not a power of two: 2^(E-53), exact.
[[gnu::always_inline]] inline double HalfGapBeside(double r) {
    const double power = std::bit_cast<double>(std::bit_cast<uint64_t>(r) & 0x7FF0000000000000ULL);
    return power * 0x1p-53; // 2^E <= |r|
}

// x - r * y exactly, for r the rounded x / y (or sqrt(x), y = r) and nothing underflowing.
template <bool Fma> [[gnu::always_inline]] inline double Remainder(double x, double r, double y) {
    if constexpr (Fma) {
        return __builtin_fma(-r, y, x);
    } else {
        const double product = r * y;
        return (x - product) - ProductError<false>(r, y, product);
    }
}

// For a quotient, e = rho / y with the remainder rho = x - r*y, exact. Rather than divide
// again, the test compares kappa * |rho| with |y| * h, h half the gap beside r (an exact
// power of two, since |r| >= 2^-960): kappa * |e| < h keeps |z - r| below
// g/2 - g * 2^-12 on either side, so RN64(z) is no midpoint. The test only matters for an
// odd r, which is no power of two: the gaps on its two sides are equal, 2^(E-52). The two
// products' roundings (2^-52) are far inside the margin (2^-11), and |y| * h cannot
// overflow, since |y * r| is about |x|.
template <bool Fma>
[[gnu::always_inline]] inline bool QuotientIsExact(double x, double y, double r) {
    if constexpr (!Fma) {
        if (IsEven(r)) return IsFinite(r);
    }
    const bool errorIsExact =
        Both(std::fabs(r) >= SmallestExactError, std::fabs(x) >= SmallestExactError);
    const bool stays = Kappa * std::fabs(Remainder<Fma>(x, r, y)) < std::fabs(y) * HalfGapBeside(r);
    return Both(IsFinite(r), Either(IsEven(r), Both(errorIsExact, stays)));
}

[[gnu::always_inline]] inline int BiasedExponent(double x) {
    return static_cast<int>((std::bit_cast<uint64_t>(x) >> 52) & 0x7FF);
}

// The test of a quotient r = x / c by a finite constant c of at most 11 significant bits:
// r finite and normal, or x zero (the quotient exact).
[[gnu::always_inline]] inline bool ShortQuotientIsExact(double x, double r) {
    return Either(static_cast<unsigned>(BiasedExponent(r) - 1) < 0x7FEu, x == 0);
}

// For a square root r = RN(sqrt(x)), the residual rho = x - r*r is exact while r*r cannot
// underflow (x >= 2^-900), and e = rho / (sqrt(x) + r). The test is the quotient's with 2r
// for y: sqrt(x) + r differs from 2r by |e| <= h, a relative 2^-53, far inside the margin.
inline constexpr double SmallestExactRoot = 0x1p-900;

template <bool Fma> [[gnu::always_inline]] inline bool SquareRootIsExact(double x, double r) {
    const bool stays = Kappa * std::fabs(Remainder<Fma>(x, r, r)) < (r + r) * HalfGapBeside(r);
    return Both(IsFinite(r), Either(IsEven(r), Both(x >= SmallestExactRoot, stays)));
}

// x + c or x - c for a constant c needs no test while the exact sum has at most 64
// significant bits: the x87 then rounds once, as SSE does. With Ec the exponent of c and bc
// that of its lowest set bit, the sum is a multiple of 2^min(bc, Ex - 52) below
// 2^(max(Ex, Ec) + 2), so it fits when Ec - 10 <= Ex <= bc + 62; x is also kept normal and
// below 2^1000, so that nothing underflows or overflows. Gives the range of the biased
// exponent of x, or false for a constant that does not allow it.
inline bool SumWithConstantRange(double c, int& lowest, int& highest) {
    if (!std::isnormal(c) || std::fabs(c) >= 0x1p999) return false;
    const uint64_t bits = std::bit_cast<uint64_t>(c);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    const uint64_t significand = (bits & 0x000FFFFFFFFFFFFFULL) | (1ULL << 52);
    const int lowestBit = exponent - 52 + std::countr_zero(significand);
    lowest = std::max(exponent - 10, -1022) + 1023;
    highest = std::min(lowestBit + 62, 999) + 1023;
    return lowest <= highest;
}

// A constant whose significand has at most 11 bits: its products need no test.
inline bool HasShortSignificand(double c) {
    if (!std::isfinite(c) || c == 0) return c == 0;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(c), &exponent); // in [0.5, 1)
    const double scaled = std::ldexp(fraction, 11);
    return scaled == std::floor(scaled);
}

} // namespace exact
