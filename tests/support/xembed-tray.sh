#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs an XEmbed tray host that needs no window manager on $DISPLAY, in place of this process:
# trayer where it is installed (Debian 12 and 13), with the arguments given, else stalonetray
# (the releases after Debian 13 have no trayer), as a strip at the screen's top right.
# Its window's class is "panel" (trayer) or "stalonetray"; wait for it with
#   xdotool search --sync --classname '^(panel|stalonetray)$'
if command -v trayer >/dev/null 2>&1; then
    exec trayer "$@"
fi
# No configuration file of the user's: the same tray wherever the tests run.
exec stalonetray --config /dev/null --geometry 1x1-0+0 --grow-gravity NE --icon-size 24 \
    --kludges force_icons_size
