# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmark scripts: a private Xvfb display with a trayer tray host, no session
# bus to wander off to, and a first-run account (no settings file, so nothing is sent at
# start-up), all in "$work", which goes when the script exits together with every PID in pids.
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"
start_xvfb_retrying "$work" 1280x800x24 || { cat "$work/xvfb.log" >&2; exit 1; }
pids+=("$xvfb")
export DISPLAY=$xvfb_display DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
pids+=($!)
xdotool search --sync --classname '^panel$' >/dev/null
mkdir -m 0700 "$work/runtime"
mkdir -p "$work/home"
export XDG_RUNTIME_DIR=$work/runtime USER="../${work#/}/home/user"
