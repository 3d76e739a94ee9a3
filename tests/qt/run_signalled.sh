# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that run the program: run_signalled starts it
# headless, sends it a termination signal as soon as it handles them, and
# waits for its end.

# run_signalled WORK SIGNAL LOG PROGRAM [ENV=VALUE...]: sets ended_with to
# the program's exit status; returns 1 when it never started or never ended.
# The program gets the arguments in the array program_args, when set; with
# signal_when set, the signal waits until a line of the log matches that
# pattern too (a box or menu is open).
run_signalled() {
    local work=$1 signal=$2 log=$3 program=$4
    shift 4
    mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
    env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$@" "$program" ${program_args[@]+"${program_args[@]}"} > "$log" 2>&1 &
    local pid=$! tries=0 caught
    # Wait until it handles SIGHUP, SIGINT and SIGTERM (bits 0, 1 and 14 of
    # the caught signals); a signal sent from then on waits for its event loop.
    while :; do
        caught=$((0x$(awk '/^SigCgt/ {print $2}' /proc/$pid/status 2> /dev/null || echo 0)))
        if [ $((caught & 0x4003)) = $((0x4003)) ]; then
            [ -z "${signal_when:-}" ] && break
            grep -q -- "$signal_when" "$log" && break
        fi
        tries=$((tries + 1))
        [ $tries -lt 400 ] || { kill -9 $pid; echo "$program never got ready: $(cat "$log")"; return 1; }
        sleep 0.05
    done
    kill -"$signal" $pid
    tries=0
    while kill -0 $pid 2> /dev/null; do
        tries=$((tries + 1))
        [ $tries -lt 400 ] || { kill -9 $pid; echo "$program did not end on SIG$signal"; return 1; }
        sleep 0.05
    done
    ended_with=0
    wait $pid || ended_with=$?
}
