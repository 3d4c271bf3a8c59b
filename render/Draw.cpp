#include "render/Draw.h"

#include "plane/Draw2D.h"
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"
#include "platform/core/RunTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace {

// The plane's canvas as a new panel leaves it.
struct TCanvasState {
    TPen Pen;
    TFont Font;
    TBrush Brush;
};
TCanvasState FreshCanvas;

// Creates the panel on first use; later, puts back everything a Draw command may have
// changed, so that each run starts as a new process would: the panel's and the plane's
// fields, the bitmap, the canvas and the floating-point state. The edits and the check box
// are set by every run.
void EnsureFreshPanel() {
    if (!Control_Panel) {
        Application->Initialize();
        Application->CreateForm(Control_Panel);
        TCanvas& canvas = *Draw2D->Image1->Canvas();
        FreshCanvas = {canvas.Pen, canvas.Font, canvas.Brush};
        return;
    }
    TControl_Panel& panel = *Control_Panel;
    panel.Segments = 0;
    panel.FormulaText.clear();
    panel.ErrorText.clear();
    TDraw2D& plane = *Draw2D;
    static_cast<TFormulaVariables&>(plane) = TFormulaVariables{};
    plane.FillPlane(IndexWhite);
    plane.ScaleX = plane.ScaleY = plane.ShiftX = plane.ShiftY = 0.0;
    plane.LineStart = plane.LineEnd = TWorldPoint{};
    plane.X1 = plane.X2 = plane.Y1 = plane.Y2 = 0.0;
    plane.Fi1 = plane.Fi2 = plane.DFi = plane.Radius = 0.0;
    plane.Points = TPointList{};
    TCanvas& canvas = *plane.Image1->Canvas();
    canvas.Pen = FreshCanvas.Pen;
    canvas.Font = FreshCanvas.Font;
    canvas.Brush = FreshCanvas.Brush;
    canvas.MoveTo(0, 0);
    ResetFloatingPointState();
}

class TSampleRecorder : public TSampleObserver {
  public:
    TSampleRecorder(TRenderOutcome& outcome, bool keepPlane)
        : outcome_(outcome), keepPlane_(keepPlane) {}
    void SamplingStarted(const TDraw2D& plane) override {
        outcome_.Sampled = true;
        if (!keepPlane_) return;
        const TBitmap& bitmap = *plane.Image1->Bitmap();
        std::vector<uint8_t>& pixels = outcome_.PlaneBeforeCurve;
        pixels.resize(static_cast<size_t>(bitmap.Width()) * bitmap.Height());
        for (int row = 0; row < bitmap.Height(); ++row)
            std::copy_n(bitmap.ScanLine(row), bitmap.Width(),
                        pixels.data() + static_cast<size_t>(row) * bitmap.Width());
    }
    void Sampled(const TSampleReport& report) override {
        outcome_.Samples.push_back(
            {report.Index, report.T, report.Radius, report.Point, std::string(report.Message)});
    }

    void SamplingEnded() override { outcome_.SamplingEnded = true; }

  private:
    TRenderOutcome& outcome_;
    bool keepPlane_;
};

// "at sample k of n, t = ..." for the sample where the formula failed; n counts the samples
// the command would have taken, up to one more than the plane's list holds.
std::string WhereSamplingStopped(const TDraw2D& plane, const TSample& failed) {
    constexpr int32_t Largest = static_cast<int32_t>(std::tuple_size_v<TPointList>);
    int32_t count;
    try {
        count = CountSamples(plane, Largest);
    } catch (const std::exception&) {
        ResetFloatingPointState();
        return "";
    }
    char where[128];
    std::snprintf(where, sizeof where, "at sample %d of %s%d, t = %.17g", failed.Index + 1,
                  count > Largest ? "more than " : "", count > Largest ? Largest : count, failed.T);
    return where;
}

