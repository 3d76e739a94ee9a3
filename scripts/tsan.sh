#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Linux program and its tests with ThreadSanitizer in build-tsan/
# and runs every Linux test there headless (the core's, the fuzz replays,
# the Qt tests): a data race, locks taken in two orders or a lock misused
# fails its test. Arguments go to ctest (-R core_tests for the core's alone,
# say). Our threads are the writers of a recording and of a CSV file, which
# the core's tests and tst_recording run, and the tests' own (tst_seriallink).
# Not part of the test command. Qt's own threads are not ours to check:
# scripts/sanitized-tests.sh and tests/tsan.supp say how they are left out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
exec "$root/scripts/sanitized-tests.sh" thread build-tsan "$@"
