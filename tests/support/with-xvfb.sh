#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an Xvfb display of its own, which ends with it.
# Servers started side by side with other tests' can trip over each other's compiled keymap
# files and die at start, or as their first client connects; when the server is gone after the
# command failed, the command runs again on a new one, up to three times.
set -eu
dir=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$dir"' EXIT

start_xvfb() {
    rm -f "$dir/display"
    # -noreset: a server that resets as its last client leaves may accept a client during the
    # reset and never serve it.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$dir/display" 2>"$dir/log" &
    xvfb=$!
    # Xvfb writes its display number once it accepts clients.
    while [ ! -s "$dir/display" ]; do
        if ! kill -0 "$xvfb" 2>/dev/null; then
            wait "$xvfb" 2>/dev/null || true
            xvfb=
            return 1
        fi
        sleep 0.05
    done
}

attempt=1
while :; do
    status=0
    if start_xvfb; then
        DISPLAY=:$(cat "$dir/display") QT_QPA_PLATFORM=xcb "$@" || status=$?
        [ "$status" -ne 0 ] && ! kill -0 "$xvfb" 2>/dev/null || exit "$status"
        wait "$xvfb" 2>/dev/null || true
        xvfb=
    fi
    if [ "$attempt" -ge 3 ]; then
        echo "with-xvfb.sh: Xvfb did not stay up:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    attempt=$((attempt + 1))
done
