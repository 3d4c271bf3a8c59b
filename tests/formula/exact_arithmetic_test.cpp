// The exact test of SSE results against the x87's extended arithmetic rounded to doubles,
// on operands built to land near midpoints of doubles, on subnormal and on overflowing
// results, with fused multiply-add and without: an accepted result must be the x87's.
#include "ExactArithmetic.h"
#include "Operations.h"

#include "FormulaTestSupport.h"

#include <cfloat>
#include <cmath>
#include <random>

using namespace formula_test;

namespace {

enum class Op { Sum, Product, Quotient };

template <bool Fma> bool Accepts(Op op, double x, double y, double r) {
    switch (op) {
    case Op::Sum:
        return exact::SumIsExact<Fma>(x, y, r);
    case Op::Product:
        return exact::ProductIsExact<Fma>(x, y, r);
    default:
        return exact::QuotientIsExact<Fma>(x, y, r);
    }
}

[[gnu::target("fma")]] bool AcceptsWithFma(Op op, double x, double y, double r) {
    return Accepts<true>(op, x, y, r);
}

double Sse(Op op, double x, double y) {
    return op == Op::Sum ? x + y : op == Op::Product ? x * y : x / y;
}

double X87(Op op, double x, double y) {
    const long double a = x;
    return static_cast<double>(op == Op::Sum ? a + y : op == Op::Product ? a * y : a / y);
}

// Operand pairs of one kind.
class Operands {
  public:
    explicit Operands(uint64_t seed) : Random(seed) {}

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

    // x / y near a midpoint: x is the double nearest the midpoint times y, moved a few units.
    void NearMidpointQuotient(double& x, double& y, int scale) {
        const double r = std::ldexp(Unit(), scale);
        const double midpoint = r + (std::nextafter(r, INFINITY) - r) / 2;
        y = std::ldexp(Unit(), Exponent(-20, 20));
        x = midpoint * y;
        for (int k = Small(3); k != 0; k += k > 0 ? -1 : 1)
            x = std::nextafter(x, k > 0 ? INFINITY : 0.0);
        x *= Sign();
    }

    int Exponent(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(Random);
    }
    int Small(int bound) { return std::uniform_int_distribution<int>(-bound, bound)(Random); }
    double Sign() { return Bits64() & 1 ? -1.0 : 1.0; }
    double Unit() { return std::uniform_real_distribution<double>(1.0, 2.0)(Random); }
    uint64_t Bits64() { return Random(); }

  private:
    std::mt19937_64 Random;
};

class ExactTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam() && !exact::MachineHasFma())
            GTEST_SKIP() << "no fused multiply-add on this machine";
    }

    // Accepted results must be the x87's; returns how many were accepted.
    int Check(Op op, double x, double y) {
        const double r = Sse(op, x, y);
        const bool accepted =
            GetParam() ? AcceptsWithFma(op, x, y, r) : Accepts<false>(op, x, y, r);
        if (!accepted) return 0;
        const double expected = X87(op, x, y);
        EXPECT_EQ(Bits(r), Bits(expected)) << std::hexfloat << "x = " << x << ", y = " << y
                                           << ": SSE " << r << ", x87 " << expected;
        return 1;
    }
};

TEST_P(ExactTest, AcceptsOnlyTheX87Result) {
    Operands operands(GetParam() ? 41 : 42);
    int differences = 0; // pairs where the two roundings really differ, to show the test bites
    auto count = [&](Op op, double x, double y) {
        if (Bits(Sse(op, x, y)) != Bits(X87(op, x, y))) ++differences;
        Check(op, x, y);
    };
    for (int i = 0; i < 100000 && !HasFailure(); ++i) {
        double x, y;
        operands.NearMidpointSum(x, y);
        count(Op::Sum, x, y);
        count(Op::Sum, y, x);
        // Subnormal results, ordinary ones and ones at the top of the range.
        for (int scale : {-1030, -1060, 0, 1023}) {
            operands.NearMidpointProduct(x, y, scale);
            count(Op::Product, x, y);
            operands.NearMidpointQuotient(x, y, scale);
            count(Op::Quotient, x, y);
        }
        count(Op::Sum, DBL_MAX * operands.Sign(),
              std::ldexp(operands.Unit(), 969) * operands.Sign());
        count(Op::Product, std::ldexp(operands.Unit(), operands.Exponent(-1074, 1023)),
              std::ldexp(operands.Unit(), operands.Exponent(-1074, 1023)));
        count(Op::Quotient, std::ldexp(operands.Unit(), operands.Exponent(-1074, 1023)),
              std::ldexp(operands.Unit(), operands.Exponent(-1074, 1023)));
    }
    EXPECT_GT(differences, 1000);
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
