// The correctly rounded functions against MPFR at a 64-bit precision with the x87's exponent
// range (subnormals included): every result must match bit for bit.
#include "platform/core/CorrectlyRounded.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace cr = correctly_rounded;
using Extended = long double;

#ifndef RANDOM_ARGUMENTS
// A build may define another default. The random tests derive their sizes from it: 1000000 gives
// 10000 random arguments per function in each precise pass and 100000 in the fast pass test.
#define RANDOM_ARGUMENTS 1000000
#endif
// scripts/numerics-check.sh asks for more through the environment.
uint64_t RandomCount() {
    const char* text = std::getenv("NUMERICS_RANDOM_ARGUMENTS");
    // Text with no leading number reads as 0, which leaves the plain random tests with nothing to
    // check; the two pass tests keep a minimum of their own.
    return text ? std::strtoull(text, nullptr, 10) : RANDOM_ARGUMENTS;
}
// The default is fixed, so a failing run repeats with the same arguments. Tests add small offsets
// to it to draw different sequences.
uint64_t Seed() {
    const char* text = std::getenv("NUMERICS_SEED");
    return text ? std::strtoull(text, nullptr, 10) : 20240601;
}

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// f(x) rounded once to 64 bits, to nearest even, with the x87's range and subnormals.
Extended Reference(MpfrFunction f, Extended x) {
    mpfr_set_emin(-16444); // the smallest subnormal, 2^-16445, is 0.1b * 2^-16444
    // MPFR keeps significands in [1/2, 1), so a largest exponent of 16384 means values below
    // 2^16384, where the x87's range ends.
    mpfr_set_emax(16384);
    mpfr_t argument, result;
    // 64 bits are the whole significand of an x87 extended, so the argument is taken over exactly
    // and f's own rounding is the first.
    mpfr_init2(argument, 64);
    mpfr_init2(result, 64);
    mpfr_set_ld(argument, x, MPFR_RNDN);
    // The ternary value tells on which side of the exact result the rounding fell.
    // mpfr_subnormalize needs it because a subnormal has fewer bits: near 2^-16440 only 6 are
    // left, down to 2^-16445. Rounding the 64-bit result again without it could break a tie the
    // wrong way.
    int ternary = f(result, argument, MPFR_RNDN);
    ternary = mpfr_check_range(result, ternary, MPFR_RNDN);
    mpfr_subnormalize(result, ternary, MPFR_RNDN);
    const Extended value = mpfr_get_ld(result, MPFR_RNDN);
    mpfr_clear(argument);
    mpfr_clear(result);
    return value;
}

// Stricter than ==, since 0 and -0 differ here, yet two NaNs match whatever their payload. Only
// the 10 bytes of the x87 format are compared; the rest of a long double is padding with
// unspecified contents.
bool SameBits(Extended a, Extended b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 10) == 0;
}

// Hexadecimal output shows the exact bits, so a failing argument can be copied into the edge lists
// as a literal.
std::string Show(Extended x) {
    char text[64];
    std::snprintf(text, sizeof text, "%La", x);
    return text;
}

// Tests recognise a function by the address of its object, as in f == &Sine, so pass these by
// reference or pointer; a copy would not be recognised.
struct TFunction {
    const char* Name;
    MpfrFunction Mpfr;
    Extended (*Ours)(Extended);
};

// The argument must already be an exact double. MPFR receives x before this cast, so 1 + 2^-63
// would become 1 here only, and the two sides would compute different things. The same holds for
// cos and ln.
const TFunction Sine{"sin", mpfr_sin, [](Extended x) { return cr::Sin(static_cast<double>(x)); }};
const TFunction Cosine{"cos", mpfr_cos, [](Extended x) { return cr::Cos(static_cast<double>(x)); }};
const TFunction Exponential{"exp", mpfr_exp, cr::Exp};
const TFunction Logarithm{"ln", mpfr_log,
                          [](Extended x) { return cr::Log(static_cast<double>(x)); }};
const TFunction ArcTangent{"arctan", mpfr_atan, cr::ArcTan};

