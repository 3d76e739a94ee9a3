#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a release tree in build-release/ for installation under /usr and
# packs it as a Debian package: build-release/dvojstopa_<version>_<arch>.deb.
# Runs lintian on it when lintian is there. Then builds the Windows program
# in build-windows-release/ and packs it as
# build-windows-release/dvojstopa-<version>-windows-x64.zip.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" dpkg-dev g++-mingw-w64-x86-64-posix
tree=$root/build-release
cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
cmake --build "$tree" -j"$(nproc)" --target dvojstopa dvojstopa_manual
# The package this run made, as cpack names it, not one left from before.
made() { sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'; }
package=$(cd "$tree" && cpack -G DEB | tee /dev/stderr | made)
[ -f "$package" ] || { echo "cpack made no package" >&2; exit 1; }
echo "Built $package"
if command -v lintian > /dev/null; then
    lintian "$package" || true
fi

windows=$root/build-windows-release
cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$windows" -j"$(nproc)" --target Dvojstopa
zip=$(cd "$windows" && cpack -G ZIP | tee /dev/stderr | made)
[ -f "$zip" ] || { echo "cpack made no ZIP" >&2; exit 1; }
echo "Built $zip"
