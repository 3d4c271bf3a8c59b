// The cost of one picture of polarcurve-render, split into its steps: the Draw command on a
// plane of its own, each output's encoding (PNG beside the table, SVG, PDF and a 100-frame GIF)
// and the write into place. A batch line is the sum of the Draw, its encodings and writes. A
// figure to hand out, split the same way: laid out, painted at 300 dpi, its PNG and SVG.
#include "figure/Figure.h"
#include "figure/Svg.h"
#include "plane/Draw2D.h"
#include "platform/core/ImageFile.h"
#include "platform/core/RunTime.h"
#include "render/Draw.h"
#include "render/FigureOutput.h"
#include "render/Files.h"
#include "render/Outputs.h"
#include "render/RenderTool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Several curves, so that no cache of one formula flatters the figure.
const char* const Formulas[] = {"3*sin(6*t)", "2*cos(5*t)+1", "t/2", "3*sin(2*t)*cos(3*t)"};

// Argument 1: with sines and cosines remembered, as in a batch, where the steps of t repeat
// from line to line (here every line's); 0: as a single picture takes them.
void Draw(benchmark::State& state) {
    RememberSinCos(state.range(0) != 0);
    size_t k = 0;
    for (auto _ : state) {
        TRenderInputs inputs;
        inputs.Formula = Formulas[k++ % std::size(Formulas)];
        benchmark::DoNotOptimize(RenderDraw(inputs));
    }
    RememberSinCos(false);
}
BENCHMARK(Draw)->ArgName("remembering")->Arg(0)->Arg(1);

template <class Encode> void EncodeRose(benchmark::State& state, Encode encode) {
    TRenderInputs inputs;
    TRenderOutcome outcome = RenderDraw(inputs);
    TPlaneCopy figure{outcome, *outcome.Plane, 1, StoredTexts(inputs, 1)};
    size_t bytes = 0;
    for (auto _ : state) {
        auto encoded = encode(figure);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Argument: the scale, each pixel enlarged to scale x scale.
void EncodePngOfRose(benchmark::State& state) {
    int scale = static_cast<int>(state.range(0));
    EncodeRose(state, [scale](const TPlaneCopy& figure) {
        return EncodePng(*figure.Plane.Image1->Bitmap(), scale, figure.Texts);
    });
}
BENCHMARK(EncodePngOfRose)->ArgName("scale")->Arg(1)->Arg(4);

void EncodeTableOfRose(benchmark::State& state) {
    EncodeRose(state, [](const TPlaneCopy& figure) { return EncodeTable(figure); });
}
BENCHMARK(EncodeTableOfRose);

void EncodeSvgOfRose(benchmark::State& state) {
    EncodeRose(state, [](const TPlaneCopy& figure) { return EncodeSvg(figure); });
}
BENCHMARK(EncodeSvgOfRose);

void EncodePdfOfRose(benchmark::State& state) {
    EncodeRose(state, [](const TPlaneCopy& figure) { return EncodePdf(figure); });
}
BENCHMARK(EncodePdfOfRose);

void EncodeGifOfRose(benchmark::State& state) {
    EncodeRose(state, [](const TPlaneCopy& figure) { return EncodeGif(figure, {100, 4.0}); });
}
BENCHMARK(EncodeGifOfRose)->Unit(benchmark::kMillisecond);

void WritePngOfRose(benchmark::State& state) {
    TRenderInputs inputs;
    TRenderOutcome outcome = RenderDraw(inputs);
    std::vector<uint8_t> bytes =
        EncodePng(*outcome.Plane->Image1->Bitmap(), 1, StoredTexts(inputs, 1));
    char folder[] = "/tmp/polarcurve-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::string path = std::string(folder) + "/rose.png";
    for (auto _ : state)
        WriteFileAtomically(path, bytes);
    unlink(path.c_str());
    rmdir(folder);
}
BENCHMARK(WritePngOfRose);

// A whole batch line as --batch runs it: options, Draw, PNG, write.
void BatchLine(benchmark::State& state) {
    char folder[] = "/tmp/polarcurve-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::string path = std::string(folder) + "/line.png";
    RememberSinCos(true);
    size_t k = 0;
    for (auto _ : state) {
        TRunResult run = RenderBatchLine({"-r", Formulas[k++ % std::size(Formulas)], "-o", path});
        FinishWrites(run);
        if (run.Exit != 0) state.SkipWithError(run.Errors.c_str());
    }
    RememberSinCos(false);
    unlink(path.c_str());
    rmdir(folder);
}
BENCHMARK(BatchLine);

// The figure of bench/figure_vs_gnuplot.sh: three curves of 1,000 segments on a polar grid,
// 12 cm square.
TFigureDesign ThreeCurves() {
    TFigureDesign design;
    design.Curves.resize(3);
    design.Curves[0].Formula = "1+cos(t)";
    design.Curves[0].Label = "cardioid";
    design.Curves[1].Formula = "1";
    design.Curves[1].Label = "circle";
    design.Curves[1].Dash = {4, 2};
    design.Curves[2].Formula = "sqrt(cos(2*t))";
    design.Curves[2].Label = "lemniscate";
    return design;
}

void BuildThreeCurves(benchmark::State& state) {
    const TFigureDesign design = ThreeCurves();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildFigure(design, FigureTextWidth));
}
BENCHMARK(BuildThreeCurves)->Unit(benchmark::kMillisecond);

void PaintThreeCurves(benchmark::State& state) {
    const TFigure figure = BuildFigure(ThreeCurves(), FigureTextWidth);
    for (auto _ : state) {
        TFigureRaster raster(figure.List, 300);
        benchmark::DoNotOptimize(raster.Width());
    }
}
BENCHMARK(PaintThreeCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

void EncodePngOfThreeCurves(benchmark::State& state) {
    const TFigure figure = BuildFigure(ThreeCurves(), FigureTextWidth);
    const TFigureRaster raster(figure.List, 300);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png = EncodeFigurePng(raster, 300, "");
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodePngOfThreeCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteSvgOfThreeCurves(benchmark::State& state) {
    const TFigure figure = BuildFigure(ThreeCurves(), FigureTextWidth);
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteFigureSvg(figure.List, ""));
}
BENCHMARK(WriteSvgOfThreeCurves)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
