// The formula engine side by side with muparser and with the same formulas written natively
// in extended precision, over the same values of t. At the end prints, for every formula,
// the ratios ours / muparser and ours / native extended.
#include "Formula.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct FormulaCase {
    const char* name;
    std::string ours;
    std::string muparser;
    long double (*native)(long double t);
    bool transcendental;
};

// t*(t+1)-t/(t+2)+t*(t+3)-...: 59 tokens of products, quotients and sums, which no
// rewriting can fold into fewer operations.
std::string LongFormula() {
    std::string text = "t*(t+1)";
    for (int k = 2; k <= 10; ++k)
        text += (k % 2 ? "+t*(t+" : "-t/(t+") + std::to_string(k) + ")";
    return text;
}

long double LongNative(long double t) {
    long double sum = t * (t + 1);
    for (int k = 2; k <= 10; ++k)
        sum = k % 2 ? sum + t * (t + k) : sum - t / (t + k);
    return sum;
}

// Keeps the compiler from folding the logarithm of a constant base into the native code,
// which our evaluator cannot do either.
volatile long double Two = 2;

const std::vector<FormulaCase>& Cases() {
    static const std::vector<FormulaCase> cases = {
        {"3*sin(6*t)", "3*sin(6*t)", "3*sin(6*t)", [](long double t) { return 3 * sinl(6 * t); },
         true},
        {"t^2+2*t+1", "t^2+2*t+1", "t^2+2*t+1", [](long double t) { return t * t + 2 * t + 1; },
         false},
        {"sqrt(abs(cos(t)))*exp(-t/10)", "sqrt(abs(cos(t)))*exp(-t/10)",
         "sqrt(abs(cos(t)))*exp(-t/10)",
         [](long double t) { return sqrtl(fabsl(cosl(t))) * expl(-t / 10); }, true},
        {"2^(t/3)", "2^(t/3)", "2^(t/3)", [](long double t) { return expl(t / 3 * logl(Two)); },
         true},
        {"fa(10)/t", "fa(10)/t", "3628800/t", [](long double t) { return 3628800 / t; }, false},
        {"59 tokens", LongFormula(), LongFormula(), LongNative, false},
    };
    return cases;
}

std::vector<double> TValues() {
    std::vector<double> values(1024);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.1 + 6.18 * static_cast<double>(i) / static_cast<double>(values.size());
    return values;
}

void Ours(benchmark::State& state, const FormulaCase& formula) {
    TPostfixProgram program;
    std::string errorText;
    CompileFormula(formula.ours, errorText, program);
    if (!errorText.empty()) state.SkipWithError(errorText.c_str());
    const std::vector<double> tValues = TValues();
    TFormulaVariables variables;
    size_t i = 0;
    for (auto _ : state) {
        variables.VarT = tValues[i++ & 1023];
        benchmark::DoNotOptimize(EvaluateProgram(variables, program, errorText));
    }
    if (!errorText.empty()) state.SkipWithError(errorText.c_str());
}

void MuParser(benchmark::State& state, const FormulaCase& formula) {
    mu::Parser parser;
    double t = 0;
    parser.DefineVar("t", &t);
    parser.SetExpr(formula.muparser);
    parser.Eval(); // builds the byte code once, as our compiler does
    const std::vector<double> tValues = TValues();
    size_t i = 0;
    for (auto _ : state) {
        t = tValues[i++ & 1023];
        benchmark::DoNotOptimize(parser.Eval());
    }
}

void NativeExtended(benchmark::State& state, const FormulaCase& formula) {
    const std::vector<double> tValues = TValues();
    size_t i = 0;
    for (auto _ : state) {
        long double t = tValues[i++ & 1023];
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(static_cast<double>(formula.native(t)));
    }
}

void Compile(benchmark::State& state, const FormulaCase& formula) {
    TPostfixProgram program;
    std::string errorText;
    for (auto _ : state) {
        CompileFormula(formula.ours, errorText, program);
        benchmark::DoNotOptimize(program);
    }
}

// Remembers every run's time per iteration, then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that saved output stays plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %10s %10s %10s %12s %12s\n", "formula", "ours ns", "muparser",
                    "native", "ours/mup", "ours/native");
        for (const FormulaCase& formula : Cases()) {
            double ours = Find("evaluate/ours/", formula.name);
            double mup = Find("evaluate/muparser/", formula.name);
            double native = Find("evaluate/native-extended/", formula.name);
            if (ours <= 0) continue;
            std::printf("%-32s %10.1f %10.1f %10.1f %12.2f %12.2f%s\n", formula.name, ours, mup,
                        native, mup > 0 ? ours / mup : 0.0, native > 0 ? ours / native : 0.0,
                        formula.transcendental ? "  (target: ours/native <= 1.3)"
                                               : "  (target: ours/mup <= 1.0)");
        }
    }

  private:
    double Find(const std::string& prefix, const char* name) const {
        auto found = nanoseconds_.find(prefix + name);
        return found == nanoseconds_.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> nanoseconds_;
};

} // namespace

int main(int argc, char** argv) {
    for (const FormulaCase& formula : Cases()) {
        benchmark::RegisterBenchmark(("evaluate/ours/" + std::string(formula.name)).c_str(), Ours,
                                     formula);
        benchmark::RegisterBenchmark(("evaluate/muparser/" + std::string(formula.name)).c_str(),
                                     MuParser, formula);
        benchmark::RegisterBenchmark(
            ("evaluate/native-extended/" + std::string(formula.name)).c_str(), NativeExtended,
            formula);
        benchmark::RegisterBenchmark(("compile/" + std::string(formula.name)).c_str(), Compile,
                                     formula);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