// Checks every argument; reports the first few that differ and counts the rest.
void ExpectCorrectlyRounded(const TFunction& f, const std::vector<Extended>& arguments) {
    int wrong = 0;
    for (Extended x : arguments) {
        const Extended ours = f.Ours(x), wanted = Reference(f.Mpfr, x);
        if (SameBits(ours, wanted)) continue;
        // Counting comes before the test, so ten differences are printed and later ones only add
        // to the total below. ADD_FAILURE does not stop the loop.
        if (++wrong <= 10)
            ADD_FAILURE() << f.Name << "(" << Show(x) << ") gave " << Show(ours) << ", wanted "
                          << Show(wanted);
    }
    EXPECT_EQ(wrong, 0) << f.Name << ": misrounded of " << arguments.size();
}

// Copying the bytes is the defined way to reinterpret them. The result may be infinite or a NaN,
// so callers filter it.
double DoubleFromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Random doubles: uniform on the ranges the curves use, and uniform over the bit patterns
// (every exponent), finite only.
std::vector<Extended> RandomDoubles(uint64_t count, double low, double high, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<Extended> values;
    values.reserve(count);
    while (values.size() < count) {
        double x = uniform(random);
        // Odd positions take a raw bit pattern. The parity is that of the values kept, so a
        // rejected pattern is followed by another try at the same position.
        if (values.size() % 2) x = DoubleFromBits(random());
        // Patterns with all exponent bits set, about one in 2048, are infinities or NaNs and are
        // drawn again.
        if (std::isfinite(x)) values.push_back(x);
    }
    return values;
}

// Random extended arguments with all 64 significand bits used, as exp and arctan receive
// from y * ln x and x / sqrt(1 - x^2).
std::vector<Extended> RandomExtended(uint64_t count, double low, double high, int scatter,
                                     uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<Extended> values;
    values.reserve(count);
    while (values.size() < count) {
        // A double fills only 53 of the 64 bits. The factor, 1 plus up to 2047 steps of 2^-63, is
        // exact in extended precision and stirs the 11 bits below them.
        Extended x = static_cast<Extended>(uniform(random)) * (1 + 0x1p-63L * (random() % 2048));
        // Every third value moves by a power of two, which leaves its significand alone: a scatter
        // of 60 gives exponents from -60 to 59. A scatter of 0 keeps the range as asked and must
        // not reach the modulo.
        if (scatter > 0 && values.size() % 3 == 0)
            x = std::ldexp(x, static_cast<int>(random() % (2 * scatter)) - scatter);
        values.push_back(x);
    }
    return values;
}

// Hard and edge cases: tiny and huge arguments, signed zeros, subnormals, the thresholds of
// overflow and underflow, arguments beside multiples of pi/2, ln near 1, arctan near its
// limits. The double nearest a multiple of pi/2 (6381956970095103 * 2^797, fraction about
// 2^-61) is the hardest reduction for a double.
std::vector<Extended> EdgeDoubles() {
    // The literals have no L suffix, so each is a double widened exactly, as sin, cos and ln need.
    // The zeros and negative values go to ln too, where NaN on both sides counts as a match.
    std::vector<Extended> values = {0.0,
                                    -0.0,
                                    0x1p-1074,
                                    -0x1p-1074,
                                    0x1p-1022,
                                    0x1p-41,
                                    0x1p-40,
                                    -0x1p-40,
                                    0x1.8p-40,
                                    0x1p-33,
                                    0x1p-26,
                                    1e-15,
                                    0.5,
                                    1.0,
                                    2.0,
                                    3.0,
                                    0x1.921fb54442d18p0,
                                    0x1.921fb54442d18p1,
                                    0x1.921fb54442d18p2,
                                    6381956970095103.0 * 0x1p797,
                                    -6381956970095103.0 * 0x1p797,
                                    0x1.fffffffffffffp1023,
                                    -0x1.fffffffffffffp1023,
                                    0x1p1023,
                                    1e22,
                                    1e300,
                                    355.0,
                                    103993.0,
                                    0x1.0000000000001p0,
                                    0x1.fffffffffffffp-1,
                                    0x1.0000000000002p0,
                                    0x1.ffffffffffffep-1,
                                    0.75,
                                    1.5,
                                    0x1.6a09e667f3bccp0,
                                    0x1.6a09e667f3bcdp0,
                                    710.0,
                                    -745.0,
                                    0x1.62e42fefa39efp9,
                                    6.0 * 6.3,
                                    36.0,
                                    2e-300,
                                    0x1p-537,
                                    0x1p537};
    // Multiples of pi/2 up to 2^40, as doubles, and their neighbours.
    for (double k = 1; k < 0x1p40; k *= 3) {
        // k runs through the powers of three from 1 to 3^25, all odd, so x lies beside a zero of
        // the cosine. The product is rounded, hence both neighbouring doubles are tested as well.
        const double x = k * 0x1.921fb54442d18p0;
        values.push_back(x);
        values.push_back(std::nextafter(x, 0.0));
        values.push_back(std::nextafter(x, 1e308));
    }
    return values;
}

