#!/usr/bin/env bash
# Makes the README's gallery of figures to hand out, docs/gallery/*.png and *.svg, written by
# polarcurve-render --figure, and checks each file against a fresh drawing from the inputs it
# carries. Builds the tool first if needed.
# One figure is also written as LaTeX (pgfplots, --standalone) and typeset by pdflatex: the
# .tex and its PDF lie side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target polarcurve-render -j"$(nproc)" >/dev/null
render=$build/render/polarcurve-render
mkdir -p docs/gallery

# Small enough for a page of the README: 9 cm at 150 dpi.
common=(--figure --size 9cm --dpi 150)
make_figure() {
    local name=$1
    shift
    for format in png svg; do
        "$render" "${common[@]}" "$@" -o "docs/gallery/$name.$format" 2>/dev/null
        "$render" --check "docs/gallery/$name.$format" >/dev/null 2>&1 ||
            { echo "error: docs/gallery/$name.$format does not check" >&2; exit 1; }
    done
    echo "wrote docs/gallery/$name.png and .svg"
}

make_figure rose -r '3*sin(6*t)'
make_figure three-curves -r '1+cos(t)' --label cardioid -r 1 --label circle --dash dash \
    -r 'sqrt(cos(2*t))' --label lemniscate
make_figure spiral-degrees --angles degrees --t2 '6*pi' --theme dark -r 't/3'

# The same three curves as a pgfplots picture, and what pdfLaTeX makes of it. The dates pdfTeX
# writes are held at the epoch, so that the PDF changes only when the picture does.
make_tex() {
    local name=$1
    shift
    local tex=docs/gallery/$name.tex
    "$render" "${common[@]}" --standalone "$@" -o "$tex" 2>/dev/null
    "$render" --check "$tex" >/dev/null 2>&1 || { echo "error: $tex does not check" >&2; exit 1; }
    command -v pdflatex >/dev/null || { echo "error: pdflatex is missing (scripts/install-deps.sh)" >&2; exit 1; }
    local scratch
    scratch=$(mktemp -d)
    cp "$tex" "$scratch/"
    (cd "$scratch" && SOURCE_DATE_EPOCH=0 FORCE_SOURCE_DATE=1 \
        pdflatex -interaction=nonstopmode -halt-on-error -no-shell-escape "$name.tex" >/dev/null) ||
        { echo "error: pdflatex failed on $tex (see $scratch/$name.log)" >&2; exit 1; }
    cp "$scratch/$name.pdf" "docs/gallery/$name.pdf"
    rm -rf "$scratch"
    echo "wrote docs/gallery/$name.tex and its pdflatex .pdf"
}

make_tex three-curves-latex -r '1+cos(t)' --label cardioid -r 1 --label circle --dash dash \
    -r 'sqrt(cos(2*t))' --label lemniscate
