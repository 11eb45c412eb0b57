# SPDX-License-Identifier: GPL-3.0-or-later
"""The test's own network namespace and the link that makes the platform report "online"."""

import os
import shutil
import subprocess
import sys


NETNS_MARK = "TALVIK_E2E_OUTER_NETNS"
IP = shutil.which("ip") or "/usr/sbin/ip"


def enter_private_network_namespace():
    """Re-executes the calling script inside `unshare -rn` with only loopback up.

    Interfaces are only ever added or removed there, never in the namespace the test was
    started in: the namespace left behind is recorded and checked against.
    """
    if os.environ.get(NETNS_MARK):
        return
    env = dict(os.environ, **{NETNS_MARK: os.readlink("/proc/self/ns/net")})
    script = os.path.abspath(sys.argv[0])
    os.execvpe("unshare", ["unshare", "-rn", sys.executable, script] + sys.argv[1:], env)


def _require_private_namespace():
    outer = os.environ.get(NETNS_MARK)
    if not outer or outer == os.readlink("/proc/self/ns/net"):
        raise RuntimeError("network changes are only made inside the test's own namespace")


def _ip(*args):
    subprocess.run([IP] + list(args), check=True, capture_output=True)


def network_loopback_only():
    _require_private_namespace()
    # Several cases may run in one process: undo what an earlier one added.
    subprocess.run([IP, "link", "del", "v0"], capture_output=True)
    links = subprocess.run([IP, "-o", "link"], check=True, capture_output=True, text=True).stdout
    names = [line.split(":")[1].strip() for line in links.splitlines() if line.strip()]
    if names != ["lo"]:
        raise RuntimeError("expected a fresh namespace with only loopback, found %s" % names)
    _ip("link", "set", "lo", "up")


def network_go_online():
    """A veth pair with an address and a default route: Qt 5's generic bearer then reports the
    network as up, and so does GLib's network monitor for Qt 6, which needs the route."""
    _require_private_namespace()
    _ip("link", "add", "v0", "type", "veth", "peer", "name", "v1")
    _ip("addr", "add", "10.213.0.1/24", "dev", "v0")
    _ip("link", "set", "v0", "up")
    _ip("link", "set", "v1", "up")
    _ip("route", "replace", "default", "dev", "v0")


def network_link(up):
    """Takes the online link added by network_go_online() down or up again: the network goes
    and comes back, as a cable pulled and put back."""
    _require_private_namespace()
    if not up:
        # The route goes first, as a network manager takes it away: the kernel drops it with
        # the link too, but tells no netlink listener (GLib's monitor) of that.
        subprocess.run([IP, "route", "del", "default", "dev", "v0"], capture_output=True)
    _ip("link", "set", "v0", "up" if up else "down")
    if up:
        _ip("route", "replace", "default", "dev", "v0")
