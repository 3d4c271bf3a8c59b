# A private X session for the real polarcurve: a window-manager-less Xvfb, the program on it
# and the waiting in between. Sourced by the end-to-end cases and the screenshot script,
# which set `program` and define `fail MESSAGE` first.
#
# -noreset: by default an X server resets itself whenever its last client leaves, and drops
# every client that connects while it does. The waits below poll with short-lived clients
# (xdpyinfo, xdotool); each one leaving reset the server, and a program connecting at that
# moment was refused ("could not connect to display"): 31 of 300 connections failed so
# beside a polling client, none with -noreset.
#
# Display numbers: Xvfb's own -displayfd search probes a number by binding its abstract
# socket, and a server that is shutting down frees that socket some milliseconds before it
# unlinks its socket file. A new server probing in between takes the number, makes its own
# socket file, and the old server then deletes it. So each session takes a number under a
# lock of ours (flock on a file per number), starts Xvfb on it explicitly, and keeps the lock
# until its server has exited completely: no session of ours can reuse a number while the
# previous server on it is still going away.

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
display_lock_fd=""
locks=${TMPDIR:-/tmp}/polarcurve-displays
cleanup() {
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    # Only now may another session take the number.
    [ -n "$display_lock_fd" ] && eval "exec $display_lock_fd>&-"
    rm -rf "$work"
}
trap cleanup EXIT

# Waits until a command succeeds; the X server and the program start in their own time.
# The limit is in seconds, not tries: on a loaded machine each try itself takes long.
wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + ${E2E_WAIT_SECONDS:-45}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "gave up waiting for $what"
}

# What a failure report shows besides its own line: the X server's log and everything the
# program printed.
session_logs() {
    if [ -s "$work/xvfb.log" ]; then
        echo "  X server ($DISPLAY) log:"
        sed 's/^/    /' "$work/xvfb.log"
    fi
    if [ -s "$work/program.log" ]; then
        echo "  program output:"
        sed 's/^/    /' "$work/program.log"
    fi
}

# Takes the lock of a display number that no other session holds and whose X lock file is
# absent, starting from a place that depends on this shell's pid so that sessions started
# together rarely contend. Sets `number`.
lock_display_number() {
    mkdir -p "$locks"
    local first=$((200 + $$ % 600)) candidate fd
    for offset in $(seq 0 599); do
        candidate=$((200 + (first - 200 + offset) % 600))
        [ -e "/tmp/.X$candidate-lock" ] && continue
        exec {fd}>"$locks/$candidate.lock"
        if flock -n "$fd"; then
            display_lock_fd=$fd
            number=$candidate
            return 0
        fi
        eval "exec $fd>&-"
    done
    fail "no free display number in 200..799"
}

# The server answers a client: its sockets exist and it has finished setting itself up.
display_answers() { xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; }

start_display() {
    local attempt
    for attempt in 1 2 3; do
        lock_display_number
        export DISPLAY=":$number"
        Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        local deadline=$((SECONDS + ${E2E_WAIT_SECONDS:-45}))
        while [ "$SECONDS" -lt "$deadline" ]; do
            display_answers && return 0
            # A server of someone else's took the number first: its lock file stops ours.
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
        eval "exec $display_lock_fd>&-"
        display_lock_fd=""
    done
    fail "the X server did not start (attempt $attempt)"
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
