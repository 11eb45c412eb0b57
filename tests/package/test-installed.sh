#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a copy of the tree, checks it with lintian, installs it, and
# starts the installed program the way the session autostart entry does, under Xvfb with a
# tray host:
#   1. started in the entry's Path, the tray menu must differ from the menu of a run started
#      in a directory without the catalogue (both screenshots are kept), and exit gives 0;
#   2. with the print-system simulator in a private network namespace, the start-up
#      registration must reach the print station;
#   3. none of these starts logs a critical line (GLib's, Qt's or the toolkit's).
# Installs a package, so it needs root. Screenshots and logs stay in $TALVIK_ARTIFACTS
# (default: a new directory under /tmp, printed at the end).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/talvik-package.XXXXXX)
artifacts=${TALVIK_ARTIFACTS:-$work/artifacts}
mkdir -p "$artifacts"
autostart=/etc/xdg/autostart/talvik-client.desktop
pids=()

step() { echo "--- $*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cleanup() {
    local status=$? pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # Keep the artifacts; drop the build copy and the scratch homes.
    if [ "$artifacts" = "$work/artifacts" ]; then
        find "$work" -mindepth 1 -maxdepth 1 ! -path "$artifacts" -exec rm -rf {} +
    else
        rm -rf "$work"
    fi
    echo "artifacts: $artifacts"
    exit "$status"
}
trap cleanup EXIT

[ "$(id -u)" -eq 0 ] || fail "installs a package: run as root"
command -v trayer >/dev/null || command -v stalonetray >/dev/null ||
    fail "missing tool: trayer (or stalonetray)"
for tool in dpkg-buildpackage lintian appstreamcli apt-get Xvfb xdotool xprop import compare unshare ip; do
    command -v "$tool" >/dev/null || fail "missing tool: $tool"
done

# ---------------------------------------------------------------- build, lint, install
# Builds from the tracked and new files as they are in the working tree, so build folders
# stay behind; sets deb.
build_package() {
    local src="$work/src/talvik-client" debs
    mkdir -p "$src"
    if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$root" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar --null -T - -cf -) | tar -xf - -C "$src"
    else
        (cd "$root" && tar --exclude='./build*' --exclude='./obj-*' --exclude=./.git -cf - .) |
            tar -xf - -C "$src"
    fi
    if ! (cd "$src" && dpkg-buildpackage -us -uc -b) >"$artifacts/build.log" 2>&1; then
        tail -n 40 "$artifacts/build.log"
        fail "dpkg-buildpackage"
    fi
    debs=("$work"/src/talvik-client_*.deb)
    { [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "expected one .deb, found: ${debs[*]}"
    deb=${debs[0]}
    cp "$deb" "$artifacts/"
}

# TALVIK_DEB=<file> checks a package built before instead.
if [ -n "${TALVIK_DEB:-}" ]; then
    step "using the package $TALVIK_DEB"
    deb=$(realpath "$TALVIK_DEB")
else
    step "building the package in a copy of the tree"
    build_package
fi

step "lintian $(basename "$deb")"
lintian --fail-on error --info "$deb" 2>&1 | tee "$artifacts/lintian.log" ||
    fail "lintian reported errors"

step "installing"
# --reinstall: a package of the same version left by an earlier run must not be kept.
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall \
    --no-install-recommends "./$(basename "$deb")") >"$artifacts/install.log" 2>&1 || {
    tail -n 20 "$artifacts/install.log"
    fail "apt-get install"
}
for f in /usr/bin/talvik-client "$autostart" /usr/share/applications/talvik-client.desktop \
    /usr/share/icons/hicolor/scalable/apps/talvik-client.svg \
    /usr/share/talvik-client/translations/Talvik_zh_CN.qm /usr/share/man/man1/talvik-client.1.gz \
    /usr/share/metainfo/example.morvex.talvik_client.metainfo.xml; do
    [ -f "$f" ] || fail "not installed: $f"
done
# The AppStream entry as installed: valid without overrides, launching the installed entry.
metainfo=/usr/share/metainfo/example.morvex.talvik_client.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$artifacts/appstream.log" 2>&1 || {
    cat "$artifacts/appstream.log"
    fail "appstreamcli validate"
}
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
{ [ "$launchable" = talvik-client.desktop ] && [ -f "/usr/share/applications/$launchable" ]; } ||
    fail "the AppStream entry's launchable is not the installed launcher: '$launchable'"
# The machine-wide defaults are the administrator's: only an example of them is shipped.
[ -f /usr/share/doc/talvik-client/examples/talvikclient.ini ] || fail "not installed: the example defaults"
if dpkg -L talvik-client | grep '/talvikclient\.ini$' | grep -qv '^/usr/share/doc/'; then
    fail "the package installs a defaults file"
fi

# The autostart entry's Exec and Path, as the session reads them.
entry_key() { sed -n "/^\[Desktop Entry\]/,/^\[/{s/^$1=//p}" "$autostart" | head -n 1; }
exec_line=$(entry_key Exec)
start_dir=$(entry_key Path)
{ [ -n "$exec_line" ] && [ -n "$start_dir" ]; } || fail "autostart entry lacks Exec or Path"
read -r -a exec_argv <<<"$exec_line"
echo "autostart: Exec=$exec_line Path=$start_dir"