std::vector<Extended> EdgeExtended() {
    std::vector<Extended> values = EdgeDoubles();
    // Values that need the extended format's precision or range. Some sit at rounding ties:
    // exp(2^-64) is 1 + 2^-64 + about 2^-129, just over halfway from 1 to 1 + 2^-63, so it rounds
    // up, while exp(2^-65) rounds to 1. Those near 11356.5 and -11399.5 surround overflow and the
    // last step to zero.
    const Extended more[] = {0x1p-70L,
                             0x1.0000000000000002p-70L,
                             -0x1p-70L,
                             0x1p-64L,
                             -0x1p-64L,
                             0x1p-65L,
                             -0x1p-65L,
                             0x1.fffffffffffffffep-66L,
                             11356.0L,
                             11356.5L,
                             11356.52340629414394L,
                             11357.0L,
                             11400.0L,
                             -11355.0L,
                             -11355.137111933024058L,
                             -11355.2L,
                             -11390.0L,
                             -11399.0L,
                             -11399.4L,
                             -11399.5L,
                             -11400.0L,
                             -11401.0L,
                             0x1p66L,
                             0x1.0000000000000002p66L,
                             0x1.fffffffffffffffep65L,
                             0x1p-33L,
                             0x1.fffffffffffffffep-34L,
                             0x1.0000000000000002p-33L,
                             1.0L,
                             -1.0L,
                             0x1.fffffffffffffffep-1L,
                             0x1.0000000000000002p0L,
                             1e4000L,
                             -1e4000L,
                             1e-4000L,
                             std::numeric_limits<Extended>::infinity(),
                             -std::numeric_limits<Extended>::infinity(),
                             std::numeric_limits<Extended>::denorm_min()};
    values.insert(values.end(), std::begin(more), std::end(more));
    return values;
}

// The functions that take a double get only doubles; exp and arctan get the extended list, which
// includes the doubles.
TEST(CorrectlyRounded, EdgeCases) {
    const std::vector<Extended> doubles = EdgeDoubles(), extended = EdgeExtended();
    for (const TFunction* f : {&Sine, &Cosine, &Logarithm})
        ExpectCorrectlyRounded(*f, doubles);
    for (const TFunction* f : {&Exponential, &ArcTangent})
        ExpectCorrectlyRounded(*f, extended);
}

TEST(CorrectlyRounded, SpecialValuesFollowTheCLibrary) {
    const Extended infinity = std::numeric_limits<Extended>::infinity();
    EXPECT_TRUE(std::isnan(cr::Sin(infinity)));
    EXPECT_TRUE(std::isnan(cr::Cos(-infinity)));
    // EXPECT_EQ treats 0 and -0 as equal, so the sign of a zero needs its own check, here and for
    // ln 1 and arctan -0.
    EXPECT_TRUE(std::signbit(cr::Sin(-0.0)));
    EXPECT_EQ(cr::Cos(-0.0), 1);
    EXPECT_EQ(cr::Exp(infinity), infinity);
    EXPECT_EQ(cr::Exp(-infinity), 0);
    EXPECT_EQ(cr::Exp(12000), infinity);
    EXPECT_EQ(cr::Exp(-12000), 0);
    EXPECT_EQ(cr::Log(0.0), -infinity);
    EXPECT_TRUE(std::isnan(cr::Log(-1.0)));
    EXPECT_EQ(cr::Log(1.0), 0);
    EXPECT_FALSE(std::signbit(cr::Log(1.0)));
    EXPECT_EQ(cr::Log(static_cast<double>(infinity)), infinity);
    // The constant is pi/2 rounded to 64 bits.
    EXPECT_EQ(cr::ArcTan(infinity), 0xC.90FDAA22168C235p-3L);
    EXPECT_EQ(cr::ArcTan(-infinity), -0xC.90FDAA22168C235p-3L);
    EXPECT_TRUE(std::signbit(cr::ArcTan(-0.0L)));
}

