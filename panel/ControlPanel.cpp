/*
 * Builds the input window and turns its texts into a drawn curve. The constructor makes the
 * controls and wires the handlers; the creation handler then makes the plane, which has to exist
 * before a draw or an exit, since both dereference Draw2D. A draw collects the texts into one
 * value and passes it on with the plane and the panel itself, which serves as the command's state.
 * The formula's message comes back in ErrorText and decides between a message box and a repaint.
 */
#include "panel/ControlPanel.h"

#include "formula/Formula.h"
#include "plane/Draw2D.h"
#include "platform/api/Dialogs.h"
#include "platform/core/RunTime.h"

#include <cstdlib>

TControl_Panel* Control_Panel = nullptr;

namespace {

// The height is negated because, in Windows font heights, a negative number asks for the height of
// the characters and a positive one for that of the whole cell.
TFont SansSerif(int characterHeight, TFontCharset charset = DEFAULT_CHARSET) {
    return TFont{"MS Sans Serif", -characterHeight, clWindowText, charset};
}

// Creates a control of the panel where the design puts it, in the next tab position.
template <class Control>
Control* Place(TControl_Panel* panel, int left, int top, int width, int height) {
    auto* control = new Control(panel);
    control->SetBounds(left, top, width, height);
    return control;
}

TButton* Button(TControl_Panel* panel, int left, int top, int width, int height,
                const std::string& caption) {
    auto* button = Place<TButton>(panel, left, top, width, height);
    button->SetCaption(caption);
    return button;
}

TEdit* Edit(TControl_Panel* panel, int left, int top, int width, int height,
            const std::string& text) {
    auto* edit = Place<TEdit>(panel, left, top, width, height);
    edit->SetText(text);
    return edit;
}

TStaticText* Label(TControl_Panel* panel, int left, int top, int width, int height,
                   const std::string& caption, const TFont& font) {
    auto* label = Place<TStaticText>(panel, left, top, width, height);
    label->SetFont(font);
    label->SetCaption(caption);
    return label;
}

} // namespace

// The panel as designed. The controls are made in the order of their tab numbers, so each
// takes its number as it is made.
TControl_Panel::TControl_Panel() {
    SetCaption("Control_Panel");
    SetBounds(195, 40, 200, 333);
    SetFont(SansSerif(10));
    SetScaled(false);

    Button1 = Button(this, 20, 7, 65, 26, "Draw");
    Button2 = Button(this, 98, 7, 59, 26, "Exit");
    StaticText5 = Label(this, 26, 104, 39, 20, "Scale", SansSerif(15));
    EditX1 = Edit(this, 39, 130, 40, 21, "-4");
    EditX2 = Edit(this, 91, 130, 40, 21, "4");
    EditY1 = Edit(this, 39, 162, 40, 21, "-4");
    EditY2 = Edit(this, 91, 162, 40, 21, "4");
    StaticText2 = Label(this, 26, 130, 10, 20, "x", SansSerif(15));
    StaticText7 = Label(this, 26, 162, 11, 20, "y", SansSerif(15));
    CheckBox1 = Place<TCheckBox>(this, 13, 260, 163, 20);
    CheckBox1->SetCaption("Show Axes");
    CheckBox1->SetChecked(true);
    CheckBox1->SetFont(SansSerif(15));
    EditFi1 = Edit(this, 39, 195, 40, 21, "0");
    EditFi2 = Edit(this, 91, 195, 40, 21, "6.28");
    StaticText1 = Label(this, 26, 195, 7, 20, "t", SansSerif(15, EASTEUROPE_CHARSET));
    StaticText3 = Label(this, 26, 46, 57, 20, "Equation", SansSerif(15));
    // In the Symbol font the Latin letter r shows as a Greek rho.
    StaticText4 =
        Label(this, 26, 65, 25, 23, "r =", TFont{"Symbol", -15, clWindowText, SYMBOL_CHARSET});
    EditEq = Edit(this, 52, 65, 118, 21, "3*sin(6*t)");
    EditEq->SetFont(SansSerif(12, EASTEUROPE_CHARSET));
    EditSeg = Edit(this, 39, 228, 40, 21, "500");
    StaticText6 = Label(this, 91, 228, 84, 20, "No. of Segm. ", SansSerif(15));

    Button1->OnClick = [this](TObject* sender) { Polar_Curve(sender); };
    Button2->OnClick = [this](TObject* sender) { Finish(sender); };
    // The plane is made on the creation event, not in this constructor, so it does not exist yet
    // when the constructor returns.
    OnCreate = [this](TObject* sender) { SetDraw2D(sender); };
    SetActiveControl(Button1);
    SetVisible(true);
}

// CreateForm sets the global Draw2D, which the lines below use; the bitmap has to be created
// before it can be filled.
void TControl_Panel::SetDraw2D(TObject*) {
    Application->CreateForm(Draw2D);
    Draw2D->CreatePlane(500, 500);
    Draw2D->FillPlane(IndexWhite);
    Draw2D->SetCaption("Polar Curve");
    Draw2D->SetTop(40);
    Draw2D->SetLeft(400);
    Draw2D->SetVisible(true);
}

void TControl_Panel::Finish(TObject*) {
    Draw2D->SetVisible(false);
    // std::exit does not unwind the stack, so destructors of the callers' local objects do not
    // run.
    std::exit(0);
}

TDrawTexts TControl_Panel::DrawTexts() const {
    // Filled by position, so the order must follow the fields of TDrawTexts: two exchanged texts
    // would still compile. EditFi1 and EditFi2 become T1 and T2.
    return {EditEq->Text(),  EditX1->Text(),  EditX2->Text(),  EditY1->Text(),      EditY2->Text(),
            EditFi1->Text(), EditFi2->Text(), EditSeg->Text(), CheckBox1->Checked()};
}

void TControl_Panel::ReadParameters() {
    ReadDrawParameters(DrawTexts(), *Draw2D, *this);
}

// A fault ends the command where it happens and leaves through the platform, which shows it.
void TControl_Panel::Polar_Curve(TObject*) {
    RunDrawCommand(DrawTexts(), *Draw2D, *this);
    // By now the command has cleared the plane and drawn any axes, but not the curve, so no
    // repaint is asked for.
    if (!ErrorText.empty()) {
        MessageDlg(ErrorText, mtError, {mbOK}, 0);
        return;
    }
    Draw2D->Image1->Repaint();
}