# ---------------------------------------------------------------- display and tray host
step "starting Xvfb and trayer"
# The client in the network namespace reaches the display through its socket file only.
# shellcheck source=tests/support/xvfb.sh
. "$root/tests/support/xvfb.sh"
start_xvfb_retrying "$artifacts" 1024x768x24 || fail "Xvfb did not start"
pids+=("$xvfb")
export DISPLAY=$xvfb_display
# trayer, or stalonetray where there is none
"$root/tests/support/xembed-tray.sh" --edge bottom --align right --widthtype request --height 32 \
    --SetDockType true >"$artifacts/trayer.log" 2>&1 &
pids+=($!)
timeout 20 xdotool search --sync --classname '^(panel|stalonetray)$' >/dev/null ||
    fail "the tray host did not map its window"

# A scratch account: the settings file lands in $home via the USER trick, and nothing the
# toolkit writes reaches a real home.
new_account() {
    local home=$work/$1
    mkdir -p "$home/.config" "$home/xdg-home" "$home/runtime"
    chmod 700 "$home/runtime"
    ACCOUNT_HOME=$home
    ACCOUNT_ENV=(env -u QT_QPA_PLATFORM -u SESSION_MANAGER
        USER="../${home#/}" HOME="$home/xdg-home" XDG_RUNTIME_DIR="$home/runtime"
        XDG_CONFIG_HOME="$home/xdg-home/.config" XDG_CACHE_HOME="$home/xdg-home/.cache"
        XDG_DATA_HOME="$home/xdg-home/.local/share" DBUS_SESSION_BUS_ADDRESS=disabled:
        DISPLAY="$DISPLAY" LANG=C.UTF-8)
}

# Prints the visible client windows whose window type contains $1 (or, with "-", none of the
# menu, tooltip or notification types: the tray icon).
client_windows() {
    local want=$1 w type
    for w in $(xdotool search --onlyvisible --classname '^talvik-client$' 2>/dev/null); do
        type=$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null || true)
        if [ "$want" = - ]; then
            [[ $type == *POPUP_MENU* || $type == *TOOLTIP* || $type == *NOTIFICATION* ]] || echo "$w"
        elif [[ $type == *"$want"* ]]; then
            echo "$w"
        fi
    done
}

