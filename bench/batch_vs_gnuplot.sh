#!/usr/bin/env bash
# 300 different curves, each a 500 x 500 PNG: polarcurve-render --batch in one process against
# one gnuplot 5.4 process drawing the same 300 curves with its png terminal (same samples,
# same window). Each is timed as a whole process, the two taking turns; prints the medians,
# the time a picture and the ratio. The goal: polarcurve-render at most a tenth of gnuplot's.
#
#   bench/batch_vs_gnuplot.sh [RUNS]        (default 5; or BATCH_RUNS)
#
# Builds polarcurve-render in Release (BENCH_BUILD_DIR, default build-bench/) and installs
# gnuplot-nox when it is missing (through sudo when not root): see beside-gnuplot.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=beside-gnuplot.sh
source bench/beside-gnuplot.sh

runs=$(runs_argument "${1:-${BATCH_RUNS:-5}}")
count=300

prepare
mkdir ours theirs

# Curve k: a rose with k/10 + 1 petals' worth of frequency and a growing offset, so that no
# two pictures are the same. gnuplot writes ** for a power; these formulas have none.
{
    echo "set terminal png size 500,500"
    echo "set polar"
    echo "set samples 502"
    echo "set trange [0:6.28]"
    echo "set xrange [-4:4]"
    echo "set yrange [-4:4]"
    echo "set size square"
    echo "unset key"
    echo "set xzeroaxis"
    echo "set yzeroaxis"
} >batch.gp
: >batch.txt
for ((k = 0; k < count; k++)); do
    formula="3*sin($((k % 12 + 1))*t)+$((k / 12))*0.1*cos(t)"
    printf "set output 'theirs/%03d.png'\nplot %s\n" "$k" "$formula" >>batch.gp
    printf -- "-r '%s' -o ours/%03d.png\n" "$formula" "$k" >>batch.txt
done

run_render() { "$render" --batch batch.txt >manifest.txt; }
run_gnuplot() { gnuplot batch.gp 2>/dev/null; }

run_render
run_gnuplot
[ "$(ls ours | wc -l)" -eq $count ] || { echo "error: polarcurve-render wrote $(ls ours | wc -l) pictures" >&2; exit 1; }
[ "$(ls theirs | wc -l)" -eq $count ] || { echo "error: gnuplot wrote $(ls theirs | wc -l) pictures" >&2; exit 1; }

take_turns "$runs"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f\n", m / 1000 }'; }
render_ms=$(median render.us)
gnuplot_ms=$(median gnuplot.us)
echo "$count curves to 500 x 500 PNGs in one process, $runs runs each taking turns"
echo "(load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg))"
awk -v r="$render_ms" -v g="$gnuplot_ms" -v n="$count" 'BEGIN {
    printf "  polarcurve-render --batch  median %8.1f ms  (%.2f ms a picture)\n", r, r / n
    printf "  gnuplot                    median %8.1f ms  (%.2f ms a picture)\n", g, g / n
    printf "  ratio of the medians: %.3f (goal: at most 0.10) -> %s\n", r / g, r / g <= 0.10 ? "met" : "NOT met"
}'
