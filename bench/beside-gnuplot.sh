# Sourced, from the top of the tree, by the benchmarks that time polarcurve-render against
# gnuplot as whole processes.
#
# runs_argument VALUE: VALUE when it is a whole number above 0; otherwise the usage, exit 2.
# prepare: builds polarcurve-render in Release (BENCH_BUILD_DIR, default build-bench/) into
# $render, installs gnuplot-nox when it is missing (through sudo when not root), and moves
# into a scratch folder removed on exit.
# take_turns RUNS: runs run_render and run_gnuplot (defined by the caller) RUNS times each in
# turn, so that a change of the machine's load falls on both; their wall-clock times in
# microseconds go to render.us and gnuplot.us, the load average before to $load_before.

# Wall-clock time of one process in microseconds. EPOCHREALTIME is read by the shell itself,
# so no helper process (date) falls inside the interval.
elapsed() {
    local start=${EPOCHREALTIME/[.,]/}
    "$@"
    local end=${EPOCHREALTIME/[.,]/}
    echo $((end - start))
}

take_turns() {
    : >render.us
    : >gnuplot.us
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    for ((i = 0; i < $1; i++)); do
        elapsed run_render >>render.us
        elapsed run_gnuplot >>gnuplot.us
    done
}

runs_argument() {
    case $1 in
        '' | *[!0-9]* | 0)
            echo "usage: $0 [RUNS]   (RUNS a whole number above 0)" >&2
            exit 2
            ;;
    esac
    echo "$1"
}

prepare() {
    local build=${BENCH_BUILD_DIR:-build-bench}
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOLARCURVE_BENCH=ON >/dev/null
    cmake --build "$build" -j"$(nproc)" --target polarcurve-render >/dev/null
    render=$PWD/$build/render/polarcurve-render

    if ! command -v gnuplot >/dev/null; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        echo "Installing: gnuplot-nox (for this benchmark only)"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            gnuplot-nox
    fi

    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cd "$work"
}
