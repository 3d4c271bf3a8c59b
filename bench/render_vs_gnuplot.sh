#!/usr/bin/env bash
# The default rose written to a PNG file by polarcurve-render and by gnuplot 5.4, each timed
# as a whole process (start, drawing, encoding, writing, exit), the two programs taking turns
# so that a change of the machine's load falls on both. Prints the medians, the spread and
# the ratio of the medians; the goal is that polarcurve-render takes at most a quarter of
# gnuplot's time.
#
#   bench/render_vs_gnuplot.sh [RUNS]        (default 30; or RENDER_RUNS)
#
# Builds polarcurve-render in Release (BENCH_BUILD_DIR, default build-bench/) and installs
# gnuplot-nox when it is missing (through sudo when not root): see beside-gnuplot.sh.
# gnuplot is needed here only.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=beside-gnuplot.sh
source bench/beside-gnuplot.sh

runs=$(runs_argument "${1:-${RENDER_RUNS:-30}}")

prepare
version=$(gnuplot --version)
case $version in
    "gnuplot 5.4"*) label="gnuplot 5.4.${version##* }" ;;
    *)
        label=gnuplot
        echo "note: the comparison is meant for gnuplot 5.4; this is $version" >&2
        ;;
esac

# The same picture as far as gnuplot can make it: 500 x 500 pixels, r = 3 sin 6t for t from
# 0 to 6.28 in 502 samples (as many as the Draw command evaluates for 500 segments), the
# window -4..4 in x and y, axes through the origin.
cat >rose.gp <<'EOF'
set terminal png size 500,500
set output 'gnuplot.png'
set polar
set samples 502
set trange [0:6.28]
set xrange [-4:4]
set yrange [-4:4]
set size square
unset key
set xzeroaxis
set yzeroaxis
plot 3*sin(6*t)
EOF

run_render() { "$render" -o render.png; }
run_gnuplot() { gnuplot rose.gp 2>/dev/null; }

# One run of each first: loads both programs and their libraries into the page cache, and
# shows that each writes its picture.
run_render
run_gnuplot
for picture in render.png gnuplot.png; do
    if ! [ -s "$picture" ]; then
        echo "error: $picture was not written" >&2
        exit 1
    fi
done

take_turns "$runs"

# Median (mean of the middle two for an even count), minimum, quartiles and maximum, in ms.
summary() {
    sort -n "$1" | awk '{ v[NR] = $1 }
        function at(q,   p, k) { p = 1 + q * (NR - 1); k = int(p); return v[k] + (p - k) * (v[k + 1 < NR ? k + 1 : NR] - v[k]) }
        END { printf "%.2f %.2f %.2f %.2f %.2f\n", at(0.5) / 1000, v[1] / 1000, at(0.25) / 1000, at(0.75) / 1000, v[NR] / 1000 }'
}
read -r render_median render_min render_q1 render_q3 render_max < <(summary render.us)
read -r gnuplot_median gnuplot_min gnuplot_q1 gnuplot_q3 gnuplot_max < <(summary gnuplot.us)

echo "The default rose to a 500 x 500 PNG, whole process, $runs runs each taking turns"
echo "(load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '  %-18s median %7.2f ms   min %7.2f  quartiles %7.2f .. %-7.2f  max %7.2f\n' \
    polarcurve-render "$render_median" "$render_min" "$render_q1" "$render_q3" "$render_max" \
    "$label" "$gnuplot_median" "$gnuplot_min" "$gnuplot_q1" "$gnuplot_q3" "$gnuplot_max"
awk -v r="$render_median" -v g="$gnuplot_median" 'BEGIN {
    ratio = r / g
    printf "  ratio of the medians: %.3f (goal: at most 0.25) -> %s\n", ratio, ratio <= 0.25 ? "met" : "NOT met"
}'
