#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the benchmarks, and runs them: the whole
# receive path on a pseudo-terminal first, then the hot paths alone.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" --target bench_endtoend
cmake --build "$root/build" -j"$(nproc)" --target bench_core
export QT_QPA_PLATFORM=offscreen
"$root/build/bench/bench_endtoend"
"$root/build/bench/bench_core"
