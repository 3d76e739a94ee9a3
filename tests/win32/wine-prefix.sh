#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Wine prefix of a Windows build folder: BUILD/wine/prefix, with the
# serial ports named in BUILD/wine/ports.list (one per line, written by
# CMake) mapped to BUILD/wine/ports/<name>, where a test links a
# pseudo-terminal. Wine then lists them under HARDWARE\DEVICEMAP\SERIALCOMM
# and opens them as serial ports.
#
#   wine-prefix.sh init BUILD    makes the prefix or brings it up to date
#                                (the test script does this once per run)
#   wine-prefix.sh ensure BUILD  the same, only when it is missing or its
#                                port list changed (wine-run.sh, before each
#                                program)
# Both leave no Wine process behind.
set -euo pipefail
what=$1
build=$(cd "$2" && pwd)
wine_dir=$build/wine
export WINEPREFIX=$wine_dir/prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$wine_dir/ports"
ports_list=$wine_dir/ports.list
[ -f "$ports_list" ] || : >"$ports_list"
made=$WINEPREFIX/.dvojstopa-ports
# What the prefix is made of: the ports and this script.
wanted() {
    cat "$ports_list"
    sha1sum <"${BASH_SOURCE[0]}"
}

up_to_date() {
    [ -f "$WINEPREFIX/system.reg" ] && [ -f "$made" ] && wanted | cmp -s - "$made"
}

exec 9>"$wine_dir/prefix.lock"
flock 9
if [ "$what" = ensure ] && up_to_date; then
    exit 0
fi
wine wineboot --init >>"$wine_dir/wineboot.log" 2>&1
while read -r port; do
    [ -n "$port" ] || continue
    wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$wine_dir/ports/$port" /f \
        >>"$wine_dir/wineboot.log" 2>&1
done <"$ports_list"
# Windows in a desktop window of Wine's own: with no window manager on the
# display, Wine would wait up to two seconds for one at each window's end.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >>"$wine_dir/wineboot.log" 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1280x1024 /f \
    >>"$wine_dir/wineboot.log" 2>&1
# Wine maps the ports when it starts next: let this one end.
wineserver -w
wanted >"$made"
