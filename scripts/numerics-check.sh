#!/bin/sh
# A longer run of the correctly rounded functions against MPFR: COUNT random arguments a
# function (default 10^8; each precise pass alone on a hundredth of them) from SEED (default
# the clock), on the RelWithDebInfo build in build/.
set -eu
count=${1:-100000000}
seed=${2:-$(date +%s)}
cd "$(dirname "$0")/.."
cmake --build build --target correctly_rounded_test >/dev/null
echo "seed $seed, $count arguments a function"
NUMERICS_RANDOM_ARGUMENTS=$count NUMERICS_SEED=$seed build/tests/platform/correctly_rounded_test \
    --gtest_filter='CorrectlyRounded.Random*:CorrectlyRounded.EachPrecisePassAlone'
