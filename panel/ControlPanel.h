// The control panel: the window with the inputs of the Draw command and the Draw and Exit
// buttons. Its creation builds the drawing plane; Draw plots the typed polar curve on it.
#pragma once

#include "formula/Formula.h"
#include "plane/Draw2D.h"
#include "platform/api/Forms.h"
#include "platform/api/StdCtrls.h"

#include <cstdint>
#include <string>
#include <string_view>

class TControl_Panel : public TForm {
  public:
    TControl_Panel();

    // The controls, in the order of their tab numbers.
    TButton* Button1;
    TButton* Button2;
    TStaticText* StaticText5;
    TEdit* EditX1;
    TEdit* EditX2;
    TEdit* EditY1;
    TEdit* EditY2;
    TStaticText* StaticText2;
    TStaticText* StaticText7;
    TCheckBox* CheckBox1;
    TEdit* EditFi1;
    TEdit* EditFi2;
    TStaticText* StaticText1;
    TStaticText* StaticText3;
    TStaticText* StaticText4;
    TEdit* EditEq;
    TEdit* EditSeg;
    TStaticText* StaticText6;

    // The Draw command's state.
    int32_t Segments = 0;
    std::string FormulaText;
    std::string ErrorText;

    // Creation handler: builds the drawing plane and places it beside the panel.
    void SetDraw2D(TObject* Sender);
    // Draw: plots the typed curve on the plane.
    void Polar_Curve(TObject* Sender);
    // Exit: hides the plane and ends the program at once.
    void Finish(TObject* Sender);
    // Reads the edits into the panel's and the plane's fields.
    void ReadParameters();
};

extern TControl_Panel* Control_Panel;

// One sample of the Draw command, as the sampling loop took it: its index from 0, its t, and
// either r with the stored point or the formula's message (then Message is not empty and
// Radius and Point are those of no sample).
struct TSampleReport {
    int32_t Index = 0;
    double T = 0.0;
    double Radius = 0.0;
    TWorldPoint Point{};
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

// The watcher of the next Draw commands, or none; the program that attaches it keeps it.
void SetSampleObserver(TSampleObserver* observer);

// The Draw command's sampling: r(t), from the compiled formula's plan, at t = Fi1, Fi1 + DFi, ...
// (VarT accumulating in doubles) while the unrounded bound Fi2 + DFi is not below t, each point
// stored in the plane's list. Returns the number of points stored. errorText is then empty, or
// holds the formula's message (the sample at the returned index gave it), or TextTooManyPoints when
// more samples than the list holds would be needed. Faults of the arithmetic leave as exceptions.
int32_t SamplePolarCurve(TDraw2D& plane, const TEvaluationPlan& plan, std::string& errorText);

// The t of the sample after `t`, VarT's next value, or false when the sampling ends before it:
// one step of the loop above, shared so that a count of the samples cannot drift from it.
bool NextSampleT(const TDraw2D& plane, double& t);

// How many samples the Draw command takes with the plane's Fi1, Fi2 and DFi, counting at most
// `limit`; returns limit + 1 when there would be more. Faults as the loop raises them.
int32_t CountSamples(const TDraw2D& plane, int32_t limit);
