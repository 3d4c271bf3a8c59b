// Each correctly rounded function beside the C library's function it replaced, on the
// arguments a curve gives it: t over [0, 6.3] times 6 for the sine and cosine, and ranges
// of the same size for the others.
#include "platform/core/CorrectlyRounded.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

namespace cr = correctly_rounded;

// Gives 501 evenly spaced values from offset to offset + 6.3 * scale, both ends included because i
// runs to 500 and is divided by 500. With scale 6 and offset 0 they run from 0 to 37.8 in steps of
// 0.0756.
std::vector<double> Arguments(double scale, double offset) {
    std::vector<double> values(501);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = offset + scale * (6.3 * static_cast<double>(i) / 500);
    return values;
}

// F is a template parameter so that the compiler can inline each lambda, with no indirect call
// added to the time measured.
template <typename F> void Run(benchmark::State& state, const std::vector<double>& values, F f) {
    for (auto _ : state)
        for (double x : values)
            benchmark::DoNotOptimize(f(x));
    // One iteration is a pass over all the values, so the time shown covers 501 calls; the items
    // rate counts single calls.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

const std::vector<double> Angles = Arguments(6, 0);
const std::vector<double> Exponents = Arguments(1, -3);
// The offset keeps the first argument at 0.01, since the logarithm has no finite value at 0.
const std::vector<double> Positives = Arguments(1, 0.01);
const std::vector<double> Ratios = Arguments(1, -3);

void SinOurs(benchmark::State& s) {
    Run(s, Angles, [](double x) { return cr::Sin(x); });
}
void SinGlibc(benchmark::State& s) {
    Run(s, Angles, [](double x) { return sinl(x); });
}
void CosOurs(benchmark::State& s) {
    Run(s, Angles, [](double x) { return cr::Cos(x); });
}
void CosGlibc(benchmark::State& s) {
    Run(s, Angles, [](double x) { return cosl(x); });
}
void SinCosOurs(benchmark::State& s) {
    Run(s, Angles, [](double x) {
        long double a, b;
        cr::SinCos(x, a, b);
        // The sum makes both results count, so neither can be optimized away; SinCosGlibc pays for
        // the same addition.
        return a + b;
    });
}
void SinCosGlibc(benchmark::State& s) {
    Run(s, Angles, [](double x) {
        long double a, b;
        sincosl(x, &a, &b);
        return a + b;
    });
}
void ExpOurs(benchmark::State& s) {
    Run(s, Exponents, [](double x) { return cr::Exp(x); });
}
void ExpGlibc(benchmark::State& s) {
    Run(s, Exponents, [](double x) { return expl(x); });
}
void LogOurs(benchmark::State& s) {
    Run(s, Positives, [](double x) { return cr::Log(x); });
}
void LogGlibc(benchmark::State& s) {
    Run(s, Positives, [](double x) { return logl(x); });
}
void ArcTanOurs(benchmark::State& s) {
    Run(s, Ratios, [](double x) { return cr::ArcTan(x); });
}
void ArcTanGlibc(benchmark::State& s) {
    Run(s, Ratios, [](double x) { return atanl(x); });
}

// Benchmarks run in the order registered, which prints each pair on neighbouring lines.
BENCHMARK(SinOurs);
BENCHMARK(SinGlibc);
BENCHMARK(CosOurs);
BENCHMARK(CosGlibc);
BENCHMARK(SinCosOurs);
BENCHMARK(SinCosGlibc);
BENCHMARK(ExpOurs);
BENCHMARK(ExpGlibc);
BENCHMARK(LogOurs);
BENCHMARK(LogGlibc);
BENCHMARK(ArcTanOurs);
BENCHMARK(ArcTanGlibc);

} // namespace

BENCHMARK_MAIN();
