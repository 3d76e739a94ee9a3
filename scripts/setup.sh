#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then configures and builds Dvojstopa in build/.
# Options: --target NAME builds only that target; the rest goes to cmake's
# configure step. Warnings are errors only when asked for
# (-DDVOJSTOPA_WERROR=ON, as the test command does), whatever an earlier
# configuration of build/ said.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"

target=()
if [ "${1:-}" = --target ]; then
    target=(--target "$2")
    shift 2
fi

# A new build tree is made with Ninja; one made before keeps its generator.
generator=(-G Ninja)
[ ! -f "$root/build/CMakeCache.txt" ] || generator=()
cmake -S "$root" -B "$root/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDVOJSTOPA_WERROR=OFF "$@"
cmake --build "$root/build" -j"$(nproc)" "${target[@]}"
