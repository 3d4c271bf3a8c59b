#!/usr/bin/env bash
# Installs what is missing, builds polarcurve and starts it on the current desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "polarcurve needs a desktop: no DISPLAY or WAYLAND_DISPLAY is set." >&2
    exit 1
fi

scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target polarcurve
exec "$build/panel/polarcurve"
