// The exact test of SSE results against the x87's extended arithmetic rounded to doubles,
// on operands built to land near midpoints of doubles, on subnormal and on overflowing
// results, with fused multiply-add and without: an accepted result must be the x87's.
#include "formula/ExactArithmetic.h"
#include "formula/Operations.h"

#include "tests/formula/FormulaTestSupport.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

using namespace formula_test;

namespace {

enum class Op { Sum, Product, Quotient, Root }; // a root is of x alone

template <bool Fma, bool ParityFirst = false> bool Accepts(Op op, double x, double y, double r) {
    switch (op) {
    case Op::Sum:
        return exact::SumIsExact<Fma>(x, y, r);
    case Op::Product:
        return exact::ProductIsExact<Fma, ParityFirst>(x, y, r);
    case Op::Root:
        return exact::SquareRootIsExact<Fma>(x, r);
    default:
        return exact::QuotientIsExact<Fma>(x, y, r);
    }
}

[[gnu::target("fma")]] bool AcceptsWithFma(Op op, double x, double y, double r) {
    return Accepts<true>(op, x, y, r);
}

[[gnu::target("fma")]] bool AcceptsWithFmaParityFirst(Op op, double x, double y, double r) {
    return Accepts<true, true>(op, x, y, r);
}

double Sse(Op op, double x, double y) {
    if (op == Op::Root) return std::sqrt(x);
    return op == Op::Sum ? x + y : op == Op::Product ? x * y : x / y;
}

double X87(Op op, double x, double y) {
    const long double a = x;
    if (op == Op::Root) return static_cast<double>(sqrtl(a));
    return static_cast<double>(op == Op::Sum ? a + y : op == Op::Product ? a * y : a / y);
}

// Operand pairs of one kind.
class Operands {
  public:
    explicit Operands(uint64_t seed) : Generator(seed) {}

    // x + y within a few 2^-12 units of the gap of x from a midpoint past x.
    void NearMidpointSum(double& x, double& y) {
        x = std::ldexp(Unit(), Exponent(-1000, 1000)) * Sign();
        const double gap = std::nextafter(x, INFINITY) - x;
        y = gap * (0.5 + std::ldexp(static_cast<double>(Small(8)), -Exponent(8, 20))) * Sign();
    }

    // A (30 bits) times B (53 bits), whose product's low 30 bits are 2^29 + a small offset:
    // a midpoint of doubles or near one for the products of 83 bits.
    void NearMidpointProduct(double& x, double& y, int scale) {
        const uint64_t a = (Bits64() & ((1ull << 30) - 1)) | (1ull << 29) | 1;
        uint64_t inverse = a; // a * inverse = 1 modulo 2^64, by Newton's steps
        for (int i = 0; i < 6; ++i)
            inverse *= 2 - a * inverse;
        const uint64_t mask = (1ull << 30) - 1;
        const uint64_t tail = ((1ull << 29) + static_cast<uint64_t>(Small(1 << 20))) & mask;
        const uint64_t low = (tail * inverse) & mask;
        const uint64_t b = (Bits64() & ((1ull << 53) - 1)) | (1ull << 52);
        x = std::ldexp(static_cast<double>(a), Exponent(-40, 0)) * Sign();
        y = std::ldexp(static_cast<double>((b & ~mask) | low), scale - 52) * Sign();
    }

