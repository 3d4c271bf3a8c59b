#!/usr/bin/env bash
# Makes docs/screenshot.png: both windows of polarcurve after Draw with the default inputs,
# on a private Xvfb. Builds the program first if needed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target polarcurve -j"$(nproc)" >/dev/null
program="$build/panel/polarcurve"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "screenshot: gave up waiting for $what" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for "the X server" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

env -u QT_QPA_PLATFORM "$program" &
app_pid=$!
wait_for "the windows" xdotool search --onlyvisible --name '^Control_Panel$'
wait_for "the windows" xdotool search --onlyvisible --name '^Polar Curve$'
plane=$(xdotool search --onlyvisible --name '^Polar Curve$' | head -n1)

# Draw stands at (20, 7) in the panel, whose client area starts at (195, 40).
xdotool mousemove --sync 245 60 click 1
wait_for "the curve" bash -c "import -window $plane $work/plane.png &&
    [ \"\$(convert $work/plane.png -format '%[hex:u.p{250,250}]' info:)\" = 0000FF ]"

# No window manager draws frames here: the shot holds the two client areas side by side.
mkdir -p docs
import -window root -crop 725x520+185+30 +repage docs/screenshot.png
echo "wrote docs/screenshot.png"
