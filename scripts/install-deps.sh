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

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