// The sine and cosine the curves ask for: t up to a few hundred, and every exponent.
TEST(CorrectlyRounded, RandomSines) {
    const auto arguments = RandomDoubles(RandomCount(), -400, 400, Seed());
    ExpectCorrectlyRounded(Sine, arguments);
}

TEST(CorrectlyRounded, RandomCosines) {
    const auto arguments = RandomDoubles(RandomCount(), -400, 400, Seed() + 1);
    ExpectCorrectlyRounded(Cosine, arguments);
}

TEST(CorrectlyRounded, RandomExponentials) {
    // The range passes both ends: exp overflows above about 11356.52 and rounds to 0 below about
    // -11399.5, with subnormal results shortly before that.
    const auto arguments = RandomExtended(RandomCount(), -11410, 11360, 0, Seed() + 2);
    // The scatter adds arguments close to 0, where exp is close to 1, and huge ones.
    const auto small = RandomExtended(RandomCount() / 2, -20, 20, 60, Seed() + 3);
    ExpectCorrectlyRounded(Exponential, arguments);
    ExpectCorrectlyRounded(Exponential, small);
}

// Every positive double, and half of them in [1/2, 2), where ln is near 0.
std::vector<Extended> RandomPositives(uint64_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<Extended> arguments;
    arguments.reserve(count);
    while (arguments.size() < count) {
        // The shift clears the sign bit; zero, infinities and NaNs are dropped below.
        double x = DoubleFromBits(random() >> 1);
        // The top 53 random bits become a fraction in [0, 1): 2^52 gives 1/2, and so x = 0.5 +
        // 0.75 = 1.25.
        if (arguments.size() % 2)
            x = 0.5 + 1.5 * std::ldexp(static_cast<double>(random() >> 11), -53);
        if (std::isfinite(x) && x > 0) arguments.push_back(x);
    }
    return arguments;
}

TEST(CorrectlyRounded, RandomLogarithms) {
    ExpectCorrectlyRounded(Logarithm, RandomPositives(RandomCount(), Seed() + 4));
}

TEST(CorrectlyRounded, RandomArcTangents) {
    // The scatter reaches tiny arguments, where arctan x is nearly x, and huge ones, where it is
    // nearly pi/2 or -pi/2.
    const auto arguments = RandomExtended(RandomCount(), -4, 4, 70, Seed() + 5);
    ExpectCorrectlyRounded(ArcTangent, arguments);
}

// Each function's arguments for the tests below: the random ones above, count of them.
struct TArguments {
    const TFunction* Function;
    // Must return exactly count values, since the pass test measures its decisions against count.
    std::vector<Extended> (*Make)(uint64_t count, uint64_t seed);
};
const TArguments EachFunction[] = {
    {&Sine, [](uint64_t n, uint64_t seed) { return RandomDoubles(n, -400, 400, seed); }},
    {&Cosine, [](uint64_t n, uint64_t seed) { return RandomDoubles(n, -400, 400, seed); }},
    {&Exponential,
     [](uint64_t n, uint64_t seed) {
         auto values = RandomExtended(n / 2, -11410, 11360, 0, seed);
         // Taking n - n / 2 keeps the total at n when n is odd: 1001 splits into 500 and 501.
         const auto small = RandomExtended(n - n / 2, -20, 20, 60, seed + 1);
         values.insert(values.end(), small.begin(), small.end());
         return values;
     }},
    {&Logarithm, RandomPositives},
    {&ArcTangent, [](uint64_t n, uint64_t seed) { return RandomExtended(n, -4, 4, 70, seed); }},
};

