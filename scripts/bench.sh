#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the formula engine beside muparser, the
# Draw command with its pieces and worst cases (offscreen), the start-up of the real program
# on a private Xvfb, and polarcurve-render against gnuplot (installs gnuplot-nox when missing;
# RENDER_RUNS sets its number of runs). Extra arguments go to both Google Benchmark programs,
# e.g.
#   scripts/bench.sh --benchmark_filter=WorstCase
# Not part of the test command: the numbers depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOLARCURVE_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target formula_bench draw_bench startup_bench polarcurve

echo "== formula_bench"
"$build/bench/formula_bench" "$@"
echo
echo "== draw_bench (process CPU time; boxes go to a hook and are named in each worst case's label)"
QT_QPA_PLATFORM=offscreen "$build/bench/draw_bench" "$@"
echo
echo "== startup_bench"
"$build/bench/startup_bench" "$build/panel/polarcurve" "${STARTUP_RUNS:-10}"
echo
echo "== render_vs_gnuplot (whole processes, taking turns)"
BENCH_BUILD_DIR="$build" bench/render_vs_gnuplot.sh
