#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One series of start-ups on a display that already has a tray host (DISPLAY set):
#   bench-startup.sh RUNS NAME=BINARY...
# Starts the programs in turn, RUNS times each after one warm-up start of each, and prints one
# line per start: "<name> <ms to visible tray icon> <peak RSS KiB at that moment>".
# scripts/bench.sh runs it once under each Qt integration (scripts/with-integration.sh), so
# that the integration's own set-up is not part of the figures.
set -euo pipefail
runs=$1
shift

now_ns() { date +%s%N; }

# One start: the icon window is found by the binary's name as its window class.
start_once() {
    local binary=$1 class t0 t1 pid hwm
    class=$(basename "$binary")
    t0=$(now_ns)
    "$binary" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --classname "^${class}\$" >/dev/null 2>&1; do :; done
    t1=$(now_ns)
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    # The icon must be gone before the next start, or it would be found at once.
    while xdotool search --onlyvisible --classname "^${class}\$" >/dev/null 2>&1; do :; done
    echo "$(((t1 - t0) / 1000000)) $hwm"
}

for program in "$@"; do   # warms the page cache for every program
    start_once "${program#*=}" >/dev/null
done
for _ in $(seq "$runs"); do   # interleaved, so drifts in machine load hit all alike
    for program in "$@"; do
        echo "${program%%=*} $(start_once "${program#*=}")"
    done
done
