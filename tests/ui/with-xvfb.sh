#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an Xvfb display of its own, which ends with it.
set -eu
dir=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
# Xvfb writes its display number once it accepts clients.
while [ ! -s "$dir/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null; then
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done
status=0
DISPLAY=:$(cat "$dir/display") QT_QPA_PLATFORM=xcb "$@" || status=$?
exit $status
