#!/usr/bin/env bash
# Installs the Debian packages polarcurve needs (Debian 12 or 13), skipping those already
# present. Uses sudo when not run as root.
#   install-deps.sh --run       building and running the programs (what scripts/run.sh needs)
#   install-deps.sh --package   that, and the tools of the install tree and the Debian package
#   install-deps.sh [--test]    everything: the test suite, the sanitizer and fuzzer build, the
#                               benchmarks and the package checks too (what scripts/test.sh needs)
# The tiers keep a plain start of the program from pulling in clang, GoogleTest and the rest.
set -euo pipefail

run_packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    fonts-dejavu-core
    libfreetype-dev libfontconfig-dev libpng-dev libcairo2-dev libgif-dev
    scdoc man-db
)
# PNG icons, and the package's library dependencies (dpkg-shlibdeps, file).
package_packages=(librsvg2-bin dpkg-dev file)
test_packages=(
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev libmuparser-dev libmpfr-dev
    clang libclang-rt-dev
    libx11-dev xvfb xauth xdotool x11-utils imagemagick
    desktop-file-utils appstream lintian poppler-utils
    # pdfLaTeX and pgfplots, which typeset a figure's LaTeX file in its test and the gallery.
    texlive-latex-base texlive-latex-recommended texlive-pictures texlive-latex-extra
)

case "${1:---test}" in
--run) packages=("${run_packages[@]}") ;;
--package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
--test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 [--run | --package | --test]" >&2
    exit 2
    ;;
esac

# A name written "a|b" is whichever of the two the release has: the first that is installed,
# else the first that apt can install. The lists above use it where the releases differ.
choices() { tr '|' ' ' <<<"$1"; }

# One query for the whole list: a second start of run.sh should cost milliseconds here.
declare -A installed=()
while read -r status package; do
    if [ "$status" = ii ]; then installed[${package%%:*}]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' \
    $(for entry in "${packages[@]}"; do choices "$entry"; done) 2>/dev/null || true)
missing=()
for entry in "${packages[@]}"; do
    found=""
    for package in $(choices "$entry"); do
        [ -n "${installed[$package]:-}" ] && found=1
    done
    [ -n "$found" ] || missing+=("$entry")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
# Only now, with fresh package lists, can apt say which name of a pair the release has.
wanted=()
for entry in "${missing[@]}"; do
    chosen=""
    for package in $(choices "$entry"); do
        if apt-cache show --no-all-versions "$package" >/dev/null 2>&1; then
            chosen=$package
            break
        fi
    done
    # None known: apt names the first in its own error.
    wanted+=("${chosen:-${entry%%|*}}")
done
echo "Installing: ${wanted[*]}"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${wanted[@]}"
