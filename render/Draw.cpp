#include "render/Draw.h"

#include "plane/Draw2D.h"
#include "platform/api/Forms.h"
#include "platform/core/RunTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>

namespace {

// A plane as the window has it before its first Draw.
std::unique_ptr<TDraw2D> NewPlane() {
    auto plane = std::make_unique<TDraw2D>();
    plane->CreatePlane(500, 500);
    return plane;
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
        outcome_.Samples.push_back({report, std::string(report.Message)});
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
    TRenderOutcome outcome;
    outcome.Plane = NewPlane();
    TDraw2D& plane = *outcome.Plane;
    TSampleRecorder recorder(outcome, keepPlaneBeforeCurve);
    TCanvas& canvas = *plane.Image1->Canvas();
    canvas.OnLineTo = [&outcome, &canvas](TPoint from, TPoint to) {
        outcome.CanvasCalls.push_back({false, from, to, canvas.Pen.Color, 0, {}, {}});
    };
    canvas.OnTextOut = [&outcome, &canvas](int x, int y, const std::string& text) {
        outcome.CanvasCalls.push_back(
            {true, {x, y}, {}, canvas.Font.Color, canvas.Brush.Color, canvas.Font, text});
    };
    TDrawState state;
    // The box the window would show: the formula's message, or the fault's as the platform
    // words it.
    ResetFloatingPointState();
    try {
        RunDrawCommand(inputs, plane, state, &recorder);
        outcome.Message = state.ErrorText;
    } catch (const std::exception& fault) {
        outcome.Message = ErrorBoxText(fault);
    } catch (...) {
        outcome.Message = ErrorBoxText(Exception("Unknown exception"));
    }
    ResetFloatingPointState();
    canvas.OnLineTo = nullptr;
    canvas.OnTextOut = nullptr;
    outcome.Segments = state.Segments;

    // A formula that did not compile gives its text at the first sample without being
    // evaluated: no sample was really taken.
    if (outcome.Samples.size() == 1 && IsSentinelText(outcome.Samples.front().Message)) {
        outcome.Samples.clear();
        outcome.Sampled = false;
    }
    if (outcome.Message.empty()) {
        outcome.Drawn = true;
        outcome.CurvePoints = static_cast<int32_t>(outcome.Samples.size());
        outcome.Cause = CauseOf(inputs, outcome);
        return outcome;
    }
    // A fault during sampling ends it at the sample being taken, whose t VarT still holds.
    if (outcome.Sampled && !outcome.SamplingEnded)
        outcome.Samples.push_back(
            {{static_cast<int32_t>(outcome.Samples.size()), plane.VarT, 0.0, {}}, outcome.Message});
    if (!outcome.Samples.empty() && outcome.Samples.back().Message == outcome.Message)
        outcome.Where = WhereSamplingStopped(plane, outcome.Samples.back());
    outcome.Cause = CauseOf(inputs, outcome);
    return outcome;
}

void ReportOutcome(const TRenderOutcome& outcome, TRun& run) {
    std::string_view gloss = GlossOf(outcome.Message);
    run.Warn(gloss.empty() ? outcome.Message : outcome.Message + " (" + std::string(gloss) + ")");
    if (!outcome.Where.empty()) run.Warn(outcome.Where);
    if (!outcome.Cause.empty()) run.Warn(outcome.Cause);
}
