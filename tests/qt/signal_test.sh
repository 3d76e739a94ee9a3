#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The session ending, Ctrl+C and a closed terminal (SIGTERM, SIGINT, SIGHUP)
# end the program as a close of its window does, with the settings saved;
# when they cannot be saved, the program says why on standard error and
# ends all the same, with status 1, since no one may be there to answer an
# error box.
#
# usage: signal_test.sh PROGRAM PROGRAM_WITH_BOX
set -euo pipefail
program=$1
boxed_program=$2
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

# Whatever is open when the signal comes, it goes, and the program ends as
# above: an error box of a failed opening, one with no parent (shown while
# another window had the focus), the box of a refused close, the chart's menu.
for signal in TERM INT; do
    for scenario in failed-open other-window menu refused-close; do
        dir=$work/$scenario-$signal
        mkdir -p "$dir"
        cp "$boxed_program" "$dir/dvojstopa"
        if [ $scenario = refused-close ]; then
            mkdir -p "$dir/Dvojstopa.ini"
            expected_status=1
            expected_line="Dvojstopa: Unable to write to $dir/Dvojstopa.ini."
            signal_when="^box[a-z ]*: Unable to write to "
        else
            printf '[Serial]\nCom=COM1\n' > "$dir/Dvojstopa.ini" # no such device here
            expected_status=0
            expected_line=
            signal_when="^box: Unable to open com port (win error code: 2)$"
            [ $scenario = other-window ] && signal_when="^box without parent: Unable to open com port (win error code: 2)$"
            [ $scenario = menu ] && signal_when="^menu$"
        fi
        program_args=("$dir/Dvojstopa.ini" $scenario)
        run_signalled "$work" $signal "$work/log" "$dir/dvojstopa" \
            || { fail "SIG$signal, $scenario: did not end: $(cat "$work/log")"; continue; }
        [ $ended_with = $expected_status ] \
            || fail "SIG$signal, $scenario: ended with $ended_with, not $expected_status: $(cat "$work/log")"
        if [ -n "$expected_line" ]; then
            grep -qxF "$expected_line" "$work/log" || fail "SIG$signal, $scenario: standard error says: $(cat "$work/log")"
        else
            [ "$(cat "$dir/Dvojstopa.ini")" = "$(printf '[Serial]\nCom=COM1\nBaudRate=19200')" ] \
                || fail "SIG$signal, $scenario: settings not saved: $(cat "$dir/Dvojstopa.ini")"
        fi
    done
done
unset signal_when program_args

if [ $failures -eq 0 ]; then
    echo "signal test: all passed"
else
    echo "signal test: $failures failed"
    exit 1
fi
