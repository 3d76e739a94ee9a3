#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then configures and builds Dvojstopa for 64-bit
# Windows in build-windows/, with mingw-w64 (cmake/mingw-w64-x86_64.cmake).
# Options: --target NAME builds only that target; the rest goes to cmake's
# configure step. Warnings are errors only when asked for
# (-DDVOJSTOPA_WERROR=ON, as scripts/windows-test.sh does).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-windows

# What the Windows build and its tests under Wine need besides the rest.
windows_packages=(
    g++-mingw-w64-x86-64-posix
    wine wine64 xvfb
    python3 util-linux
)

# step NAME COMMAND...: runs the command and says how long it took.
step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}

target=()
if [ "${1:-}" = --target ]; then
    target=(--target "$2")
    shift 2
fi

step "packages" "$root/scripts/deps.sh" "${windows_packages[@]}"
# A new build tree is made with Ninja; one made before keeps its generator.
generator=(-G Ninja)
[ ! -f "$build/CMakeCache.txt" ] || generator=()
step "configure" cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDVOJSTOPA_WERROR=OFF "$@"
step "build" cmake --build "$build" -j"$(nproc)" "${target[@]}"
