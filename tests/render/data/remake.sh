#!/bin/sh
# Remakes the SVG and PDF files that `--check` must accept from every cairo it supports, with
# the polarcurve-render given (default: build/render/polarcurve-render), named after the cairo
# it was built against. Run it on each release; for cairo 1.18 on a Debian 12 machine, build in
# a Debian 13 chroot with the build dependencies, e.g.
#   mount --bind "$PWD" /srv/trixie/src && mount -t proc proc /srv/trixie/proc
#   chroot /srv/trixie sh -c 'cd /src && cmake -S . -B build-trixie -DPOLARCURVE_TESTS=OFF &&
#       cmake --build build-trixie --target polarcurve-render &&
#       tests/render/data/remake.sh build-trixie/render/polarcurve-render'
# rose-cairo-1.18-pdf-1.7.pdf is the rose from a cairo 1.18 build with the call to
# cairo_pdf_surface_restrict_to_version taken out (VectorOutput.cpp): cairo's own PDF 1.7
# layout, its document information inside a compressed object stream.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tool=$(cd "$(dirname "${1:-build/render/polarcurve-render}")" && pwd)/$(basename "${1:-build/render/polarcurve-render}")
cairo=cairo-$(pkg-config --modversion cairo | cut -d. -f1,2)
cd "$here"
"$tool" -o "rose-$cairo.svg" -o "rose-$cairo.pdf"
"$tool" -r 't/3' --t2 0.3 --x1 -0.07 --x2 0.07 --y1 -0.07 --y2 0.07 \
    -o "exponents-$cairo.svg" -o "exponents-$cairo.pdf"
ls -l ./*-"$cairo".*
