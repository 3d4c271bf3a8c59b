// The formula engine side by side with muparser and with the same formulas written natively
// in extended precision, over the same values of t: the program as the evaluator runs it,
// and its evaluation plan with fused multiply-add and without. At the end prints, for every
// formula, the ratios plan / muparser and plan / native extended; then the slowest Draws a
// formula can make, as 801 samples of the plan.
#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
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

// Keeps the compiler from folding the logarithm of the constant base into the native code,
// which works it out at every evaluation, as powl would; the plan works it out once.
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
        {"(t+1)/(t-1)*(t^2+1)/(t*t-2)", "(t+1)/(t-1)*(t^2+1)/(t*t-2)",
         "(t+1)/(t-1)*(t^2+1)/(t*t-2)",
         [](long double t) { return (t + 1) / (t - 1) * (t * t + 1) / (t * t - 2); }, false},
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

void Plan(benchmark::State& state, const FormulaCase& formula, bool allowFma) {
    TPostfixProgram program;
    std::string errorText;
    CompileFormula(formula.ours, errorText, program);
    if (!errorText.empty()) state.SkipWithError(errorText.c_str());
    const TEvaluationPlan plan = PlanProgram(program, allowFma);
    if (allowFma && !plan.UseFma) state.SkipWithError("no fused multiply-add on this machine");
    const std::vector<double> tValues = TValues();
    TFormulaVariables variables;
    size_t i = 0;
    for (auto _ : state) {
        variables.VarT = tValues[i++ & 1023];
        benchmark::DoNotOptimize(EvaluatePlan(variables, plan, errorText));
    }
    if (!errorText.empty()) state.SkipWithError(errorText.c_str());
}

// The formulas that make the longest Draw: whole powers that loop to the exact bound at
// every sample, as many as 255 tokens hold, with t where the loop neither overflows nor
// settles. One iteration plans the program and evaluates 801 samples, as a Draw does.
struct SlowDraw {
    const char* name;
    std::string formula;
    double firstT, lastT;
};

std::string Repeated(const std::string& term, const std::string& join, int count) {
    std::string text = term;
    for (int k = 1; k < count; ++k)
        text += join + term;
    return text;
}

const std::vector<SlowDraw>& SlowDraws() {
    const std::string bound = std::to_string(ExactPowerBound);
    static const std::vector<SlowDraw> draws = {
        {"constant 1.0000001^99999, 63 terms", Repeated("1.0000001^99999", "+", 63), 0, 6.28},
        {"(1+t/1e9)^99999, 31 terms", Repeated("(1+t/1000000000)^99999", "+", 31), 0, 6.28},
        {"(1+t/1e9)^bound, 31 terms", Repeated("(1+t/1000000000)^" + bound, "+", 31), 0, 6.28},
        {"t^bound^bound^bound, 25 chains",
         Repeated("t^" + bound + "^" + bound + "^" + bound + "^" + bound, "+", 25), 1, 1 + 2e-13},
        {"t^bound, 64 terms", Repeated("t^" + bound, "+", 64), 1, 1.001},
    };
    return draws;
}

void SlowDrawOf(benchmark::State& state, const SlowDraw& draw, bool allowFma) {
    for (auto _ : state) {
        TPostfixProgram program;
        std::string errorText;
        CompileFormula(draw.formula, errorText, program);
        const TEvaluationPlan plan = PlanProgram(program, allowFma);
        TFormulaVariables variables;
        for (int sample = 0; sample <= 800; ++sample) {
            variables.VarT = draw.firstT + (draw.lastT - draw.firstT) * sample / 800;
            try {
                benchmark::DoNotOptimize(EvaluatePlan(variables, plan, errorText));
            } catch (const EMathError&) {
            }
        }
        if (!errorText.empty()) state.SkipWithError(errorText.c_str());
    }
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

// Remembers every run's CPU time per iteration (others may share the machine), then prints
// the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that saved output stays plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}

    // With repetitions, the fastest of each benchmark's runs: on a shared virtual machine the
    // time of a run swings with its neighbours, and the fastest is the least disturbed.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const auto [place, added] =
                nanoseconds_.try_emplace(run.run_name.str(), run.GetAdjustedCPUTime());
            if (!added) place->second = std::min(place->second, run.GetAdjustedCPUTime());
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-30s %8s %8s %8s %8s %8s %15s %15s\n", "formula (ns)", "program", "plan",
                    "no-fma", "muparser", "native", "plan/mup fma/no", "plan/nat fma/no");
        auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
        for (const FormulaCase& formula : Cases()) {
            double program = Find("evaluate/program/", formula.name);
            double plan = Find("evaluate/plan/", formula.name);
            double plain = Find("evaluate/plan-no-fma/", formula.name);
            double mup = Find("evaluate/muparser/", formula.name);
            double native = Find("evaluate/native-extended/", formula.name);
            std::printf("%-30s %8.1f %8.1f %8.1f %8.1f %8.1f %7.2f/%-7.2f %7.2f/%-7.2f%s\n",
                        formula.name, program, plan, plain, mup, native, ratio(plan, mup),
                        ratio(plain, mup), ratio(plan, native), ratio(plain, native),
                        formula.transcendental ? "  (target: plan/native <= 1.1)"
                                               : "  (target: plan/mup <= 1.0, 1.1 no fma)");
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
        benchmark::RegisterBenchmark(("evaluate/program/" + std::string(formula.name)).c_str(),
                                     Ours, formula);
        benchmark::RegisterBenchmark(("evaluate/plan/" + std::string(formula.name)).c_str(), Plan,
                                     formula, true);
        benchmark::RegisterBenchmark(("evaluate/plan-no-fma/" + std::string(formula.name)).c_str(),
                                     Plan, formula, false);
        benchmark::RegisterBenchmark(("evaluate/muparser/" + std::string(formula.name)).c_str(),
                                     MuParser, formula);
        benchmark::RegisterBenchmark(
            ("evaluate/native-extended/" + std::string(formula.name)).c_str(), NativeExtended,
            formula);
        benchmark::RegisterBenchmark(("compile/" + std::string(formula.name)).c_str(), Compile,
                                     formula);
    }
    for (const SlowDraw& draw : SlowDraws()) {
        benchmark::RegisterBenchmark(("slow-draw/plan/" + std::string(draw.name)).c_str(),
                                     SlowDrawOf, draw, true)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark(("slow-draw/plan-no-fma/" + std::string(draw.name)).c_str(),
                                     SlowDrawOf, draw, false)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
