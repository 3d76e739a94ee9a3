#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds with warnings as errors, and runs every
# test headless: the Linux build in build/, then the Windows build in
# build-windows/ with its tests under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
start=$SECONDS
"$root/scripts/setup.sh" -DDVOJSTOPA_WERROR=ON
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure)
echo "== Linux build and tests: $((SECONDS - start)) s"
"$root/scripts/windows-test.sh"
echo "== all: $((SECONDS - start)) s"
