#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them: the formula engine beside
# muparser, the Draw command with its pieces and worst cases (offscreen), the default Draw with
# the C library's sine and cosine, the render tool's outputs and batch lines, the start-up of
# the real program on a private Xvfb, and polarcurve-render against gnuplot, one picture and a
# batch of 300 (installs gnuplot-nox when missing; RENDER_RUNS and BATCH_RUNS set their numbers
# of runs). Extra arguments go to the three Google Benchmark programs, e.g.
#   scripts/bench.sh --benchmark_filter=WorstCase
# Not part of the test command: the numbers depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOLARCURVE_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" \
    --target formula_bench draw_bench draw_bench_clib render_bench startup_bench polarcurve \
    polarcurve-render

echo "== formula_bench"
"$build/bench/formula_bench" "$@"
echo
echo "== draw_bench (process CPU time; boxes go to a hook and are named in each worst case's label)"
QT_QPA_PLATFORM=offscreen "$build/bench/draw_bench" "$@"
echo
echo "== draw_bench_clib (the default Draw with the C library's sine and cosine, the yardstick)"
QT_QPA_PLATFORM=offscreen "$build/bench/draw_bench_clib" --benchmark_filter=BM_DrawDefault
echo
echo "== render_bench (process CPU time)"
"$build/bench/render_bench" "$@"
echo
echo "== startup_bench"
"$build/bench/startup_bench" "$build/panel/polarcurve" "${STARTUP_RUNS:-10}"
echo
echo "== render_vs_gnuplot (whole processes, taking turns)"
BENCH_BUILD_DIR="$build" bench/render_vs_gnuplot.sh
echo
echo "== batch_vs_gnuplot (300 curves in one process each, taking turns)"
BENCH_BUILD_DIR="$build" bench/batch_vs_gnuplot.sh
