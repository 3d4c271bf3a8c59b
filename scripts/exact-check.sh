#!/usr/bin/env bash
# A long run of the exact test of SSE results against the x87's extended arithmetic: the
# formula tests' pair generator (near midpoints, subnormal, overflowing, ordinary operands,
# square roots) for the given number of rounds of 22 pairs each, with fused
# multiply-add and without, printing per kind how often the two roundings differ and how
# often the test sends the operation to the x87; and 20 quotients by short constants a
# round. The test command runs 20,000 rounds.
#   scripts/exact-check.sh [ROUNDS]      (default 20,000,000: 4.4 * 10^8 pairs a path)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${EXACT_BUILD_DIR:-build-exact}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target formula_test
POLARCURVE_EXACT_ROUNDS=${1:-20000000} "$build/tests/formula/formula_test" \
    --gtest_filter='*ExactTest.AcceptsOnlyTheX87Result*:QuotientByShortConstant.*'
