#include "panel/ControlPanel.h"

#include "formula/Formula.h"
#include "plane/Draw2D.h"
#include "platform/api/Dialogs.h"
#include "platform/core/RunTime.h"

#include <cmath>
#include <cstdlib>

TControl_Panel* Control_Panel = nullptr;

namespace {
TSampleObserver* SampleObserver = nullptr;
} // namespace

void SetSampleObserver(TSampleObserver* observer) {
    SampleObserver = observer;
}

namespace {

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
    StaticText4 =
        Label(this, 26, 65, 25, 23, "r =", TFont{"Symbol", -15, clWindowText, SYMBOL_CHARSET});
    EditEq = Edit(this, 52, 65, 118, 21, "3*sin(6*t)");
    EditEq->SetFont(SansSerif(12, EASTEUROPE_CHARSET));
    EditSeg = Edit(this, 39, 228, 40, 21, "500");
    StaticText6 = Label(this, 91, 228, 84, 20, "No. of Segm. ", SansSerif(15));

    Button1->OnClick = [this](TObject* sender) { Polar_Curve(sender); };
    Button2->OnClick = [this](TObject* sender) { Finish(sender); };
    OnCreate = [this](TObject* sender) { SetDraw2D(sender); };
    SetActiveControl(Button1);
    SetVisible(true);
}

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
    std::exit(0);
}

// Each value is stored as soon as it is read: a fault in a later edit leaves the earlier
// fields updated.
void TControl_Panel::ReadParameters() {
    FormulaText = EditEq->Text();
    Draw2D->X1 = StoreDouble(EditTextToFloat(EditX1->Text()));
    Draw2D->X2 = StoreDouble(EditTextToFloat(EditX2->Text()));
    Draw2D->Y1 = StoreDouble(EditTextToFloat(EditY1->Text()));
    Draw2D->Y2 = StoreDouble(EditTextToFloat(EditY2->Text()));
    Draw2D->Fi1 = StoreDouble(EditTextToFloat(EditFi1->Text()));
    Draw2D->Fi2 = StoreDouble(EditTextToFloat(EditFi2->Text()));
    Segments = Trunc(StoreDouble(EditTextToFloat(EditSeg->Text())));
}

// The floating-point faults (a number too large, an empty window, no segments, a point far
// outside the window) are not caught here: they end the command where they happen, and the
// platform shows them.
void TControl_Panel::Polar_Curve(TObject*) {
    ReadParameters();
    TDraw2D& plane = *Draw2D;
    plane.FillPlane(IndexWhite);
    plane.SetWorldWindow(plane.X1, plane.X2, plane.Y1, plane.Y2);

    TCanvas* canvas = plane.Image1->Canvas();
    canvas->Pen.Width = 1;
    canvas->Font.Color = plane.Color();
    canvas->Font.Height = 10;
    if (CheckBox1->Checked()) {
        plane.DrawXAxis(clRed, plane.X1, plane.X2, 0);
        plane.DrawYAxis(clRed, plane.Y1, plane.Y2, 0);
    }

    plane.DFi = StoreDouble(FDiv(FSub(plane.Fi2, plane.Fi1), Segments));
    // Filled, so that a formula that does not compile leaves no slot undefined for the plan.
    TPostfixProgram program{};
    CompileFormula(FormulaText, ErrorText, program);
    // Prepared once per command: the same values as the program gives, at every sample.
    TEvaluationPlan plan = PlanProgram(program);

    int32_t count = SamplePolarCurve(plane, plan, ErrorText);
    if (SampleObserver) SampleObserver->SamplingEnded();
    if (!ErrorText.empty()) {
        MessageDlg(ErrorText, mtError, {mbOK}, 0);
        return;
    }

    plane.RasterPolyline(plane.Points, static_cast<uint16_t>(count), IndexBlue);
    plane.Image1->Repaint();
}

bool NextSampleT(const TDraw2D& plane, double& t) {
    t = StoreDouble(FAdd(t, plane.DFi));
    // The bound stays in extended precision: rounded to a double it would keep a sample
    // one step past the end in some cases (4 segments over 0..6.28 would give 6 points).
    Extended bound = FAdd(plane.Fi2, plane.DFi);
    return bound >= t;
}

int32_t CountSamples(const TDraw2D& plane, int32_t limit) {
    double t = plane.Fi1;
    int32_t count = 1;
    while (count <= limit && NextSampleT(plane, t))
        ++count;
    return count;
}

int32_t SamplePolarCurve(TDraw2D& plane, const TEvaluationPlan& plan, std::string& errorText) {
    plane.VarT = plane.Fi1;
    if (SampleObserver) SampleObserver->SamplingStarted(plane);
    int32_t count = 0;
    for (;;) {
        plane.Radius = EvaluatePlan(plane, plan, errorText);
        if (!errorText.empty()) {
            if (SampleObserver) SampleObserver->Sampled({count, plane.VarT, 0.0, {}, errorText});
            return count;
        }
        Extended t = plane.VarT;
        Extended sine, cosine;
        SinCos(plane.VarT, sine, cosine);
        TWorldPoint& point = plane.Points[count];
        point.X = StoreDouble(FMul(CheckFunction(cosine, t), plane.Radius));
        point.Y = StoreDouble(FMul(CheckFunction(sine, t), plane.Radius));
        if (SampleObserver) SampleObserver->Sampled({count, plane.VarT, plane.Radius, point, {}});
        ++count;
        if (!NextSampleT(plane, plane.VarT)) return count;
        // Too many samples, or a step that never reaches the bound.
        if (count == static_cast<int32_t>(std::size(plane.Points))) {
            errorText = TextTooManyPoints;
            return count;
        }
    }
}
