#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The session ending, Ctrl+C and a closed terminal (SIGTERM, SIGINT, SIGHUP)
# end the program as a close of its window does, with the settings saved;
# when they cannot be saved, the program says why on standard error and
# ends all the same, with status 1, since no one may be there to answer an
# error box.
#
# usage: signal_test.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/run_signalled.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for signal in TERM INT HUP; do
    saves=$work/saves-$signal
    mkdir -p "$saves"
    cp "$program" "$saves/dvojstopa"
    printf '; mine\n[Serial]\nCom=/dev/ttyS3\n' > "$saves/Dvojstopa.ini"
    run_signalled "$work" $signal "$work/log" "$saves/dvojstopa" || { fail "SIG$signal: did not run"; continue; }
    [ $ended_with = 0 ] || fail "SIG$signal: ended with $ended_with: $(cat "$work/log")"
    [ "$(cat "$saves/Dvojstopa.ini")" = "$(printf '; mine\n[Serial]\nCom=/dev/ttyS3\nBaudRate=19200')" ] \
        || fail "SIG$signal: settings not saved: $(cat "$saves/Dvojstopa.ini")"

    refused=$work/refused-$signal
    mkdir -p "$refused/Dvojstopa.ini" # a folder where the file should be: the save fails
    cp "$program" "$refused/dvojstopa"
    run_signalled "$work" $signal "$work/log" "$refused/dvojstopa" || { fail "SIG$signal, no save: did not run"; continue; }
    [ $ended_with = 1 ] || fail "SIG$signal, no save: ended with $ended_with, not 1"
    grep -qxF "Dvojstopa: Unable to write to $refused/Dvojstopa.ini." "$work/log" \
        || fail "SIG$signal, no save: standard error says: $(cat "$work/log")"
done

if [ $failures -eq 0 ]; then
    echo "signal test: all passed"
else
    echo "signal test: $failures failed"
    exit 1
fi
