#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Benchmarks, printed as figures (nothing passes or fails on speed):
#  - start-up wall time from exec to the tray icon visible, and peak memory then, for the client
#    and for a bare DTK tray program built in the same tree, under Xvfb with trayer, once with
#    Qt's own integration and once with Deepin's (scripts/with-integration.sh), each as a ratio
#    to the bare program started the same way;
#  - the cost of one registration exchange against a loopback print station next to the same
#    request made on a bare QTcpSocket, and memory after many of them;
#  - the heap each sign-in through the reused sign-in dialog leaves behind, over 500;
#  - with valgrind, instructions to the tray icon, also for the client built without the
#    overwriting of freed blocks (bench_client_unwiped).
# BENCH_RUNS (default 9) start-ups per program, BENCH_EXCHANGES (default 1000).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-ebench}
runs=${BENCH_RUNS:-9}
[ "$runs" -ge 9 ] || echo "note: BENCH_RUNS=$runs; the figures to quote are medians of at least 9"
exchanges=${BENCH_EXCHANGES:-1000}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVIK_BUILD_TESTS=OFF -DTALVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target talvik-client bench_bare_tray bench_client_unwiped bench_exchange bench_startup_parts bench_signin >/dev/null

# shellcheck source=scripts/private-desktop.sh
. "$root/scripts/private-desktop.sh"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# column N of the lines of one program in a series
figures() { awk -v name="$1" -v col="$2" '$1 == name {print $col}' "$3"; }

client="$build/talvik-client"
bare="$build/bench/bench_bare_tray"
unwiped="$build/bench/bench_client_unwiped"
integrations=(default)
if [ -n "$("$root/scripts/with-integration.sh" deepin sh -c 'echo yes' 2>/dev/null)" ]; then
    integrations+=(deepin)
else
    echo "note: the Deepin integration is not installed (scripts/install-deps.sh bench), measuring the default one only"
fi
for integration in "${integrations[@]}"; do
    "$root/scripts/with-integration.sh" "$integration" "$root/scripts/bench-startup.sh" "$runs" \
        client="$client" bare="$bare" >"$work/startup-$integration"
    (cd "$work" && "$root/scripts/with-integration.sh" "$integration" \
        "$build/bench/bench_startup_parts" 2>/dev/null) >"$work/parts-$integration"
done

# Instruction counts to the visible icon repeat from run to run, unlike wall time.
if command -v valgrind >/dev/null; then
    for integration in "${integrations[@]}"; do
        for binary in "$client" "$bare" "$unwiped"; do
            "$root/scripts/profile-startup.sh" "$integration" "$binary" "$work/profiles" |
                sed -n 's/.* \([0-9]*\) instructions until .*/\1/p' >"$work/ir-$integration-$(basename "$binary")"
        done
    done
else
    echo "note: valgrind is not installed (scripts/install-deps.sh bench), no instruction counts"
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
field() { awk -v k="$1" '$1 == k {print $2}' "$2"; }

"$build/bench/bench_exchange" exchange "$exchanges" >"$work/exchange"
"$build/bench/bench_exchange" raw "$exchanges" >"$work/raw"
"$build/bench/bench_exchange" fresh-manager "$exchanges" >"$work/fresh"
"$build/bench/bench_exchange" shared-manager "$exchanges" >"$work/shared"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_signin" 500 >"$work/signin" 2>/dev/null

printf '%-44s %12s %12s %7s\n' "figure" "client" "reference" "ratio"
for integration in "${integrations[@]}"; do
    f=$work/startup-$integration
    c_ms=$(figures client 2 "$f" | median); b_ms=$(figures bare 2 "$f" | median)
    c_kb=$(figures client 3 "$f" | median); b_kb=$(figures bare 3 "$f" | median)
    printf '%-44s %12s %12s %7s\n' "$integration: start-up to tray icon, ms (median $runs)" \
        "$c_ms" "$b_ms" "$(ratio "$c_ms" "$b_ms")"
    printf '%-44s %12s %12s %7s\n' "$integration: peak RSS after start-up, KiB (median)" \
        "$c_kb" "$b_kb" "$(ratio "$c_kb" "$b_kb")"
    if [ -s "$work/ir-$integration-talvik-client" ]; then
        c_ir=$(cat "$work/ir-$integration-talvik-client"); b_ir=$(cat "$work/ir-$integration-bench_bare_tray")
        printf '%-44s %12s %12s %7s\n' "$integration: instructions to tray icon, millions" \
            "$((c_ir / 1000000))" "$((b_ir / 1000000))" "$(ratio "$c_ir" "$b_ir")"
        u_ir=$(cat "$work/ir-$integration-bench_client_unwiped")
        printf '%-44s %12s %12s %7s\n' "$integration: the same, freed blocks not wiped" \
            "$((c_ir / 1000000))" "$((u_ir / 1000000))" "$(ratio "$c_ir" "$u_ir")"
    fi
done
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
printf '%-44s %12s\n' "heap growth per sign-in over 500, bytes" "$(field heap_per_signin_bytes "$work/signin")"
echo
for integration in "${integrations[@]}"; do
    echo "the client's extra start-up parts, $integration integration (one run, same display):"
    sed 's/^/  /' "$work/parts-$integration"
done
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
for f in exchange raw fresh shared signin; do
    [ "$(field failures "$work/$f")" = 0 ] || echo "warning: $f had failed requests"
done
