#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds with warnings as errors, and runs every
# test headless: the Linux build in build/; the Linux build once more with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, where the
# same tests fail on a memory fault, a leak or undefined behaviour
# (scripts/sanitized-tests.sh); then the Windows build in build-windows/
# with its tests under Wine. Says how long each step took.
# ThreadSanitizer has a script of its own, scripts/tsan.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
start=$SECONDS
"$root/scripts/setup.sh" -DDVOJSTOPA_WERROR=ON
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure)
echo "== Linux build and tests: $((SECONDS - start)) s"
"$root/scripts/sanitized-tests.sh" address,undefined build-asan
"$root/scripts/windows-test.sh"
echo "== all: $((SECONDS - start)) s"
