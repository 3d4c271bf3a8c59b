#include "figure/Sampling.h"

#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <cstdio>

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

} // namespace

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
    TFormulaVariables variables;
    for (int64_t k = 0; k <= n; ++k) {
        TFigureSample& sample = curve.Samples[static_cast<size_t>(k)];
        sample.T = SampleT(t1, t2, k, n);
        variables.VarT = sample.T;
        std::string message;
        try {
            errorText.clear();
            const double r = EvaluatePlan(variables, plan, errorText);
            if (errorText.empty()) {
                Extended sine, cosine;
                SinCos(sample.T, sine, cosine);
                const Extended t = sample.T;
                sample.X = StoreDouble(FMul(CheckFunction(cosine, t), r));
                sample.Y = StoreDouble(FMul(CheckFunction(sine, t), r));
                sample.R = r;
            } else {
                message = errorText;
            }
        } catch (const Exception& fault) {
            ResetFloatingPointState();
            message = std::string(fault.what()) + ".";
        }
        if (message.empty()) continue;
        sample.X = sample.Y = sample.R = 0.0;
        size_t index = 0;
        while (index < curve.Messages.size() && curve.Messages[index] != message)
            ++index;
        if (index == curve.Messages.size()) curve.Messages.push_back(message);
        sample.Message = static_cast<uint16_t>(index + 1);
        ++curve.Undefined;
    }
    if (curve.Undefined > 0) curve.Report = UndefinedReport(curve);
    return curve;
}
