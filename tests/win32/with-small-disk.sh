#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a small disk of its own: a tmpfs of 256 KiB that takes
# 64 files, mounted at FOLDER for the command's run and named to it in
# DVOJSTOPA_SMALL_DISK. Tests fill it to see what a full disk does.
#
#   with-small-disk.sh FOLDER -- COMMAND [ARGUMENTS...]
#
# Mounting needs root (as in CI); otherwise the command runs without the
# disk, and the tests that need one say that they were skipped.
set -euo pipefail
folder=$1
shift
[ "${1:-}" = -- ] && shift

mkdir -p "$folder"
if mountpoint -q "$folder"; then
    umount "$folder" # left by a run that was killed
fi
if mount -t tmpfs -o size=256k,nr_inodes=64,mode=0755 dvojstopa-small-disk "$folder" 2>/dev/null; then
    trap 'umount "$folder" 2>/dev/null || umount -l "$folder"' EXIT
    export DVOJSTOPA_SMALL_DISK=$folder
else
    echo "with-small-disk.sh: cannot mount a tmpfs at $folder (not root?): running without a small disk" >&2
fi
# Not exec: the trap unmounts after the command.
"$@"
