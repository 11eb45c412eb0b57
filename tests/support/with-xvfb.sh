#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an Xvfb display of its own, which ends with it:
#   with-xvfb.sh [--screen WxHxD] command...   (the screen 640x480x24 unless given)
# Servers started side by side with other tests' can trip over each other's compiled keymap
# files and die at start, or as their first client connects; when the server is gone after the
# command failed, the command runs again on a new one, up to three times.
set -eu
screen=640x480x24
if [ "${1:-}" = --screen ]; then
    screen=$2
    shift 2
fi
dir=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
. "$(dirname "$0")/xvfb.sh"

attempt=1
while :; do
    status=0
    if start_xvfb "$dir" "$screen"; then
        DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb "$@" || status=$?
        [ "$status" -ne 0 ] && ! kill -0 "$xvfb" 2>/dev/null || exit "$status"
        wait "$xvfb" 2>/dev/null || true
        xvfb=
    fi
    if [ "$attempt" -ge 3 ]; then
        echo "with-xvfb.sh: Xvfb did not stay up:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    attempt=$((attempt + 1))
done
