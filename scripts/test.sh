#!/usr/bin/env bash
# Installs what is missing, builds polarcurve and runs every test headless:
#   1. the whole suite built with g++, end-to-end tests of the real binary under Xvfb included;
#   2. the suite again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
#      with the fuzzers' short runs (POLARCURVE_FUZZ_SECONDS each, 15 by default).
# SKIP_SANITIZE=1 leaves out the second stage.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
# GUI tests run on Qt's offscreen platform; end-to-end tests start their own Xvfb.
export QT_QPA_PLATFORM=offscreen

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
    sanitize=${SANITIZE_BUILD_DIR:-build-sanitize}
    CXX=clang++ cmake -S . -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPOLARCURVE_SANITIZE=ON -DPOLARCURVE_FUZZ=ON \
        -DPOLARCURVE_FUZZ_SECONDS="${POLARCURVE_FUZZ_SECONDS:-15}" >/dev/null
    cmake --build "$sanitize" -j"$jobs"
    # The end-to-end tests drive the plain binary already; under the sanitizers they would
    # only measure Xvfb. LeakSanitizer checks every test program at its exit.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
        ctest --test-dir "$sanitize" --output-on-failure -j"$jobs" -LE e2e
fi
