#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing polarcurve need,
# skipping those already present. Uses sudo when not run as root.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev libmuparser-dev
    clang libclang-rt-14-dev
    fonts-dejavu-core libx11-dev
    libfreetype-dev libfontconfig-dev libpng-dev
    xvfb xauth xdotool x11-utils imagemagick
    desktop-file-utils appstream scdoc librsvg2-bin dpkg-dev file man-db
)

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
