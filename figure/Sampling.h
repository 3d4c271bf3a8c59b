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

// Where a curve stops being defined between two neighbouring samples, one defined and the
// other not: the last t from the defined one towards the other where r still is, to the
// double (the next double on is undefined), with its point. A figure draws the curve on to
// it, so that a curve like the lemniscate meets the origin instead of stopping a step short.
struct TCurveEdge {
    double T = 0.0, R = 0.0, X = 0.0, Y = 0.0;
    int64_t Sample = 0; // the defined sample
    int64_t Beyond = 0; // its undefined neighbour: Sample - 1 or Sample + 1
};

// The most edges refined for one curve; a curve that changes more often (sqrt(sin(1000*t))
// at a million segments) keeps its first ones in t's order and stops at its samples beyond.
inline constexpr size_t MostCurveEdges = 4096;

struct TCurveSamples {
    std::vector<TFigureSample> Samples;
    // In the samples' order, at most one between two neighbours.
    std::vector<TCurveEdge> Edges;
    // Each distinct text of the samples where r is undefined (the formula's message, or the
    // run time's fault), in the order first met.
    std::vector<std::string> Messages;
    int64_t Undefined = 0;
    // "r is undefined for t in [0.7854, 2.356] and [3.927, 5.498]: 500 of 1001 samples
    // (square root of a negative number)", or empty when r is defined everywhere.
    std::string Report;
    // The message text of a sample, "" where r is defined.
    const std::string& MessageOf(const TFigureSample& sample) const;
    // The edge between defined sample `sample` and its undefined neighbour `beyond`, or -1
    // where there is none (the neighbour is defined, or the edges ran out).
    int64_t EdgeBetween(int64_t sample, int64_t beyond) const;
};

// t_k as the figure takes it.
double SampleT(double t1, double t2, int64_t k, int64_t n);

// Samples a compiled formula; formulaText must compile (the caller checks with
// CompileFormula first). n from 1 to MaxFigureSegments.
TCurveSamples SampleCurve(const std::string& formulaText, double t1, double t2, int64_t n);
