#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (ASan + UBSan) in their own build directory and runs
# each for a bounded time. Fails on any crash, leak or sanitizer report.
# FUZZ_SECONDS (default 30) is the time per target; FUZZ_SEED picks the input sequence.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-efuzz}
seconds=${FUZZ_SECONDS:-30}
# A fixed seed makes the bounded run the same sequence of inputs every time, so a slower
# machine runs a prefix of what passed here; FUZZ_SEED=0 lets libFuzzer pick one.
seed=${FUZZ_SEED:-20261222}
targets=(fuzz_replies fuzz_directinfo)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTALVIK_FUZZ=ON -DTALVIK_SANITIZE=ON \
    -DTALVIK_BUILD_TESTS=OFF -DTALVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Seeds: the canned replies the tests use, plus the harnesses' own.
declare -A seeds=(
    [fuzz_replies]="$root/tests/data/replies $root/fuzz/corpus/replies"
    [fuzz_directinfo]="$root/fuzz/corpus/directinfo"
)

# Full stacks (fast_unwind_on_malloc=0) so that the suppressions, each explained in
# scripts/lsan.supp, can match frames inside Qt.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for target in "${targets[@]}"; do
    work="$build/fuzz-run/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    existing=()
    for dir in ${seeds[$target]}; do
        [ -d "$dir" ] && existing+=("$dir")
    done
    echo "=== $target: ${seconds}s"
    if "$build/fuzz/$target" "$work/corpus" "${existing[@]}" \
        -max_total_time="$seconds" -seed="$seed" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 >"$work/log" 2>&1; then
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|Done [0-9]+ runs' "$work/log" || true
    else
        status=1
        echo "$target FAILED; the crashing input is in $work/artifacts/"
        tail -n 60 "$work/log"
    fi
done
exit "$status"
