#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A picture of Dvojstopa.exe under Wine, with the test signal running, for
# the README (docs/window-windows.png):
#
#   tools/win32-screenshot.sh BUILD-FOLDER OUT.png [SECONDS]
#
# BUILD-FOLDER is a Windows build (cmake/mingw-w64-x86_64.cmake); its Wine
# prefix is used. The program runs from a folder of its own with port COM1
# at 115200 in its settings, on a display of its own (Xvfb), in a desktop
# window of Wine's own; a click on the panel and the keys Tab and Space
# check "Test", and the picture is taken SECONDS (default 8) later and cut
# to the window. Needs xvfb, xdotool and imagemagick.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=$(realpath "$2")
seconds=${3:-8}

if [ -z "${DVOJSTOPA_SCREENSHOT_DISPLAY:-}" ]; then
    DVOJSTOPA_SCREENSHOT_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

"$here/../tests/win32/wine-prefix.sh" ensure "$build"
export WINEPREFIX="$build/wine/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/Dvojstopa.exe" "$work/"
printf '[Serial]\nCom=COM1\nBaudRate=115200\n' >"$work/Dvojstopa.ini"

cd "$work"
wine explorer /desktop=screenshot,700x560 Dvojstopa.exe >/dev/null 2>&1 &
# Until the window stands on the desktop: the picture is no longer one colour.
for _ in $(seq 60); do
    sleep 0.5
    import -window root "$work/desktop.png" 2>/dev/null || continue
    size=$(convert "$work/desktop.png" -crop 700x560+0+0 +repage -trim -format '%w' info: 2>/dev/null || echo 0)
    [ "${size:-0}" -gt 600 ] && break
done
sleep 2
# The empty part of the left panel: the window takes the focus and gives it
# to the button; Tab moves it to "Test".
xdotool mousemove 50 320 click 1
sleep 1
xdotool key Tab space
sleep "$seconds"
import -window root "$work/desktop.png"
# The desktop around the window is one colour: cut it away.
convert "$work/desktop.png" -crop 700x560+0+0 +repage -trim +repage "$out"
echo "$out: $(identify -format '%wx%h' "$out")"
