#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Dvojstopa needs to build, run and test on Debian 12 or
# Ubuntu, and any further packages named on the command line. Packages
# already there are not asked for again.
set -euo pipefail

packages=(
    cmake ninja-build g++ make gzip file
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
    libqt6opengl6-dev libgl-dev libxkbcommon-dev libvulkan-dev
    libbenchmark-dev doctest-dev
    pkg-config libudev-dev umockdev libumockdev-dev
    fonts-dejavu-core fonts-liberation2
    desktop-file-utils appstream
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
