# A private X session for the real polarcurve: a window-manager-less Xvfb, the program on it
# and the waiting in between. Sourced by the end-to-end cases and the screenshot script,
# which set `program` and define `fail MESSAGE` first.

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits until a command succeeds; the X server and the program start in their own time.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "gave up waiting for $what"
}

start_display() {
    # -displayfd picks a free display and reports it once the server accepts clients, so
    # several sessions can run at once.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_for "the X server" test -s "$work/display"
    export DISPLAY=":$(head -n1 "$work/display")"
}

visible_window() { xdotool search --onlyvisible --name "^$1\$" | head -n1 | grep .; }

# Starts the program and waits for both windows; sets `plane` and `panel` to their ids.
start_program() {
    env -u QT_QPA_PLATFORM "$program" >"$work/program.log" 2>&1 &
    app_pid=$!
    wait_for "the plane window" visible_window "Polar Curve"
    wait_for "the control panel" visible_window "Control_Panel"
    plane=$(visible_window "Polar Curve")
    panel=$(visible_window "Control_Panel")
}
