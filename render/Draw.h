// The Draw command run on a plane of its own, with every sample it takes kept: the plane's
// bitmap then holds the picture, and the samples feed every output that shows more than the
// bitmap does.
#pragma once

#include "panel/DrawCommand.h"
#include "render/Inputs.h"
#include "render/Run.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One sample as the Draw command took it; Message is the formula's text for the sample where
// it failed (Radius and Point then belong to no sample).
struct TSample : TSampleValues {
    std::string Message;
};

// One drawing call of the plane's canvas, in the order the bitmap took them: a line from
// From up to, not including, To in the pen's colour; or a text cell at From (its top-left
// corner), glyphs in the font's colour on the brush's.
struct TCanvasCall {
    bool IsText = false;
    TPoint From{};
    TPoint To{};
    TColor Color = 0;
    TColor Background = 0;
    TFont Font;
    std::string Text;
};

// How the Draw command ended: drawn, or with the text of the box it showed and, for a
// formula's message at one sample, where.
struct TRenderOutcome {
    // The plane the command drew on, made for it alone: its bitmap (the still picture), its
    // mapping and its stored points.
    std::unique_ptr<TDraw2D> Plane;
    bool Drawn = false;
    std::string Message;
    // "at sample 3 of 502, t = 0.025..." for a message of the formula at one sample.
    std::string Where;
    // What in the inputs led to the box, where the box's text cannot say it ("x1 must be less
    // than x2" for a division by zero); or, for a picture drawn, what makes it likely not the
    // picture meant. Empty when there is nothing to add.
    std::string Cause;
    // Whether sampling began (the window, the t range and the step were read and set), and
    // every sample it took, in order.
    bool Sampled = false;
    std::vector<TSample> Samples;
    // Whether sampling ended by itself rather than by a fault; a fault's box text is then
    // the last sample's message.
    bool SamplingEnded = false;
    // The canvas calls of the command (the axes), and the plane's pixels as they were when
    // sampling began: the picture before any of the curve, top row first, no padding.
    std::vector<TCanvasCall> CanvasCalls;
    std::vector<uint8_t> PlaneBeforeCurve;
    // The points the still picture's curve joins: all that were stored when the command drew
    // its curve, none when it ended in a box.
    int32_t CurvePoints = 0;
    // The number of segments as the command read it; 0 when it faulted before.
    int32_t Segments = 0;
};

// Runs Draw with these inputs on a new plane, as the window's first Draw would. The plane
// before its curve is kept only when asked for (an animation needs it).
TRenderOutcome RenderDraw(const TRenderInputs& inputs, bool keepPlaneBeforeCurve = true);

// Says on the standard error how the command ended when it did not draw: the box's text as
// the window shows it, then in English for a formula's message, where the formula stopped
// and what caused it.
void ReportOutcome(const TRenderOutcome& outcome, TRun& run);
