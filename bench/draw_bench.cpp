// The Draw command on the offscreen platform: the whole command as a click runs it, its
// pieces one by one, and the inputs that push it hardest. Boxes go to a hook, so nothing
// waits for a person; each worst case's label tells what the command showed.
#include "formula/Formula.h"
#include "panel/ControlPanel.h"
#include "plane/Draw2D.h"
#include "platform/api/Dialogs.h"
#include "platform/api/Forms.h"
#include "platform/qt/QtNative.h"
#include "tests/panel/WorstCaseInputs.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<TBoxShown> Boxes;

// The inputs as the panel starts with them.
void TypeDefaults() {
    Control_Panel->EditEq->SetText("3*sin(6*t)");
    Control_Panel->EditX1->SetText("-4");
    Control_Panel->EditX2->SetText("4");
    Control_Panel->EditY1->SetText("-4");
    Control_Panel->EditY2->SetText("4");
    Control_Panel->EditFi1->SetText("0");
    Control_Panel->EditFi2->SetText("6.28");
    Control_Panel->EditSeg->SetText("500");
    Control_Panel->CheckBox1->SetChecked(true);
}

// A press of Draw as Qt delivers it: through the button's clicked signal and the platform's
// one handler entry, which turns faults into the default error box.
void ClickDraw() {
    static_cast<QPushButton*>(QtWidget(Control_Panel->Button1))->click();
}

void BM_DrawDefault(benchmark::State& state) {
    TypeDefaults();
    Boxes.clear();
    for (auto _ : state)
        ClickDraw();
    if (!Boxes.empty()) state.SkipWithError(("showed a box: " + Boxes.front().Text).c_str());
}
BENCHMARK(BM_DrawDefault)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// --- The pieces, in the order the command runs them --------------------------------------

void BM_FillPlane(benchmark::State& state) {
    for (auto _ : state)
        Draw2D->FillPlane(255);
}
BENCHMARK(BM_FillPlane)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_WindowAndAxes(benchmark::State& state) {
    TDraw2D& plane = *Draw2D;
    TCanvas* canvas = plane.Image1->Canvas();
    for (auto _ : state) {
        plane.SetWorldWindow(-4, 4, -4, 4);
        canvas->Pen.Width = 1;
        canvas->Font.Color = plane.Color();
        canvas->Font.Height = 10;
        plane.DrawXAxis(clRed, -4, 4, 0);
        plane.DrawYAxis(clRed, -4, 4, 0);
    }
}
BENCHMARK(BM_WindowAndAxes)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// One tick label, the text the axes draw most.
void BM_TickLabel(benchmark::State& state) {
    TCanvas* canvas = Draw2D->Image1->Canvas();
    canvas->Font.Height = 10;
    canvas->Font.Color = clRed;
    for (auto _ : state)
        canvas->TextOut(100, 100, "-3");
}
BENCHMARK(BM_TickLabel)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Compilation, the plan, the 502 evaluations of the default range and the points, as the
// command's loop does them (without its fault paths, which the default never takes).
void BM_Sampling(benchmark::State& state) {
    TDraw2D& plane = *Draw2D;
    plane.Fi1 = 0;
    plane.Fi2 = 6.28;
    plane.DFi = StoreDouble(FDiv(FSub(plane.Fi2, plane.Fi1), 500));
    std::string errorText;
    int count = 0;
    for (auto _ : state) {
        TPostfixProgram program;
        CompileFormula("3*sin(6*t)", errorText, program);
        const TEvaluationPlan plan = PlanProgram(program);
        plane.VarT = plane.Fi1;
        count = 0;
        for (;;) {
            plane.Radius = EvaluatePlan(plane, plan, errorText);
            Extended t = plane.VarT, sine, cosine;
            SinCos(plane.VarT, sine, cosine);
            plane.Points[count].X = StoreDouble(FMul(CheckFunction(cosine, t), plane.Radius));
            plane.Points[count].Y = StoreDouble(FMul(CheckFunction(sine, t), plane.Radius));
            plane.VarT = StoreDouble(FAdd(plane.VarT, plane.DFi));
            ++count;
            if (!(FAdd(plane.Fi2, plane.DFi) >= plane.VarT)) break;
        }
        benchmark::DoNotOptimize(plane.Points);
    }
    if (count != 502) state.SkipWithError("expected 502 samples");
}
BENCHMARK(BM_Sampling)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RasterPolyline(benchmark::State& state) {
    TypeDefaults();
    ClickDraw(); // leaves the default curve's 502 points in the plane
    for (auto _ : state)
        Draw2D->RasterPolyline(Draw2D->Points, 502, 180);
}
BENCHMARK(BM_RasterPolyline)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Counts the paint events a widget receives, to show that a repaint really painted.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    double Paints() const { return paints_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints_;
        return false;
    }

  private:
    QWidget* widget_;
    double paints_ = 0;
};

// Converting the bitmap for Qt and painting it into the window's backing store.
void BM_Repaint(benchmark::State& state) {
    PaintCounter counter(QtWidget(Draw2D->Image1));
    for (auto _ : state)
        Draw2D->Image1->Repaint();
    state.counters["paints"] =
        benchmark::Counter(counter.Paints(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// --- Worst cases ---------------------------------------------------------------------------

std::string Shown() {
    if (Boxes.empty()) return "picture";
    std::string shown;
    for (const TBoxShown& box : Boxes)
        shown += (shown.empty() ? "" : " | ") + box.Title + ": " + box.Text;
    return shown;
}

void BM_WorstCase(benchmark::State& state, const worst_case::Inputs& worst) {
    TypeDefaults();
    for (const worst_case::Input& input : worst.Texts)
        (Control_Panel->*input.Edit)->SetText(input.Text);
    for (auto _ : state) {
        Boxes.clear();
        ClickDraw();
    }
    state.SetLabel(Shown());
    TypeDefaults();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Application->Initialize();
    SetBoxHook([](const TBoxShown& box) { Boxes.push_back(box); });
    Application->CreateForm(Control_Panel);
    // Until the windows are exposed a repaint paints nothing; a person's first click comes
    // long after that.
    for (QWidget* window : {QtWidget(Control_Panel), QtWidget(Draw2D)})
        while (!window->windowHandle() || !window->windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    for (const worst_case::Inputs& worst : worst_case::All())
        benchmark::RegisterBenchmark(("BM_WorstCase/" + worst.Name).c_str(), BM_WorstCase,
                                     std::cref(worst))
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The forms hold Qt widgets: free them while the application object still lives.
    Application->DestroyForms();
    return 0;
}