    // B (53 bits) / A (30 bits, odd) with a quotient of 53 bits before the point's 30th
    // place: B * 2^30 is chosen modulo A to be (A - 1)/2 plus a small offset, so that the
    // bits after the 53rd are 0.0111...1 or 0.1000...0 in length about 30: near a midpoint.
    void NearMidpointQuotient(double& x, double& y, int scale) {
        const uint64_t a = (Bits64() & ((1ull << 29) - 1)) | (1ull << 29) | 1;
        uint64_t inverse = 1; // of 2^30 modulo a: ((a + 1) / 2)^30
        for (int i = 0; i < 30; ++i)
            inverse = inverse * ((a + 1) / 2) % a;
        const uint64_t residue =
            ((a - 1) / 2 + a + static_cast<uint64_t>(static_cast<int64_t>(Small(1 << 20)))) % a;
        const uint64_t tail = residue * inverse % a;
        // B in [2^52, a * 2^23), so that B / A lies in [2^22, 2^23).
        const uint64_t span = a * (1ull << 23) - (1ull << 52);
        uint64_t b = (1ull << 52) + Bits64() % span;
        b = b - b % a + tail;
        if (b >= a * (1ull << 23)) b -= a;
        if (b < (1ull << 52)) b += a;
        // x / y near 2^scale, with both operands exact doubles.
        const int lowest = std::max(-1052 - scale, -40);
        const int yExponent = Exponent(lowest, std::min(992 - scale, lowest + 20));
        x = std::ldexp(static_cast<double>(b), yExponent + scale - 22) * Sign();
        y = std::ldexp(static_cast<double>(a), yExponent) * Sign();
    }

    // x = M^2 + d times a power of four, M odd of 54 bits and d odd below 2^45: the root of x
    // lies d * 2^-55 units of the 54th bit or less from the midpoint M, mostly closer than
    // the x87's rounding can tell apart. x has 53 bits when M^2 + d is a multiple of 2^55,
    // so M is a square root of -d modulo 2^55, found bit by bit (-d = 1 modulo 8).
    double NearMidpointSquare(int scale) {
        using Wide = unsigned __int128;
        constexpr uint64_t Modulus = 1ull << 55;
        for (;;) {
            const int64_t d = static_cast<int64_t>((Bits64() >> 19) | 1) * (Bits64() & 1 ? -1 : 1);
            const uint64_t a = (Modulus - static_cast<uint64_t>(d) % Modulus) % Modulus;
            if ((a & 7) != 1) continue;
            uint64_t root = 1;
            for (int bit = 3; bit < 55; ++bit)
                if (((Wide{root} * root - a) >> bit) & 1) root += 1ull << (bit - 1);
            root &= Modulus - 1;
            for (uint64_t m :
                 {root, Modulus - root, root ^ (Modulus >> 1), (Modulus - root) ^ (Modulus >> 1)}) {
                if (m < (1ull << 53) || m >= (1ull << 54)) continue;
                const Wide square = Wide{m} * m + static_cast<Wide>(static_cast<__int128>(d));
                if (square % Modulus != 0) continue;
                return std::ldexp(static_cast<double>(static_cast<uint64_t>(square >> 55)),
                                  55 + 2 * scale);
            }
        }
    }

    int Exponent(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(Generator);
    }
    int Small(int bound) { return std::uniform_int_distribution<int>(-bound, bound)(Generator); }
    double Sign() { return Bits64() & 1 ? -1.0 : 1.0; }
    double Unit() { return std::uniform_real_distribution<double>(1.0, 2.0)(Generator); }
    uint64_t Bits64() { return Generator(); }
    std::mt19937_64& Random() { return Generator; }

  private:
    std::mt19937_64 Generator;
};

class ExactTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam() && !exact::MachineHasFma())
            GTEST_SKIP() << "no fused multiply-add on this machine";
    }

    // Accepted results must be the x87's.
    bool Accepted(Op op, double x, double y) {
        const double r = Sse(op, x, y);
        const bool accepted =
            GetParam() ? AcceptsWithFma(op, x, y, r) : Accepts<false>(op, x, y, r);
        // Looking at the parity first is a shortcut, never another answer.
        const bool parityFirst =
            GetParam() ? AcceptsWithFmaParityFirst(op, x, y, r) : Accepts<false, true>(op, x, y, r);
        EXPECT_EQ(parityFirst, accepted) << std::hexfloat << "x = " << x << ", y = " << y;
        if (!accepted) return false;
        const double expected = X87(op, x, y);
        EXPECT_EQ(Bits(r), Bits(expected)) << std::hexfloat << "x = " << x << ", y = " << y
                                           << ": SSE " << r << ", x87 " << expected;
        return true;
    }
};

// Rounds of pairs: a short run by default; scripts/exact-check.sh asks for a long one.
long Rounds() {
    const char* text = std::getenv("POLARCURVE_EXACT_ROUNDS");
    return text ? std::atol(text) : 20000;
}

