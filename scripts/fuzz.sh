#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzzers with clang in build-fuzz/ and runs each for SECONDS
# (default 60) from its seed corpus. An input that fails is saved in
# build-fuzz/ as crash-* or timeout-*: copy it into
# tests/core/fuzz/corpus_NAME/ (settings, history, navigation, recording, trigger, times, lockfile), where every test run
# replays it. The core is built with the fuzzer's coverage and the
# sanitizers, as the fuzz targets are.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
"$root/scripts/deps.sh" clang
build=$root/build-fuzz
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DDVOJSTOPA_FUZZ=ON
cmake --build "$build" -j"$(nproc)" --target fuzz_settings fuzz_history fuzz_navigation fuzz_recording fuzz_trigger fuzz_times fuzz_lockfile
cd "$build"
for name in settings history navigation recording trigger times lockfile; do
    corpus=$build/corpus_$name
    mkdir -p "$corpus"
    cp -n "$root/tests/core/fuzz/corpus_$name"/* "$corpus/"
    "$build/tests/core/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=5 -max_len=65536 "$corpus"
done
