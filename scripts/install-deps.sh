#!/usr/bin/env bash
# Installs the Debian 12 packages polarcurve needs, skipping those already present. Uses sudo
# when not run as root.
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
)
# Manual pages, PNG icons, and the package's library dependencies (dpkg-shlibdeps, file).
package_packages=(scdoc librsvg2-bin dpkg-dev file)
test_packages=(
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev libmuparser-dev libmpfr-dev
    clang libclang-rt-14-dev
    libx11-dev xvfb xauth xdotool x11-utils imagemagick
    desktop-file-utils appstream man-db lintian poppler-utils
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

# One query for the whole list: a second start of run.sh should cost milliseconds here.
declare -A installed=()
while read -r status package; do
    if [ "$status" = ii ]; then installed[${package%%:*}]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    [ -n "${installed[$package]:-}" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