wait_for_window() {
    local want=$1 tries=100 w
    while ((tries-- > 0)); do
        w=$(client_windows "$want" | head -n 1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.2
    done
    return 1
}

# For a failure report: every window of the client, with its type and place.
dump_windows() {
    local w
    echo "client windows:"
    for w in $(xdotool search --classname '^talvik-client$' 2>/dev/null); do
        echo "  $w $(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>&1 | sed 's/.*= //')" \
            "$(xdotool getwindowgeometry "$w" 2>&1 | tr -s '\n ' ' ')"
    done
}

# Opens the tray menu with a right click on the icon; prints the menu's window id.
open_tray_menu() {
    # shellcheck disable=SC2034 # all set by getwindowgeometry --shell
    local icon menu X Y WIDTH HEIGHT SCREEN WINDOW
    icon=$(wait_for_window -) || { echo "no tray icon appeared" >&2; dump_windows >&2; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    menu=$(wait_for_window POPUP_MENU) || { echo "no menu opened" >&2; dump_windows >&2; return 1; }
    echo "$menu"
}

# Captures a window once two captures in a row agree, so that a half-painted menu is never
# what gets compared.
shoot_settled() {
    local window=$1 png=$2 tries=25 previous=$work/previous.png
    import -window "$window" "$previous" || return 1
    while ((tries-- > 0)); do
        sleep 0.2
        import -window "$window" "$png" || return 1
        # ImageMagick 6 prints the count, 7 the count and its normalised value: "0 (0)".
        if [ "$(compare -metric AE "$previous" "$png" null: 2>&1 | cut -d' ' -f1)" = 0 ]; then
            return 0
        fi
        cp "$png" "$previous"
    done
    echo "the menu kept changing" >&2
    return 1
}

# The last entry of the menu is exit; keyboard Up from no selection wraps to it.
choose_exit() {
    xdotool key --clearmodifiers Up
    sleep 0.2
    xdotool key --clearmodifiers Return
}

# Waits up to 20 s for a child to end; sets exit_status (empty while it still runs).
wait_exit() {
    local pid=$1 tries=100
    exit_status=
    while ((tries-- > 0)) && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && return 1
    exit_status=0
    wait "$pid" || exit_status=$?
}

# Runs the installed client from a directory, shoots its menu into $2, exits from the menu.
menu_run() {
    local dir=$1 png=$2 log=$3 pid menu
    new_account "run-$(basename "$png" .png)"
    (cd "$dir" && exec "${ACCOUNT_ENV[@]}" "${exec_argv[@]}") >"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
    menu=$(open_tray_menu) || { cat "$log"; fail "tray menu of the run in $dir"; }
    shoot_settled "$menu" "$png" || fail "screenshot of the menu"
    choose_exit
    wait_exit "$pid" || { cat "$log"; fail "the client did not exit after choosing exit"; }
    [ "$exit_status" = 0 ] || { cat "$log"; fail "exit status $exit_status, expected 0"; }
    echo "menu of the run in $dir: $png, exit status 0"
}

# ---------------------------------------------------------------- catalogue check
step "installed client started as the autostart entry starts it"
menu_run "$start_dir" "$artifacts/menu-autostart.png" "$artifacts/client-autostart.log"
step "the same client started in a directory without the catalogue"
mkdir -p "$work/no-catalogue"
menu_run "$work/no-catalogue" "$artifacts/menu-no-catalogue.png" "$artifacts/client-no-catalogue.log"

# A clean start: nothing that the toolkit or GLib calls critical (DTK's GSettings lookup without
# compiled schemas printed such lines before the package depended on a set of them).
for log in "$artifacts/client-autostart.log" "$artifacts/client-no-catalogue.log"; do
    if grep -iE 'critical|fatal' "$log"; then
        fail "the installed client started with critical lines ($log)"
    fi
done
echo "both starts logged no critical line"

size() { identify -format '%wx%h' "$1"; }
if [ "$(size "$artifacts/menu-autostart.png")" = "$(size "$artifacts/menu-no-catalogue.png")" ]; then
    differing=$(compare -metric AE "$artifacts/menu-autostart.png" "$artifacts/menu-no-catalogue.png" \
        "$artifacts/menu-difference.png" 2>&1 >/dev/null | cut -d' ' -f1 || true)
    echo "differing pixels: $differing"
    [[ $differing =~ ^[0-9]+$ ]] || fail "compare: $differing"
    [ "$differing" -gt 0 ] || fail "the menu looks the same without the catalogue: it was not loaded"
else
    echo "menu sizes differ: $(size "$artifacts/menu-autostart.png") vs $(size "$artifacts/menu-no-catalogue.png")"
fi

# ---------------------------------------------------------------- with the simulator
step "start-up registration reaches the simulated print station"
station_port=9100
new_account run-simulator
cat >"$ACCOUNT_HOME/.config/talvikclient.ini" <<EOF
[General]
target_printer=http://127.0.0.1:$station_port
current_user=alice
server_url=http://127.0.0.1
direct_info="{\"brand\":\"Kyocera\",\"deviceName\":\"Floor 2 east\",\"ip\":\"192.168.10.21\"}"
EOF
sim_log=$artifacts/printsim.log
# Inside a network namespace with the online link (tests/support/with-online-link.sh), so the
# client sees the network as up. The client reaches Xvfb through its socket file.
cat >"$work/in-namespace.sh" <<'EOF'
set -u
sim= client=
trap 'kill $client $sim 2>/dev/null' TERM
/usr/bin/python3 "$SIM" --data "$SIM_DATA" --station-port "$STATION_PORT" >"$SIM_LOG" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q '^printsim: ready' "$SIM_LOG" && break; sleep 0.1; done
cd "$START_DIR" || exit 90
"$@" &
client=$!
wait "$client"
status=$?
kill "$sim"
wait "$sim"
exit "$status"
EOF
SIM="$root/tools/printsim.py" SIM_DATA="$root/tools/printsim-example.json" SIM_LOG="$sim_log" \
    STATION_PORT=$station_port START_DIR="$start_dir" \
    "$root/tests/support/with-online-link.sh" bash "$work/in-namespace.sh" "${ACCOUNT_ENV[@]}" "${exec_argv[@]}" \
    >"$artifacts/client-simulator.log" 2>&1 &
ns_pid=$!
pids+=("$ns_pid")
expected='[station] POST /ipinfo content-type: application/json body: {"direct":"192.168.10.21","username":"alice"}'
for _ in $(seq 100); do
    grep -qF "$expected" "$sim_log" 2>/dev/null && break
    sleep 0.2
done
grep -qF "$expected" "$sim_log" 2>/dev/null || {
    cat "$sim_log" "$artifacts/client-simulator.log" 2>/dev/null
    fail "the start-up registration did not arrive"
}
echo "the station received: $expected"
open_tray_menu >/dev/null || { cat "$artifacts/client-simulator.log"; fail "tray menu of the simulator run"; }
choose_exit
wait_exit "$ns_pid" || { cat "$artifacts/client-simulator.log"; fail "the client did not exit"; }
[ "$exit_status" = 0 ] || { cat "$artifacts/client-simulator.log"; fail "exit status $exit_status, expected 0"; }
grep -iE 'critical|fatal' "$artifacts/client-simulator.log" &&
    fail "the installed client started with critical lines (client-simulator.log)"
grep -q 'POST /remove' "$sim_log" && fail "exit withdrew the registration"
[ "$(grep -c '^\[station\] POST /ipinfo' "$sim_log")" -ge 1 ] || fail "no registration counted"

echo "installed package: all checks passed"
