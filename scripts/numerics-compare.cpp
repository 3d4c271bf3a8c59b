// Compares two builds of the correctly rounded functions bit for bit: the working tree's
// (namespace correctly_rounded) against an earlier revision's, compiled by
// scripts/numerics-compare.sh into namespace correctly_rounded_old. A change meant to make them
// faster must leave every result alone, precise passes included.
#include "platform/core/CorrectlyRounded.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace correctly_rounded_old {
using Extended = long double;
// These are declared by hand and must match the definitions in the earlier build. A differing
// parameter type fails at link time, but an ordinary function's return type is not part of its
// mangled name, so a mismatch there would link and misread the result.
void SinCos(double x, Extended& sine, Extended& cosine);
Extended Sin(double x);
Extended Cos(double x);
Extended Exp(Extended x);
Extended Log(double x);
Extended ArcTan(Extended x);
} // namespace correctly_rounded_old

namespace {

using Extended = long double;
namespace cr = correctly_rounded;
namespace old = correctly_rounded_old;

// Any NaN matches any other, whatever its sign or payload. Otherwise the bits decide, so +0 and -0
// count as different. Only 10 bytes are compared because an x87 extended value fills 80 bits; the
// rest of the object is padding with unspecified contents.
bool SameBits(Extended a, Extended b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 10) == 0;
}

// Expect updates both counts, and main reads them after Run for the summary and the exit status.
uint64_t Differences = 0, Compared = 0;

// Counts every mismatch but prints just the first 20, so a broad change does not flood the output.
// %La writes hexadecimal, which shows a difference in the last bit exactly.
void Expect(const char* name, Extended x, Extended ours, Extended before) {
    ++Compared;
    if (SameBits(ours, before)) return;
    if (++Differences <= 20) std::printf("%s(%La): %La, before %La\n", name, x, ours, before);
}

double FromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The joint SinCos is compared under its own names, so a change that affects it but not Sin or Cos
// can be told apart.
void CheckAngle(double x) {
    Expect("sin", x, cr::Sin(x), old::Sin(x));
    Expect("cos", x, cr::Cos(x), old::Cos(x));
    Extended s, c, so, co;
    cr::SinCos(x, s, c);
    old::SinCos(x, so, co);
    Expect("sincos.sin", x, s, so);
    Expect("sincos.cos", x, c, co);
}

void CheckLog(double x) {
    Expect("ln", x, cr::Log(x), old::Log(x));
}

void CheckExp(Extended x) {
    Expect("exp", x, cr::Exp(x), old::Exp(x));
}

void CheckArcTan(Extended x) {
    Expect("arctan", x, cr::ArcTan(x), old::ArcTan(x));
}

// Every kind of argument the engine passes: doubles near the curves' ranges and over every
// exponent, extended values with all 64 bits (y ln x, x/sqrt(1 - x^2)), and the edges.
void Run(uint64_t count, uint64_t seed) {
    // The standard fixes this generator's sequence, so the same count and seed repeat a run.
    // Adding, removing or reordering draws changes the arguments that follow.
    std::mt19937_64 random(seed);
    // Keeps the top 53 bits of a draw, which a double holds exactly: a multiple of 2^-53 from 0 up
    // to but excluding 1.
    auto unit = [&] { return static_cast<double>(random() >> 11) * 0x1p-53; };
    // Multiplies by 1 + k 2^-63 with k from 0 to 4095, which fills the low 11 bits that a double
    // leaves zero in a 64-bit significand. Zeros, infinities and NaN stay what they are.
    auto extend = [&](Extended x) { return x * (1 + 0x1p-63L * (random() % 4096)); };
    const double specials[] = {0.0,
                               -0.0,
                               0x1p-1074,
                               0x1p-1022,
                               0x1p-40,
                               0x1p-33,
                               1.0,
                               -1.0,
                               0x1.921fb54442d18p0,
                               6381956970095103.0 * 0x1p797,
                               0x1.fffffffffffffp1023,
                               0x1.6a09e667f3bccp0,
                               0x1.6a09e667f3bcdp0,
                               710.0,
                               -745.0,
                               11356.52340629414394,
                               -11399.5,
                               0x1p66,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    // For a positive x up to 1e308 the neighbours are the doubles just below and just above.
    // Negative values reach CheckLog too, where NaN from both builds counts as agreement.
    for (double x : specials)
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e308), -x}) {
            CheckAngle(y);
            CheckLog(y);
            CheckExp(y);
            CheckArcTan(y);
            CheckExp(extend(y));
            CheckArcTan(extend(y));
        }
    // k runs through the powers of 3 below 2^40, all odd, so the cosine is close to zero and
    // reducing the angle cancels many leading bits. Each k gets 64 consecutive doubles, starting
    // one below the rounded product.
    for (double k = 1; k < 0x1p40; k *= 3) // beside multiples of pi/2
        for (double x = k * 0x1.921fb54442d18p0, y = std::nextafter(x, 0.0), i = 0; i < 64;
             ++i, y = std::nextafter(y, 1e308))
            CheckAngle(y);
    for (uint64_t i = 0; i < count; ++i) {
        // The Draw's own arguments: t on a grid of [0, 6.28] and 6 t.
        const double t = 6.28 * static_cast<double>(i % 100000) / 100000;
        // The four kinds take turns: i = 50000 gives t = 3.14, i = 25001 gives 6 t = 9.42 or so,
        // then come angles within 400 of zero and arbitrary bit patterns, NaN and infinities
        // included.
        const double angle = i % 4 == 0   ? t
                             : i % 4 == 1 ? 6 * t
                             : i % 4 == 2 ? (unit() - 0.5) * 800
                                          : FromBits(random());
        CheckAngle(angle);
        // Odd turns stay between 0.5 and 2, around the logarithm's zero at 1; even ones shift the
        // sign bit out and cover every exponent.
        const double positive = i % 2 ? 0.5 + 1.5 * unit() : std::fabs(FromBits(random() >> 1));
        CheckLog(positive);
        // Two turns in three stay within 20 of zero; the third reaches 11400 either way, past
        // where an extended exponential overflows or underflows.
        Extended e = extend((unit() - 0.5) * (i % 3 ? 40 : 22800));
        // Scaling by 2^-70 to 2^69 is exact here, so the low bits set by extend survive.
        if (i % 5 == 0) e = std::ldexp(e, static_cast<int>(random() % 140) - 70);
        CheckExp(e);
        Extended a = extend((unit() - 0.5) * 8);
        if (i % 3 == 0) a = std::ldexp(a, static_cast<int>(random() % 140) - 70);
        CheckArcTan(a);
    }
}

