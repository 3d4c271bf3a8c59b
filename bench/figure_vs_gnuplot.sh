#!/usr/bin/env bash
# A figure to hand out made by polarcurve-render --figure and by gnuplot 5.4 with its cairo
# terminals: three curves of 1,000 segments (a cardioid, the unit circle and the lemniscate)
# on a polar grid, 12 cm square, as a PNG at 300 dpi (1417 x 1417 pixels) and as an SVG. Each
# program is timed as a whole process, the two taking turns so that a change of the machine's
# load falls on both. Prints the medians and their ratio for each format; the goal is that
# polarcurve-render takes at most a quarter of gnuplot's time.
#
#   bench/figure_vs_gnuplot.sh [RUNS]        (default 20; or FIGURE_RUNS)
#
# Builds polarcurve-render in Release (BENCH_BUILD_DIR, default build-bench/) and installs
# gnuplot-nox when it is missing (through sudo when not root): see beside-gnuplot.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=beside-gnuplot.sh
source bench/beside-gnuplot.sh

runs=$(runs_argument "${1:-${FIGURE_RUNS:-20}}")

prepare

# gnuplot's nearest figure: the same curves and samples, its polar grid every pi/6 with its
# circles, a legend, the same page.
cat >figure.gp <<'GP'
set polar
set samples 1001
set trange [0:2*pi]
set size square
set grid polar pi/6
set key top left
plot 1+cos(t) title 'cardioid', 1 title 'circle' dashtype 2, sqrt(cos(2*t)) title 'lemniscate'
GP
{ echo "set terminal pngcairo size 1417,1417 fontscale 4 linewidth 4"
  echo "set output 'gnuplot.png'"
  cat figure.gp; } >png.gp
{ echo "set terminal svg size 340,340"
  echo "set output 'gnuplot.svg'"
  cat figure.gp; } >svg.gp

figure=(--figure -r '1+cos(t)' --label cardioid -r 1 --label circle --dash dash
    -r 'sqrt(cos(2*t))' --label lemniscate)

summary() {
    sort -n "$1" | awk '{ v[NR] = $1 }
        END { k = int((NR + 1) / 2); m = NR % 2 ? v[k] : (v[k] + v[k + 1]) / 2;
              printf "%.2f %.2f %.2f\n", m / 1000, v[1] / 1000, v[NR] / 1000 }'
}

echo "Three curves on a polar grid, 12 cm, whole process, $runs runs each taking turns"
echo "(load average before: $(cut -d' ' -f1-3 /proc/loadavg))"
for format in png svg; do
    run_render() { "$render" "${figure[@]}" -o "render.$format" 2>/dev/null; }
    run_gnuplot() { gnuplot "$format.gp" 2>/dev/null; }
    run_render
    run_gnuplot
    for picture in "render.$format" "gnuplot.$format"; do
        if ! [ -s "$picture" ]; then
            echo "error: $picture was not written" >&2
            exit 1
        fi
    done
    take_turns "$runs"
    read -r render_median render_min render_max < <(summary render.us)
    read -r gnuplot_median gnuplot_min gnuplot_max < <(summary gnuplot.us)
    printf '  %s: polarcurve-render median %6.2f ms (%6.2f .. %6.2f), gnuplot %6.2f ms (%6.2f .. %6.2f)\n' \
        "$format" "$render_median" "$render_min" "$render_max" \
        "$gnuplot_median" "$gnuplot_min" "$gnuplot_max"
    awk -v r="$render_median" -v g="$gnuplot_median" 'BEGIN {
        ratio = r / g
        printf "    ratio of the medians: %.3f (goal: at most 0.25) -> %s\n", ratio, ratio <= 0.25 ? "met" : "NOT met"
    }'
done
