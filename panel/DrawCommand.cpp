#include "panel/DrawCommand.h"

#include "platform/core/RunTime.h"

#include <cmath>
#include <iterator>

void ReadDrawParameters(const TDrawTexts& texts, TDraw2D& plane, TDrawState& state) {
    state.FormulaText = texts.Formula;
    plane.X1 = StoreDouble(EditTextToFloat(texts.X1));
    plane.X2 = StoreDouble(EditTextToFloat(texts.X2));
    plane.Y1 = StoreDouble(EditTextToFloat(texts.Y1));
    plane.Y2 = StoreDouble(EditTextToFloat(texts.Y2));
    plane.Fi1 = StoreDouble(EditTextToFloat(texts.T1));
    plane.Fi2 = StoreDouble(EditTextToFloat(texts.T2));
    state.Segments = Trunc(StoreDouble(EditTextToFloat(texts.Segments)));
}

// The floating-point faults are not caught here: they end the command where they happen, and
// the caller shows them.
void RunDrawCommand(const TDrawTexts& texts, TDraw2D& plane, TDrawState& state,
                    TSampleObserver* observer) {
    ReadDrawParameters(texts, plane, state);
    plane.FillPlane(IndexWhite);
    plane.SetWorldWindow(plane.X1, plane.X2, plane.Y1, plane.Y2);

    TCanvas* canvas = plane.Image1->Canvas();
    canvas->Pen.Width = 1;
    canvas->Font.Color = plane.Color();
    canvas->Font.Height = 10;
    if (texts.Axes) {
        plane.DrawXAxis(clRed, plane.X1, plane.X2, 0);
        plane.DrawYAxis(clRed, plane.Y1, plane.Y2, 0);
    }

    plane.DFi = StoreDouble(FDiv(FSub(plane.Fi2, plane.Fi1), state.Segments));
    // Filled, so that a formula that does not compile leaves no slot undefined for the plan.
    TPostfixProgram program{};
    CompileFormula(state.FormulaText, state.ErrorText, program);
    // Prepared once per command: the same values as the program gives, at every sample.
    TEvaluationPlan plan = PlanProgram(program);

    int32_t count = SamplePolarCurve(plane, plan, state.ErrorText, observer);
    if (!state.ErrorText.empty()) return;
    plane.RasterPolyline(plane.Points, static_cast<uint16_t>(count), IndexBlue);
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

namespace {

// Every way out of the loop but a fault ends the sampling as the watcher sees it.
int32_t Ended(TSampleObserver* observer, int32_t count) {
    if (observer) observer->SamplingEnded();
    return count;
}

} // namespace

int32_t SamplePolarCurve(TDraw2D& plane, const TEvaluationPlan& plan, std::string& errorText,
                         TSampleObserver* observer) {
    plane.VarT = plane.Fi1;
    if (observer) observer->SamplingStarted(plane);
    int32_t count = 0;
    for (;;) {
        plane.Radius = EvaluatePlan(plane, plan, errorText);
        if (!errorText.empty()) {
            if (observer) observer->Sampled({{count, plane.VarT, 0.0, {}}, errorText});
            return Ended(observer, count);
        }
        Extended t = plane.VarT;
        Extended sine, cosine;
        SinCos(plane.VarT, sine, cosine);
        TWorldPoint& point = plane.Points[count];
        point.X = StoreDouble(FMul(CheckFunction(cosine, t), plane.Radius));
        point.Y = StoreDouble(FMul(CheckFunction(sine, t), plane.Radius));
        if (observer) observer->Sampled({{count, plane.VarT, plane.Radius, point}, {}});
        ++count;
        if (!NextSampleT(plane, plane.VarT)) return Ended(observer, count);
        // Too many samples, or a step that never reaches the bound.
        if (count == static_cast<int32_t>(std::size(plane.Points))) {
            errorText = TextTooManyPoints;
            return Ended(observer, count);
        }
    }
}
