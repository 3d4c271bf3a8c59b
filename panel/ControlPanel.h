// The control panel: the window with the inputs of the Draw command and the Draw and Exit
// buttons. Its creation builds the drawing plane; Draw plots the typed polar curve on it.
#pragma once

#include "panel/DrawCommand.h"
#include "plane/Draw2D.h"
#include "platform/api/Forms.h"
#include "platform/api/StdCtrls.h"

class TControl_Panel : public TForm, public TDrawState {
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

    // The Draw command's state (Segments, FormulaText, ErrorText): in TDrawState

    // Creation handler: builds the drawing plane and places it beside the panel.
    void SetDraw2D(TObject* Sender);
    // Draw: plots the typed curve on the plane.
    void Polar_Curve(TObject* Sender);
    // Exit: hides the plane and ends the program at once.
    void Finish(TObject* Sender);
    // Reads the edits into the panel's and the plane's fields.
    void ReadParameters();
    // What the edits and the check box hold.
    TDrawTexts DrawTexts() const;
};

extern TControl_Panel* Control_Panel;
