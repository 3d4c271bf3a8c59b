#!/bin/sh
# Compares the working tree's correctly rounded functions with those of revision REV (default
# HEAD) bit for bit on COUNT arguments of each kind (default 10^7) from SEED (default 1): a
# change made for speed must change no result. With TIME as a fourth argument it times both
# beside the C library instead, taking turns in one process. Builds both in a temporary
# directory with the Release build's flags.
set -eu
rev=${1:-HEAD}
count=${2:-10000000}
seed=${3:-1}
mode=${4:-}
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/old/platform/core"
for f in CorrectlyRounded.h CorrectlyRounded.cpp CorrectlyRoundedConstants.h; do
    git show "$rev:platform/core/$f" >"$dir/old/platform/core/$f"
done
flags="-std=c++20 -O3 -DNDEBUG -Wall -Wextra -ffp-contract=off"
${CXX:-g++} $flags -I"$dir/old" -Dcorrectly_rounded=correctly_rounded_old \
    -c "$dir/old/platform/core/CorrectlyRounded.cpp" -o "$dir/old.o" &
${CXX:-g++} $flags -I. -c platform/core/CorrectlyRounded.cpp -o "$dir/new.o" &
${CXX:-g++} $flags -I. -c scripts/numerics-compare.cpp -o "$dir/main.o"
wait
${CXX:-g++} "$dir/main.o" "$dir/new.o" "$dir/old.o" -o "$dir/compare"
if [ "$mode" = time ]; then
    echo "against $rev, times"
else
    echo "against $rev, $count arguments of each kind, seed $seed"
fi
"$dir/compare" "$count" "$seed" $mode
