// A curve's samples for a figure: t_k = t1 + k (t2 - t1) / n for k = 0 ... n, each from its k
// so that no rounding builds up and the last is t2 itself, and r at each by the formula
// engine, as the Draw command evaluates it. Unlike Draw, a sample where r is undefined or
// faults does not end the curve: the curve breaks there and goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most segments a figure's curve may have.
inline constexpr int64_t MaxFigureSegments = 1'000'000;

struct TFigureSample {
    double T = 0.0;
    double R = 0.0; // 0 where undefined
    double X = 0.0, Y = 0.0;
    // 0 where r is defined; otherwise 1 + the index of its text in TCurveSamples::Messages.
    uint16_t Message = 0;
    bool Defined() const { return Message == 0; }
};

struct TCurveSamples {
    std::vector<TFigureSample> Samples;
    // Each distinct text of the samples where r is undefined (the formula's message, or the
    // run time's fault), in the order first met.
    std::vector<std::string> Messages;
    int64_t Undefined = 0;
    // "r is undefined for t in [0.7854, 2.356] and [3.927, 5.498]: 500 of 1001 samples
    // (square root of a negative number)", or empty when r is defined everywhere.
    std::string Report;
    // The message text of a sample, "" where r is defined.
    const std::string& MessageOf(const TFigureSample& sample) const;
};

// t_k as the figure takes it.
double SampleT(double t1, double t2, int64_t k, int64_t n);

// Samples a compiled formula; formulaText must compile (the caller checks with
// CompileFormula first). n from 1 to MaxFigureSegments.
TCurveSamples SampleCurve(const std::string& formulaText, double t1, double t2, int64_t n);
