#!/usr/bin/env bash
# Makes docs/rose-traced.gif: the default rose being traced, written by polarcurve-render (50
# frames over 3 seconds), and checks it against a fresh drawing. Builds the tool first if
# needed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target polarcurve-render -j"$(nproc)" >/dev/null
mkdir -p docs
"$build/render/polarcurve-render" --animate docs/rose-traced.gif --frames 50 --seconds 3
"$build/render/polarcurve-render" --check docs/rose-traced.gif
echo "wrote docs/rose-traced.gif"
