#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a network namespace of its own (unshare -rn), with loopback up and the
# link that makes the platform report "online": a veth pair with an address and a default
# route, which Qt 5's generic bearer and GLib's network monitor (which Qt 6 asks) count as a
# working network (the shell twin of OnlineLink). The fixed ports
# 80 and 8090 are free there and need no privileges; an X display is reached through its
# socket file.
#   with-online-link.sh command...
set -eu
if [ "${TALVIK_ONLINE_LINK_INSIDE:-}" != 1 ]; then
    TALVIK_ONLINE_LINK_INSIDE=1 exec unshare -rn "$0" "$@"
fi
unset TALVIK_ONLINE_LINK_INSIDE
# ip lives in /usr/sbin, which an ordinary user's PATH may lack.
ip=$(command -v ip || echo /usr/sbin/ip)
"$ip" link set lo up
"$ip" link add v0 type veth peer name v1
"$ip" addr add 10.77.0.1/24 dev v0
"$ip" link set v1 up
"$ip" link set v0 up
"$ip" route replace default dev v0
exec "$@"
