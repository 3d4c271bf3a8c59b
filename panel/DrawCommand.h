// The Draw command as a function of its inputs: the texts of the eight edits and the axes
// switch in, the plane drawn on and the command's state out. The control panel calls it with
// what its boxes hold; polarcurve-render calls it with a plane of its own for every picture,
// so that nothing of one picture can reach the next.
#pragma once

#include "formula/Formula.h"
#include "plane/Draw2D.h"

#include <cstdint>
#include <string>
#include <string_view>

// What the edits and the check box hold when Draw is pressed.
struct TDrawTexts {
    std::string Formula;
    std::string X1;
    std::string X2;
    std::string Y1;
    std::string Y2;
    std::string T1;
    std::string T2;
    std::string Segments;
    bool Axes = true;
};

// What the command keeps besides the plane's fields: the number of segments and the formula
// as read, and the formula's message when it ended in one.
struct TDrawState {
    int32_t Segments = 0;
    std::string FormulaText;
    std::string ErrorText;
};

// The values of a sample, as the sampling loop took it: its index from 0, its t, r and the
// stored point.
struct TSampleValues {
    int32_t Index = 0;
    double T = 0.0;
    double Radius = 0.0;
    TWorldPoint Point{};
};

// One sample as the loop reports it: either r with the stored point, or the formula's message
// (then Message is not empty and Radius and Point are those of no sample).
struct TSampleReport : TSampleValues {
    std::string_view Message;
};

// Watches the sampling of a Draw command, for programs that show more of it than the plane
// does (tables, animations, where a formula failed). The loop's steps and faults are the same
// with a watcher or without.
class TSampleObserver {
  public:
    virtual ~TSampleObserver() = default;
    // Sampling starts: the plane's window, t range and step are read and set.
    virtual void SamplingStarted(const TDraw2D& plane) = 0;
    virtual void Sampled(const TSampleReport& sample) = 0;
    // Sampling ended by itself (a fault ends it without this call).
    virtual void SamplingEnded() {}
};

// Reads the texts into the state's and the plane's fields. Each value is stored as soon as it
// is read: a fault in a later text leaves the earlier fields updated.
void ReadDrawParameters(const TDrawTexts& texts, TDraw2D& plane, TDrawState& state);

// Draw: clears the plane, draws the axes when asked and then the curve; the plane's bitmap
// holds the picture. Returns with state.ErrorText empty when the curve was drawn, or holding
// the formula's message (the box the window shows; the curve is then not drawn). The
// floating-point faults (a number too large, an empty window, no segments, a point far
// outside the window) leave as exceptions where they happen, the fields read so far stored.
void RunDrawCommand(const TDrawTexts& texts, TDraw2D& plane, TDrawState& state,
                    TSampleObserver* observer = nullptr);

// The Draw command's sampling: r(t), from the compiled formula's plan, at t = Fi1, Fi1 + DFi, ...
// (VarT accumulating in doubles) while the unrounded bound Fi2 + DFi is not below t, each point
// stored in the plane's list. Returns the number of points stored. errorText is then empty, or
// holds the formula's message (the sample at the returned index gave it), or TextTooManyPoints when
// more samples than the list holds would be needed. Faults of the arithmetic leave as exceptions.
int32_t SamplePolarCurve(TDraw2D& plane, const TEvaluationPlan& plan, std::string& errorText,
                         TSampleObserver* observer = nullptr);

// The t of the sample after `t`, VarT's next value, or false when the sampling ends before it:
// one step of the loop above, shared so that a count of the samples cannot drift from it.
bool NextSampleT(const TDraw2D& plane, double& t);

// How many samples the Draw command takes with the plane's Fi1, Fi2 and DFi, counting at most
// `limit`; returns limit + 1 when there would be more. Faults as the loop raises them.
int32_t CountSamples(const TDraw2D& plane, int32_t limit);
