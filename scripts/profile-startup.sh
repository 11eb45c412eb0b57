#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Where start-up spends its instructions: runs a program under callgrind on a private Xvfb
# display with a tray host, dumps the profile the moment its tray icon is visible, and prints
# the instruction count with the costliest calls.
#   profile-startup.sh default|deepin BINARY [OUTDIR]
# The profile stays in OUTDIR (default: a new temporary directory) for callgrind_annotate or
# kcachegrind. Instruction counts repeat from run to run, unlike wall time on a busy machine.
# Needs valgrind besides what scripts/bench.sh needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 default|deepin BINARY [OUTDIR]" >&2; exit 2; }
integration=$1
binary=$(realpath "$2")
out=${3:-$(mktemp -d)}
mkdir -p "$out"
class=$(basename "$binary")

# shellcheck source=scripts/private-desktop.sh
. "$root/scripts/private-desktop.sh"

profile=$out/callgrind.out.$class.$integration
(cd "$work" && exec "$root/scripts/with-integration.sh" "$integration" valgrind --tool=callgrind \
    --callgrind-out-file="$profile" --dump-line=no "$binary") >"$out/$class.$integration.log" 2>&1 &
pid=$!
pids+=("$pid")
until xdotool search --onlyvisible --classname "^${class}\$" >/dev/null 2>&1; do sleep 0.05; done
# Dumps the counts up to now into "$profile.1", then the program is ended.
callgrind_control --dump=docked "$pid" >/dev/null 2>&1
kill "$pid"
wait "$pid" 2>/dev/null || true

docked=$profile.1
[ -f "$docked" ] || docked=$profile
total=$(awk '/^summary:|^totals:/ {print $2; exit}' "$docked")
echo "$class, $integration integration: $total instructions until the icon was visible"
echo "profile: $docked"
callgrind_annotate --inclusive=yes "$docked" 2>/dev/null | sed -n '/^Ir/,$p' | awk 'NR <= 60'
