// The functions are worked out in signed fixed point, with Ziv's strategy: a fast pass on
// 128-bit integers, table-driven with the tails of its polynomials in doubles ("The fast
// pass" below, with its own error bounds), and only when its result lies too near a rounding
// boundary of the 64-bit significand to decide (or its argument is outside its range) do the
// precise passes run, on whole 64-bit limbs with 126, 254 and then 510 bits after the point.
// Integer and IEEE double arithmetic are the same on every machine, and so is every result.
//
// What follows up to the fast pass describes the precise passes.
//
// The format. Fixed<L> holds L limbs of a two's complement integer X; its value is
// X * 2^-(64L - 2), so |value| < 2 and one unit in the last place (ulp) is 2^-(64L - 2).
// A product is the exact product shifted down and truncated toward zero: its error is below
// one ulp. Sums are exact unless they overflow, which the ranges below exclude. A table entry
// is worked out with one limb more and truncated: its error is below one ulp too.
//
// The error bound. Every result is a sum of at most a few dozen operations of this kind, each
// adding less than one ulp and none multiplied by more than 2 afterwards (Horner's steps
// multiply earlier errors by the variable, below 1/64 in every polynomial here). So every
// result's absolute error is below ErrorUlps = 64 ulps, counted at the scale it is rounded at
// (a result scaled by 2^-s before rounding counts in ulps of the scaled value). The rounding
// test (RoundToExtended) accepts the result only when no value within that distance rounds
// differently: a 64-bit midpoint further than ErrorUlps ulps from it. The test needs 64 + 8
// bits of the result above the error, which it checks, and gives the pass up otherwise.
//
// Which arguments could need more than 510 bits: a value within 2^-440 relative of a midpoint
// of 64-bit numbers. For a function with a 64-bit argument, the closest such approach is
// expected near 2^-(64 + 64 + 20); none is known to come within 2^-200.
#include "platform/core/CorrectlyRounded.h"

