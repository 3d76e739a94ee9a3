#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a release tree in build-release/ for installation under /usr and
# packs it as a Debian package: build-release/dvojstopa_<version>_<arch>.deb.
# Runs lintian on it when lintian is there. Then builds the Windows program
# in build-windows-release/ and packs it as
# build-windows-release/dvojstopa-<version>-windows-x64.zip.
#
#   scripts/package.sh        both
#   scripts/package.sh deb    the Debian package alone
#   scripts/package.sh zip    the Windows ZIP alone
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
what=${1:-all}
case $what in
    all | deb | zip) ;;
    *) echo "usage: $0 [deb|zip]" >&2; exit 2 ;;
esac
"$root/scripts/deps.sh" dpkg-dev g++-mingw-w64-x86-64-posix

# pack TREE GENERATOR: runs cpack in TREE, shows what it says, and prints
# the path of the file this run made (not one left from before).
pack() {
    local log=$1/cpack.log
    (cd "$1" && cpack -G "$2") >"$log"
    cat "$log" >&2
    sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log"
}

make_deb() {
    local tree=$root/build-release package
    cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
    cmake --build "$tree" -j"$(nproc)" --target dvojstopa dvojstopa_manual
    package=$(pack "$tree" DEB)
    [ -f "$package" ] || { echo "cpack made no package" >&2; exit 1; }
    echo "Built $package"
    if command -v lintian >/dev/null; then
        lintian "$package" || true
    fi
}

make_zip() {
    local tree=$root/build-windows-release zip
    cmake -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build "$tree" -j"$(nproc)" --target Dvojstopa
    zip=$(pack "$tree" ZIP)
    [ -f "$zip" ] || { echo "cpack made no ZIP" >&2; exit 1; }
    echo "Built $zip"
}

[ "$what" = zip ] || make_deb
[ "$what" = deb ] || make_zip
