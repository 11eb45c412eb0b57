# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced (POSIX sh): start_xvfb <dir> [screen] starts an Xvfb display of its own (the screen
# 640x480x24 unless given; its log in <dir>/xvfb.log, its number in <dir>/xvfb.display) and
# sets xvfb (the server's PID) and xvfb_display (":N"); it returns 1 when the server is gone
# before it accepts clients. The caller ends the server.
# with-xvfb.sh and the scripts that need a display for longer than one command use it.

start_xvfb() {
    rm -f "$1/xvfb.display"
    # -noreset: a server that resets as its last client leaves may accept a client during the
    # reset and never serve it.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${2:-640x480x24}" 3>"$1/xvfb.display" \
        2>"$1/xvfb.log" &
    xvfb=$!
    # Xvfb writes its display number once it accepts clients.
    while [ ! -s "$1/xvfb.display" ]; do
        if ! kill -0 "$xvfb" 2>/dev/null; then
            wait "$xvfb" 2>/dev/null || true
            xvfb=
            return 1
        fi
        sleep 0.05
    done
    xvfb_display=:$(cat "$1/xvfb.display")
}

# Servers started side by side can trip over each other's compiled keymap files and die at
# start: up to three attempts.
start_xvfb_retrying() {
    start_xvfb "$@" || start_xvfb "$@" || start_xvfb "$@"
}
