#!/usr/bin/env bash
# Benchmarks, printed as figures (nothing passes or fails on speed):
#  - start-up wall time from exec to the tray icon visible, and peak memory then, for the client
#    and for a bare DTK tray program built in the same tree, under Xvfb with trayer;
#  - the cost of one registration exchange against a loopback print station next to the same
#    request made on a bare QTcpSocket, and memory after many of them.
# BENCH_RUNS (default 9) start-ups per program, BENCH_EXCHANGES (default 1000).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-ebench}
runs=${BENCH_RUNS:-9}
exchanges=${BENCH_EXCHANGES:-1000}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVIK_BUILD_TESTS=OFF -DTALVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target talvik-client bench_bare_tray bench_exchange bench_startup_parts >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A private display with a tray host, and no session bus to wander off to.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
pids+=($!)
xdotool search --sync --classname '^panel$' >/dev/null
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
# A first-run account: nothing to register at start-up, as on a fresh desktop.
mkdir -p "$work/home"
export USER="../${work#/}/home/user"

now_ns() { date +%s%N; }

# One start-up: prints "<ms to visible icon> <peak RSS KiB at that moment>".
start_once() {
    local binary=$1 class=$2 t0 t1 pid hwm
    t0=$(now_ns)
    "$binary" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --classname "^${class}\$" >/dev/null 2>&1; do :; done
    t1=$(now_ns)
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    # The icon must be gone before the next start, or it would be found at once.
    while xdotool search --onlyvisible --classname "^${class}\$" >/dev/null 2>&1; do :; done
    echo "$(((t1 - t0) / 1000000)) $hwm"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

client="$build/talvik-client"
bare="$build/bench/bench_bare_tray"
: >"$work/client" ; : >"$work/bare"
start_once "$client" talvik-client >/dev/null   # warm the page cache for both
start_once "$bare" bench_bare_tray >/dev/null
for _ in $(seq "$runs"); do   # interleaved, so drifts in machine load hit both alike
    start_once "$client" talvik-client >>"$work/client"
    start_once "$bare" bench_bare_tray >>"$work/bare"
done
c_ms=$(cut -d' ' -f1 "$work/client" | median); b_ms=$(cut -d' ' -f1 "$work/bare" | median)
c_kb=$(cut -d' ' -f2 "$work/client" | median); b_kb=$(cut -d' ' -f2 "$work/bare" | median)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
field() { awk -v k="$1" '$1 == k {print $2}' "$2"; }

"$build/bench/bench_exchange" exchange "$exchanges" >"$work/exchange"
"$build/bench/bench_exchange" raw "$exchanges" >"$work/raw"
"$build/bench/bench_exchange" fresh-manager "$exchanges" >"$work/fresh"
"$build/bench/bench_exchange" shared-manager "$exchanges" >"$work/shared"

printf '%-44s %12s %12s %7s\n' "figure" "client" "reference" "ratio"
printf '%-44s %12s %12s %7s\n' "start-up to visible tray icon, ms (median $runs)" "$c_ms" "$b_ms" "$(ratio "$c_ms" "$b_ms")"
printf '%-44s %12s %12s %7s\n' "peak RSS after start-up, KiB (median $runs)" "$c_kb" "$b_kb" "$(ratio "$c_kb" "$b_kb")"
e_us=$(field median_us "$work/exchange"); r_us=$(field median_us "$work/raw")
printf '%-44s %12s %12s %7s\n' "one registration vs raw QTcpSocket, us (median)" "$e_us" "$r_us" "$(ratio "$e_us" "$r_us")"
e_warm=$(field rss_warm_kib "$work/exchange"); e_end=$(field rss_end_kib "$work/exchange")
r_warm=$(field rss_warm_kib "$work/raw"); r_end=$(field rss_end_kib "$work/raw")
printf '%-44s %12s %12s %7s\n' "RSS after $exchanges exchanges, KiB" "$e_end" "$r_end" "$(ratio "$e_end" "$r_end")"
printf '%-44s %12s %12s\n' "RSS growth from warm-up to $exchanges, KiB" "$((e_end - e_warm))" "$((r_end - r_warm))"
printf '%-44s %12s %12s\n' "  of which after the first 100, KiB" \
    "$((e_end - $(field rss_after_100_kib "$work/exchange")))" "$((r_end - $(field rss_after_100_kib "$work/raw")))"
printf '%-44s %12s %12s\n' "heap in use, growth after the first 100, KiB" \
    "$(($(field heap_end_kib "$work/exchange") - $(field heap_after_100_kib "$work/exchange")))" \
    "$(($(field heap_end_kib "$work/raw") - $(field heap_after_100_kib "$work/raw")))"
echo
echo "the client's extra start-up parts (one run, same display):"
(cd "$work" && "$build/bench/bench_startup_parts" 2>/dev/null | sed 's/^/  /')
echo
echo "where the exchange's time goes (median us per request):"
printf '  %-42s %8s\n' "client exchange (sendIpInfo)" "$e_us"
printf '  %-42s %8s\n' "QNetworkAccessManager, new one per request" "$(field median_us "$work/fresh")"
printf '  %-42s %8s\n' "QNetworkAccessManager, one for all" "$(field median_us "$work/shared")"
printf '  %-42s %8s\n' "QTcpSocket, same bytes" "$r_us"
echo
echo "heap in use, growth after the first 100 of $exchanges requests (KiB):"
for f in exchange fresh shared raw; do
    printf '  %-42s %8s\n' "$f" "$(($(field heap_end_kib "$work/$f") - $(field heap_after_100_kib "$work/$f")))"
done
for f in exchange raw fresh shared; do
    [ "$(field failures "$work/$f")" = 0 ] || echo "warning: $f had failed requests"
done