// Pairs by kind: how many, how many the two roundings really give apart, how many the
// test sends to the x87. Printed at the end, for the figures of the slow path.
struct Tally {
    long Pairs = 0;
    long Differences = 0;
    long Refused = 0;
};

TEST_P(ExactTest, AcceptsOnlyTheX87Result) {
    Operands operands(GetParam() ? 41 : 42);
    std::map<std::string, Tally> tallies;
    auto check = [&](const char* kind, Op op, double x, double y) {
        Tally& tally = tallies[kind];
        ++tally.Pairs;
        if (Bits(Sse(op, x, y)) != Bits(X87(op, x, y))) ++tally.Differences;
        if (!Accepted(op, x, y)) ++tally.Refused;
    };
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(operands.Random());
    };
    auto decimal = [&] { return operands.Small(1000) / 10.0; };
    const long rounds = Rounds();
    for (long i = 0; i < rounds && !HasFailure(); ++i) {
        double x, y;
        operands.NearMidpointSum(x, y);
        check("+ near midpoints", Op::Sum, x, y);
        check("+ near midpoints", Op::Sum, y, x);
        for (int scale : {-1030, -1060}) {
            operands.NearMidpointProduct(x, y, scale);
            check("* subnormal, near midpoints", Op::Product, x, y);
            operands.NearMidpointQuotient(x, y, scale);
            check("/ subnormal, near midpoints", Op::Quotient, x, y);
        }
        operands.NearMidpointProduct(x, y, 0);
        check("* near midpoints", Op::Product, x, y);
        operands.NearMidpointQuotient(x, y, 0);
        check("/ near midpoints", Op::Quotient, x, y);
        operands.NearMidpointProduct(x, y, 1023);
        check("* overflowing, near midpoints", Op::Product, x, y);
        operands.NearMidpointQuotient(x, y, 1023);
        check("/ overflowing, near midpoints", Op::Quotient, x, y);
        check("+ at the top of the range", Op::Sum, DBL_MAX * operands.Sign(),
              std::ldexp(operands.Unit(), 969) * operands.Sign());
        auto anywhere = [&] { return std::ldexp(operands.Unit(), operands.Exponent(-1074, 1023)); };
        check("* anywhere in the range", Op::Product, anywhere(), anywhere());
        check("/ anywhere in the range", Op::Quotient, anywhere(), anywhere());
        check("+ uniform reals", Op::Sum, uniform(-50, 50), uniform(-50, 50));
        check("* uniform reals", Op::Product, uniform(-50, 50), uniform(-50, 50));
        check("/ uniform reals", Op::Quotient, uniform(-50, 50), uniform(0.1, 6.3));
        check("sqrt near midpoints", Op::Root,
              operands.NearMidpointSquare(operands.Exponent(-560, 450)), 0);
        check("sqrt anywhere in the range", Op::Root, anywhere(), 0);
        check("sqrt uniform reals", Op::Root, uniform(0, 50), 0);
        check("+ small decimals", Op::Sum, decimal(), decimal());
        check("* small decimals", Op::Product, decimal(), decimal());
        const double divisor = decimal();
        if (divisor != 0) check("/ small decimals", Op::Quotient, decimal(), divisor);
    }
    long differences = 0;
    std::printf("%-32s %12s %12s %12s\n", "pairs", "count", "differ", "to the x87");
    for (const auto& [kind, tally] : tallies) {
        std::printf("%-32s %12ld %11.3f%% %11.3f%%\n", kind.c_str(), tally.Pairs,
                    100.0 * tally.Differences / tally.Pairs, 100.0 * tally.Refused / tally.Pairs);
        differences += tally.Differences;
    }
    // The operands do reach the cases where the two roundings differ.
    EXPECT_GT(differences, rounds / 10);
}

