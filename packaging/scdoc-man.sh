#!/bin/sh
# Writes a manual page with scdoc: scdoc-man.sh SCDOC SOURCE OUTPUT.
# groff 1.23 runs tbl on a page's tables only when its first line asks for it ('\" t), which
# scdoc does not write; man-db and lintian then warn that the tbl preprocessor failed.
set -eu
scdoc=$1 source=$2 output=$3
"$scdoc" <"$source" >"$output.tmp"
if grep -q '^\.TS' "$output.tmp"; then
    { printf '%s\n' "'\\\" t"; cat "$output.tmp"; } >"$output"
    rm -f "$output.tmp"
else
    mv "$output.tmp" "$output"
fi
