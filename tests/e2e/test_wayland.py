#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the real talvik-client on native Wayland, under sway.

sway runs headless (no display, no input devices, pixman rendering). It refuses to run as root,
so a root test runs it as nobody with a runtime directory of its own; the client then reaches
it through the absolute path of its socket. A test run by another user runs sway as that user.
The client uses Qt's Wayland platform plugin (qtwayland5) and a private session bus with the
tests' own StatusNotifierWatcher (desktop_services.py). Its menu is driven through dbusmenu
"clicked" events, and sway's window tree (swaymsg get_tree) tells each window's app id and
whether it floats.

Run it under the default Qt integration:
    TALVIK_CLIENT=<build>/talvik-client scripts/with-integration.sh default \
        /usr/bin/python3 tests/e2e/test_wayland.py WaylandTest.test_item_and_floating_dialogs
"""

import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import talvik_e2e as e2e  # noqa: E402
import talvik_bus  # noqa: E402

APP_ID = "talvik-client"
ATSPI_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")
ATSPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
MENU_LABELS = ["currentprinter - none", "currentuser - none", "preference", "exit"]
MENU_SHAPE = ["standard", "standard", "separator", "standard", "separator", "standard"]
OUTPUT_SIZE = (1280, 720)
# What Qt prints when it falls back to its X11 tray code on another platform.
XEMBED_ON_WAYLAND = "systemTrayWindowChanged"


class Sway:
    """A headless sway of the test's own, ended by its PID."""

    def __init__(self, root):
        # Apart from the test's directory, which only its own user may enter.
        self.dir = tempfile.mkdtemp(prefix="talvik-sway-")
        self.runtime_dir = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        config = os.path.join(self.dir, "config")
        with open(config, "w", encoding="utf-8") as f:
            f.write("output HEADLESS-1 resolution %dx%d\n" % OUTPUT_SIZE)
        prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chmod(self.dir, 0o755)
            os.chmod(config, 0o644)
            os.chown(self.runtime_dir, nobody.pw_uid, nobody.pw_gid)
            prefix = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                      "--clear-groups"]
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.dir,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman",
            "WLR_LIBINPUT_NO_DEVICES": "1",
        }
        self._log = open(os.path.join(root, "sway.log"), "wb")
        self.process = subprocess.Popen(prefix + ["sway", "-c", config], env=env,
                                        stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT)
        self.wayland_display = os.path.join(self.runtime_dir, "wayland-1")
        self.ipc_socket = e2e.wait_until(self._ready, 30, "sway's sockets in %s (log: %s)"
                                         % (self.runtime_dir, self._log.name))

    def _ready(self):
        if self.process.poll() is not None:
            raise AssertionError("sway ended with %d, see %s"
                                 % (self.process.returncode, self._log.name))
        names = os.listdir(self.runtime_dir)
        ipc = [n for n in names if n.startswith("sway-ipc.") and n.endswith(".sock")]
        if "wayland-1" in names and ipc:
            path = os.path.join(self.runtime_dir, ipc[0])
            # The IPC socket answers once sway has set up its outputs.
            if self.run("-t", "get_outputs", socket=path, check=False):
                return path
        return None

    def run(self, *args, socket=None, check=True):
        result = subprocess.run(["swaymsg", "-s", socket or self.ipc_socket, "-r"] + list(args),
                                capture_output=True, text=True, timeout=e2e.scaled(20))
        if check and result.returncode != 0:
            raise AssertionError("swaymsg %s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout if result.returncode == 0 else ""

    def windows(self):
        """Every application window: (node, floating) for each, from sway's tree."""
        found = []

        def walk(node, floating):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append((node, floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(json.loads(self.run("-t", "get_tree")), False)
        return found

    def close(self):
        talvik_bus._stop(self.process)
        self._log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class WaylandDesktop:
    """What e2e.Client needs of a desktop: where logs go and the environment of a session."""

    def __init__(self, root, sway):
        self.root = root
        self.home = os.path.join(root, "desktop-home")
        os.makedirs(self.home, mode=0o700)
        self.sway = sway

    def env(self):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "WAYLAND_DISPLAY": self.sway.wayland_display,
            "XDG_SESSION_TYPE": "wayland",
            "QT_QPA_PLATFORM": "wayland",
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.home,
        }

    def close(self):
        """Nothing of its own to end: the compositor is the Sway's."""


class WaylandTest(e2e.DesktopTest):
    """On a headless sway instead of Xvfb, in the network namespace the test started in."""

    root_prefix = "talvik-wayland-"
    private_network = False
    with_bus = True

    def start_desktop(self):
        self.sway = Sway(self.root)
        self.addCleanup(self.sway.close)
        return WaylandDesktop(self.root, self.sway)

    def client_windows(self, pid):
        return [(node, floating) for node, floating in self.sway.windows()
                if node.get("pid") == pid]

    def open_floating_dialog(self, client, menu, index, title):
        """Triggers a menu entry; its dialog must come up in sway as a floating window."""
        menu.click(index)
        node, floating = e2e.wait_until(lambda: self.client_windows(client.process.pid), 20,
                                        "the %s dialog in sway's tree" % title)[0]
        self.assertEqual(node["app_id"], APP_ID)
        # Qt adds the display name to the title of a Wayland window.
        self.assertIn(node["name"], (title, title + " \u2014 Talvik"))
        self.assertTrue(floating, "sway tiled the %s dialog: %r" % (title, node["rect"]))
        width, height = node["rect"]["width"], node["rect"]["height"]
        # Its own size, far from the output's.
        self.assertLess(width, OUTPUT_SIZE[0] * 3 // 4, node["rect"])
        self.assertLess(height, OUTPUT_SIZE[1] // 2, node["rect"])
        return node

    def close_dialog(self, client, node, cancelled_line):
        """What the window's close button does: sway asks the client to close it."""
        before = client.log_lines().count(cancelled_line)
        self.sway.run("[con_id=%d]" % node["id"], "kill")
        e2e.wait_until(lambda: not self.client_windows(client.process.pid), 20,
                       "the dialog to leave sway's tree")
        e2e.wait_until(lambda: client.log_lines().count(cancelled_line) > before, 20,
                       "%r in the client's log" % cancelled_line)

    def test_item_and_floating_dialogs(self):
        """A client started before its tray host: the item comes with the host, with its icon
        and menu; a dialog from that menu floats with the app id of the desktop entry, twice;
        exit from the menu."""
        client = self.start_client(extra_env=dict(self.bus.env(), NO_AT_BRIDGE="1"))
        item = self.bus.wait_item_from_late_host(client)

        properties = item.properties()
        self.assertEqual(properties["Id"], "Talvik")
        sizes = [(w, h) for w, h, data in properties["IconPixmap"] if w > 0 and h > 0 and data]
        self.assertTrue(properties["IconName"] or sizes,
                        "the item carries no icon: IconName=%r, IconPixmap sizes %r"
                        % (properties["IconName"], sizes))
        menu = item.menu()
        entries = menu.entries()
        self.assertEqual([e["type"] for e in entries], MENU_SHAPE)
        actions = [e for e in entries if e["type"] != "separator"]
        self.assertEqual([e["label"] for e in actions], MENU_LABELS)
        self.assertEqual([e["enabled"] for e in actions], [False, False, True, True])

        # Opened again, the dialog gets a new surface, which has to float as well.
        for opening in (1, 2):
            with self.subTest(opening=opening):
                node = self.open_floating_dialog(client, menu, 2, "preference")
                self.close_dialog(client, node, "pref dialog is cancelled.")

        menu.click(3)
        self.assertEqual(client.wait_exit(), 0)
        log = "\n".join(client.log_lines())
        self.assertNotIn(XEMBED_ON_WAYLAND, log)

    @e2e.needs("atspi")
    def test_outcome_seen_without_notification_service(self):
        """A tray host but no notification service: what the client has to tell (here that
        its settings cannot be read) appears in a small window of its own, which sway floats
        where it likes, titles once and a screen reader reads, and goes after its 4 s."""
        os.makedirs(self.home.settings_path)
        self.bus.start_services(notifications=False)
        env = dict(self.desktop.env(), **self.bus.env())
        launcher = subprocess.Popen([ATSPI_BUS_LAUNCHER, "--launch-immediately"], env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(talvik_bus._stop, launcher)
        self.bus.wait_owner("org.a11y.Bus")
        client = self.start_client(extra_env=dict(
            self.bus.env(), QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        node, floating = e2e.wait_until(
            lambda: [(n, f) for n, f in self.client_windows(client.process.pid)
                     if n["name"] == "Talvik"], 20, "the client's own notification window")[0]
        self.assertEqual(node["app_id"], APP_ID)
        self.assertTrue(floating, "sway tiled the notification window: %r" % node["rect"])
        self.assertLess(node["rect"]["width"], OUTPUT_SIZE[0] // 2, node["rect"])
        # sway gives it the keyboard focus, as it gives every new window: a Wayland client
        # cannot decline it (Qt's "does not accept focus" flag goes nowhere there).

        def texts():
            out = subprocess.run(["/usr/bin/python3", ATSPI_TREE, "--texts",
                                  str(client.process.pid), "Talvik"],
                                 env=dict(os.environ, **env), capture_output=True, text=True,
                                 timeout=e2e.scaled(30))
            return json.loads(out.stdout) if out.returncode == 0 and out.stdout else []

        shown = e2e.wait_until(texts, 20, "the notification window in the accessibility tree")
        # The title is the one sway shows in its title bar ("Talvik", the window's name
        # above); the window has no heading of its own to say it again.
        self.assertEqual(len(shown), 1, shown)
        self.assertTrue(shown[0].startswith("The settings in %s could not be read"
                                            % self.home.settings_path), shown)
        e2e.wait_until(lambda: not [n for n, _ in self.client_windows(client.process.pid)
                                    if n["name"] == "Talvik"], 10,
                       "the notification window to go after its 4 s")
        self.assertTrue(client.running())

    @e2e.under_integrations("default", "deepin")
    def test_no_library_debug_output(self):
        """Started at every login, the client writes its own lines to standard error: no debug
        line of DTK's or Qt's categories while QT_LOGGING_RULES is unset (DTK's Wayland tray
        and menu code logs some at every start), and they come back when the user asks."""
        self.bus.start_services()
        typed = {"QT_MESSAGE_PATTERN": "%{type} %{category}: %{message}", "NO_AT_BRIDGE": "1"}

        def run(extra):
            client = self.start_client(extra_env=dict(self.bus.env(), **typed, **extra))
            item = self.bus.wait_item(client.process.pid)
            e2e.wait_until(lambda: [line for line in client.log_lines()
                                    if line.startswith("info default: network ")], 20,
                           "the start-up registration's line in %s" % client.log_path)
            # The menu is exported, and asked for, before the exit.
            item.menu().click(3)
            self.assertEqual(client.wait_exit(), 0)
            return client.log_lines()

        lines = run({})
        library_debug = [line for line in lines if line.startswith(("debug dtk.", "debug qt."))]
        self.assertEqual(library_debug, [], "\n".join(lines))

        # Where DTK has nothing to say at debug level (Debian 12 without Deepin's plugins), Qt's
        # Wayland plugin has.
        lines = run({"QT_LOGGING_RULES": "dtk.*.debug=true;qt.qpa.*.debug=true"})
        self.assertTrue([line for line in lines if line.startswith(("debug dtk.", "debug qt."))],
                        "\n".join(lines))


if __name__ == "__main__":
    e2e.main()
