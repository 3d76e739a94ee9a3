#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Dvojstopa for Windows with warnings as errors and runs its tests
# under Wine (scripts/windows.sh, then ctest in build-windows/). Arguments go
# to ctest. Says how long each step took.
#
# The Wine prefix lives in build-windows/wine/prefix: made, or brought up to
# date, once per run, then one wineserver serves every test and is stopped at
# the end; its messages go to build-windows/wine/wineserver.log. A virtual
# display (Xvfb) is started only when there is none and a test needs one
# (the CTest label "display").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-windows
wine_dir=$build/wine

step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}

xvfb_pid=
finish() {
    local status=$?
    if [ -d "$wine_dir/prefix" ]; then
        WINEPREFIX=$wine_dir/prefix wineserver -k 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    exit "$status"
}
trap finish EXIT

start_display() {
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$number_file" 2>"$wine_dir/xvfb.log" &
    xvfb_pid=$!
    while [ ! -s "$number_file" ]; do
        kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start: see $wine_dir/xvfb.log" >&2; return 1; }
        sleep 0.1
    done
    export DISPLAY=:$(tr -d '\n' <"$number_file")
    rm -f "$number_file"
}

step "Windows build" "$root/scripts/windows.sh" -DDVOJSTOPA_WERROR=ON

export WINEPREFIX=$wine_dir/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$wine_dir"
if [ -z "${DISPLAY:-}" ] && (cd "$build" && ctest -N -L display) | grep -q 'Total Tests: [1-9]'; then
    step "display" start_display
fi
step "Wine prefix" "$root/tests/win32/wine-prefix.sh" init "$build"
: >"$wine_dir/wineserver.log"
wineserver -p 2>>"$wine_dir/wineserver.log"
# Wine's own services start with the first program and live as long as the
# server: started here, they hold the log open, not a test's output, for
# which CTest would wait.
start_services() {
    wine cmd /c exit </dev/null >>"$wine_dir/wineserver.log" 2>&1
}
step "Wine services" start_services
cd "$build"
step "tests under Wine" ctest --output-on-failure "$@"
