# Sourced by the benchmarks that time polarcurve-render against gnuplot as whole processes.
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
