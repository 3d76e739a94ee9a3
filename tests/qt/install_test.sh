#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into temporary prefixes and checks what lands there:
# every file, the menu entry and the metainfo as their validators see them,
# and where the installed program and a copy of it elsewhere keep their
# settings.
#
# usage: install_test.sh BUILD_DIR APP_ID PREFIXED_PROGRAM PREFIX
#   PREFIXED_PROGRAM is the program built for installation into PREFIX/bin.
set -euo pipefail
build=$1 id=$2 prefixed=$3 prefix=$4
work=$(mktemp -d)
trap 'rm -rf "$work" "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 1. Every file, in a staged /usr, also when only the program was built
# (as the run command builds it) since the generated files went away.
rm -f "$build/data/dvojstopa.1.gz" "$build/data/changelog.gz"
cmake --build "$build" --target dvojstopa > /dev/null
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr > /dev/null
for file in \
    bin/dvojstopa \
    share/applications/$id.desktop \
    share/icons/hicolor/scalable/apps/$id.svg \
    share/icons/hicolor/48x48/apps/$id.png \
    share/metainfo/$id.metainfo.xml \
    share/man/man1/dvojstopa.1.gz \
    share/doc/dvojstopa/copyright; do
    [ -s "$stage/usr/$file" ] || fail "not installed: $file"
done
[ -x "$stage/usr/bin/dvojstopa" ] || fail "bin/dvojstopa is not executable"
file -b "$stage/usr/share/icons/hicolor/48x48/apps/$id.png" | grep -q '48 x 48' || fail "the PNG icon is not 48x48"
desktop-file-validate "$stage/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
zcat "$stage/usr/share/man/man1/dvojstopa.1.gz" | grep -q '^\.TH DVOJSTOPA 1' || fail "manual page"

# 2. Where the settings live: run the program, end it as the session would,
# and see where it saved.
# run_and_end PROGRAM CONFIG_HOME: the program ran, took SIGTERM, saved and ended.
. "$(dirname "$0")/run_signalled.sh"
run_and_end() {
    run_signalled "$work" TERM "$work/log" "$1" XDG_CONFIG_HOME="$2" || { fail "$1 did not run"; return; }
    [ $ended_with = 0 ] || fail "$1 ended with $ended_with: $(cat "$work/log")"
}
expected=$(printf '[Serial]\nCom=COM1\nBaudRate=19200')

cmake --install "$build" --prefix "$prefix" > /dev/null
cp "$prefixed" "$prefix/bin/dvojstopa"
run_and_end "$prefix/bin/dvojstopa" "$work/config"
[ "$(cat "$work/config/Dvojstopa/Dvojstopa.ini" 2> /dev/null)" = "$expected" ] || fail "installed: no settings in XDG_CONFIG_HOME"
[ ! -e "$prefix/bin/Dvojstopa.ini" ] || fail "installed: settings written beside the executable"

mkdir -p "$work/elsewhere"
cp "$prefixed" "$work/elsewhere/dvojstopa"
run_and_end "$work/elsewhere/dvojstopa" "$work/config2"
[ "$(cat "$work/elsewhere/Dvojstopa.ini" 2> /dev/null)" = "$expected" ] || fail "copy: no settings beside the executable"
[ ! -e "$work/config2/Dvojstopa" ] || fail "copy: settings written into XDG_CONFIG_HOME"

if [ $failures -eq 0 ]; then
    echo "install test: all passed"
else
    echo "install test: $failures failed"
    exit 1
fi