// Times per call, each the fastest of many short turns taken in turn by the earlier build,
// this one and the C library, on the arguments of numerics_bench: side by side in one
// process, so that a neighbour's load weighs on all three alike.
template <typename F> double Turn(const std::vector<double>& values, F f) {
    const auto start = std::chrono::steady_clock::now();
    Extended sum = 0;
    for (int pass = 0; pass < 20; ++pass)
        for (double x : values)
            sum += f(x);
    const auto end = std::chrono::steady_clock::now();
    // The volatile store makes the sum observable, so the optimizer cannot drop the timed calls.
    volatile Extended sink = sum;
    (void)sink;
    return std::chrono::duration<double, std::nano>(end - start).count() / (20.0 * values.size());
}

template <typename A, typename B, typename C>
void Time(const char* name, const std::vector<double>& values, A before, B now, C library) {
    double best[3] = {1e9, 1e9, 1e9};
    // The minimum is kept because interference can only lengthen a turn. With 501 values, one turn
    // makes 20 * 501 = 10020 calls.
    for (int turn = 0; turn < 300; ++turn) {
        best[0] = std::min(best[0], Turn(values, before));
        best[1] = std::min(best[1], Turn(values, now));
        best[2] = std::min(best[2], Turn(values, library));
    }
    std::printf("%-8s ns a call: before %.1f, now %.1f, C library %.1f\n", name, best[0], best[1],
                best[2]);
}

// Spaces 501 values evenly from offset to offset + 6.3 scale, both ends included: (6, 0) gives 0
// to 37.8.
std::vector<double> Arguments(double scale, double offset) {
    std::vector<double> values(501);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = offset + scale * (6.3 * static_cast<double>(i) / 500);
    return values;
}

void TimeAll() {
    const auto angles = Arguments(6, 0), exponents = Arguments(1, -3);
    // The offset 0.01 keeps zero, where the logarithm is infinite, out of the timing.
    const auto positives = Arguments(1, 0.01), ratios = Arguments(1, -3);
    Time(
        "sin", angles, [](double x) { return old::Sin(x); }, [](double x) { return cr::Sin(x); },
        [](double x) { return sinl(x); });
    Time(
        "cos", angles, [](double x) { return old::Cos(x); }, [](double x) { return cr::Cos(x); },
        [](double x) { return cosl(x); });
    Time(
        "sincos", angles,
        [](double x) {
            Extended s, c;
            old::SinCos(x, s, c);
            // Adding the two makes both results count; all three versions pay for the same
            // addition.
            return s + c;
        },
        [](double x) {
            Extended s, c;
            cr::SinCos(x, s, c);
            return s + c;
        },
        [](double x) {
            Extended s, c;
            sincosl(x, &s, &c);
            return s + c;
        });
    // Turn passes doubles, so Exp and ArcTan are timed on widened values, without the extra low
    // bits that Run gives them.
    Time(
        "exp", exponents, [](double x) { return old::Exp(x); }, [](double x) { return cr::Exp(x); },
        [](double x) { return expl(x); });
    Time(
        "ln", positives, [](double x) { return old::Log(x); }, [](double x) { return cr::Log(x); },
        [](double x) { return logl(x); });
    Time(
        "arctan", ratios, [](double x) { return old::ArcTan(x); },
        [](double x) { return cr::ArcTan(x); }, [](double x) { return atanl(x); });
}

} // namespace

int main(int argc, char** argv) {
    const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    // Timing needs a count and a seed before the word, though it uses neither, and it compares
    // nothing.
    if (argc > 3 && std::strcmp(argv[3], "time") == 0) {
        TimeAll();
        return 0;
    }
    Run(count, seed);
    std::printf("%llu results compared, %llu differ\n", static_cast<unsigned long long>(Compared),
                static_cast<unsigned long long>(Differences));
    // A nonzero status on any difference lets a calling script stop.
    return Differences == 0 ? 0 : 1;
}
