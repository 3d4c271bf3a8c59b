#!/usr/bin/env bash
# Makes docs/screenshot.png: both windows of polarcurve after Draw with the default inputs,
# on a private Xvfb. Builds the program first if needed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target polarcurve -j"$(nproc)" >/dev/null
program="$build/panel/polarcurve"

fail() {
    echo "screenshot: $*" >&2
    session_logs >&2
    exit 1
}
# shellcheck source=../tests/e2e/session.sh
source tests/e2e/session.sh

start_display
start_program

# Draw stands at (20, 7) in the panel, whose client area starts at (195, 40).
xdotool mousemove --sync 245 60 click 1
wait_for "the curve" bash -c "import -window $plane $work/plane.png &&
    [ \"\$(convert $work/plane.png -format '%[hex:u.p{250,250}]' info:)\" = 0000FF ]"

# No window manager draws frames here: the shot holds the two client areas side by side.
mkdir -p docs
import -window root -crop 725x520+185+30 +repage docs/screenshot.png
echo "wrote docs/screenshot.png"
