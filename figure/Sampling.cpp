#include "figure/Sampling.h"

#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <numeric>

namespace {

std::string ShortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// The ranges of t where r is undefined, each from its first undefined sample to its last.
std::string UndefinedReport(const TCurveSamples& curve) {
    constexpr int MostRanges = 4;
    std::string ranges;
    int count = 0;
    const std::vector<TFigureSample>& samples = curve.Samples;
    for (size_t k = 0; k < samples.size(); ++k) {
        if (samples[k].Defined() || (k > 0 && !samples[k - 1].Defined())) continue;
        size_t last = k;
        while (last + 1 < samples.size() && !samples[last + 1].Defined())
            ++last;
        ++count;
        if (count <= MostRanges) {
            if (count > 1) ranges += " and ";
            ranges += "[" + ShortNumber(samples[k].T) + ", " + ShortNumber(samples[last].T) + "]";
        }
    }
    if (count > MostRanges) ranges += " and " + std::to_string(count - MostRanges) + " more";
    std::string report = "r is undefined for t in " + ranges + ": " +
                         std::to_string(curve.Undefined) + " of " + std::to_string(samples.size()) +
                         " samples";
    std::string why;
    for (const std::string& message : curve.Messages) {
        const std::string_view gloss = GlossOf(message);
        why += (why.empty() ? "" : "; ") + (gloss.empty() ? message : std::string(gloss));
    }
    return report + " (" + why + ")";
}

// r and its point at t as a sample takes them; the message where r is undefined or the
// evaluation faults, empty where it is defined.
std::string Evaluate(const TEvaluationPlan& plan, double t, TFigureSample& sample) {
    TFormulaVariables variables;
    variables.VarT = t;
    sample.T = t;
    std::string errorText;
    try {
        const double r = EvaluatePlan(variables, plan, errorText);
        if (errorText.empty()) {
            Extended sine, cosine;
            SinCos(t, sine, cosine);
            const Extended et = t;
            sample.X = StoreDouble(FMul(CheckFunction(cosine, et), r));
            sample.Y = StoreDouble(FMul(CheckFunction(sine, et), r));
            sample.R = r;
            return {};
        }
    } catch (const Exception& fault) {
        ResetFloatingPointState();
        errorText = std::string(fault.what()) + ".";
    }
    sample.X = sample.Y = sample.R = 0.0;
    return errorText;
}

// The doubles in their order as integers, so that halving the distance between two keys
// halves the doubles between them: bisection ends after at most 64 steps. -0 is 0.
int64_t KeyOf(double value) {
    const int64_t bits = std::bit_cast<int64_t>(value);
    return bits >= 0 ? bits : std::numeric_limits<int64_t>::min() - bits;
}

double DoubleOf(int64_t key) {
    return std::bit_cast<double>(key >= 0 ? key : std::numeric_limits<int64_t>::min() - key);
}

// From the defined sample towards its undefined neighbour, by halving the doubles between.
TCurveEdge FindEdge(const TEvaluationPlan& plan, const TCurveSamples& curve, int64_t sample,
                    int64_t beyond) {
    const TFigureSample& from = curve.Samples[static_cast<size_t>(sample)];
    TCurveEdge edge{from.T, from.R, from.X, from.Y, sample, beyond};
    int64_t defined = KeyOf(from.T);
    int64_t undefined = KeyOf(curve.Samples[static_cast<size_t>(beyond)].T);
    TFigureSample probe;
    for (;;) {
        // Rounded towards `defined`: equal to it only once the two are neighbours.
        const int64_t middle = std::midpoint(defined, undefined);
        if (middle == defined) break;
        if (Evaluate(plan, DoubleOf(middle), probe).empty()) {
            defined = middle;
            edge.T = probe.T, edge.R = probe.R, edge.X = probe.X, edge.Y = probe.Y;
        } else {
            undefined = middle;
        }
    }
    return edge;
}

} // namespace

int64_t TCurveSamples::EdgeBetween(int64_t sample, int64_t beyond) const {
    const int64_t first = std::min(sample, beyond);
    const auto at =
        std::lower_bound(Edges.begin(), Edges.end(), first, [](const TCurveEdge& edge, int64_t k) {
            return std::min(edge.Sample, edge.Beyond) < k;
        });
    if (at == Edges.end() || at->Sample != sample || at->Beyond != beyond) return -1;
    return at - Edges.begin();
}

const std::string& TCurveSamples::MessageOf(const TFigureSample& sample) const {
    static const std::string None;
    return sample.Defined() ? None : Messages[sample.Message - 1];
}

double SampleT(double t1, double t2, int64_t k, int64_t n) {
    if (k == n) return t2;
    if (k == 0) return t1;
    // In extended precision and rounded once; the difference of two doubles may not be a
    // double, but with 11 more bits it is exact unless their exponents differ by more.
    const Extended span = static_cast<Extended>(t2) - static_cast<Extended>(t1);
    const double t = static_cast<double>(t1 + span * static_cast<Extended>(k) / n);
    // Never past t2 (nor before t1), whichever way t runs.
    if (t2 >= t1) return t > t2 ? t2 : t < t1 ? t1 : t;
    return t < t2 ? t2 : t > t1 ? t1 : t;
}

TCurveSamples SampleCurve(const std::string& formulaText, double t1, double t2, int64_t n) {
    TCurveSamples curve;
    TPostfixProgram program{};
    std::string errorText;
    CompileFormula(formulaText, errorText, program);
    const TEvaluationPlan plan = PlanProgram(program);
    curve.Samples.resize(static_cast<size_t>(n + 1));
    for (int64_t k = 0; k <= n; ++k) {
        TFigureSample& sample = curve.Samples[static_cast<size_t>(k)];
        const std::string message = Evaluate(plan, SampleT(t1, t2, k, n), sample);
        if (message.empty()) continue;
        size_t index = 0;
        while (index < curve.Messages.size() && curve.Messages[index] != message)
            ++index;
        if (index == curve.Messages.size()) curve.Messages.push_back(message);
        sample.Message = static_cast<uint16_t>(index + 1);
        ++curve.Undefined;
    }
    if (curve.Undefined == 0) return curve;
    curve.Report = UndefinedReport(curve);
    // Each edge costs up to 64 evaluations; past MostCurveEdges a curve that changes that
    // often stops at its samples, as it did before edges were sought at all.
    for (int64_t k = 0; k < n && curve.Edges.size() < MostCurveEdges; ++k) {
        const bool here = curve.Samples[static_cast<size_t>(k)].Defined();
        if (here == curve.Samples[static_cast<size_t>(k + 1)].Defined()) continue;
        curve.Edges.push_back(here ? FindEdge(plan, curve, k, k + 1)
                                   : FindEdge(plan, curve, k + 1, k));
    }
    return curve;
}
