#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the program's Windows icon, src/win32/dvojstopa.ico, from data/icon.svg:
# one picture at each of 16, 20, 24, 32, 40, 48, 64, 128 and 256 pixels, the
# largest stored as PNG. Run it again whenever the SVG changes, and commit
# the result; the build takes the committed file and needs neither tool.
# Needs librsvg2-bin (rsvg-convert) and icoutils (icotool).
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set --
for size in 16 20 24 32 40 48 64 128; do
    rsvg-convert --width=$size --height=$size "$top/data/icon.svg" -o "$work/$size.png"
    set -- "$@" "$work/$size.png"
done
rsvg-convert --width=256 --height=256 "$top/data/icon.svg" -o "$work/256.png"
icotool --create --output="$top/src/win32/dvojstopa.ico" "$@" --raw="$work/256.png"