// The boxes that name no input ("Floating point division by zero.") and the point drawn alone
// are explained from the texts as the boxes read them.
std::string CauseOf(const TRenderInputs& inputs, const TRenderOutcome& outcome) {
    const std::string& box = outcome.Message;
    const bool fault = box == std::string(EZeroDivide().what()) + "." ||
                       box == std::string(EInvalidOp().what()) + ".";
    const bool tooMany = box == TextTooManyPoints;
    const bool onePoint = outcome.Drawn && outcome.CurvePoints == 1;
    if (!fault && !tooMany && !onePoint) return "";
    std::string cause;
    try {
        const Extended x1 = EditTextToFloat(inputs.X1), x2 = EditTextToFloat(inputs.X2);
        const Extended y1 = EditTextToFloat(inputs.Y1), y2 = EditTextToFloat(inputs.Y2);
        const Extended t1 = EditTextToFloat(inputs.T1), t2 = EditTextToFloat(inputs.T2);
        const Extended segments = truncl(EditTextToFloat(inputs.Segments));
        if (fault && x1 >= x2)
            cause = "x1 must be less than x2";
        else if (fault && y1 >= y2)
            cause = "y1 must be less than y2";
        else if (fault && segments == 0)
            cause = "the number of segments must not be 0";
        else if (tooMany && segments < 0)
            cause = "the number of segments must be positive";
        else if (tooMany && t1 == t2)
            cause = "t1 equals t2: t never moves";
        else if (onePoint && t1 > t2)
            cause = "t1 is greater than t2: only the point at t1 is drawn";
    } catch (const std::exception&) {
        // A text too large to read faulted before anything could be explained.
    }
    ResetFloatingPointState();
    return cause;
}

} // namespace

TRenderOutcome RenderDraw(const TRenderInputs& inputs, bool keepPlaneBeforeCurve) {
    EnsureFreshPanel();
    TControl_Panel& panel = *Control_Panel;
    panel.EditEq->SetText(inputs.Formula);
    panel.EditX1->SetText(inputs.X1);
    panel.EditX2->SetText(inputs.X2);
    panel.EditY1->SetText(inputs.Y1);
    panel.EditY2->SetText(inputs.Y2);
    panel.EditFi1->SetText(inputs.T1);
    panel.EditFi2->SetText(inputs.T2);
    panel.EditSeg->SetText(inputs.Segments);
    panel.CheckBox1->SetChecked(inputs.Axes);

    TRenderOutcome outcome;
    TSampleRecorder recorder(outcome, keepPlaneBeforeCurve);
    std::vector<TBoxShown> boxes;
    SetBoxHook([&boxes](const TBoxShown& box) { boxes.push_back(box); });
    SetSampleObserver(&recorder);
    TCanvas& canvas = *Draw2D->Image1->Canvas();
    canvas.OnLineTo = [&outcome, &canvas](TPoint from, TPoint to) {
        outcome.CanvasCalls.push_back({false, from, to, canvas.Pen.Color, 0, {}, {}});
    };
    canvas.OnTextOut = [&outcome, &canvas](int x, int y, const std::string& text) {
        outcome.CanvasCalls.push_back(
            {true, {x, y}, {}, canvas.Font.Color, canvas.Brush.Color, canvas.Font, text});
    };
    panel.Button1->Click();
    canvas.OnLineTo = nullptr;
    canvas.OnTextOut = nullptr;
    SetSampleObserver(nullptr);
    SetBoxHook(nullptr);

    // A formula that did not compile gives its text at the first sample without being
    // evaluated: no sample was really taken.
    if (outcome.Samples.size() == 1 && IsSentinelText(outcome.Samples.front().Message)) {
        outcome.Samples.clear();
        outcome.Sampled = false;
    }
    if (boxes.empty()) {
        outcome.Drawn = true;
        outcome.CurvePoints = static_cast<int32_t>(outcome.Samples.size());
        outcome.Cause = CauseOf(inputs, outcome);
        return outcome;
    }
    outcome.Message = boxes.front().Text;
    // A fault during sampling ends it at the sample being taken, whose t VarT still holds.
    if (outcome.Sampled && !outcome.SamplingEnded)
        outcome.Samples.push_back(
            {static_cast<int32_t>(outcome.Samples.size()), Draw2D->VarT, 0.0, {}, outcome.Message});
    if (!outcome.Samples.empty() && outcome.Samples.back().Message == outcome.Message)
        outcome.Where = WhereSamplingStopped(*Draw2D, outcome.Samples.back());
    outcome.Cause = CauseOf(inputs, outcome);
    return outcome;
}
