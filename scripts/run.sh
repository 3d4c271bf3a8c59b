#!/usr/bin/env bash
# Installs what is missing, builds polarcurve and polarcurve-render and their manual pages,
# and starts polarcurve on the current desktop.
# Only what building and running need is installed and built: no test suite, so no GoogleTest.
# The build folder is not scripts/test.sh's: a folder configured without the tests keeps that
# setting in its cache, and the test command would then find no tests in it.
# A second start with nothing changed goes straight to the program: the package check is one
# query, the build folder is configured only when it is new, and the build is skipped when
# no source is newer than the program.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "polarcurve needs a desktop: no DISPLAY or WAYLAND_DISPLAY is set." >&2
    exit 1
fi

scripts/install-deps.sh --run
build=${BUILD_DIR:-build-run}
program=$build/panel/polarcurve
render=$build/render/polarcurve-render
log=$build/run.log

# The build's own output is of interest only when it fails.
quietly() {
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "run.sh: failed: $*" >&2
        exit 1
    fi
}

# make's own up-to-date check walks every target's dependencies and takes seconds; this one
# looks at file times only. Anything newer than the program (a source, a CMake file, the
# cache) sends the build through make, which decides what really needs doing.
up_to_date() {
    [ -x "$program" ] && [ -x "$render" ] || return 1
    [ "$build/CMakeCache.txt" -nt "$program" ] && return 1
    [ -z "$(find . \( -path ./.git -o -path "./$build" -o -path './build*' \) -prune -o \
        -newer "$program" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.txt' \
        -o -name '*.cmake' -o -name '*.in' -o -name '*.inc' \) -print -quit)" ]
}

# A folder configured before scdoc was installed has no manual pages to build.
if [ ! -f "$build/CMakeCache.txt" ] || grep -q '^SCDOC:FILEPATH=.*NOTFOUND' "$build/CMakeCache.txt"; then
    mkdir -p "$build"
    quietly cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLARCURVE_TESTS=OFF
fi
up_to_date || quietly cmake --build "$build" -j"$(nproc)" \
    --target polarcurve polarcurve-render polarcurve_man
echo "polarcurve: $program; pictures without a window: $render"
echo "manual pages: man -l $build/packaging/polarcurve.1, man -l $build/packaging/polarcurve-render.1"
exec "$program"
