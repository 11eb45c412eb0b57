#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the CTest suite (unit, UI offscreen,
# end to end under Xvfb), the same suite under ASan/UBSan, a bounded fuzz run, and, as root,
# the Debian package built, installed and started from its autostart entry.
# A test group that cannot run here (a tool or package missing) is named and counted as skipped
# in the closing line, "tests: N passed, N failed, N skipped"; on CI (CI=true) it counts as failed,
# since there every test must run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
passed=0
failed=0
skipped=0
failures=()
left_out=()
times=()
mark=$SECONDS

# Notes how long the stage that just ended took, for the summary.
took() {
    times+=("$1: $((SECONDS - mark)) s")
    mark=$SECONDS
}

"$root/scripts/install-deps.sh" || {
    echo "installing the build dependencies failed"; echo "tests: 0 passed, 1 failed, 0 skipped"; exit 1
}
took "installing the dependencies"

# Adds the counts of a CTest summary ("... tests passed, N tests failed out of M").
count_ctest() {
    local log=$1 name=$2 line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$line" ]; then
        failed=$((failed + 1)); failures+=("$name (no test summary)"); return
    fi
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
    [ "$bad" -eq 0 ] || failures+=("$name: $bad of $total")
    # CTest names them under "The following tests FAILED:", one "<tab> N - name (why)" each.
    local test
    while IFS= read -r test; do
        failures+=("$name: $test")
    done < <(sed -n '/^The following tests FAILED:/,/^$/s/^[[:space:]]*[0-9]\+ - //p' "$log")
}

# Counts tests that cannot run here: "COUNT<tab>what and why" lines.
count_left_out() {
    local n what
    while IFS=$'\t' read -r n what; do
        [ -n "$n" ] || continue
        left_out+=("$what ($n)")
        if [ "${CI:-}" = true ]; then
            failed=$((failed + n)); failures+=("left out: $what ($n)")
        else
            skipped=$((skipped + n))
        fi
    done
}

# Runs a whole step script as one test.
run_step() {
    local name=$1; shift
    echo "=== $name"
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$name"); fi
}

echo "=== build"
build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
    && cmake --build "$build" -j"$jobs" 2>&1 | tail -n 20
if [ "${PIPESTATUS[0]}" -ne 0 ] || [ ! -x "$build/talvik-client" ]; then
    echo "the build failed"; echo "tests: 0 passed, 1 failed, 0 skipped"; exit 1
fi
# What CMake found it cannot run here (tests/CMakeLists.txt writes the list).
[ ! -f "$build/tests-left-out.txt" ] || count_left_out <"$build/tests-left-out.txt"
took build

echo "=== ctest"
(cd "$build" && ctest -j"$jobs" --output-on-failure --timeout 300) 2>&1 | tee "$build/ctest.log"
count_ctest "$build/ctest.log" ctest
took ctest

if [ -x "$root/scripts/sanitizers.sh" ]; then
    echo "=== ctest under ASan and UBSan"
    "$root/scripts/sanitizers.sh" 2>&1 | tee "$root/build-test/sanitizers.log"
    sanitizers_status=${PIPESTATUS[0]}
    failed_before=$failed
    count_ctest "$root/build-test/sanitizers.log" sanitizers
    # A report from a child process fails the run even where every test passed.
    if [ "$sanitizers_status" -ne 0 ] && [ "$failed" -eq "$failed_before" ]; then
        failed=$((failed + 1)); failures+=("sanitizers: reports outside a failed test")
    fi
    took "build and ctest under ASan and UBSan"
fi

if [ -x "$root/scripts/fuzz.sh" ]; then
    run_step "fuzzing" "$root/scripts/fuzz.sh"
    took fuzzing
fi

if [ -x "$root/tests/package/test-installed.sh" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        run_step "Debian package" "$root/tests/package/test-installed.sh"
        took "Debian package"
    else
        echo "=== Debian package: skipped (installs a package: run as root)"
        count_left_out <<<$'1\tthe Debian package test: needs root (it installs the package)'
    fi
fi

echo
printf 'time of %s\n' "${times[@]}"
[ ${#left_out[@]} -eq 0 ] || printf 'left out: %s\n' "${left_out[@]}"
[ ${#failures[@]} -eq 0 ] || printf 'failed: %s\n' "${failures[@]}"
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
