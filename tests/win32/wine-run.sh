#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program of a build folder under Wine: the emulator of the
# cross build (CMAKE_CROSSCOMPILING_EMULATOR), so CTest runs the tests
# through it.
#
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
#
# The build folder is the nearest folder above the program that holds
# CMakeCache.txt; its Wine prefix (BUILD/wine/prefix) is made when missing,
# whatever WINEPREFIX the caller has. A watchdog ends the program after
# DVOJSTOPA_WINE_TIMEOUT seconds (default 300), with code 124.
# wineserver's messages go to BUILD/wine/wineserver.log: it dumps its
# object table there when a pseudo-terminal hangs up.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$1
shift

build=$(cd "$(dirname "$program")" && pwd)
while [ ! -f "$build/CMakeCache.txt" ]; do
    if [ "$build" = / ]; then
        echo "wine-run.sh: no build folder above $program" >&2
        exit 2
    fi
    build=$(dirname "$build")
done

"$here/wine-prefix.sh" ensure "$build"
export WINEPREFIX=$build/wine/prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# Starts the server with its messages in the log, unless one runs already
# (then it is the test script's, or a program's that runs beside this one).
# It stays 3 seconds after its last program, as Wine's own start does.
# Wine's services start with the first program and live as long as the
# server: started here, they hold the log open, not the program's output,
# which the caller may wait on (CTest does).
log=$build/wine/wineserver.log
if wineserver -p3 2>>"$log"; then
    wine cmd /c exit </dev/null >>"$log" 2>&1
fi
exec timeout -k 10 "${DVOJSTOPA_WINE_TIMEOUT:-300}" wine "$program" "$@"
