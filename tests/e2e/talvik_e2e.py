# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real talvik-client binary on a private desktop.

Everything a run touches lives in one temporary directory: an Xvfb display (its socket file is
reachable from any network namespace), the trayer tray host, the client's settings file (placed
through USER, which the client puts after "/home/"), its runtime directory, and loopback HTTP
peers. Each run also gets a network namespace of its own, so the online state is the test's to
choose and fixed ports are free.
"""

import os
import shutil
import sys
import tempfile
import unittest

# What the test scripts use, gathered here from the modules that hold it.
from e2e.client import (CLIENT, CLIENT_CLASS, CONTEXT_LOG_LINE, INSTANCE_LOG_LINE,  # noqa: F401
                        LAST_ATTEMPT, LATE, NO_TRAY, QM_DIR, TRAY_STARTED,
                        WITHOUT_CAPABILITIES, Client, split_registration_text)
from e2e.display import Desktop, images_differ  # noqa: F401
from e2e.home import Home, _ini_quote, _ini_unquote  # noqa: F401
from e2e.menu import MenuWindow  # noqa: F401
from e2e.netns import (NETNS_MARK, enter_private_network_namespace,  # noqa: F401
                       network_go_online, network_link, network_loopback_only)
from e2e.peers import Peer, Request, Simulator, md5_hex, printsim, safe_encode  # noqa: F401
from e2e.timing import FACTOR, scaled, wait_until  # noqa: F401


def test_failed(test):
    """Whether the running test has failed so far; for its clean-ups, which keep a failed run's
    files. (Inside a clean-up, unittest's own outcome flag speaks only of that clean-up.)"""
    result = test._outcome.result
    return any(case is test for case, _ in result.failures + result.errors)


# --- a test case on a private desktop --------------------------------------------------------

class DesktopTest(unittest.TestCase):
    """Each case on a desktop of its own: a scratch directory (kept when the case fails), a
    network namespace with loopback only (network_go_online() adds the online link), a display
    (start_desktop(): Xvfb here), a private session bus when `with_bus` is set, and the user's
    home. Clients started through start_client() are stopped at the end."""

    root_prefix = "talvik-e2e-"
    private_network = True
    with_bus = False
    keep_artifacts = False

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix=self.root_prefix)
        self.addCleanup(self._clean_up_root)
        self.clients = []
        if self.private_network:
            network_loopback_only()
        self.desktop = self.start_desktop()
        self.addCleanup(self.desktop.close)
        if self.with_bus:
            import talvik_bus
            self.bus = talvik_bus.SessionBus(self.root)
            self.addCleanup(self.bus.close)
        self.home = Home(self.root)

    def start_desktop(self):
        return Desktop(self.root)

    def start_client(self, home=None, **kwargs):
        client = Client(self.desktop, home or self.home, name="client%d" % len(self.clients),
                        **kwargs)
        self.clients.append(client)
        self.addCleanup(client.stop)
        return client

    def _clean_up_root(self):
        if test_failed(self):
            print("\nartifacts kept in %s" % self.root, file=sys.stderr)
        elif self.keep_artifacts:
            # Only the screenshots and logs stay, for a person to look at.
            for name in os.listdir(self.root):
                path = os.path.join(self.root, name)
                if os.path.isdir(path):
                    shutil.rmtree(path, ignore_errors=True)
                elif not name.endswith((".png", ".log")):
                    os.remove(path)
            print("\nartifacts kept in %s" % self.root, file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)


# --- the case list ---------------------------------------------------------------------------
# The test methods are the list: the build asks a script for its cases (--list-cases) and
# registers each with CTest, leaving out those whose needs the machine lacks.

def needs(*features):
    """What a case needs beyond its file's tools (for the build to check: "openbox", "atspi")."""
    def mark(method):
        method.needs = features
        return method
    return mark


def under_integrations(*integrations):
    """Runs the case under each named Qt integration (scripts/with-integration.sh) in turn."""
    def mark(method):
        method.integrations = integrations
        return method
    return mark


def _list_cases(module):
    for name in sorted(dir(module)):
        case = getattr(module, name)
        if not (isinstance(case, type) and issubclass(case, unittest.TestCase)):
            continue
        for method_name in sorted(m for m in dir(case) if m.startswith("test_")):
            method = getattr(case, method_name)
            integrations = getattr(method, "integrations", ("default",))
            for integration in integrations:
                short = method_name[len("test_"):]
                if len(integrations) > 1:
                    short += "_" + integration
                print(" ".join([short, "%s.%s" % (name, method_name), integration]
                               + list(getattr(method, "needs", ()))))


def main():
    """The entry point of every e2e script: lists its cases, or runs the ones named."""
    module = sys.modules["__main__"]
    if sys.argv[1:] == ["--list-cases"]:
        _list_cases(module)
        return
    if any(getattr(case, "private_network", False) for case in vars(module).values()
           if isinstance(case, type) and issubclass(case, DesktopTest)):
        enter_private_network_namespace()
    unittest.main(module=module, verbosity=2)
