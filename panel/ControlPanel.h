// The control panel: the window with the inputs of the Draw command and the Draw and Exit
// buttons. Its creation builds the drawing plane; Draw plots the typed polar curve on it.
#pragma once

#include "Forms.h"
#include "Formula.h"
#include "StdCtrls.h"

#include <cstdint>
#include <string>

class TDraw2D;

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

// The Draw command's sampling: r(t), from the compiled formula's plan, at t = Fi1, Fi1 + DFi, ...
// (VarT accumulating in doubles) while the unrounded bound Fi2 + DFi is not below t, each point
// stored in the plane's list. Returns the number of points stored. errorText is then empty, or
// holds the formula's message (the sample at the returned index gave it), or TextTooManyPoints when
// more samples than the list holds would be needed. Faults of the arithmetic leave as exceptions.
int32_t SamplePolarCurve(TDraw2D& plane, const TEvaluationPlan& plan, std::string& errorText);
