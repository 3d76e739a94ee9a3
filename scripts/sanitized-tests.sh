#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Linux program and its tests with the sanitizers SANITIZERS (a
# list for -fsanitize=, as the CMake option DVOJSTOPA_SANITIZE takes it) in
# the build tree BUILD_DIR, with warnings as errors, and runs the tests there
# headless; further arguments go to ctest. Says how long the build and the
# tests took. A fault a sanitizer finds fails its test.
#
#   sanitized-tests.sh address,undefined build-asan   (the test command)
#   sanitized-tests.sh thread build-tsan              (scripts/tsan.sh)
#
# Only what the tests need is built: the benchmarks and tools stay out of
# the default targets. The build type is Debug at -O1: Qt's own checks in
# its headers stay on, the build is quicker than at -O2, and the reports'
# stacks keep every frame. A test run by hand in BUILD_DIR wants the same
# *SAN_OPTIONS as below.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sanitizers=$1
build=$root/$2
shift 2

step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "== $name ($sanitizers): $((SECONDS - start)) s"
}

# A new build tree is made with Ninja; one made before keeps its generator.
generator=(-G Ninja)
[ ! -f "$build/CMakeCache.txt" ] || generator=()
configure_and_build() {
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DDVOJSTOPA_WERROR=ON -DDVOJSTOPA_SANITIZE="$sanitizers"
    cmake --build "$build" -j"$(nproc)"
}
step "sanitized build" configure_and_build

# Options given in the environment come after these, and so win.
# AddressSanitizer also finds the use of a function's locals after it
# returned and globals read before they were made; LeakSanitizer (on with
# it) fails a program that ends with memory no one holds.
export ASAN_OPTIONS="detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Qt's libraries (and the C++ library) are not built for ThreadSanitizer:
# it never sees their own reads and writes, nor their futex locks and
# shared counts, so the copies of memory they make from Qt's own threads
# (the file dialog's gatherer of file information, say) look like races.
# With ignore_noninstrumented_modules it leaves those copies alone too; it
# still sees every pthread lock and thread they use, and checks every access
# of our code. tests/tsan.supp would name what of Qt's own is left.
export TSAN_OPTIONS="ignore_noninstrumented_modules=1:suppressions=$root/tests/tsan.supp:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
run_tests() {
    (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@")
}
step "sanitized tests" run_tests "$@"
