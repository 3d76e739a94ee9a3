#!/usr/bin/env bash
# Installs what Dvojstopa needs to build, run and test on Debian 12 or Ubuntu,
# then configures and builds it in build/. Packages already there are not
# asked for again. Options: --target NAME builds only that target; the rest
# goes to cmake's configure step.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
    libqt6opengl6-dev libgl-dev libxkbcommon-dev libvulkan-dev
    libbenchmark-dev
    fonts-dejavu-core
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

target=()
if [ "${1:-}" = --target ]; then
    target=(--target "$2")
    shift 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$root/build" -j"$(nproc)" "${target[@]}"