// The normal path decides almost every argument in its first pass, so the precise passes
// are seldom what the tests above check: each of them runs here alone, on the hard cases and
// on random arguments, and must decide them itself.
TEST(CorrectlyRounded, EachPrecisePassAlone) {
    // The starting pass is state that outlasts a call. The destructor puts it back however the
    // test ends; otherwise later tests in the process would skip the fast pass.
    struct TRestore {
        ~TRestore() { cr::StartPassesAt(cr::TPass::Fast); }
    } restore;
    const uint64_t count = std::max<uint64_t>(RandomCount() / 100, 1000);
    const std::vector<Extended> doubles = EdgeDoubles(), extended = EdgeExtended();
    // index is the pass's place in TPassCounts::Decided, where 0 is the fast pass.
    for (const auto& [pass, index] :
         {std::pair{cr::TPass::Bits126, 1}, {cr::TPass::Bits254, 2}, {cr::TPass::Bits510, 3}}) {
        SCOPED_TRACE(index);
        cr::StartPassesAt(pass);
        for (const TArguments& each : EachFunction) {
            const TFunction& f = *each.Function;
            const bool extendedArguments = &f == &Exponential || &f == &ArcTangent;
            // The counters run on from earlier calls, so only the difference across this
            // function's checks means anything.
            const cr::TPassCounts before = cr::PassCounts();
            ExpectCorrectlyRounded(f, extendedArguments ? extended : doubles);
            ExpectCorrectlyRounded(f, each.Make(count, Seed() + 10 + index));
            const cr::TPassCounts after = cr::PassCounts();
            // No pass before the chosen one may have decided a single argument, which proves that
            // the start was obeyed.
            for (int earlier = 0; earlier < index; ++earlier)
                EXPECT_EQ(after.Decided[earlier], before.Decided[earlier]) << f.Name;
            // Correct results alone could come from a later pass. This asks the chosen one for
            // more than half as many decisions as there are random arguments: over 5000 for 10000.
            EXPECT_GT(after.Decided[index], before.Decided[index] + count / 2) << f.Name;
        }
    }
}

// The fast pass decides nearly all of the arguments the curves give, or the speed is lost
// without any result being wrong.
TEST(CorrectlyRounded, FastPassDecidesTheCurvesArguments) {
    const uint64_t count = std::max<uint64_t>(RandomCount() / 10, 10000);
    const std::vector<std::pair<const TFunction*, std::vector<Extended>>> cases = {
        {&Sine, RandomExtended(count, -400, 400, 0, Seed() + 20)},
        {&Cosine, RandomExtended(count, -400, 400, 0, Seed() + 21)},
        {&Exponential, RandomExtended(count, -700, 700, 0, Seed() + 22)},
        {&Logarithm, RandomExtended(count, 0.001, 1000, 0, Seed() + 23)},
        {&ArcTangent, RandomExtended(count, -100, 100, 20, Seed() + 24)},
    };
    for (const auto& [f, arguments] : cases) {
        std::vector<Extended> usable = arguments;
        // RandomExtended fills 64 bits, but these three take doubles. Rounding first gives MPFR
        // the same argument as our function.
        if (f == &Sine || f == &Cosine || f == &Logarithm)
            for (Extended& x : usable)
                x = static_cast<double>(x);
        const cr::TPassCounts before = cr::PassCounts();
        ExpectCorrectlyRounded(*f, usable);
        const cr::TPassCounts after = cr::PassCounts();
        uint64_t precise = 0;
        // Entries 1 to 4 are the passes after the fast one.
        for (int pass = 1; pass < 5; ++pass)
            precise += after.Decided[pass] - before.Decided[pass];
        // At most one in a thousand may need them: 100 of 100000. The minimum count of 10000 keeps
        // the allowance at 10 or more.
        EXPECT_LE(precise, count / 1000) << f->Name;
    }
}

} // namespace