// The power's loop gives the same bits and faults with fused multiply-add and without.
TEST_P(ExactTest, PowerLoopIsTheSameOnBothPaths) {
    Operands operands(GetParam() ? 51 : 52);
    for (int i = 0; i < 3000; ++i) {
        const double x =
            (1 + std::ldexp(operands.Unit(), -operands.Exponent(3, 50))) * operands.Sign();
        const int32_t n = operands.Exponent(-static_cast<int>(ExactPowerBound), ExactPowerBound);
        auto outcome = [&](bool fma) {
            try {
                return std::to_string(Bits(operations::IntPowerWith(fma, x, n)));
            } catch (const EMathError& fault) {
                return std::string(fault.what());
            }
        };
        ASSERT_EQ(outcome(GetParam()), outcome(false)) << std::hexfloat << x << " ^ " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, ExactTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return info.param ? std::string("WithFma") : std::string("WithoutFma");
                         });

} // namespace

namespace {

// A sum with a constant inside the range the constant allows is the x87's without a test:
// constants of every length of significand, operands across and just inside the range.
TEST(SumWithConstant, InsideItsRangeIsTheX87Result) {
    Operands operands(61);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        // A significand of 1 to 53 bits, anywhere from 2^-1000 to 2^990.
        const int length = operands.Exponent(1, 53);
        const uint64_t significand = (operands.Bits64() >> (64 - length)) | (1ull << (length - 1));
        const double c =
            std::ldexp(static_cast<double>(significand), operands.Exponent(-1000, 990) - length) *
            operands.Sign();
        int lowest = 0, highest = 0;
        if (!exact::SumWithConstantRange(c, lowest, highest)) continue;
        // Mostly at the ends of the range, where the sum needs all 64 bits.
        const int ends[] = {lowest, highest, operands.Exponent(lowest, highest)};
        const int exponent = ends[operands.Exponent(0, 2)];
        const double x = std::ldexp(operands.Unit(), exponent - 1023) * operands.Sign();
        ++checked;
        for (double y : {c, -c})
            ASSERT_EQ(Bits(x + y), Bits(X87(Op::Sum, x, y)))
                << std::hexfloat << "x = " << x << ", c = " << y;
    }
    EXPECT_GT(checked, 100000);
}

} // namespace

namespace {

// A quotient by a constant of at most 11 significant bits is the x87's wherever the test
// lets it through: dividends built so that the quotient lies next to a midpoint of doubles,
// and anywhere in the range. With longer constants the same dividends do reach quotients
// whose two roundings differ, so the dividends are hard enough to show a wrong rule.
TEST(QuotientByShortConstant, IsTheX87ResultWhereverTheTestLetsItThrough) {
    Operands operands(71);
    long accepted = 0;
    long differencesWithLongConstants = 0;
    const long dividends = 20 * Rounds();
    for (long i = 0; i < dividends; ++i) {
        const int length = operands.Exponent(1, 20);
        const uint64_t significand = (operands.Bits64() >> (64 - length)) | (1ull << (length - 1));
        const double c =
            std::ldexp(static_cast<double>(significand), operands.Exponent(-600, 600) - length) *
            operands.Sign();
        double x;
        if (i % 4 == 0) {
            x = std::ldexp(operands.Unit(), operands.Exponent(-1074, 1023)) * operands.Sign();
        } else {
            // A midpoint m of doubles anywhere from the subnormals to the overflow threshold,
            // and the double nearest to c * m.
            const double below = std::ldexp(operands.Unit(), operands.Exponent(-1074, 1023));
            const long double m =
                (static_cast<long double>(below) + std::nextafter(below, INFINITY)) / 2;
            x = static_cast<double>(m * c);
            if (!std::isfinite(x)) continue;
        }
        const double r = x / c;
        const double expected = X87(Op::Quotient, x, c);
        if (!exact::HasShortSignificand(c)) {
            if (std::isnormal(r) && Bits(r) != Bits(expected)) ++differencesWithLongConstants;
            continue;
        }
        if (!exact::ShortQuotientIsExact(x, r)) continue;
        ++accepted;
        ASSERT_EQ(Bits(r), Bits(expected)) << std::hexfloat << "x = " << x << ", c = " << c;
    }
    EXPECT_GT(accepted, dividends / 4);
    EXPECT_GT(differencesWithLongConstants, 0);
}

} // namespace