#include "platform/core/CorrectlyRoundedConstants.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace correctly_rounded {
namespace {

__extension__ typedef unsigned __int128 U128;

constexpr int ErrorUlps = 64;

// Bits at .. at + 63 of a little-endian array of n limbs, zero past either end.
inline uint64_t Extract64(const uint64_t* limbs, int n, int at) {
    auto limb = [&](int i) { return i >= 0 && i < n ? limbs[i] : 0; };
    const int index = at >= 0 ? at / 64 : (at - 63) / 64;
    const int shift = at - 64 * index;
    if (shift == 0) return limb(index);
    return (limb(index) >> shift) | (limb(index + 1) << (64 - shift));
}

template <int L> struct Fixed {
    static constexpr int FractionBits = 64 * L - 2;
    uint64_t W[L]; // least significant limb first

    static Fixed Zero() {
        Fixed f;
        for (int i = 0; i < L; ++i)
            f.W[i] = 0;
        return f;
    }
    // A small whole number v, |v| < 2.
    static Fixed Whole(int64_t v) {
        Fixed f = Zero();
        f.W[L - 1] = static_cast<uint64_t>(v) << 62;
        if (v < 0)
            for (int i = 0; i < L - 1; ++i)
                f.W[i] = 0;
        return f;
    }
    // The top L limbs of a constant stored as value * 2^638, most significant limb first.
    static Fixed FromTable(const uint64_t* table) {
        Fixed f;
        for (int i = 0; i < L; ++i)
            f.W[L - 1 - i] = table[i];
        return f;
    }
    bool Negative() const { return (W[L - 1] >> 63) != 0; }
    bool IsZero() const {
        for (int i = 0; i < L; ++i)
            if (W[i]) return false;
        return true;
    }
};

template <int L>
[[gnu::always_inline]] inline Fixed<L> operator+(const Fixed<L>& a, const Fixed<L>& b) {
    Fixed<L> r;
    uint64_t carry = 0;
    for (int i = 0; i < L; ++i) {
        U128 s = static_cast<U128>(a.W[i]) + b.W[i] + carry;
        r.W[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
}

template <int L> [[gnu::always_inline]] inline Fixed<L> operator-(const Fixed<L>& a) {
    Fixed<L> r;
    uint64_t carry = 1;
    for (int i = 0; i < L; ++i) {
        U128 s = static_cast<U128>(~a.W[i]) + carry;
        r.W[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
}

template <int L>
[[gnu::always_inline]] inline Fixed<L> operator-(const Fixed<L>& a, const Fixed<L>& b) {
    Fixed<L> r;
    uint64_t borrow = 0;
    for (int i = 0; i < L; ++i) {
        U128 d = static_cast<U128>(a.W[i]) - b.W[i] - borrow;
        r.W[i] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return r;
}

template <int L> [[gnu::always_inline]] inline Fixed<L> Abs(const Fixed<L>& a) {
    return a.Negative() ? -a : a;
}

// The product of two magnitudes, truncated: below one ulp of error.
template <int L> Fixed<L> MulMagnitudes(const Fixed<L>& a, const Fixed<L>& b) {
    uint64_t p[2 * L] = {};
    for (int i = 0; i < L; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < L; ++j) {
            U128 t = static_cast<U128>(a.W[i]) * b.W[j] + p[i + j] + carry;
            p[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        p[i + L] = carry;
    }
    // The product is P * 2^-2(64L - 2); keep P >> (64L - 2), that is limbs L-1 .. 2L-1 shifted.
    Fixed<L> r;
    for (int i = 0; i < L; ++i)
        r.W[i] = (p[i + L - 1] >> 62) | (p[i + L] << 2);
    return r;
}

// The first pass's product, on 128-bit integers: the same truncated result, fewer steps.
template <>
[[gnu::always_inline]] inline Fixed<2> MulMagnitudes<2>(const Fixed<2>& a, const Fixed<2>& b) {
    const U128 low = static_cast<U128>(a.W[0]) * b.W[0];
    const U128 cross1 = static_cast<U128>(a.W[0]) * b.W[1];
    const U128 cross2 = static_cast<U128>(a.W[1]) * b.W[0];
    const U128 high = static_cast<U128>(a.W[1]) * b.W[1];
    const U128 middle = (low >> 64) + static_cast<uint64_t>(cross1) + static_cast<uint64_t>(cross2);
    const U128 top = high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64); // bits 128 ..
    const uint64_t second = static_cast<uint64_t>(middle);                    // bits 64 .. 127
    const U128 r = (top << 2) | (second >> 62);
    Fixed<2> f;
    f.W[0] = static_cast<uint64_t>(r);
    f.W[1] = static_cast<uint64_t>(r >> 64);
    return f;
}

template <int L>
[[gnu::always_inline]] inline Fixed<L> operator*(const Fixed<L>& a, const Fixed<L>& b) {
    const bool negative = a.Negative() != b.Negative();
    Fixed<L> r = MulMagnitudes(Abs(a), Abs(b));
    return negative ? -r : r;
}

template <int L> Fixed<L> MulSmall(const Fixed<L>& a, uint64_t k) {
    const bool negative = a.Negative();
    Fixed<L> m = Abs(a), r;
    uint64_t carry = 0;
    for (int i = 0; i < L; ++i) {
        U128 t = static_cast<U128>(m.W[i]) * k + carry;
        r.W[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    return negative ? -r : r;
}

// Truncated toward zero: below one ulp of error.
template <int L> Fixed<L> DivSmall(const Fixed<L>& a, uint64_t k) {
    const bool negative = a.Negative();
    Fixed<L> m = Abs(a), r;
    U128 rest = 0;
    for (int i = L - 1; i >= 0; --i) {
        U128 t = (rest << 64) | m.W[i];
        r.W[i] = static_cast<uint64_t>(t / k);
        rest = t % k;
    }
    return negative ? -r : r;
}

// Arithmetic shift right by n bits, truncating toward minus infinity: below one ulp.
template <int L> Fixed<L> ShiftRight(const Fixed<L>& a, int n) {
    const uint64_t fill = a.Negative() ? ~0ULL : 0;
    Fixed<L> r;
    const int limbs = n / 64, bits = n % 64;
    for (int i = 0; i < L; ++i) {
        auto at = [&](int k) { return k < L ? a.W[k] : fill; };
        const int k = i + limbs;
        if (k >= L) {
            r.W[i] = fill;
        } else if (bits == 0) {
            r.W[i] = a.W[k];
        } else {
            r.W[i] = (a.W[k] >> bits) | (at(k + 1) << (64 - bits));
        }
    }
    return r;
}

// A magnitude shifted left by n bits; the caller keeps it below 2.
template <int L> Fixed<L> ShiftLeft(const Fixed<L>& a, int n) {
    Fixed<L> r;
    const int limbs = n / 64, bits = n % 64;
    for (int i = L - 1; i >= 0; --i) {
        const int k = i - limbs;
        if (k < 0) {
            r.W[i] = 0;
        } else if (bits == 0) {
            r.W[i] = a.W[k];
        } else {
            r.W[i] = (a.W[k] << bits) | (k > 0 ? a.W[k - 1] >> (64 - bits) : 0);
        }
    }
    return r;
}

// m * 2^e as a fixed-point value; bits below the last place are dropped (below one ulp).
template <int L> Fixed<L> FromScaled(uint64_t m, int e) {
    Fixed<L> r;
    const int position = e + Fixed<L>::FractionBits; // where m's lowest bit goes
    for (int i = 0; i < L; ++i)
        r.W[i] = Extract64(&m, 1, 64 * i - position);
    return r;
}

// The highest set bit of a magnitude, or -1.
template <int L> int TopBit(const Fixed<L>& a) {
    for (int i = L - 1; i >= 0; --i)
        if (a.W[i]) return 64 * i + 63 - std::countl_zero(a.W[i]);
    return -1;
}

// Bit `at` of a magnitude (0 past either end).
template <int L> uint64_t BitAt(const Fixed<L>& a, int at) {
    if (at < 0 || at >= 64 * L) return 0;
    return (a.W[at / 64] >> (at % 64)) & 1;
}

// The value of the bits below `count` (count <= 64 * L), compared with a small number:
// true when it exceeds `small`. With `complement`, the bits are inverted first.
template <int L> bool LowBitsExceed(const Fixed<L>& a, int count, bool complement, uint64_t small) {
    uint64_t low = 0;
    for (int i = 0; i < L && 64 * i < count; ++i) {
        uint64_t limb = complement ? ~a.W[i] : a.W[i];
        const int bits = count - 64 * i;
        if (bits < 64) limb &= (1ULL << bits) - 1;
        if (i == 0)
            low = limb;
        else if (limb)
            return true;
    }
    return low > small;
}

// An x87 number's 16 bytes in one vector register: made there, they are stored at once, and
// the x87 load that follows is forwarded from that one store.
typedef uint64_t TTwoLimbs __attribute__((vector_size(16)));
static_assert(sizeof(Extended) == sizeof(TTwoLimbs));

inline Extended FromBits(TTwoLimbs bytes) {
    Extended value;
    std::memcpy(&value, &bytes, sizeof value);
    return value;
}

// The x87 number with significand m (bit 63 the integer bit) and exponent field `biased`.
inline TTwoLimbs ExtendedBits(uint64_t m, int biased, bool negative) {
    return TTwoLimbs{m, static_cast<uint64_t>(biased | (negative ? 0x8000 : 0))};
}

Extended MakeExtended(uint64_t m, int biased, bool negative) {
    return FromBits(ExtendedBits(m, biased, negative));
}

// Rounds v * 2^scale (v > 0, within ErrorUlps ulps of the true value at that scale) to the
// 64-bit significand, subnormal and overflowing results included. False when the distance
// from a midpoint is not known to exceed the error, or too few bits lie above it.
//
// With p the top bit of v, the significand takes bits p - 63 .. p (fewer for a subnormal
// result), the rest R decides: up when above half a unit, down when below. R can lie within
// the error of the midpoint only if |R - half| <= ErrorUlps; away from it, every value
// within the error rounds alike, since crossing a grid point (R near 0) keeps the same nearest
// number as long as the error is below the smaller half-gap, 2^(p - 65) ulps, which the
// 72 bits asked for above the error ensure.
template <int L> bool RoundToExtended(const Fixed<L>& v, int scale, bool negative, Extended& out) {
    constexpr int F = Fixed<L>::FractionBits;
    const int p = TopBit(v);
    if (p < 72 + 6) return false;
    // Bit i weighs 2^(i - F + scale); the smallest subnormal is 2^-16445.
    int low = p - 63;
    const int subnormalLow = -16445 + F - scale;
    const bool subnormal = subnormalLow > low;
    if (subnormal) low = subnormalLow;
    if (low > p + 1) { // below a quarter of the smallest subnormal: rounds to zero
        out = MakeExtended(0, 0, negative);
        return true;
    }
    if (low < 8) return false; // too few bits under the significand to decide
    const bool halfBit = BitAt(v, low - 1) != 0;
    // Distance from the midpoint: the bits under the half bit, or their complement plus one.
    const bool decided = halfBit ? LowBitsExceed(v, low - 1, false, ErrorUlps)
                                 : LowBitsExceed(v, low - 1, true, ErrorUlps - 1);
    if (!decided) return false;
    const int count = p - low + 1; // 0 .. 64
    U128 significand =
        count == 0 ? 0 : Extract64(v.W, L, low) & (count == 64 ? ~0ULL : (1ULL << count) - 1);
    if (halfBit) ++significand;   // above the midpoint: the exact tie was ruled out
    int exponent = p - F + scale; // of bit p
    if (!subnormal) {
        if (significand >> 64) { // carried into the next binade
            significand >>= 1;
            ++exponent;
        }
        const int biased = exponent + 16383;
        if (biased >= 0x7FFF) {
            out = negative ? -std::numeric_limits<Extended>::infinity()
                           : std::numeric_limits<Extended>::infinity();
            return true;
        }
        out = MakeExtended(static_cast<uint64_t>(significand), biased, negative);
        return true;
    }
    // Subnormal: the significand counts units of 2^-16445; rounding up may reach the normal
    // range, whose first number has the integer bit set and exponent field 1.
    const uint64_t m = static_cast<uint64_t>(significand);
    out = MakeExtended(m, (m >> 63) ? 1 : 0, negative);
    return true;
}

// --- Reduction by a long constant -------------------------------------------------------
//
// (m * 2^e) * C for a 64-bit m and a constant C given by its bits, C = sum b_j 2^(top - j):
// the whole part modulo 2^16 and the fraction. Bits b_j with j <= e + top - 16 only add
// multiples of 2^16, so the window starts after them. The window's K limbs leave out less
// than m * 2^(e + top - j0 - 64K + 1), below 2^64 units of the product's last place. Both
// uses keep the fraction 64K - 16 - 64 bits deep or more, far below what is kept.
template <int K> struct TReduced {
    uint64_t P[K + 1]; // the product, least significant limb first
    int Point;         // the bit of P that weighs 1
};

template <int K>
TReduced<K> MultiplyByConstant(uint64_t m, int e, const uint64_t* bits, int tableLimbs, int top) {
    int j0 = e + top - 16 + 1;
    if (j0 < 0) j0 = 0;
    uint64_t window[K];
    for (int k = 0; k < K; ++k) { // limb k of the window, most significant first
        const int first = j0 + 64 * k;
        const int limb = first / 64, shift = first % 64;
        auto at = [&](int i) { return i < tableLimbs ? bits[i] : 0; };
        window[K - 1 - k] =
            shift == 0 ? at(limb) : (at(limb) << shift) | (at(limb + 1) >> (64 - shift));
    }
    TReduced<K> r{};
    uint64_t carry = 0;
    for (int k = 0; k < K; ++k) {
        U128 t = static_cast<U128>(window[k]) * m + carry;
        r.P[k] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    r.P[K] = carry;
    // The window's last bit weighs 2^(top - j0 - 64K + 1), times m's 2^e.
    r.Point = -(e + top - j0 - 64 * K + 1);
    return r;
}

template <int K> uint64_t BitOf(const TReduced<K>& r, int at) {
    if (at < 0 || at >= 64 * (K + 1)) return 0;
    return (r.P[at / 64] >> (at % 64)) & 1;
}

// 64 bits of the product from bit `at` up.
template <int K> uint64_t BitsFrom(const TReduced<K>& r, int at) {
    return Extract64(r.P, K + 1, at);
}

// The fraction (bits under Point) times 2^shift, modulo 1, as a fixed-point magnitude.
template <int L, int K> Fixed<L> FractionOf(const TReduced<K>& r, int shift) {
    Fixed<L> f = Fixed<L>::Zero();
    // Fraction bit i of the fixed point (weight 2^(i - F)) is product bit Point + i - F - shift.
    const int offset = r.Point - Fixed<L>::FractionBits - shift;
    const int end = r.Point - shift; // bits from here up are dropped
    for (int limb = 0; limb < L; ++limb) {
        const int at = offset + 64 * limb;
        uint64_t v = Extract64(r.P, K + 1, at);
        if (end - at < 64) v = end - at <= 0 ? 0 : v & ((1ULL << (end - at)) - 1);
        f.W[limb] = v;
    }
    return f;
}

// The significand and exponent of a finite nonzero double or extended: value = m * 2^e,
// with m's top bit set.
void Decompose(Extended x, uint64_t& m, int& e) {
    unsigned char bytes[sizeof(Extended)];
    std::memcpy(bytes, &x, sizeof x);
    uint16_t top;
    std::memcpy(&m, bytes, 8);
    std::memcpy(&top, bytes + 8, 2);
    int biased = top & 0x7FFF;
    if (biased == 0) biased = 1; // subnormal
    e = biased - 16383 - 63;
    const int zeros = std::countl_zero(m);
    m <<= zeros;
    e -= zeros;
}

// --- Tables ------------------------------------------------------------------------------

template <int L> struct TTables {
    Fixed<L> HalfPi, Ln2;
    Fixed<L + 1> Ln2Wide;          // ln 2 / 2048, one limb wider: E ln 2 / 2048 for |E| < 1100
    Fixed<L> InverseFactorial[64]; // 1/k!
    Fixed<L> InverseOdd[64];       // (-1)^k / (2k + 1)
    Fixed<L> InverseWhole[64];     // (-1)^k / (k + 1)
    Fixed<L> SinTable[52], CosTable[52]; // sin, cos of j/64
    Fixed<L> ExpCoarse[64], ExpFine[64]; // 2^(j/64), 2^(j/4096)
    Fixed<L> Reciprocal1[92], Log1[92];  // 64/i truncated, -ln of it (i = 45 .. 91)
    Fixed<L> Reciprocal2[97], Log2[97];  // 4096/(4096 + k), -ln of it (k = -48 .. 48)
    Fixed<L> ArcTanTable[129];           // atan(j/128)
    int ExpTerms, SinTerms, LogTerms, ArcTanTerms;
};

// exp(x) for |x| < 1 by its series, at precision M.
template <int M> Fixed<M> ExpSeries(const Fixed<M>& x) {
    Fixed<M> sum = Fixed<M>::Whole(1), term = Fixed<M>::Whole(1);
    for (int n = 1; n < 400 && !term.IsZero(); ++n) {
        term = DivSmall(term * x, static_cast<uint64_t>(n));
        sum = sum + term;
    }
    return sum;
}

// sin and cos of j/d by their series, on small whole numbers only.
template <int M> void SinCosOfRatio(uint64_t j, uint64_t d, Fixed<M>& s, Fixed<M>& c) {
    Fixed<M> term = DivSmall(Fixed<M>::Whole(1), d);
    term = MulSmall(term, j);
    s = term;
    Fixed<M> cterm = Fixed<M>::Whole(1);
    c = cterm;
    for (uint64_t n = 1; n < 400; ++n) {
        // Divided before multiplied, so that nothing passes 2.
        cterm = -MulSmall(DivSmall(MulSmall(DivSmall(cterm, d * (2 * n - 1) * (2 * n)), j), d), j);
        term = -MulSmall(DivSmall(MulSmall(DivSmall(term, d * (2 * n) * (2 * n + 1)), j), d), j);
        if (cterm.IsZero() && term.IsZero()) break;
        c = c + cterm;
        s = s + term;
    }
}

// ln(a/b) for a, b near each other: 2 atanh((a - b)/(a + b)), on small whole numbers.
template <int M> Fixed<M> LogOfRatio(int64_t a, int64_t b) {
    const int64_t num = a - b, den = a + b;
    if (num == 0) return Fixed<M>::Zero();
    const uint64_t n2 = static_cast<uint64_t>(num * num), d2 = static_cast<uint64_t>(den * den);
    Fixed<M> power =
        MulSmall(DivSmall(Fixed<M>::Whole(num < 0 ? -1 : 1), static_cast<uint64_t>(den)),
                 static_cast<uint64_t>(num < 0 ? -num : num));
    Fixed<M> sum = power;
    for (uint64_t k = 1; k < 800; ++k) {
        power = MulSmall(DivSmall(power, d2), n2);
        if (power.IsZero()) break;
        sum = sum + DivSmall(power, 2 * k + 1);
    }
    return sum + sum;
}

// atan(j/d) by Euler's series: sum over n of 2^2n (n!)^2/(2n+1)! y^n x/(1 + x^2), y = x^2/(1 +
// x^2).
template <int M> Fixed<M> ArcTanOfRatio(uint64_t j, uint64_t d) {
    const uint64_t j2 = j * j, s = d * d + j * j;
    Fixed<M> term = MulSmall(DivSmall(Fixed<M>::Whole(1), s), j * d); // x/(1+x^2)
    Fixed<M> sum = term;
    for (uint64_t n = 1; n < 4000; ++n) {
        term = MulSmall(DivSmall(MulSmall(DivSmall(term, s), j2), 2 * n + 1), 2 * n);
        if (term.IsZero()) break;
        sum = sum + term;
    }
    return sum;
}

template <int L> Fixed<L> Truncate(const Fixed<L + 1>& a) {
    Fixed<L> r;
    for (int i = 0; i < L; ++i)
        r.W[i] = a.W[i + 1];
    return r;
}

template <int L> std::unique_ptr<TTables<L>> BuildTables() {
    constexpr int M = L + 1;
    auto t = std::make_unique<TTables<L>>();
    constexpr int F = Fixed<L>::FractionBits;
    t->HalfPi = Fixed<L>::FromTable(HalfPiFixed);
    t->Ln2 = Fixed<L>::FromTable(Ln2Fixed);
    t->Ln2Wide = ShiftRight(Fixed<M>::FromTable(Ln2Fixed), 11);
    Fixed<M> factorial = Fixed<M>::Whole(1);
    for (int k = 0; k < 64; ++k) {
        if (k > 0) factorial = DivSmall(factorial, static_cast<uint64_t>(k));
        t->InverseFactorial[k] = Truncate<L>(factorial);
        const Fixed<M> sign = Fixed<M>::Whole(k % 2 ? -1 : 1);
        t->InverseOdd[k] = Truncate<L>(DivSmall(sign, static_cast<uint64_t>(2 * k + 1)));
        t->InverseWhole[k] = Truncate<L>(DivSmall(sign, static_cast<uint64_t>(k + 1)));
    }
    for (int j = 0; j < 52; ++j) {
        Fixed<M> s, c;
        SinCosOfRatio<M>(static_cast<uint64_t>(j), 64, s, c);
        t->SinTable[j] = Truncate<L>(s);
        t->CosTable[j] = Truncate<L>(c);
    }
    const Fixed<M> ln2 = Fixed<M>::FromTable(Ln2Fixed);
    for (int j = 0; j < 64; ++j) {
        t->ExpCoarse[j] =
            Truncate<L>(ExpSeries(MulSmall(DivSmall(ln2, 64), static_cast<uint64_t>(j))));
        t->ExpFine[j] =
            Truncate<L>(ExpSeries(MulSmall(DivSmall(ln2, 4096), static_cast<uint64_t>(j))));
    }
    // Reciprocals truncated at precision L, so that their logarithms are of the numbers used:
    // -ln(r) = ln(i/64) - ln(r i/64), and r i/64 = 1 - eps with eps < 2^-F, so
    // -ln(r) = ln(i/64) + eps + O(2^-2F).
    for (int i = 45; i <= 91; ++i) {
        const Fixed<L> r =
            Truncate<L>(MulSmall(DivSmall(Fixed<M>::Whole(1), static_cast<uint64_t>(i)), 64));
        t->Reciprocal1[i] = r;
        Fixed<M> wide;
        for (int k = 0; k < L; ++k)
            wide.W[k + 1] = r.W[k];
        wide.W[0] = 0;
        // Exact: r has 64 bits fewer than M keeps.
        const Fixed<M> eps =
            Fixed<M>::Whole(1) - MulSmall(DivSmall(wide, 64), static_cast<uint64_t>(i));
        t->Log1[i] = Truncate<L>(LogOfRatio<M>(i, 64) + eps);
    }
    for (int k = -48; k <= 48; ++k) {
        const Fixed<L> r = Truncate<L>(
            MulSmall(DivSmall(Fixed<M>::Whole(1), static_cast<uint64_t>(4096 + k)), 4096));
        t->Reciprocal2[k + 48] = r;
        Fixed<M> wide;
        for (int i = 0; i < L; ++i)
            wide.W[i + 1] = r.W[i];
        wide.W[0] = 0;
        const Fixed<M> eps =
            Fixed<M>::Whole(1) - MulSmall(DivSmall(wide, 4096), static_cast<uint64_t>(4096 + k));
        t->Log2[k + 48] = Truncate<L>(LogOfRatio<M>(4096 + k, 4096) + eps);
    }
    for (int j = 0; j <= 128; ++j)
        t->ArcTanTable[j] = j == 128 ? Truncate<L>(ShiftRight(Fixed<M>::FromTable(HalfPiFixed), 1))
                                     : Truncate<L>(ArcTanOfRatio<M>(static_cast<uint64_t>(j), 128));
    // Terms of each series, for the bounds of their variables (see each function).
    auto termsUntil = [&](double log2Bound, bool factorialDenominator, int step) {
        // The first n with bound^n / (n! or 1) < 2^-(F + 8), counted in steps of the powers.
        int n = 0;
        double logTerm = 0;
        while (logTerm > -(F + 8.0)) {
            n += step;
            logTerm = -log2Bound * n;
            if (factorialDenominator)
                for (int k = 2; k <= n; ++k)
                    logTerm -= __builtin_log2(static_cast<double>(k));
        }
        return n;
    };
    t->ExpTerms = termsUntil(12.5, true, 1);         // u < 2^-12.5
    t->SinTerms = termsUntil(6.9, true, 1);          // t < 2^-6.9 (and the tiny path's r below)
    t->LogTerms = termsUntil(12.9, false, 1) + 1;    // z < 2^-12.9
    t->ArcTanTerms = termsUntil(15.8, false, 1) + 1; // w^2 < 2^-15.8
    return t;
}

template <int L> const TTables<L>& Tables() {
    static const std::unique_ptr<TTables<L>> tables = BuildTables<L>();
    return *tables;
}

// --- The functions at one precision ------------------------------------------------------

// sum c_k x^k for k < terms by Horner's rule.
template <int L>
[[gnu::always_inline]] inline Fixed<L> Horner(const Fixed<L>* c, int terms, const Fixed<L>& x) {
    Fixed<L> p = c[terms - 1];
    for (int k = terms - 2; k >= 0; --k)
        p = c[k] + p * x;
    return p;
}

// sin and cos of |x| >= 2^-40, x finite. Reduction: |x| * 2/pi = q + f, |f| <= 1/2, and
// r = f pi/2, kept as R 2^-s with R in [pi/4, pi/2) so that a tiny r keeps its relative
// precision. For |r| < 2^-7 the series run on r itself; otherwise r = j/64 + t, |t| <= 1/128,
// and sin, cos of r come from the table and the series of t.
template <int L> bool SinCosAt(double x, Extended& sine, Extended& cosine) {
    const TTables<L>& t = Tables<L>();
    uint64_t m;
    int e;
    Decompose(x < 0 ? -x : x, m, e);
    constexpr int K = L + 3;
    // 2/pi = sum b_j 2^(-1 - j).
    const TReduced<K> reduced = MultiplyByConstant<K>(m, e, TwoOverPiBits, 40, -1);
    uint64_t q = BitOf(reduced, reduced.Point) | (BitOf(reduced, reduced.Point + 1) << 1);
    const bool upper = BitOf(reduced, reduced.Point - 1) != 0; // f >= 1/2: take q + 1
    if (upper) ++q;
    // Leading zeros of |f|: for f = fraction - 1 they are the leading ones of the fraction.
    int zeros = 0;
    for (int chunk = 0; chunk < K - 2; ++chunk) {
        uint64_t bits = BitsFrom(reduced, reduced.Point - 64 * (chunk + 1));
        if (upper) bits = ~bits;
        zeros += std::countl_zero(bits);
        if (bits) break;
    }
    // |f| < 2^-zeros: shift so that |f| 2^shift lies in [1/4, 1/2). The shifted bits come
    // from the product, 80 or more of them under the last place kept.
    const int shift = zeros > 1 ? zeros - 1 : 0;
    if (shift + Fixed<L>::FractionBits + 80 > reduced.Point) return false;
    // G = frac(fraction 2^shift). Without `upper` that is |f| 2^shift. With it,
    // fraction = 1 - |f| and |f| 2^shift < 1/2, so G = 1 - |f| 2^shift and f 2^shift = G - 1.
    const Fixed<L> G = FractionOf<L>(reduced, shift);
    const Fixed<L> f = upper ? G - Fixed<L>::Whole(1) : G;
    const bool rNegative = f.Negative();
    const Fixed<L> R = MulMagnitudes(Abs(f), t.HalfPi); // |r| = R 2^-shift, R < pi/4
    const int kmax = t.SinTerms / 2 + 1;
    // sin y = y sum (-1)^k y^2k/(2k+1)!, cos y = sum (-1)^k y^2k/(2k)!, for y^2 = y2.
    auto series = [&](const Fixed<L>& y2, Fixed<L>& ps, Fixed<L>& pc) {
        ps = Fixed<L>::Zero();
        pc = Fixed<L>::Zero();
        for (int k = kmax; k >= 0; --k) {
            const Fixed<L>& cs = t.InverseFactorial[2 * k + 1];
            const Fixed<L>& cc = t.InverseFactorial[2 * k];
            ps = (k % 2 ? -cs : cs) + ps * y2;
            pc = (k % 2 ? -cc : cc) + pc * y2;
        }
    };
    Fixed<L> sinR, cosR;
    int sinScale = 0;
    if (shift >= 7) { // |r| < 2^-7: the series on r, sin r kept at scale 2^-shift
        Fixed<L> ps, pc;
        series(ShiftRight(R * R, 2 * shift), ps, pc);
        sinR = R * ps;
        sinScale = -shift;
        cosR = pc;
    } else {
        const Fixed<L> r = ShiftRight(R, shift);
        constexpr int F = Fixed<L>::FractionBits;
        const uint64_t j = ((Extract64(r.W, L, F - 7) & 0xFF) + 1) >> 1; // round(64 r)
        const Fixed<L> tt = r - FromScaled<L>(j, -6);
        Fixed<L> ps, pc;
        series(tt * tt, ps, pc);
        const Fixed<L> sinT = tt * ps;
        sinR = t.SinTable[j] * pc + t.CosTable[j] * sinT;
        cosR = t.CosTable[j] * pc - t.SinTable[j] * sinT;
    }
    if (rNegative) sinR = -sinR;
    // sin x = sign(x) * (sin r, cos r, -sin r, -cos r)[q mod 4]; cos x = (cos r, -sin r, ...).
    Fixed<L> sinX, cosX;
    int sinXScale, cosXScale;
    switch (q & 3) {
    case 0:
        sinX = sinR, sinXScale = sinScale, cosX = cosR, cosXScale = 0;
        break;
    case 1:
        sinX = cosR, sinXScale = 0, cosX = -sinR, cosXScale = sinScale;
        break;
    case 2:
        sinX = -sinR, sinXScale = sinScale, cosX = -cosR, cosXScale = 0;
        break;
    default:
        sinX = -cosR, sinXScale = 0, cosX = sinR, cosXScale = sinScale;
        break;
    }
    const bool sinNegative = sinX.Negative() != (x < 0);
    return RoundToExtended(Abs(sinX), sinXScale, sinNegative, sine) &&
           RoundToExtended(Abs(cosX), cosXScale, cosX.Negative(), cosine);
}

// e^x for 2^-70 <= |x| <= 11400. |x| / ln 2 = n + g from the constant's bits; for x < 0 the
// whole part and fraction are those of -(n + g). g = j1/64 + j2/4096 + h, h < 2^-12, and
// e^x = 2^n 2^(j1/64) 2^(j2/4096) e^u with u = h ln 2 < 2^-12.5.
template <int L> bool ExpAt(Extended x, Extended& result) {
    const TTables<L>& t = Tables<L>();
    uint64_t m;
    int e;
    Decompose(x < 0 ? -x : x, m, e);
    constexpr int K = L + 2;
    // 1/ln 2 = InverseLn2Fixed * 2^-638: bits b_j 2^(1 - j).
    const TReduced<K> reduced = MultiplyByConstant<K>(m, e, InverseLn2Fixed, 10, 1);
    int64_t n = static_cast<int64_t>(BitsFrom(reduced, reduced.Point) & 0xFFFF);
    Fixed<L> g = FractionOf<L>(reduced, 0);
    if (x < 0) {
        if (!g.IsZero()) {
            g = Fixed<L>::Whole(1) - g;
            n = -n - 1;
        } else {
            n = -n;
        }
    }
    constexpr int F = Fixed<L>::FractionBits;
    const uint64_t j1 = Extract64(g.W, L, F - 6) & 63, j2 = Extract64(g.W, L, F - 12) & 63;
    Fixed<L> h = g;
    h.W[L - 1] &= (1ULL << (62 - 12)) - 1; // bits below 2^-12
    const Fixed<L> u = h * t.Ln2;
    const Fixed<L> p = Horner(t.InverseFactorial, t.ExpTerms, u);
    const Fixed<L> value = t.ExpCoarse[j1] * t.ExpFine[j2] * p;
    return RoundToExtended(value, static_cast<int>(n), false, result);
}

// ln x for a finite x > 0, x != 1. x = m 2^E with m in [1/sqrt 2, sqrt 2); i = round(64 m),
// z = m r_i - 1 with |z| < 1/90; k = round(4096 z), z2 = (1 + z) r'_k - 1 with |z2| < 2^-12.9;
// ln x = E ln 2 - ln r_i - ln r'_k + z2 Q(z2), Q(z) = 1 - z/2 + z^2/3 - ...
// For E != 0 the sum is kept scaled by 2^-11 (|ln x| < 745 < 2^10). For E = 0, i = 64, k = 0,
// ln x = z2 Q(z2) with z2 = m - 1 exact, kept as Z 2^-s with Z >= 1/2 for its precision.
template <int L> bool LogAt(double x, Extended& result) {
    const TTables<L>& t = Tables<L>();
    uint64_t m;
    int e;
    Decompose(x, m, e); // x = m 2^e, m's top bit set: m 2^-63 in [1, 2)
    int E = e + 63;
    // m 2^-63 >= sqrt 2: halve. sqrt 2 = 0x1.6A09E667F3BCC908...
    if (m > 0xB504F333F9DE6484ULL) ++E; // m stays, read as m 2^-64
    const int mScale = m > 0xB504F333F9DE6484ULL ? -64 : -63;
    constexpr int F = Fixed<L>::FractionBits;
    const Fixed<L> mf = FromScaled<L>(m, mScale);
    const uint64_t i = ((Extract64(mf.W, L, F - 7) & 0xFF) + 1) >> 1; // round(64 m), m < 2
    const Fixed<L> z = mf * t.Reciprocal1[i] - Fixed<L>::Whole(1);
    int64_t k = 0;
    {
        const Fixed<L> zz = Abs(z);
        const uint64_t kk = ((Extract64(zz.W, L, F - 13) & 0x1FFF) + 1) >> 1; // round(4096 |z|)
        k = z.Negative() ? -static_cast<int64_t>(kk) : static_cast<int64_t>(kk);
    }
    if (k > 48 || k < -48) return false; // cannot happen: |z| < 1/90
    const Fixed<L> z2 = (Fixed<L>::Whole(1) + z) * t.Reciprocal2[k + 48] - Fixed<L>::Whole(1);
    const Fixed<L> q = Horner(t.InverseWhole, t.LogTerms, z2);
    if (E == 0 && i == 64 && k == 0) {
        // z2 = m - 1 exactly: normalise it.
        const Fixed<L> a = Abs(z2);
        const int top = TopBit(a);
        if (top < 0) {
            result = 0;
            return true;
        }
        const int s = F - 2 - top > 0 ? F - 2 - top : 0;
        const Fixed<L> Z = ShiftLeft(a, s);
        const Fixed<L> value = MulMagnitudes(Z, Abs(q));
        return RoundToExtended(value, -s, z2.Negative(), result);
    }
    Fixed<L> sum = t.Log1[i] + t.Log2[k + 48] + z2 * q;
    if (E == 0) return RoundToExtended(Abs(sum), 0, sum.Negative(), result);
    const Fixed<L> scaledLn =
        Truncate<L>(MulSmall(t.Ln2Wide, static_cast<uint64_t>(E < 0 ? -E : E)));
    const Fixed<L> scaledSum = (E < 0 ? -scaledLn : scaledLn) + ShiftRight(sum, 11);
    return RoundToExtended(Abs(scaledSum), 11, scaledSum.Negative(), result);
}

// An approximation of a fixed-point value in [1/2, 2] as an extended number (64 bits).
template <int L> Extended ToExtended(const Fixed<L>& a) {
    const int top = TopBit(a);
    const uint64_t m = Extract64(a.W, L, top - 63);
    return MakeExtended(m, top - Fixed<L>::FractionBits + 16383, false);
}

// 1/d for d in [1, 2): an x87 quotient (64 bits), then Newton's steps y (2 - d y), each
// squaring the relative error, until it is below the last place; each adds under 3 ulps.
template <int L> Fixed<L> Reciprocal(const Fixed<L>& d) {
    const Extended y0 = 1.0L / ToExtended(d);
    uint64_t m;
    int e;
    Decompose(y0, m, e);
    Fixed<L> y = FromScaled<L>(m, e);
    for (int bits = 60; bits < Fixed<L>::FractionBits + 4; bits *= 2)
        y = y * (Fixed<L>::Whole(1) + (Fixed<L>::Whole(1) - d * y));
    return y;
}

// atan x for 2^-33 <= |x| <= 2^66. v = |x| or 1/|x| (then atan|x| = pi/2 - atan v);
// v = j/128 + ..., atan v = atan(j/128) + atan(w), w = (v - j/128)/(1 + v j/128), |w| < 2^-7.9;
// atan w = w P(w^2), P = 1 - w^2/3 + ...; for j = 0, w = v and a tiny v keeps its precision.
template <int L> bool ArcTanAt(Extended x, Extended& result) {
    const TTables<L>& t = Tables<L>();
    constexpr int F = Fixed<L>::FractionBits;
    uint64_t m;
    int e;
    Decompose(x < 0 ? -x : x, m, e);
    const bool negative = x < 0;
    const bool inverted = e + 63 >= 0 && !(e + 63 == 0 && m == (1ULL << 63)); // |x| > 1
    Fixed<L> v;
    int vScale = 0; // v = V 2^-vScale with V in [1/2, 1) when j = 0 needs it
    if (inverted) {
        const Fixed<L> a = FromScaled<L>(m, -63); // |x| = a 2^(e + 63), a in [1, 2)
        v = ShiftRight(Reciprocal(a), e + 63);
    } else {
        // |x| <= 1: v = m 2^e exactly; for |x| < 1/256 keep it normalised.
        if (e + 63 < -8) {
            vScale = -(e + 63) - 1;
            v = FromScaled<L>(m, e + vScale);
        } else {
            v = FromScaled<L>(m, e);
        }
    }
    Fixed<L> value;
    int scale = 0;
    if (vScale > 0) {
        const Fixed<L> v2 = ShiftRight(v * v, 2 * vScale);
        value = v * Horner(t.InverseOdd, t.ArcTanTerms, v2);
        scale = -vScale;
    } else {
        uint64_t j = ((Extract64(v.W, L, F - 8) & 0x1FF) + 1) >> 1; // round(128 v), v <= 1
        if (j > 128) j = 128;
        const Fixed<L> c = FromScaled<L>(j, -7);
        const Fixed<L> numerator = v - c;
        const Fixed<L> denominator = Fixed<L>::Whole(1) + v * c;
        const Fixed<L> w = j == 0 ? v : numerator * Reciprocal(denominator);
        const Fixed<L> w2 = w * w;
        value = t.ArcTanTable[j] + w * Horner(t.InverseOdd, t.ArcTanTerms, w2);
        if (inverted) value = t.HalfPi - value;
    }
    return RoundToExtended(Abs(value), scale, negative != value.Negative(), result);
}

// --- The fast pass -------------------------------------------------------------------------
//
// Each function first runs a short table-driven evaluation on 128-bit integers, with the tail
// of its polynomial in doubles. The format: an I128 holds v * 2^126 (|v| < 2), u = 2^-126 is
// its unit, the same last place as the 126-bit pass, and the result goes through the same
// rounding test with the same bound, ErrorUlps = 64 u. Every bound below is under 28 u.
//
// Error of each step, in u:
// - Mul(a, b) is the exact floor of a b 2^126: under 1 u, for |a b| < 2 (UMulTop, which
//   leaves out the low limbs' product: under 5 u).
// - Sums and differences are exact.
// - A table entry or a constant is its value truncated to the grid: under 1 u (tables are
//   worked out at 190 bits, whose own error is far under 2^-60 u).
// - FromDouble(d) truncates an exact double to the grid: under 1 u (FromDoubleCoarsely:
//   under 2^34 u, used only where later factors make that negligible).
// - A double computed from a fixed-point value carries a relative error under 2^-52 (its
//   conversion), and each double operation adds 2^-53 relative: a tail of n operations is
//   within (n + 2) 2^-53 of its value. A tail is used only where its value times that error,
//   and the terms the series leaves out, stay near 1 u or under (counted for each function).
// - A step's error carried into later steps is multiplied by the later factors; the
//   variables of the polynomials are under 2^-8, so only the last one or two steps count.
//
// Everything is IEEE 754 arithmetic: integers and doubles (-ffp-contract=off, so no fused
// multiply-add); the x87 only reads the argument and returns the result.
using I128 = __int128;

[[gnu::always_inline]] inline I128 Mul(I128 a, I128 b) {
    const U128 ua = static_cast<U128>(a), ub = static_cast<U128>(b);
    const uint64_t a0 = static_cast<uint64_t>(ua), a1 = static_cast<uint64_t>(ua >> 64);
    const uint64_t b0 = static_cast<uint64_t>(ub), b1 = static_cast<uint64_t>(ub >> 64);
    const U128 low = static_cast<U128>(a0) * b0, cross1 = static_cast<U128>(a0) * b1;
    const U128 cross2 = static_cast<U128>(a1) * b0, high = static_cast<U128>(a1) * b1;
    const U128 middle = (low >> 64) + static_cast<uint64_t>(cross1) + static_cast<uint64_t>(cross2);
    U128 top = high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64);
    // The unsigned product of the two's complement patterns, made signed: a negative a stands
    // for a + 2^128, which adds b 2^128 to the product (and likewise for b).
    top -= ub & static_cast<U128>(a >> 127);
    top -= ua & static_cast<U128>(b >> 127);
    return static_cast<I128>((top << 2) | (static_cast<uint64_t>(middle) >> 62));
}

// Mul for a, b >= 0: the same floor without the corrections for signs.
[[gnu::always_inline]] inline I128 UMul(I128 a, I128 b) {
    const U128 ua = static_cast<U128>(a), ub = static_cast<U128>(b);
    const uint64_t a0 = static_cast<uint64_t>(ua), a1 = static_cast<uint64_t>(ua >> 64);
    const uint64_t b0 = static_cast<uint64_t>(ub), b1 = static_cast<uint64_t>(ub >> 64);
    const U128 low = static_cast<U128>(a0) * b0, cross1 = static_cast<U128>(a0) * b1;
    const U128 cross2 = static_cast<U128>(a1) * b0, high = static_cast<U128>(a1) * b1;
    const U128 middle = (low >> 64) + static_cast<uint64_t>(cross1) + static_cast<uint64_t>(cross2);
    const U128 top = high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64);
    return static_cast<I128>((top << 2) | (static_cast<uint64_t>(middle) >> 62));
}

// UMul without the product of the low limbs, which adds under 2^128 units of 2^-252, 4 u: the
// result lies under the product by less than 5 u, for a quarter fewer multiplications where
// the error bound has room.
[[gnu::always_inline]] inline I128 UMulTop(I128 a, I128 b) {
    const U128 ua = static_cast<U128>(a), ub = static_cast<U128>(b);
    const uint64_t a0 = static_cast<uint64_t>(ua), a1 = static_cast<uint64_t>(ua >> 64);
    const uint64_t b0 = static_cast<uint64_t>(ub), b1 = static_cast<uint64_t>(ub >> 64);
    const U128 cross1 = static_cast<U128>(a0) * b1, cross2 = static_cast<U128>(a1) * b0;
    const U128 high = static_cast<U128>(a1) * b1;
    const U128 middle =
        static_cast<U128>(static_cast<uint64_t>(cross1)) + static_cast<uint64_t>(cross2);
    const U128 top = high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64);
    return static_cast<I128>((top << 2) | (static_cast<uint64_t>(middle) >> 62));
}

constexpr I128 FixedOne = static_cast<I128>(1) << 126;

// d 2^126 truncated toward zero, for |d| < 2^-63: one conversion, as d 2^126 is exact and fits
// in 63 bits (a subnormal d gives 0).
inline I128 FromDouble(double d) {
    return static_cast<int64_t>(d * 0x1p126);
}

// d 2^92 truncated toward zero, put on the grid, for |d| < 2^-29: within 2^-92 = 2^34 u.
inline I128 FromDoubleCoarsely(double d) {
    return static_cast<I128>(static_cast<int64_t>(d * 0x1p92)) << 34;
}

// Within 2^-52 relative of v 2^-126 (two roundings of 2^-53); signed conversions only, which
// need no branch.
inline double ToDouble(I128 v) {
    return static_cast<double>(static_cast<int64_t>(v >> 64)) * 0x1p-62 +
           static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(v) >> 11)) * 0x1p-115;
}

inline Fixed<2> AsFixed(I128 v) {
    Fixed<2> f;
    f.W[0] = static_cast<uint64_t>(v);
    f.W[1] = static_cast<uint64_t>(static_cast<U128>(v) >> 64);
    return f;
}

template <int L> I128 Narrow(const Fixed<L>& f) {
    static_assert(L >= 2);
    return static_cast<I128>((static_cast<U128>(f.W[L - 1]) << 64) | f.W[L - 2]);
}

// RoundFast's results outside the normal range, or with too few bits: out of line, so that the
// fast passes keep their registers and a small stack frame.
[[gnu::noinline, gnu::cold]] bool RoundFastSlowly(U128 v, int scale, bool negative,
                                                  TTwoLimbs& out) {
    Extended rounded;
    if (!RoundToExtended(AsFixed(static_cast<I128>(v)), scale, negative, rounded)) return false;
    std::memcpy(&out, &rounded, sizeof rounded);
    return true;
}

// Rounds value 2^scale, with the sign flipped when `negate`.
// The result is left as its bytes, so that a caller that returns it stores it only once.
inline bool RoundFast(I128 value, int scale, bool negate, TTwoLimbs& out) {
    const bool negative = (value < 0) != negate;
    const U128 v = static_cast<U128>(value < 0 ? -value : value);
    // RoundToExtended's test for a result in the normal range, on one 128-bit integer shifted
    // up by `zeros` so that its top bit p lands on bit 127: the significand is then the high
    // limb, and the low limb holds the rest (bits under p - 63) times 2^zeros, under which
    // only zeros come in. So the rest lies further than ErrorUlps from half exactly when the
    // low limb lies further than ErrorUlps 2^zeros from 2^63. p >= 72 + 6 is zeros <= 49.
    const int zeros = std::countl_zero(static_cast<uint64_t>(v >> 64)); // 64 for a zero limb
    const int biased = 127 - zeros - Fixed<2>::FractionBits + scale + 16383;
    if (zeros > 49 || biased < 1 || biased > 0x7FFD) [[unlikely]]
        return RoundFastSlowly(v, scale, negative, out);
    // v << zeros in two limbs, for the zeros <= 49 left here: no test for a shift by 64 or more.
    const uint64_t high = static_cast<uint64_t>(v >> 64), low = static_cast<uint64_t>(v);
    const uint64_t significand = (high << zeros) | ((low >> 1) >> (63 - zeros));
    const int64_t fromHalf = static_cast<int64_t>((low << zeros) ^ (1ULL << 63));
    const uint64_t distance = fromHalf < 0 ? 0 - static_cast<uint64_t>(fromHalf) : fromHalf;
    if (distance <= static_cast<uint64_t>(ErrorUlps) << zeros) return false;
    if (fromHalf > 0 && significand == ~0ULL) [[unlikely]] { // carried into the next binade
        out = ExtendedBits(1ULL << 63, biased + 1, negative);
    } else {
        out = ExtendedBits(significand + (fromHalf > 0), biased, negative);
    }
    return true;
}

// |e| m 2^-64 with e's sign, truncated toward zero: the product of a fixed-point e and the
// value m 2^-64 (m the top 64 bits of a value in [1/2, 1)), under 1 u.
inline I128 MulBy64(I128 e, uint64_t m) {
    const U128 magnitude = static_cast<U128>(e < 0 ? -e : e);
    const U128 product = static_cast<U128>(static_cast<uint64_t>(magnitude >> 64)) * m +
                         ((static_cast<U128>(static_cast<uint64_t>(magnitude)) * m) >> 64);
    return e < 0 ? -static_cast<I128>(product) : static_cast<I128>(product);
}

// n/d for d in [1, 2) and |n| < 2^-9. y0 = 1/d from a double quotient of d's top 53 bits,
// within 1.5 2^-52 relative, is m 2^-64 exactly (for d < 1 + 2^-52, y0 = 1). With
// q0 = n y0 (MulBy64, under 1 u) and e = 1 - d y0 (under 1 u; |e| < 1.51 2^-52, so that
// |e| 2^126 < 2^75), n/d = q0 (1 + e + e^2 + e^3/(1 - e)): e^2 from e's top 64 bits,
// E = |e| 2^114 truncated, as E^2 2^-102 (E's truncation 2^-38 u, the shift under 1 u),
// and q0 (e + e^2) with one Mul. Errors: q0's 1 u times 1 + e + e^2; e + e^2 within 2.01 u,
// times |q0| < 2^-8; the Mul's 1 u; left out q0 e^3/(1 - e) < 2^-160: within 2.02 u.
// Doubles and integers only: an x87 quotient would have to be stored and read back in
// parts, which stalls.
inline I128 FastQuotient(I128 n, I128 d) {
    const uint64_t top = static_cast<uint64_t>(static_cast<U128>(d) >> 74); // d 2^52, truncated
    I128 q0, e;
    if (top == 1ULL << 52) {
        q0 = n;
        e = FixedOne - d;
    } else {
        const double y0 = 0x1p52 / static_cast<double>(static_cast<int64_t>(top)); // in (1/2, 1)
        uint64_t bits;
        std::memcpy(&bits, &y0, sizeof bits);
        const uint64_t m = ((bits & ((1ULL << 52) - 1)) | (1ULL << 52)) << 11; // y0 = m 2^-64
        q0 = MulBy64(n, m);
        e = FixedOne - MulBy64(d, m);
    }
    const uint64_t E = static_cast<uint64_t>(static_cast<U128>(e < 0 ? -e : e) >> 12);
    const I128 e2 = static_cast<I128>((static_cast<U128>(E) * E) >> 102);
    return q0 + Mul(q0, e + e2);
}

struct TFastSin {
    I128 Sin[404], Cos[404]; // of j/512
    uint64_t HalfPi[3];      // pi/2 2^190, most significant limb first
};

struct TFastExp {
    I128 Coarse[256], Fine[512]; // 2^(j/256), 2^(j/2^17)
    uint64_t Ln2Part[3];         // ln 2/2^17 2^190, most significant limb first
};

struct TFastLog {
    uint64_t N1[182], N2[185], N3[263]; // see LogFast
    I128 Log1[182], Log2[185], Log3[263];
    U128 Ln2; // ln 2 2^126, truncated
};

struct TFastArcTan {
    I128 ArcTan[1025]; // atan(j/1024)
    I128 HalfPi;
};

// 2^(j/d) for j < 32 d by a product of two series' values, at 190 bits.
Fixed<3> PowerOfTwo(uint64_t j, uint64_t d) {
    const Fixed<3> ln2 = Fixed<3>::FromTable(Ln2Fixed);
    auto series = [&](uint64_t k, uint64_t dd) {
        return ExpSeries(MulSmall(DivSmall(ln2, dd), k));
    };
    return series(j / 32, d / 32) * series(j % 32, d);
}

const TFastSin& FastSinTable() {
    static const std::unique_ptr<TFastSin> table = []() __attribute__((noinline, cold)) {
        auto t = std::make_unique<TFastSin>();
        // sin and cos of a/16 + b/512 from the series at a/16 and b/512.
        Fixed<3> sa[13], ca[13], sb[32], cb[32];
        for (int a = 0; a < 13; ++a)
            SinCosOfRatio<3>(static_cast<uint64_t>(a), 16, sa[a], ca[a]);
        for (int b = 0; b < 32; ++b)
            SinCosOfRatio<3>(static_cast<uint64_t>(b), 512, sb[b], cb[b]);
        for (int j = 0; j < 404; ++j) {
            const int a = j >> 5, b = j & 31;
            t->Sin[j] = Narrow(sa[a] * cb[b] + ca[a] * sb[b]);
            t->Cos[j] = Narrow(ca[a] * cb[b] - sa[a] * sb[b]);
        }
        for (int i = 0; i < 3; ++i)
            t->HalfPi[i] = HalfPiFixed[i];
        return t;
    }
    ();
    return *table;
}

const TFastExp& FastExpTable() {
    static const std::unique_ptr<TFastExp> table = []() __attribute__((noinline, cold)) {
        auto t = std::make_unique<TFastExp>();
        for (uint64_t j = 0; j < 256; ++j)
            t->Coarse[j] = Narrow(PowerOfTwo(j, 256));
        for (uint64_t j = 0; j < 512; ++j)
            t->Fine[j] = Narrow(PowerOfTwo(j, 1 << 17));
        // ln 2 2^638 >> 465 = ln 2 2^173 = (ln 2/2^17) 2^190.
        t->Ln2Part[0] = Ln2Fixed[0] >> 17;
        t->Ln2Part[1] = (Ln2Fixed[0] << 47) | (Ln2Fixed[1] >> 17);
        t->Ln2Part[2] = (Ln2Fixed[1] << 47) | (Ln2Fixed[2] >> 17);
        return t;
    }
    ();
    return *table;
}

const TFastLog& FastLogTable() {
    static const std::unique_ptr<TFastLog> table = []() __attribute__((noinline, cold)) {
        auto t = std::make_unique<TFastLog>();
        auto nearest = [](int64_t numerator, int64_t d) {
            return static_cast<uint64_t>((2 * numerator / d + 1) / 2);
        };
        for (int i = 90; i <= 181; ++i) {
            t->N1[i] = nearest(int64_t{1} << 23, i);
            t->Log1[i] = Narrow(LogOfRatio<3>(1 << 16, static_cast<int64_t>(t->N1[i])));
        }
        for (int k = -92; k <= 92; ++k) {
            t->N2[k + 92] = nearest(int64_t{1} << 28, (1 << 14) + k);
            t->Log2[k + 92] = Narrow(LogOfRatio<3>(1 << 14, static_cast<int64_t>(t->N2[k + 92])));
        }
        for (int l = -131; l <= 131; ++l) {
            t->N3[l + 131] = nearest(int64_t{1} << 42, (1 << 21) + l);
            t->Log3[l + 131] = Narrow(LogOfRatio<3>(1 << 21, static_cast<int64_t>(t->N3[l + 131])));
        }
        t->Ln2 = (static_cast<U128>(Ln2Fixed[0]) << 64) | Ln2Fixed[1];
        return t;
    }
    ();
    return *table;
}

const TFastArcTan& FastArcTanTable() {
    static const std::unique_ptr<TFastArcTan> table = []() __attribute__((noinline, cold)) {
        auto t = std::make_unique<TFastArcTan>();
        // atan(j/1024) = atan(k/128) + atan((j - 8k) 1024/(2^20 + 8 j k)), k = j/8 rounded
        // down: the second series converges at 2^-14 a term.
        const Fixed<3> quarterPi = ShiftRight(Fixed<3>::FromTable(HalfPiFixed), 1);
        for (uint64_t k = 0; k < 128; ++k) {
            const Fixed<3> coarse = ArcTanOfRatio<3>(k, 128);
            for (uint64_t j = 8 * k; j < 8 * k + 8; ++j)
                t->ArcTan[j] =
                    Narrow(j == 8 * k ? coarse
                                      : coarse + ArcTanOfRatio<3>((j - 8 * k) << 10,
                                                                  (1 << 20) + 8 * j * k));
        }
        t->ArcTan[1024] = Narrow(quarterPi);
        t->HalfPi = Narrow(Fixed<3>::FromTable(HalfPiFixed));
        return t;
    }
    ();
    return *table;
}

// The sign, significand (bit 52 set) and exponent of a finite nonzero double: m 2^e.
inline void DecomposeDouble(double x, uint64_t& m, int& e) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    m = bits & ((1ULL << 52) - 1);
    if (biased == 0) { // subnormal
        const int shift = std::countl_zero(m) - 11;
        m <<= shift;
        e = -1074 - shift;
        return;
    }
    m |= 1ULL << 52;
    e = biased - 1075;
}

// sin x and cos x for 2^-40 <= |x| < 2^22.
//
// Reduction (Cody and Waite, with pi/2 to 190 bits): q = round(|x| 2/pi) in doubles, within
// 2^-30 of the nearest whole number of |x| 2/pi, so |r| <= pi/4 + 2^-30 for r = |x| - q pi/2.
// r is worked out modulo 4, where |x| 2^126 is exact (|x| >= 2^-40 has no bit under
// 2^-92) and q P 2^-64, P = pi/2 2^190 truncated, is within q 2^-64 + 1 < 1.01 u of q pi/2.
// The result is under pi/4 + 2^-30 < 2, so the wrapped difference is r within 1.01 u.
//
// With R = |r|, j = floor(512 R) <= 402 and t = R - j/512 (exact, 0 <= t < 2^-9, u = t^2 <
// 2^-18): sin R = S - S (1 - cos t) + C sin t, cos R = C - C (1 - cos t) - S sin t, S and C
// the table's sin and cos of j/512. Every product is of numbers >= 0, made by UMulTop (under
// 5 u each: the bound below has room for it):
//   sin t = t - t u (1/6 - u (1/120 - Ds)), Ds = u (1/5040 - u/9!) in doubles: Ds < 2^-30.3
//   within 5 2^-53 < 2^-50.6 relative, times t u^2 < 2^-45: under 1.07 u; put on the grid
//   by FromDoubleCoarsely, whose 2^-92 times t u^2 is under 2^-11 u; left out
//   t u^5/11! < 0.84 u.
//   1 - cos t = u (1/2 - u (1/24 - u (1/720 - Dc))), Dc = u (1/8! - u/10!) in doubles:
//   Dc < 2^-33.3 (with FromDoubleCoarsely's 2^-92), times u^3 < 2^-54; left out
//   u^6/12! < 2^-136.
// Errors: u within 5 u; t u within 5.01 u (its product, and u's error times t); the inner
// products and constants, all multiplied by t u < 2^-27 or u^2 < 2^-36 afterwards, under
// 0.01 u; t - sin t within 7.8 u (its last product 5 u, 1/6 times t u's error, Ds's error,
// the term left out), 1 - cos t within 7.6 u (u's error times 1/2, the last product); then
// S - S (1 - cos t) + C sin t adds S's 1 u, 7.6 u, 7.8 u and two products: 26.4 u, and r's
// 1.01 u passes through with a factor at most 1. Under 28 u in all, the same for cos R.
// The results are left as their bytes, as RoundFast leaves them.
template <bool WantSin, bool WantCos>
bool SinCosFast(double x, TTwoLimbs& sine, TTwoLimbs& cosine) {
    const TFastSin& table = FastSinTable();
    uint64_t m;
    int e;
    DecomposeDouble(x, m, e);
    const double magnitude = x < 0 ? -x : x;
    const uint64_t q = static_cast<uint64_t>(magnitude * 0x1.45f306dc9c883p-1 + 0.5);
    const U128 X = static_cast<U128>(m) << (e + 126); // e + 126 in 34 .. 95
    const U128 p0 = static_cast<U128>(q) * table.HalfPi[2];
    const U128 p1 = static_cast<U128>(q) * table.HalfPi[1] + (p0 >> 64);
    const U128 p2 = static_cast<U128>(q) * table.HalfPi[0] + (p1 >> 64);
    const U128 QP = (p2 << 64) | static_cast<uint64_t>(p1);
    const I128 r = static_cast<I128>(X - QP);
    const I128 R = r < 0 ? -r : r;
    const int j = static_cast<int>(R >> 117);
    const I128 t = R - (static_cast<I128>(j) << 117);
    const I128 u = UMulTop(t, t);
    const double ud = ToDouble(u);
    const double ds = ud * (1.0 / 5040 - ud * (1.0 / 362880));
    const double dc = ud * (1.0 / 40320 - ud * (1.0 / 3628800));
    constexpr I128 Sixth = FixedOne / 6, Twentyfourth = FixedOne / 24;
    constexpr I128 OneOver120 = FixedOne / 120, OneOver720 = FixedOne / 720;
    const I128 sinT =
        t - UMulTop(UMulTop(t, u), Sixth - UMulTop(u, OneOver120 - FromDoubleCoarsely(ds)));
    const I128 oneMinusCos =
        UMulTop(u, FixedOne / 2 -
                       UMulTop(u, Twentyfourth - UMulTop(u, OneOver720 - FromDoubleCoarsely(dc))));
    const I128 S = table.Sin[j], C = table.Cos[j];
    // sin x = sign(x) (sin r, cos r, -sin r, -cos r)[q mod 4], sin r = sign(r) sin R;
    // cos x = (cos r, -sin r, -cos r, sin r)[q mod 4].
    const bool rNegative = r < 0;
    const bool odd = q & 1;
    // sin R = S - S (1 - cos t) + C sin t and cos R = C - C (1 - cos t) - S sin t are both
    // A - A (1 - cos t) +- B sin t, with (A, B) = (S, C) or (C, S).
    auto either = [&](bool cosine) {
        const I128 A = cosine ? C : S, B = cosine ? S : C;
        const I128 bSin = UMulTop(B, sinT);
        return A - UMulTop(A, oneMinusCos) + (cosine ? -bSin : bSin);
    };
    // Negated for x < 0, for q mod 4 in {2, 3}, and for sin r with r < 0.
    const bool negateSin = ((x < 0) != ((q & 2) != 0)) != (!odd && rNegative);
    // cos x: q mod 4 = 0: cos R; 1: -sin r; 2: -cos R; 3: sin r.
    const bool negateCos = odd ? (((q & 3) == 1) != rNegative) : ((q & 2) != 0);
    if constexpr (WantSin && WantCos) {
        // Both with three products in place of four: C sin t - S (1 - cos t) = k1 - k3 and
        // S sin t + C (1 - cos t) = k1 - k2, k1 = (C + S) sin t, k2 = C (sin t - (1 - cos t)),
        // k3 = S ((1 - cos t) + sin t), all of numbers >= 0 (for t under 31 u, u and so
        // 1 - cos t are 0; above, sin t - (1 - cos t) > 0.99 t exceeds their errors). Each
        // result still has two products' errors, and those of sin t and 1 - cos t reach it
        // with the factors C and S as before, so the bound stands.
        const I128 k1 = UMulTop(C + S, sinT), k2 = UMulTop(C, sinT - oneMinusCos);
        const I128 k3 = UMulTop(S, oneMinusCos + sinT);
        const I128 sinR = S + k1 - k3, cosR = C - k1 + k2;
        return RoundFast(odd ? cosR : sinR, 0, negateSin, sine) &&
               RoundFast(odd ? sinR : cosR, 0, negateCos, cosine);
    } else if constexpr (WantSin) {
        return RoundFast(either(odd), 0, negateSin, sine);
    } else {
        return RoundFast(either(!odd), 0, negateCos, cosine);
    }
}

// e^x for 2^-70 <= |x| <= 11400.
//
// Reduction: k = round(x 2^17/ln 2) in doubles, within 2^-20 of the nearest whole number
// (|x 2^17/ln 2| < 2^31.1, three roundings of 2^-53 relative), so r = x - k ln 2/2^17 has
// |r| <= ln 2 (1/2 + 2^-20)/2^17 < 2^-18.5. Modulo 4, x 2^126 is truncated (bits under
// 2^-126 exist for |x| < 2^-63 only): under 1 u; k L 2^-64 with L the constant's 190 bits is
// within |k| 2^-64 + 1 < 1.01 u. r within 2.01 u.
// e^x = 2^(k >> 17) 2^(j1/256) 2^(j2/2^17) e^r, j1 = bits 9 .. 16 of k, j2 its last 9 bits;
// e^r = 1 + r + r^2/2 + r^2 (r/6) + T, T = r^4 (1/24 + r (1/120 + r/720)) in doubles:
// |T| < 2^-78.5; its relative error, from r's conversion (2^-52), the squares (2.5 2^-52 and
// 5.5 2^-52), 1/24's representation and the rounding of the sum and product (2^-53 each,
// the inner terms' far smaller against 1/24), is under 7.5 2^-52 < 2^-49, so T is within
// 2^-127.5 < 0.36 u, and FromDouble adds 1 u; left out r^7/7! < 2^-140.
// Errors: r^2 within 1 u, halved by a shift that adds 1/2 u; r/6 within 1.01 u (the Mul, and
// 1/6's truncation times r), times r^2; the product with r^2 adds 1 u (and r^2's error times
// r/6): the polynomial within 3.4 u, plus r's 2.01 u times e^r (under 1.0001): 5.4 u. The
// two entries' product within 4.01 u (each entry's 1 u times the other, under 2, and the
// Mul); the last Mul adds the polynomial's error times the product (under 2), that
// product's error, and 1 u: under 16 u.
//
// The argument comes as its bits, x = +-m 2^e with m's top bit set, so that it is not stored
// and read back from the x87: x rounded to a double is m rounded to 53 bits (on 63 bits, with
// the bit shifted out kept as a sticky bit) times 2^e, the same double the x87 would give.
bool ExpFast(uint64_t m, int e, bool negative, TTwoLimbs& result) {
    const TFastExp& table = FastExpTable();
    const uint64_t scaleBits = static_cast<uint64_t>(1023 + e + 1) << 52; // 2^(e + 1)
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    const double xd = static_cast<double>(static_cast<int64_t>((m >> 1) | (m & 1))) * scale;
    const double kd = (negative ? -xd : xd) * 0x1.71547652b82fep+17; // 2^17/ln 2
    const int64_t k = static_cast<int64_t>(kd + (kd < 0 ? -0.5 : 0.5));
    const int shift = e + 126; // -7 .. 77
    U128 X = shift >= 0 ? static_cast<U128>(m) << shift : static_cast<U128>(m >> -shift);
    if (negative) X = -X;
    const uint64_t kk = static_cast<uint64_t>(k < 0 ? -k : k);
    const U128 p0 = static_cast<U128>(kk) * table.Ln2Part[2];
    const U128 p1 = static_cast<U128>(kk) * table.Ln2Part[1] + (p0 >> 64);
    const U128 p2 = static_cast<U128>(kk) * table.Ln2Part[0] + (p1 >> 64);
    U128 KL = (p2 << 64) | static_cast<uint64_t>(p1);
    if (k < 0) KL = -KL;
    const I128 r = static_cast<I128>(X - KL);
    // The tail in doubles runs beside the products, and joins only in the last sum.
    const double rd = ToDouble(r), rd2 = rd * rd;
    const double tail = (rd2 * rd2) * (1.0 / 24 + rd * (1.0 / 120 + rd * (1.0 / 720)));
    const I128 magnitude = r < 0 ? -r : r;
    const I128 r2 = UMul(magnitude, magnitude);
    const I128 p = FixedOne + r + (r2 >> 1) + Mul(r2, Mul(r, FixedOne / 6)) + FromDouble(tail);
    const I128 power = UMul(table.Coarse[(k >> 9) & 255], table.Fine[k & 511]);
    return RoundFast(UMul(power, p), static_cast<int>(k >> 17), false, result);
}

// ln x for a finite x > 0, x != 1.
//
// x = m 2^E with m in [1/sqrt 2, sqrt 2) and 54 bits, M = m 2^53, then three steps that each
// multiply by a short number near the reciprocal, exactly on 128 bits:
// i = round(128 m) in 90 .. 181, N1 = round(2^23/i) (17 bits), z1 = M N1 2^-69 - 1 with
// |z1| < 0.00557; k = round(2^14 z1), |k| <= 91, N2 = round(2^28/(2^14 + k)) (15 bits),
// z2 = M N1 N2 2^-83 - 1 with |z2| < 2^-13.98; l = round(2^21 z2), |l| <= 130,
// N3 = round(2^42/(2^21 + l)) (22 bits), z3 = M N1 N2 N3 2^-104 - 1 with |z3| < 2^-20.99.
// ln x = E ln 2 + Log1 + Log2 + Log3 + ln(1 + z3), the tables -ln(N1 2^-16), -ln(N2 2^-14)
// and -ln(N3 2^-21), and ln(1 + z3) = z3 - w/2 + z3 w/3 + T, w = z3^2,
// T = z3^4 (-1/4 + z3/5) in doubles: |T| < 2^-85.9; its relative error, from z3's
// conversion (2^-52), the squares (2.5 2^-52 and 5.5 2^-52), 0.2's representation and the
// rounding of the sum and product (2^-53 each, those of z3/5 far smaller against 1/4),
// is under 7.5 2^-52 < 2^-49, so T is within 2^-134.9 < 2^-8 u, and FromDouble adds 1 u;
// left out z3^6/6 < 2^-128.5 (0.18 u).
// Errors: w within 1 u, halved by a shift: 1 u. z3 w/3 needs only 62 bits of each factor:
// Z = z3 2^83 and W = w 2^104 truncated (|Z| < 2^62.01, W < 2^62.02, so Z/3 W fits in 128
// bits), Z/3 truncated toward zero, and their product shifted down by 61 (floor): Z's
// truncation (2^43 u in z3) times w/3 < 2^-43.5 is under 0.7 u, Z/3's (2^43 u) times
// w < 2^-41.98 under 2.1 u, W's (2^22 u, and w's own 1 u) times |z3|/3 < 2^-22.5 under
// 0.7 u, the shift 1 u: under 4.5 u. The polynomial within 6.7 u with T and the terms left
// out, and with the three tables S is within 9.7 u. For E = 0 that is the result. Otherwise
// the sum is kept scaled by 2^-11 (|ln x| < 745 < 2^10), whose unit is 2^11 u: E ln 2 from
// ln 2 2^126 truncated (|E| 2^-126 < 0.6 of that unit) shifted down (under 1), and S
// shifted down (under 1): under 2.7 units.
bool LogFast(double x, TTwoLimbs& result) {
    const TFastLog& table = FastLogTable();
    uint64_t M;
    int e;
    DecomposeDouble(x, M, e); // x = M 2^e, M in [2^52, 2^53)
    int E = e + 52;
    if (M > 0x16A09E667F3BCCULL) {
        ++E; // m = M 2^-53
    } else {
        M <<= 1; // m = M 2^-53 with M doubled
    }
    constexpr I128 One = 1;
    const int i = static_cast<int>((M + (1ULL << 45)) >> 46);
    const U128 P1 = static_cast<U128>(M) * table.N1[i];
    const int k = static_cast<int>((static_cast<I128>(P1) - (One << 69) + (One << 54)) >> 55);
    const U128 P2 = P1 * table.N2[k + 92];
    const int l = static_cast<int>((static_cast<I128>(P2) - (One << 83) + (One << 61)) >> 62);
    const U128 P3 = P2 * table.N3[l + 131];
    const I128 z = (static_cast<I128>(P3) - (One << 104)) << 22;
    // The tail in doubles runs beside the products, and joins only in the last sum.
    const double zd = ToDouble(z), zd2 = zd * zd;
    const double tail = (zd2 * zd2) * (-0.25 + zd * 0.2);
    const I128 zMagnitude = z < 0 ? -z : z;
    const I128 w = UMul(zMagnitude, zMagnitude);
    // z w/3 from 64-bit tops, Z = z 2^83 and W = w 2^104, each under 2^62.1: one product.
    const int64_t Z = static_cast<int64_t>(z >> 43), W = static_cast<int64_t>(w >> 22);
    const I128 poly = z - (w >> 1) + ((static_cast<I128>(Z / 3) * W) >> 61);
    const I128 S =
        table.Log1[i] + table.Log2[k + 92] + table.Log3[l + 131] + poly + FromDouble(tail);
    if (E == 0) return RoundFast(S, 0, false, result);
    const uint64_t magnitude = static_cast<uint64_t>(E < 0 ? -E : E);
    const U128 low = static_cast<U128>(magnitude) * static_cast<uint64_t>(table.Ln2);
    const U128 high = static_cast<U128>(magnitude) * static_cast<uint64_t>(table.Ln2 >> 64);
    const I128 scaledLn = static_cast<I128>((high << 53) + (low >> 11));
    const I128 total = (E < 0 ? -scaledLn : scaledLn) + (S >> 11);
    return RoundFast(total, 11, false, result);
}

// atan x for 2^-33 <= |x| <= 2^66, |x| != 1.
//
// With a = |x|, j = round(1024 v) for v = a, or for a > 1 for v = 1/a (from a double
// quotient of a's top 53 bits, within 1.5 2^-52 relative), and c = j/1024:
// |v - c| <= 2^-11 + 1.5 2^-42, and atan a = atan c + atan w, w = (a - c)/(1 + a c), or for
// a > 1 atan a = pi/2 - atan c - atan w, w = (1 - a c)/(a + c) (= (v - c)/(1 + v c)), so
// |w| < 2^-11 (1 + 2^-40). For a > 1 both parts are scaled by 2^-(s + 1), a in [2^s,
// 2^(s + 1)), and both doubled when the denominator is under 1: exact, with the denominator
// in [1, 2) and the numerator under 2^-10; for a <= 1 both are exact too (a has no bit
// under 2^-96). w = FastQuotient: within 2.02 u; for j = 0 and a <= 1, w = a exactly.
// atan w = w - w u (1/3 - u/5) + T, u = w^2, T = w^7 (-1/7 + u (1/9 - u/11)) in doubles
// from w's double (2^-52): |T| < 2^-79.8; its relative error, from w^7 = (w u) u^2
// (10 2^-52: u's 2.5, w u's 4, u^2's 5.5 and the product's 0.5), 1/7's representation and
// the sum (2^-53 each, the inner terms' far smaller against 1/7) and the product (2^-53),
// is under 11.5 2^-52 < 2^-48.4, so T is within 2^-128.2 < 0.22 u, and FromDouble adds 1 u;
// left out w^13/13 < 2^-146.
// Errors: u within 1 u, u/5 within 1.2 u (the Mul, u's error over 5, 1/5's truncation), and
// 1/3 - u/5 within 2.2 u, times w u < 2^-33; w u within 1.001 u, times 1/3; the last Mul
// 1 u: the polynomial within 2.6 u with T. Then w's 2.02 u (atan's slope is at most 1),
// the table's 1 u, and pi/2's 1 u: under 6.7 u.
//
// The argument comes as its bits, x = +-m 2^e with m's top bit set.
bool ArcTanFast(uint64_t m, int e, bool negative, TTwoLimbs& result) {
    const TFastArcTan& table = FastArcTanTable();
    // a = m 2^e
    const int s = e + 63; // a in [2^s, 2^(s + 1))
    const bool inverted = s >= 1 || (s == 0 && m != (1ULL << 63));
    int j;
    I128 w;
    if (!inverted) {
        const I128 a = static_cast<I128>(static_cast<U128>(m) << (e + 126)); // shift 30 .. 63
        j = static_cast<int>((a + (static_cast<I128>(1) << 115)) >> 116);
        w = j == 0 ? a : FastQuotient(a - (static_cast<I128>(j) << 116), FixedOne + (a >> 10) * j);
    } else {
        // 1024/a = 2^(62 - s)/(m 2^-11), from m's top 53 bits.
        const uint64_t scaleBits = static_cast<uint64_t>(1023 + 62 - s) << 52;
        double scale;
        std::memcpy(&scale, &scaleBits, sizeof scale);
        j = static_cast<int>(scale / static_cast<double>(static_cast<int64_t>(m >> 11)) + 0.5);
        const I128 A = static_cast<I128>(static_cast<U128>(m) << 62); // a 2^-(s + 1)
        I128 numerator =
            (FixedOne >> (s + 1)) - static_cast<I128>((static_cast<U128>(m) * j) << 52);
        I128 denominator = A + (static_cast<I128>(j) << (115 - s));
        if (denominator < FixedOne) {
            numerator *= 2;
            denominator *= 2;
        }
        w = FastQuotient(numerator, denominator);
    }
    // The tail in doubles runs beside the products, and joins only in the last sum.
    const double wd = ToDouble(w), ud = wd * wd;
    const double tail = ((wd * ud) * (ud * ud)) * (-1.0 / 7 + ud * (1.0 / 9 - ud * (1.0 / 11)));
    // The products are of numbers >= 0: w's sign is put back after.
    const I128 wMagnitude = w < 0 ? -w : w;
    const I128 u = UMul(wMagnitude, wMagnitude);
    const I128 cubic = UMul(UMul(wMagnitude, u), FixedOne / 3 - UMul(u, FixedOne / 5));
    I128 value = table.ArcTan[j] + w + (w < 0 ? cubic : -cubic) + FromDouble(tail);
    if (inverted) value = table.HalfPi - value;
    return RoundFast(value, 0, negative, result);
}

thread_local TPassCounts Counts{};

int FirstPass = 0; // where StartPassesAt has the passes start; 0 is the fast pass

// Runs the precise passes until one decides: out of line, so that the callers' code stays
// the fast pass's.
template <typename Pass2, typename Pass4, typename Pass8>
[[gnu::noinline, gnu::cold]] void DecidePrecisely(Pass2 pass2, Pass4 pass4, Pass8 pass8) {
    const int first = FirstPass;
    if (first <= 1 && pass2()) {
        ++Counts.Decided[1];
        return;
    }
    if (first <= 2 && pass4()) {
        ++Counts.Decided[2];
        return;
    }
    if (pass8()) {
        ++Counts.Decided[3];
        return;
    }
    ++Counts.Decided[4];
}

// Runs the passes until one decides.
template <typename Fast, typename Pass2, typename Pass4, typename Pass8>
[[gnu::always_inline]] inline void Decide(Fast fast, Pass2 pass2, Pass4 pass4, Pass8 pass8) {
    if (FirstPass == 0 && fast()) [[likely]] {
        return;
    }
    DecidePrecisely(pass2, pass4, pass8);
}

Extended Bits(uint64_t m, int biased) {
    return MakeExtended(m, biased, false);
}

const Extended HalfPiRounded = Bits(0xC90FDAA22168C235ULL, 16383);

} // namespace

TPassCounts PassCounts() {
    return Counts;
}

void StartPassesAt(TPass pass) {
    FirstPass = static_cast<int>(pass);
}

void SinCos(double x, Extended& sine, Extended& cosine) {
    if (!(x - x == 0)) { // an infinity or NaN
        sine = cosine = x - x;
        return;
    }
    const double magnitude = x < 0 ? -x : x;
    if (magnitude < 0x1p-40) {
        // 0 < |x| - |sin x| < |x|^3/6 < 2^-82 |x|, under half the gap below |x| (2^-65 |x|):
        // sin x rounds to x, a double on the 64-bit grid; 1 - cos x < x^2/2 < 2^-81 rounds
        // to 1 likewise. Signed zeros stay.
        sine = x;
        cosine = 1;
        return;
    }
    Decide(
        [&] {
            TTwoLimbs s, c;
            if (!(magnitude < 0x1p22 && SinCosFast<true, true>(x, s, c))) return false;
            // Each result goes into place with one store; the caller's load of it is
            // forwarded from that store, where the x87's load and store would each take
            // several steps.
            std::memcpy(&sine, &s, sizeof sine);
            std::memcpy(&cosine, &c, sizeof cosine);
            return true;
        },
        [&] { return SinCosAt<2>(x, sine, cosine); }, [&] { return SinCosAt<4>(x, sine, cosine); },
        [&] { return SinCosAt<8>(x, sine, cosine); });
}

namespace {

// One of sine and cosine: the fast pass works out only the one asked for; an argument it
// does not take, or a result its rounding test leaves open, goes the whole way.
template <bool WantSine> Extended SineOrCosine(double x) {
    const double magnitude = x < 0 ? -x : x;
    if (magnitude >= 0x1p-40 && magnitude < 0x1p22 && FirstPass == 0) {
        TTwoLimbs s, c;
        if (SinCosFast<WantSine, !WantSine>(x, s, c)) [[likely]] {
            if constexpr (WantSine)
                return FromBits(s);
            else
                return FromBits(c);
        }
    }
    Extended s, c;
    SinCos(x, s, c);
    return WantSine ? s : c;
}

} // namespace

Extended Sin(double x) {
    return SineOrCosine<true>(x);
}

Extended Cos(double x) {
    return SineOrCosine<false>(x);
}

namespace {

// An argument the fast pass does not take, a result its rounding test leaves open, or the
// tests' start at a precise pass: the whole way, out of line. The argument is taken where the
// caller's caller stored it: passed on by value, it would be read as 8 + 4 bytes to be
// stored again, and a 4-byte read of the 2 bytes the x87 store wrote last cannot be forwarded
// from that store, so every call, the fast pass's too, would wait for it to reach the cache
// (a fifth of the time of Exp and ArcTan).
[[gnu::noinline]] Extended ExpSlowly(const Extended& x) {
    if (x != x) return x;
    if (x > 11400) return std::numeric_limits<Extended>::infinity();
    if (x < -11400) return 0; // e^x < 2^-16446, under half the smallest subnormal
    const Extended magnitude = x < 0 ? -x : x;
    // e^x within 2^-69 of 1, under half the gap on either side of 1 (2^-65 below).
    if (magnitude < 0x1p-70L) return 1;
    Extended result = 0;
    Decide(
        [&] {
            uint64_t m;
            int e;
            Decompose(x, m, e);
            TTwoLimbs bits;
            if (!ExpFast(m, e, x < 0, bits)) return false;
            result = FromBits(bits);
            return true;
        },
        [&] { return ExpAt<2>(x, result); }, [&] { return ExpAt<4>(x, result); },
        [&] { return ExpAt<8>(x, result); });
    return result;
}

} // namespace

Extended Exp(Extended x) {
    // The fast pass's common arguments picked out on the bits, without the x87's comparisons:
    // a normal x (integer bit set, not an unnormal) with 2^-70 <= |x| < 2^13.
    uint64_t m;
    uint16_t top;
    std::memcpy(&m, &x, sizeof m);
    std::memcpy(&top, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof top);
    const int biased = top & 0x7FFF;
    if (biased >= 16383 - 70 && biased < 16383 + 13 && (m >> 63) != 0 && FirstPass == 0) {
        TTwoLimbs bits;
        if (ExpFast(m, biased - 16383 - 63, (top >> 15) != 0, bits)) [[likely]]
            return FromBits(bits);
    }
    return ExpSlowly(x);
}

namespace {

// Special values, a result the fast pass's rounding test leaves open, or the tests' start at
// a precise pass: the whole way, out of line.
[[gnu::noinline]] Extended LogSlowly(double x) {
    if (x != x) return x;
    if (x < 0) return std::numeric_limits<Extended>::quiet_NaN();
    if (x == 0) return -std::numeric_limits<Extended>::infinity();
    if (x == std::numeric_limits<double>::infinity()) return x;
    if (x == 1) return 0;
    Extended result = 0;
    Decide(
        [&] {
            TTwoLimbs bits;
            if (!LogFast(x, bits)) return false;
            result = FromBits(bits);
            return true;
        },
        [&] { return LogAt<2>(x, result); }, [&] { return LogAt<4>(x, result); },
        [&] { return LogAt<8>(x, result); });
    return result;
}

// By reference, as ExpSlowly.
[[gnu::noinline]] Extended ArcTanSlowly(const Extended& x) {
    if (x != x) return x;
    const Extended magnitude = x < 0 ? -x : x;
    // |x| > 2^66: pi/2 - atan x < 1/|x| < 2^-66, an eighth of the last place of pi/2's
    // rounding, which lies 0.27 of a place from the midpoint (pi/2 = ...234C4C6p-3).
    if (magnitude > 0x1p66L) return x < 0 ? -HalfPiRounded : HalfPiRounded;
    // |x| < 2^-33: 0 < |x| - |atan x| < |x|^3/3 < 2^-67 |x|, under half the gap below x.
    if (magnitude < 0x1p-33L) return x;
    Extended result = 0;
    Decide(
        [&] {
            if (magnitude == 1) return false;
            uint64_t m;
            int e;
            Decompose(x, m, e);
            TTwoLimbs bits;
            if (!ArcTanFast(m, e, x < 0, bits)) return false;
            result = FromBits(bits);
            return true;
        },
        [&] { return ArcTanAt<2>(x, result); }, [&] { return ArcTanAt<4>(x, result); },
        [&] { return ArcTanAt<8>(x, result); });
    return result;
}

} // namespace

Extended Log(double x) {
    if (x > 0 && x < std::numeric_limits<double>::infinity() && x != 1 && FirstPass == 0) {
        TTwoLimbs bits;
        if (LogFast(x, bits)) [[likely]]
            return FromBits(bits);
    }
    return LogSlowly(x);
}

Extended ArcTan(Extended x) {
    // The fast pass's common arguments picked out on the bits, without the x87's comparisons:
    // a normal x (integer bit set, not an unnormal) with 2^-33 <= |x| < 2^66, |x| != 1.
    uint64_t m;
    uint16_t top;
    std::memcpy(&m, &x, sizeof m);
    std::memcpy(&top, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof top);
    const int biased = top & 0x7FFF;
    if (biased >= 16383 - 33 && biased < 16383 + 66 && (m >> 63) != 0 &&
        (biased != 16383 || m != 1ULL << 63) && FirstPass == 0) {
        TTwoLimbs bits;
        if (ArcTanFast(m, biased - 16383 - 63, (top >> 15) != 0, bits)) [[likely]]
            return FromBits(bits);
    }
    return ArcTanSlowly(x);
}

} // namespace correctly_rounded
