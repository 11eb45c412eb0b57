#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole tree with gcc's AddressSanitizer and UndefinedBehaviorSanitizer in its own
# build directory and runs the complete CTest suite there. Fails on any failed test and on any
# sanitizer report, also one written by a child process (the client under an end-to-end test)
# whose exit status nobody checks: every report goes to a file, and any file fails the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-esan}
reports="$build/sanitizer-reports"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVIK_SANITIZE=ON -DTALVIK_BUILD_BENCH=OFF >/dev/null || { echo "configure failed"; exit 1; }
cmake --build "$build" -j"$(nproc)" 2>&1 | tail -n 20
[ "${PIPESTATUS[0]}" -eq 0 ] || { echo "the sanitizer build failed"; exit 1; }

rm -rf "$reports" && mkdir -p "$reports"
# Leak checking stays on; scripts/lsan.supp lists what is Qt's own or kept on purpose, and
# needs full stacks (fast_unwind_on_malloc=0) to match. strict_string_checks stays off: it
# flags libxkbcommon's strndup over X replies that are legally not NUL-terminated.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
# The instrumented build runs several times slower: every wait of the tests for what is bound
# to come stretches by this factor (tests/support/testtime.h, tests/e2e/e2e/timing.py).
export TALVIK_TEST_TIME_FACTOR=${TALVIK_TEST_TIME_FACTOR:-3}

(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 600) 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
    echo "sanitizer reports:"
    for f in $found; do echo "--- $f"; head -n 60 "$f"; done
    status=1
fi
[ "$status" -eq 0 ] && echo "sanitizers: no reports"
exit "$status"
