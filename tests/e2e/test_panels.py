#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the real talvik-client as a StatusNotifierItem on a session bus.

Each case runs the client under Xvfb with a private session bus (a dbus-daemon of its own,
with no service directories, so nothing starts on demand) and an SNI host: xfce4-panel, or a
watcher of the tests' own (desktop_services.py), which also records notifications. What the
client exports (the item's properties, the menu over com.canonical.dbusmenu) is read over the
bus, and menu entries are triggered through dbusmenu "clicked" events; dialogs are then driven
with the keyboard only.

Run one case under the default Qt integration:
    TALVIK_CLIENT=<build>/talvik-client scripts/with-integration.sh default \
        /usr/bin/python3 tests/e2e/test_panels.py PanelTest.test_item_under_xfce_panel
Each run re-executes itself in a private network namespace (unshare -rn).
"""

import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import talvik_e2e as e2e  # noqa: E402
import talvik_bus  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ATSPI_TREE = os.path.join(HERE, "atspi_tree.py")
ATSPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
STARTUP_OFFLINE = "network disconnected at application start"
STARTUP_ONLINE = "network connected at application start, check send info now."
WATCHER_ONLINE = "network connected, check send info now"
WATCHER_OFFLINE = "network disconnected"
# What the integration that with-integration.sh chose hands to every program it starts.
INTEGRATION_VARIABLES = ("XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME", "QT_QPA_PLATFORM")
MENU_LABELS = ["currentprinter - none", "currentuser - none", "preference", "exit"]
MENU_SHAPE = ["standard", "standard", "separator", "standard", "separator", "standard"]

# One panel with only the status tray (SNI watcher and host, and an XEmbed tray).
XFCE_PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class PanelTest(e2e.DesktopTest):
    root_prefix = "talvik-panels-"
    with_bus = True

    def start_client(self, **extra):
        env = self.bus.env()
        env["NO_AT_BRIDGE"] = "1"
        for name in INTEGRATION_VARIABLES:
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra)
        return super().start_client(extra_env=env)

    def start_process(self, args, env, name, end=True):
        log = open(os.path.join(self.root, name + ".log"), "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
        if end:
            self.addCleanup(talvik_bus._stop, process)
        return process

    def start_xfce_panel(self):
        """xfce4-panel with the status tray, its settings in a scratch XDG_CONFIG_HOME."""
        config = os.path.join(self.root, "panel-config")
        channels = os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels)
        with open(os.path.join(channels, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
            f.write(XFCE_PANEL_CHANNEL)
        env = self.desktop.env()
        env.update(self.bus.env())
        env.update({"XDG_CONFIG_HOME": config, "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
                    "NO_AT_BRIDGE": "1"})
        # The bus starts nothing on demand: the panel's settings daemon comes first.
        self.start_process([XFCONFD], env, "xfconfd")
        self.bus.wait_owner("org.xfce.Xfconf")
        panel = self.start_process(["xfce4-panel", "--disable-wm-check"], env, "xfce4-panel",
                                   end=False)
        # The status tray runs in a plugin process of the panel's, which owns the watcher.
        plugin = {}
        self.addCleanup(self._end_panel, panel, plugin)
        self.bus.wait_owner(talvik_bus.WATCHER)
        plugin["pid"] = self.bus.owner_pid(talvik_bus.WATCHER)

    def _end_panel(self, panel, plugin):
        # The panel ends its plugin processes as it goes; the plugin only if it outlived it.
        talvik_bus._stop(panel)
        if "pid" not in plugin:
            return
        plugin = plugin["pid"]
        try:
            os.kill(plugin, signal.SIGTERM)
        except ProcessLookupError:
            return
        e2e.wait_until(lambda: not os.path.exists("/proc/%d" % plugin), 10,
                       "the panel's plugin process %d to end" % plugin)

    # --- checks shared by the hosts ----------------------------------------------------------

    def assert_first_run_menu(self, menu):
        entries = menu.entries()
        self.assertEqual([e["type"] for e in entries], MENU_SHAPE)
        actions = [e for e in entries if e["type"] != "separator"]
        self.assertEqual([e["label"] for e in actions], MENU_LABELS)
        self.assertEqual([e["enabled"] for e in actions], [False, False, True, True])

    def assert_identity(self, properties):
        self.assertEqual(properties["Id"], "Talvik")
        self.assertEqual(properties["Title"], "Talvik")
        icon_name, icon_pixmaps, title, text = properties["ToolTip"]
        self.assertEqual(title, "Talvik")

    def assert_has_icon(self, properties):
        sizes = [(w, h) for w, h, data in properties["IconPixmap"] if w > 0 and h > 0 and data]
        self.assertTrue(properties["IconName"] or sizes,
                        "the item carries neither an icon name nor an icon image: IconName=%r, "
                        "IconPixmap sizes %r" % (properties["IconName"], sizes))

    # --- the item under two SNI hosts --------------------------------------------------------

    def test_item_under_xfce_panel(self):
        """xfce4-panel's status tray is the watcher and host; the generic platform theme makes
        the item."""
        self.start_xfce_panel()
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        item = self.bus.wait_item(client.process.pid)
        properties = item.properties()
        self.assert_identity(properties)
        self.assert_first_run_menu(item.menu())
        self.assert_has_icon(properties)

    def test_item_under_late_xfce_panel(self):
        """xfce4-panel, with its XEmbed tray and its host, starts after the client: the icon is
        the item there, as when the panel came first, and no XEmbed icon stays beside it."""
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        client.wait_log(e2e.NO_TRAY)
        time.sleep(e2e.LATE)
        self.start_xfce_panel()
        item = self.bus.wait_item(client.process.pid, timeout=10)
        e2e.wait_until(lambda: client._icon_windows() == [], 10,
                       "no XEmbed icon of the client's in the panel")
        time.sleep(1)
        self.assertEqual(client._icon_windows(), [])
        self.assertEqual(len(self.bus.items_of(client.process.pid)), 1)
        self.assert_identity(item.properties())
        self.assert_first_run_menu(item.menu())
        client.wait_log(e2e.TRAY_STARTED)

    def test_item_under_kde_theme(self):
        """KDE's platform theme (plasma-integration) makes the item, for the tests' watcher."""
        self.bus.start_services()
        client = self.start_client(XDG_CURRENT_DESKTOP="KDE", KDE_SESSION_VERSION="5")
        client.wait_log(STARTUP_OFFLINE)
        item = self.bus.wait_item(client.process.pid)
        properties = item.properties()
        # Only KDE's own item (KStatusNotifierItem) exports these two; Qt's generic one does not.
        self.assertIn("WindowId", properties, "the KDE platform theme did not load")
        self.assertIn("IconThemePath", properties, "the KDE platform theme did not load")
        self.assert_identity(properties)
        self.assert_first_run_menu(item.menu())
        self.assert_has_icon(properties)

    # --- start-up --------------------------------------------------------------------------

    def test_startup_enabling_rule(self):
        """The printer and user entries as the real program enables them at start-up."""
        station = "http://127.0.0.1:9100"
        cases = [
            ("nothing stored", {}, [False, False, True, True]),
            ("a server URL only", {"server_url": "http://127.0.0.1"}, [True, False, True, True]),
            ("a server URL and a print station",
             {"server_url": "http://127.0.0.1", "target_printer": station},
             [True, True, True, True]),
        ]
        self.bus.start_services()
        for name, stored, enabled in cases:
            with self.subTest(name):
                if os.path.exists(self.home.settings_path):
                    os.remove(self.home.settings_path)
                if stored:
                    self.home.write_settings(**stored)
                client = self.start_client()
                client.wait_log(STARTUP_OFFLINE)
                menu = self.bus.wait_item(client.process.pid).menu()
                actions = menu.actions()
                client.stop()
                self.assertEqual([e["enabled"] for e in actions], enabled)

    # --- notifications -----------------------------------------------------------------------

    def sign_in_peers(self):
        """A print station and a sign-in service that welcomes alice, stored as the client's
        settings; the network is up."""
        station = e2e.Peer({"/ipinfo": (200, b'{"code":"200"}'),
                            "/remove": (200, b'{"code":"200"}')})
        self.addCleanup(station.close)
        server = e2e.Peer({"/apis/core/checkuserpassword": (
            200, b'{"code":200,"msg":"welcome","data":{"username":"alice","token":"t"}}')})
        self.addCleanup(server.close)
        self.home.write_settings(server_url=server.url, target_printer=station.url)
        e2e.network_go_online()
        return station, server

    def sign_in(self, open_user_entry, server, count):
        """Signs alice in through the user entry; the count-th sign-in request arrives."""
        open_user_entry()
        self.desktop.find_window_by_name("signin")
        self.desktop.type("alice")
        self.desktop.key("Tab")
        self.desktop.type("secret")
        self.desktop.key("Return")
        server.wait_requests(count)

    def assert_notification(self, note):
        self.assertEqual(note["app_name"], "Talvik")
        self.assertEqual(note["summary"], "Talvik")
        self.assertEqual(note["body"], "welcome")
        self.assertEqual(note["expire_timeout"], 4000)
        self.assertIn("image-data", note["hints"], note)
        self.assertEqual(note["hints"]["image-data"]["width"], 64, note)

    def test_unreadable_settings_notification(self):
        """A FIFO in place of the user's settings file, on a workstation whose administrator set
        the print station: the client neither hangs on it nor withdraws the user at the station.
        It comes up, tells the user once which file could not be read and why, and sends
        nothing."""
        station = e2e.Peer({"/ipinfo": (200, b'{"code":"200"}'),
                            "/remove": (200, b'{"code":"200"}')})
        self.addCleanup(station.close)
        site = os.path.join(self.root, "site-xdg")
        os.makedirs(site)
        with open(os.path.join(site, "talvikclient.ini"), "w", encoding="utf-8") as f:
            f.write("[General]\nserver_url=http://127.0.0.1:9\ntarget_printer=%s\n" % station.url)
        os.mkfifo(self.home.settings_path)
        e2e.network_go_online()
        self.bus.start_services()
        client = self.start_client(XDG_CONFIG_DIRS=site)
        self.bus.wait_item(client.process.pid)
        notes = e2e.wait_until(self.bus.notifications, 20, "a Notify call")
        self.assertEqual(len(notes), 1, notes)
        self.assertEqual(notes[0]["summary"], "Talvik")
        self.assertIn("The settings in %s could not be read: not a regular file."
                      % self.home.settings_path, notes[0]["body"])
        self.assertIn("sends nothing to the print station", notes[0]["body"])
        client.wait_log("network connected at application start, nothing sent until a choice "
                        "is confirmed, as this file was not read in full: \"%s\""
                        % self.home.settings_path)
        time.sleep(0.5)
        self.assertEqual(station.received(), [])
        self.assertTrue(client.running())

    def test_sign_in_notification(self):
        """A sign-in's outcome goes to the session's notification service once, with the
        printer icon."""
        _, server = self.sign_in_peers()
        self.bus.start_services()
        client = self.start_client()
        client.wait_log(STARTUP_ONLINE)
        menu = self.bus.wait_item(client.process.pid).menu()
        self.sign_in(lambda: menu.click(1), server, 1)
        client.wait_log("send ip info succeed.")
        notes = e2e.wait_until(self.bus.notifications, 20, "a Notify call")
        self.assertEqual(len(notes), 1, notes)
        note = notes[0]
        self.assertEqual(note["app_name"], "Talvik")
        self.assertEqual(note["summary"], "Talvik")
        self.assertEqual(note["body"], "welcome")
        self.assertEqual(note["expire_timeout"], 4000)
        image = [k for k in ("image-data", "image_data", "icon_data", "image-path", "image_path")
                 if k in note["hints"]]
        self.assertTrue(note["app_icon"] or image,
                        "the notification carries no icon: app_icon=%r, hints %r"
                        % (note["app_icon"], sorted(note["hints"])))
        self.assertTrue(client.running())

    # --- the registration's state ------------------------------------------------------------

    def registration_station(self, port=0):
        station = e2e.Peer({"/ipinfo": (200, b'{"code":"200"}'),
                            "/remove": (200, b'{"code":"200"}')}, port=port)
        self.addCleanup(station.close)
        return station

    def network_round_trip(self, client):
        """The network goes and comes back; the watcher registers again."""
        gone = client.log_lines().count(WATCHER_OFFLINE)
        back = client.log_lines().count(WATCHER_ONLINE)
        e2e.network_link(False)
        e2e.wait_until(lambda: client.log_lines().count(WATCHER_OFFLINE) > gone, 20,
                       "the client to see the network go")
        e2e.network_link(True)
        e2e.wait_until(lambda: client.log_lines().count(WATCHER_ONLINE) > back, 20,
                       "the client to see the network come back")

    def wait_item_state(self, item, state, marked, since):
        """The item's tooltip says `state` under "Talvik", with the time of an attempt made
        after `since`; a failed attempt is its attention state, with the printer marked."""
        def current():
            title, text = item.tooltip()
            return text.rpartition("\n")[0] == state and (title, text)
        title, text = e2e.wait_until(current, 20, "the tooltip to say %r (has %r)"
                                     % (state, item.tooltip()))
        self.assertEqual(title, "Talvik")
        _, attempted = e2e.split_registration_text(text)
        self.assertGreaterEqual(attempted, int(since))
        self.assertLessEqual(attempted, time.time() + 1)
        properties = item.properties()
        self.assertEqual(properties["Status"], "NeedsAttention" if marked else "Active")
        icons = {(w, h): bytes(data) for w, h, data in properties["IconPixmap"]}
        attention = {(w, h): bytes(data) for w, h, data in properties["AttentionIconPixmap"]}
        if marked:
            self.assertEqual(sorted(attention), sorted(icons))
            for size, data in attention.items():
                self.assertNotEqual(data, icons[size], "the attention icon %r is unmarked" % (size,))
        else:
            self.assertEqual(attention, {})

    def test_registration_state_on_the_item(self):
        """The program's own item (its host comes after the client) has the tooltip's title
        and its text, which says what came of each exchange with the print station, and a
        failed one puts the item in its attention state, until the next success: a success, a
        refusal, a dead station, a success again, and a withdrawal as the user signs out."""
        station = self.registration_station()
        port = station.port
        url = station.url
        self.home.write_settings(server_url="http://127.0.0.1:9", target_printer=url,
                                 current_user="alice")
        e2e.network_go_online()
        started = time.time()
        client = self.start_client(QT_BEARER_POLL_TIMEOUT="200")
        client.wait_log(STARTUP_ONLINE)
        item = self.bus.wait_item_from_late_host(client)
        first_icon = item.properties()["IconPixmap"]
        registered = "Registered at %s for alice." % url
        self.wait_item_state(item, registered, False, started)
        signals = item.signals()

        station.routes["/ipinfo"] = (200, b'{"code":"500"}')
        since = time.time()
        self.network_round_trip(client)
        self.wait_item_state(item, "Not registered: the print station %s refused the "
                             "registration for alice." % url, True, since)
        e2e.wait_until(lambda: {"NewToolTip", "NewStatus", "NewAttentionIcon"}
                       <= set(signals.received()), 10,
                       "the item's signals (has %r)" % signals.received())

        station.close()
        since = time.time()
        self.network_round_trip(client)
        self.wait_item_state(item, "Not registered: the print station %s could not be reached "
                             "to register alice." % url, True, since)

        station = self.registration_station(port)
        since = time.time()
        self.network_round_trip(client)
        self.wait_item_state(item, registered, False, since)
        # Marked once for both failures, and cleared once: the host fetches the icon no more.
        self.assertEqual(signals.received().count("NewStatus"), 2, signals.received())
        self.assertEqual(signals.received().count("NewAttentionIcon"), 2, signals.received())
        self.assertEqual(item.properties()["IconPixmap"], first_icon)

        # Signing out: the name's field emptied, and Return.
        since = time.time()
        self.open_dialog(item.menu(), 1, "signin")
        self.desktop.key("shift+Tab", "ctrl+a", "BackSpace", "Return")
        self.wait_closed("signin")
        client.wait_log("remove username succeed.")
        self.wait_item_state(item, "Not registered: nobody is signed in. The registration at %s "
                             "was withdrawn." % url, False, since)
        self.assertEqual([r.target for r in station.received()][-1], "/remove")
        self.assertTrue(client.running())

    def test_registration_state_on_qt_item(self):
        """A host there from the start takes Qt's own item, which has one tooltip text: the
        title holds "Talvik" and the state under it, and a failed attempt marks the item's
        icon until the next success."""
        station = self.registration_station()
        station.routes["/ipinfo"] = (200, b'{"code":"500"}')
        url = station.url
        self.home.write_settings(server_url="http://127.0.0.1:9", target_printer=url,
                                 current_user="alice")
        e2e.network_go_online()
        self.bus.start_services()
        client = self.start_client(QT_BEARER_POLL_TIMEOUT="200")
        client.wait_log(STARTUP_ONLINE)
        item = self.bus.wait_item(client.process.pid)

        def says(state):
            return lambda: item.tooltip()[0].rpartition("\n")[0] == "Talvik\n" + state
        e2e.wait_until(says("Not registered: the print station %s refused the registration "
                            "for alice." % url), 20,
                       "the refusal in the tooltip (has %r)" % (item.tooltip(),))
        marked = item.properties()["IconPixmap"]
        station.routes["/ipinfo"] = (200, b'{"code":"200"}')
        self.network_round_trip(client)
        e2e.wait_until(says("Registered at %s for alice." % url), 20,
                       "the registration in the tooltip (has %r)" % (item.tooltip(),))
        e2e.wait_until(lambda: item.properties()["IconPixmap"] != marked, 10,
                       "the mark to leave the item's icon")
        self.assertNotIn(e2e.NO_TRAY, client.log_lines())

    def client_windows(self, client):
        """The client's top-level windows over AT-SPI, tooltips with their texts."""
        env = dict(os.environ)
        env.update(self.desktop.env())
        env.update(self.bus.env())
        out = subprocess.run(["/usr/bin/python3", ATSPI_TREE, "--windows",
                              str(client.process.pid)], env=env, capture_output=True, text=True,
                             timeout=e2e.scaled(30))
        return json.loads(out.stdout) if out.returncode == 0 and out.stdout else []

    def hovered_tooltip(self, client):
        """What Qt shows as the pointer rests on the docked icon: the tooltip's text."""
        self.desktop.move(0, 700)
        e2e.wait_until(lambda: not self.tip_windows(client), 20,
                       "the last tooltip to go")
        x, y, width, height = self.desktop.geometry(client.icon)
        self.desktop.move(x + width // 2, y + height // 2)
        # Moving within the icon wakes Qt's tooltip up. Right after a dialog closed, Qt takes
        # the first moves for the pointer's entering the icon anew: move again until it shows.
        deadline = time.monotonic() + e2e.scaled(20)
        step = 0
        while not self.tip_windows(client):
            if time.monotonic() > deadline:
                raise AssertionError("no tooltip at the docked icon")
            step += 1
            self.desktop.move(x + width // 2 + step % 3, y + height // 2 + step % 2)
            try:
                e2e.wait_until(lambda: self.tip_windows(client), 2, "the icon's tooltip")
            except AssertionError:
                pass
        tips = e2e.wait_until(
            lambda: [w["name"] for w in self.client_windows(client)
                     if w["name"].startswith("Talvik\n")], 20,
            "the tooltip in the accessibility tree (has %r)" % self.client_windows(client))
        self.desktop.move(0, 700)
        return tips[0]

    def icon_marks(self, client):
        """The icon's pixels in the badge's red, which the printer never has."""
        _, _, rows = self.desktop.pixels(client.icon)
        return sum(1 for row in rows for r, g, b in row if r > 170 and g < 90 and b < 90)

    def wait_xembed_state(self, client, state, marked, since):
        """The tooltip Qt shows at the docked icon says "Talvik", then `state` with the time of
        an attempt made after `since`; the icon carries the mark while the attempt failed."""
        def current():
            text = self.hovered_tooltip(client)
            return text.rpartition("\n")[0] == "Talvik\n" + state and text
        text = e2e.wait_until(current, 60, "the tooltip to say %r" % state)
        _, attempted = e2e.split_registration_text(text)
        self.assertGreaterEqual(attempted, int(since))
        if marked:
            self.assertGreater(self.icon_marks(client), 10)
        else:
            self.assertEqual(self.icon_marks(client), 0)

    @e2e.needs("atspi")
    def test_registration_state_at_xembed_icon(self):
        """Docked in an XEmbed tray (no watcher on the bus), the icon's tooltip, as Qt shows it
        on hovering, says what came of the last exchange, and the icon carries a mark after a
        refusal and a dead station, which the next success takes away again; signing out
        withdraws the registration, unmarked."""
        station = self.registration_station()
        port = station.port
        url = station.url
        station.routes["/ipinfo"] = (200, b'{"code":"500"}')
        self.home.write_settings(server_url="http://127.0.0.1:9", target_printer=url,
                                 current_user="alice")
        e2e.network_go_online()
        self.desktop.start_tray()
        self.bus.start_services(watcher=False)
        started = time.time()
        client = self.start_client(QT_BEARER_POLL_TIMEOUT="200", **self.start_accessibility())
        client.wait_icon()
        client.wait_log(STARTUP_ONLINE)
        client.wait_log("send ip info failed.")
        self.wait_xembed_state(client, "Not registered: the print station %s refused the "
                               "registration for alice." % url, True, started)

        station.close()
        since = time.time()
        self.network_round_trip(client)
        self.wait_xembed_state(client, "Not registered: the print station %s could not be "
                               "reached to register alice." % url, True, since)

        station = self.registration_station(port)
        since = time.time()
        self.network_round_trip(client)
        self.wait_xembed_state(client, "Registered at %s for alice." % url, False, since)

        # Signing out from Qt's menu at the icon: the name's field emptied, and Return.
        since = time.time()
        client.open_menu().click_entry(1)
        window = self.desktop.find_window_by_name("signin")
        e2e.wait_until(lambda: self.desktop.focused_window() in self.desktop.family(window), 20,
                       "the signin dialog to take the keyboard focus")
        self.desktop.key("shift+Tab", "ctrl+a", "BackSpace", "Return")
        self.wait_closed("signin")
        client.wait_log("remove username succeed.")
        self.wait_xembed_state(client, "Not registered: nobody is signed in. The registration "
                               "at %s was withdrawn." % url, False, since)
        self.assertEqual(self.bus.registered_items(), [])

    # --- what a screen reader reads ----------------------------------------------------------

    def read_inputs(self, client, title):
        """The inputs of the client's window titled so, as read over AT-SPI."""
        env = dict(os.environ)
        env.update(self.desktop.env())
        env.update(self.bus.env())

        def read():
            out = subprocess.run(["/usr/bin/python3", ATSPI_TREE, str(client.process.pid), title],
                                 env=env, capture_output=True, text=True, timeout=e2e.scaled(30))
            return json.loads(out.stdout) if out.returncode == 0 and out.stdout else []
        return e2e.wait_until(read, 30, "the %s dialog in the accessibility tree" % title)

    def assert_named_after_labels(self, inputs, expected):
        """Each input by role and name, in order; each is labelled by the label of that name."""
        self.assertEqual([(i["role"], i["name"]) for i in inputs], expected)
        for field in inputs:
            # The placeholder may describe a field, but never names it.
            self.assertNotEqual(field["name"], field["description"], field)
            if field["role"] != "table":
                self.assertEqual(field["labelled_by"], [field["name"]], field)

    @e2e.needs("atspi")
    def test_screen_reader_names(self):
        """Over AT-SPI, every field, check box and the device table of the four dialogs is
        named after its label and linked to it."""
        simulator = e2e.Simulator()
        self.addCleanup(simulator.close)
        self.home.write_settings(server_url=simulator.server_url,
                                 target_printer=simulator.station_url)
        self.bus.start_services()
        # An accessibility bus of the test's own, announced on the private session bus.
        env = self.desktop.env()
        env.update(self.bus.env())
        self.start_process([ATSPI_BUS_LAUNCHER, "--launch-immediately"], env, "at-spi-bus")
        self.bus.wait_owner("org.a11y.Bus")
        client = self.start_client(QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        client.wait_log(STARTUP_OFFLINE)
        menu = self.bus.wait_item(client.process.pid).menu()

        self.open_dialog(menu, 2, "preference")
        self.assert_named_after_labels(self.read_inputs(client, "preference"),
                                       [("text", "serverurl")])
        self.desktop.key("Escape")
        self.wait_closed("preference")

        self.open_dialog(menu, 1, "signin")
        self.assert_named_after_labels(self.read_inputs(client, "signin"),
                                       [("text", "username"), ("password text", "password")])
        self.desktop.key("Escape")
        self.wait_closed("signin")

        self.open_dialog(menu, 0, "printerinfo")
        self.assert_named_after_labels(self.read_inputs(client, "printerinfo"),
                                       [("check box", "HTTPS"), ("text", "IP"), ("text", "port"),
                                        ("check box", "directoutputdevice")])
        # From the address field to the direct-output box, which opens the device list.
        self.desktop.key("Tab", "Tab", "space")
        self.desktop.find_window_by_name("directprinter")
        self.assert_named_after_labels(self.read_inputs(client, "directprinter"),
                                       [("table", "directprinter")])
        self.desktop.key("Escape")
        self.wait_closed("directprinter")
        self.desktop.key("Escape")
        self.wait_closed("printerinfo")

    def test_printer_dialog_cancelled_during_device_query(self):
        """The printer dialog closed while the quota service has not answered yet: when the
        answer comes, no device list appears and nothing is stored."""
        answer = threading.Event()
        self.addCleanup(answer.set)
        devices = json.dumps({"code": 200, "data": e2e.Simulator.DEVICES}).encode()
        quota = e2e.Peer({"/quota/findDeviceInfo?isRoam=0": (200, devices, answer)}, port=8090)
        self.addCleanup(quota.close)
        self.home.write_settings(server_url="http://127.0.0.1")
        self.bus.start_services()
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        menu = self.bus.wait_item(client.process.pid).menu()

        self.open_dialog(menu, 0, "printerinfo")
        # From the address field to the direct-output box: the device query starts.
        self.desktop.key("Tab", "Tab", "space")
        quota.wait_requests(1)
        self.desktop.key("Escape")
        self.wait_closed("printerinfo")
        answer.set()
        client.wait_log("direct printer dialog result rejected")
        client.wait_log("printer dialog is cancelled")
        self.assertEqual(self.desktop.windows_named("directprinter"), [])
        self.assertNotIn("direct_info", self.home.read_settings())
        self.assertNotIn("target_printer", self.home.read_settings())

    # --- scaling -----------------------------------------------------------------------------

    def test_dialog_size_at_192_dpi(self):
        """An X screen at 192 dpi (Xft.dpi, as a HiDPI laptop's desktop sets it) shows the
        printer dialog at twice its size, about 900 x 670, under Qt's own integration too."""
        self.home.write_settings(server_url="http://127.0.0.1")
        self.desktop.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                         "RESOURCE_MANAGER", "Xft.dpi:\t192\n")
        self.bus.start_services()
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        menu = self.bus.wait_item(client.process.pid).menu()
        window = self.open_dialog(menu, 0, "printerinfo")
        _, _, width, height = self.desktop.geometry(window)
        self.assertTrue(850 <= width <= 950 and 620 <= height <= 720,
                        "the printer dialog is %d x %d at 192 dpi" % (width, height))

    # --- a tray that starts after the client ------------------------------------------------

    def test_late_watcher_without_xembed_tray(self):
        """No tray at start: the client says so; a watcher with a host comes later and the
        icon appears there as an item, with its menu, which follows the flows' relabelling."""
        _, server = self.sign_in_peers()
        client = self.start_client()
        client.wait_log(STARTUP_ONLINE)
        item = self.bus.wait_item_from_late_host(client)
        properties = item.properties()
        self.assert_identity(properties)
        self.assert_has_icon(properties)
        sizes = sorted((w, h) for w, h, data in properties["IconPixmap"] if len(data) == w * h * 4)
        self.assertEqual(sizes, [(22, 22), (64, 64)])
        menu = item.menu()
        self.assertEqual([e["type"] for e in menu.entries()], MENU_SHAPE)
        self.assertEqual([(e["label"], e["enabled"]) for e in menu.actions()],
                         [("currentprinter - 127.0.0.1", True), ("currentuser - none", True),
                          ("preference", True), ("exit", True)])

        self.sign_in(lambda: menu.click(1), server, 1)
        notes = e2e.wait_until(self.bus.notifications, 20, "a Notify call")
        self.assertEqual(len(notes), 1, notes)
        self.assert_notification(notes[0])
        e2e.wait_until(lambda: menu.actions()[1]["label"] == "currentuser - alice", 20,
                       "the exported user entry relabelled (has %r)" % menu.actions())
        self.assertEqual(len(self.bus.registered_items()), 1, self.bus.registered_items())
        self.assertEqual(client.log_lines().count(e2e.NO_TRAY), 1)
        self.assertEqual(client.log_lines().count(e2e.TRAY_STARTED), 1)

        # The activations report their reasons as the XEmbed icon's do.
        for method, line in (("Activate", "on Activated, reason:  3"),
                             ("SecondaryActivate", "on Activated, reason:  4"),
                             ("ContextMenu", "on Activated, reason:  1")):
            self.bus.call(item.service, item.path, talvik_bus.ITEM_INTERFACE, method,
                          talvik_bus.GLib.Variant("(ii)", (0, 0)), None)
            client.wait_log(line)
        menu.click(3)
        self.assertEqual(client.wait_exit(), 0)

    def test_late_watcher_with_xembed_tray(self):
        """Docked in an XEmbed tray, the icon moves to the item when a watcher with a host
        comes: the docked icon leaves once the watcher has the item, so one icon is there all
        the time; notifications go to the service that is now there."""
        _, server = self.sign_in_peers()
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_ONLINE)
        time.sleep(e2e.LATE)
        self.bus.start_services()
        item = self.bus.wait_item(client.process.pid, timeout=10)
        e2e.wait_until(lambda: client._icon_windows() == [], 10,
                       "the docked icon to leave the XEmbed tray")
        self.sign_in(lambda: item.menu().click(1), server, 1)
        notes = e2e.wait_until(self.bus.notifications, 20, "a Notify call")
        self.assertEqual(len(notes), 1, notes)
        self.assert_notification(notes[0])
        self.assertEqual(len(self.bus.items_of(client.process.pid)), 1)
        self.assertEqual(client._icon_windows(), [])
        self.assertEqual(self.tip_windows(client), [])
        self.assertNotIn(e2e.NO_TRAY, client.log_lines())

    def test_watcher_without_host_and_xembed_tray(self):
        """A watcher that no panel draws for (some program started it) and an XEmbed tray: the
        icon docks there and stays the only one, whatever Qt made of it (Debian 13's Qt makes
        an item for any watcher); when a host registers later, the icon becomes its item."""
        self.desktop.start_tray()
        self.bus.start_services(host=False)
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        icon = client.wait_icon()
        # Time for a wrong item to register and for a late change of mind.
        time.sleep(2)
        self.assertEqual(client._icon_windows(), [icon])
        self.assertEqual(self.bus.items_of(client.process.pid), [])
        self.assertNotIn(e2e.NO_TRAY, client.log_lines())
        # Qt's own menu at the docked icon, with its four entries.
        self.assertEqual(len(client.open_menu().centres), 4)
        self.desktop.key("Escape")

        self.bus.register_host()
        item = self.bus.wait_item(client.process.pid, timeout=10)
        e2e.wait_until(lambda: client._icon_windows() == [], 10,
                       "the docked icon to leave the XEmbed tray")
        self.assert_identity(item.properties())
        self.assert_first_run_menu(item.menu())

    def test_xembed_tray_and_host_after_client(self):
        """Nothing at start; then an XEmbed tray and a watcher with a host come, the tray first
        (as GNOME's AppIndicator extension switched on after login brings both): the icon ends
        as the item, not as an icon in the XEmbed tray, and one icon is there; also after the
        host restarts."""
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        client.wait_log(e2e.NO_TRAY)
        time.sleep(e2e.LATE)
        self.desktop.start_tray()
        self.bus.start_services()
        item = self.bus.wait_item(client.process.pid, timeout=10)
        e2e.wait_until(lambda: client._icon_windows() == [], 10,
                       "no icon of the client's in the XEmbed tray")
        time.sleep(1)
        self.assertEqual(client._icon_windows(), [])
        self.assertEqual(len(self.bus.items_of(client.process.pid)), 1)
        self.assert_identity(item.properties())
        self.assert_first_run_menu(item.menu())
        self.assertEqual(client.log_lines().count(e2e.NO_TRAY), 1)
        self.assertEqual(client.log_lines().count(e2e.TRAY_STARTED), 1)

        # The host restarts (the extension switched off and on): the XEmbed tray has the icon
        # meanwhile, and the item takes over again when the host is back.
        talvik_bus._stop(self.bus.services)
        client.wait_icon(timeout=10)
        self.assertEqual(self.bus.registered_items(), [])
        self.bus.start_services()
        self.bus.wait_item(client.process.pid, timeout=10)
        e2e.wait_until(lambda: client._icon_windows() == [], 10,
                       "the docked icon to leave the XEmbed tray again")
        self.assertEqual(client.log_lines().count(e2e.NO_TRAY), 1)

    def wait_scan(self, scans):
        e2e.wait_until(lambda: len(self.bus.recorded(talvik_bus.WATCHER, "scan-done")) >= scans,
                       10, "the watcher's scan of the bus")

    def assert_one_item(self, client):
        """The watcher keeps one item, the client's, whichever way it found it."""
        time.sleep(1)
        items = self.bus.registered_items()
        scanned = self.bus.recorded(talvik_bus.WATCHER, "scanned")
        self.assertEqual(len(items), 1, "the watcher keeps %r (found by its scan: %r)"
                         % (items, [s["argument"] for s in scanned]))
        self.assertEqual(len(self.bus.items_of(client.process.pid)), 1)

    def test_one_item_under_a_scanning_watcher(self):
        """GNOME's AppIndicator extension switched on after the client: at its start it scans
        the bus for objects with the item interface, besides taking registrations, and keys
        every item by a name of its connection's; what it finds both ways is one item, also
        when it is switched off and on again while the client runs."""
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        client.wait_log(e2e.NO_TRAY)
        self.bus.start_services(scanning=True)
        item = self.bus.wait_item(client.process.pid, timeout=10)
        self.wait_scan(1)
        self.assert_one_item(client)
        self.assert_identity(item.properties())
        self.assert_first_run_menu(item.menu())

        talvik_bus._stop(self.bus.services)
        e2e.wait_until(lambda: not self.bus.has_owner(talvik_bus.WATCHER), 10,
                       "the watcher to leave")
        time.sleep(1)
        self.bus.start_services(scanning=True)
        item = self.bus.wait_item(client.process.pid, timeout=10)
        self.wait_scan(2)
        self.assert_one_item(client)
        self.assert_first_run_menu(item.menu())
        self.assertEqual(client.log_lines().count(e2e.NO_TRAY), 1)

    def test_one_item_when_a_scanning_watcher_was_there_first(self):
        """The extension on before the client (as after login): one item too, whoever makes
        it (Qt makes its own where a watcher with a host is there at its first icon)."""
        self.bus.start_services(scanning=True)
        self.wait_scan(1)
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        item = self.bus.wait_item(client.process.pid, timeout=10)
        self.assert_one_item(client)
        self.assert_identity(item.properties())
        self.assert_first_run_menu(item.menu())

    def tip_windows(self, client):
        return [w for w in self.desktop.visible_windows(e2e.CLIENT_CLASS)
                if "TOOLTIP" in self.desktop.window_type(w)]

    def test_notification_service_crashes(self):
        """The service ends inside its first Notify: that outcome shows in Qt's balloon at the
        docked icon, and the next one reaches the service once it runs again."""
        _, server = self.sign_in_peers()
        self.desktop.start_tray()
        self.bus.start_services(watcher=False, crash_in_notify=True)
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_ONLINE)
        self.sign_in(lambda: client.open_menu().click_entry(1), server, 1)
        e2e.wait_until(lambda: self.tip_windows(client), 20,
                       "Qt's balloon after the service crashed (log %r)" % client.log_lines())
        self.assertEqual(len(self.bus.notifications()), 1)
        self.bus.start_services(watcher=False)
        self.sign_in(lambda: client.open_menu().click_entry(1), server, 2)
        notes = e2e.wait_until(lambda: len(self.bus.notifications()) >= 2
                               and self.bus.notifications(), 20, "a second Notify call")
        self.assertEqual(len(notes), 2, notes)
        self.assert_notification(notes[1])
        self.assertTrue(client.running())

    # --- outcomes that no notification service shows -----------------------------------------

    def start_accessibility(self):
        """An accessibility bus of the test's own, announced on the private session bus; the
        environment that makes the client speak on it."""
        env = self.desktop.env()
        env.update(self.bus.env())
        self.start_process([ATSPI_BUS_LAUNCHER, "--launch-immediately"], env, "at-spi-bus")
        self.bus.wait_owner("org.a11y.Bus")
        return {"QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def shown_texts(self, client, title):
        """The texts a window of the client's titled so shows, as read over AT-SPI."""
        env = dict(os.environ)
        env.update(self.desktop.env())
        env.update(self.bus.env())
        out = subprocess.run(["/usr/bin/python3", ATSPI_TREE, "--texts", str(client.process.pid),
                              title], env=env, capture_output=True, text=True, timeout=e2e.scaled(30))
        return json.loads(out.stdout) if out.returncode == 0 and out.stdout else []

    def assert_outcome_in_own_window(self, notification_service):
        """An SNI host (the tests' watcher, no XEmbed tray, so Qt's icon is an item whose
        balloon would be one more Notify call) and a notification service that is absent, fails
        or crashes: the sign-in's outcome appears in the client's own window, which takes no
        keyboard focus and goes after its 4 s."""
        _, server = self.sign_in_peers()
        self.bus.start_services(notifications=False)
        if notification_service is not None:
            self.bus.start_services(watcher=False, **notification_service)
        client = self.start_client(**self.start_accessibility())
        client.wait_log(STARTUP_ONLINE)
        menu = self.bus.wait_item(client.process.pid).menu()
        self.sign_in(lambda: menu.click(1), server, 1)
        window = self.desktop.find_window_by_name("Talvik")
        self.assertIn(window, self.desktop.visible_windows(e2e.CLIENT_CLASS))
        self.assertIn("NOTIFICATION", self.desktop.window_type(window))
        texts = e2e.wait_until(lambda: self.shown_texts(client, "Talvik"), 20,
                               "the notification window in the accessibility tree")
        self.assertEqual(texts, ["Talvik", "welcome"])
        # At the top right of the screen (1024 pixels wide).
        x, y, width, _ = self.desktop.geometry(window)
        self.assertLess(y, 50, (x, y, width))
        self.assertGreater(x + width, 1024 - 50, (x, y, width))
        self.assertNotEqual(self.desktop.focused_window(), window)
        self.assertEqual(len(self.bus.notifications()), 0 if notification_service is None else 1)
        e2e.wait_until(lambda: not self.desktop.windows_named("Talvik"), 10,
                       "the notification window to go after its 4 s")
        self.assertTrue(client.running())
        client.stop()

    @e2e.needs("atspi")
    def test_outcome_seen_without_notification_service(self):
        self.assert_outcome_in_own_window(None)

    @e2e.needs("atspi")
    def test_outcome_seen_when_notification_service_fails(self):
        self.assert_outcome_in_own_window({"fail_in_notify": True})

    @e2e.needs("atspi")
    def test_outcome_seen_when_notification_service_crashes(self):
        self.assert_outcome_in_own_window({"crash_in_notify": True})

    # --- a first run by keyboard alone -------------------------------------------------------

    def open_dialog(self, menu, index, title):
        """Triggers a menu entry and waits for its dialog to have the keyboard."""
        menu.click(index)
        window = self.desktop.find_window_by_name(title)
        e2e.wait_until(lambda: self.desktop.focused_window() in self.desktop.family(window), 20,
                       "the %s dialog to take the keyboard focus" % title)
        return window

    def wait_closed(self, title):
        e2e.wait_until(lambda: not self.desktop.windows_named(title), 20,
                       "the %s dialog to close" % title)

    def wait_settings(self, what, predicate):
        e2e.wait_until(lambda: predicate(self.home.read_settings()), 20,
                       "%s in the settings file (has %r)" % (what, self.home.read_settings()))
        return self.home.read_settings()

    def wait_notifications(self, count):
        return e2e.wait_until(lambda: len(self.bus.notifications()) >= count
                              and self.bus.notifications(), 20,
                              "notification %d (have %r)" % (count, self.bus.notifications()))

    def assert_integration(self, client):
        """The Qt integration that with-integration.sh chose is the one the client runs on."""
        deepin = os.environ.get("QT_QPA_PLATFORMTHEME") == "deepin"
        with open("/proc/%d/maps" % client.process.pid, encoding="utf-8") as f:
            maps = f.read()
        for plugin in ("libdxcb.so", "libchameleon.so"):
            self.assertEqual(plugin in maps, deepin,
                             "%s %s in the client" % (plugin, "missing" if deepin else "loaded"))

    # --- check boxes show their state -------------------------------------------------------

    def box_cell(self, rows, row):
        """The pixels of the check box in the printer dialog's form row `row` (from 0): right of
        the row's 100 px label and its 30 px spacing, over the row's 50 px height."""
        top = 10 + row * (50 + 20)
        return [line[10 + 100 + 30 - 4:10 + 100 + 30 + 28] for line in rows[top:top + 50]]

    @staticmethod
    def drawn(cell, background):
        """How many pixels of the cell stand out from the dialog's background."""
        return sum(1 for line in cell for pixel in line
                   if max(abs(a - b) for a, b in zip(pixel, background)) > 48)

    @e2e.under_integrations("deepin")
    def test_check_boxes_show_their_state(self):
        """Ticked and unticked boxes are drawn, 2 s after the change (the chameleon style
        animates it), on an ordinary desktop of a machine with Deepin's integration installed,
        where DTK applies that style too, and in a Deepin session: the HTTPS box unticked, then
        ticked by a click, and the direct-output box ticked from the stored device."""
        self.bus.start_services()
        self.home.write_settings(
            server_url="http://127.0.0.1", target_printer="http://192.168.10.20:8077",
            direct_info='{"brand":"Acme","deviceName":"Hall","ip":"10.1.2.3"}')
        sessions = {"ordinary desktop": {},
                    "Deepin session": {name: os.environ[name] for name in INTEGRATION_VARIABLES
                                       if name in os.environ}}
        for session, integration in sessions.items():
            with self.subTest(session=session):
                env = dict(self.bus.env(), NO_AT_BRIDGE="1", **integration)
                # Not PanelTest's own, which hands on the Deepin session's variables.
                client = e2e.DesktopTest.start_client(self, extra_env=env)
                try:
                    self.assert_boxes_drawn(client)
                finally:
                    client.stop()

    def assert_boxes_drawn(self, client):
        self.bus.wait_item(client.process.pid).menu().click(0)
        dialog = self.desktop.find_window_by_name("printerinfo")
        x, y, _, _ = self.desktop.geometry(dialog)
        time.sleep(2)  # the steady state, after any animation of the style's
        _, _, before = self.desktop.pixels(dialog)
        background = before[5][5]
        self.desktop.click(x + 10 + 100 + 30 + 8, y + 10 + 25)
        time.sleep(2)
        _, _, after = self.desktop.pixels(dialog)
        # Kept with the logs when the case fails.
        self.desktop.screenshot(dialog, os.path.join(
            self.root, "printer-dialog-%d.png" % len(self.clients)))

        unticked, ticked = self.box_cell(before, 0), self.box_cell(after, 0)
        stored = self.box_cell(after, 3)
        self.assertGreater(self.drawn(unticked, background), 20, "the unticked box")
        self.assertGreater(self.drawn(ticked, background), 20, "the ticked box")
        self.assertGreater(self.drawn(stored, background), 20, "the stored ticked box")
        changed = sum(1 for a, b in zip(unticked, ticked) for p, q in zip(a, b) if p != q)
        self.assertGreater(changed, 10, "ticking changed nothing in the HTTPS box")

    @e2e.under_integrations("default", "deepin")
    def test_keyboard_journey(self):
        """Server URL, print station and device, a wrong and a right password, then the
        password alone: every dialog opened from the menu and completed with the keyboard."""
        simulator = e2e.Simulator()
        self.addCleanup(simulator.close)
        device = e2e.Simulator.DEVICES[1]
        e2e.network_go_online()
        self.bus.start_services()
        client = self.start_client()
        client.wait_log(STARTUP_ONLINE)
        menu = self.bus.wait_item(client.process.pid).menu()

        # Preference: the server URL field has the keyboard.
        self.open_dialog(menu, 2, "preference")
        self.desktop.type(simulator.server_url)
        self.desktop.key("Return")
        self.wait_closed("preference")
        self.wait_settings("server_url=%s" % simulator.server_url,
                           lambda s: s.get("server_url") == simulator.server_url)
        self.assertEqual([e["enabled"] for e in menu.actions()], [True, False, True, True])
        self.assert_integration(client)

        # Printer: address, port, then Tab to the direct-output box and check it with space.
        self.open_dialog(menu, 0, "printerinfo")
        self.desktop.type("127.0.0.1")
        self.desktop.key("Tab")
        self.desktop.type(str(e2e.Simulator.STATION_PORT))
        self.desktop.key("Tab", "space")
        # The device list: its table has the keyboard; the second device, and Return.
        e2e.wait_until(lambda: self.desktop.windows_named("directprinter"), 20,
                       "the device list: address, Tab, port, Tab and space in the printer "
                       "dialog should have checked its direct-output box")
        self.desktop.key("Down", "Down", "Return")
        self.wait_closed("directprinter")
        # Back on the direct-output box: Tab reaches "ok" and space presses it.
        self.desktop.key("Tab", "space")
        e2e.wait_until(lambda: not self.desktop.windows_named("printerinfo"), 20,
                       "the printer dialog to close: after the device list, Tab and space "
                       "should have pressed its ok button")
        settings = self.wait_settings("target_printer=%s" % simulator.station_url,
                                      lambda s: s.get("target_printer") == simulator.station_url)
        self.assertEqual(json.loads(settings["direct_info"])["ip"], device["ip"])
        self.assertEqual([e["enabled"] for e in menu.actions()], [True, True, True, True])

        # Sign-in with a wrong password: the user name field has the keyboard.
        self.open_dialog(menu, 1, "signin")
        self.desktop.type("alice")
        self.desktop.key("Tab")
        self.desktop.type("wrong")
        self.desktop.key("Return")
        self.wait_closed("signin")
        notes = self.wait_notifications(1)
        self.assertEqual(notes[0]["body"], "wrong user name or password")

        # Again: the name is still empty, so the keyboard is on it once more.
        self.open_dialog(menu, 1, "signin")
        self.desktop.type("alice")
        self.desktop.key("Tab")
        self.desktop.type("alice-pass")
        self.desktop.key("Return")
        self.wait_closed("signin")
        notes = self.wait_notifications(2)
        self.assertEqual(notes[1]["body"], "sign-in succeeded")
        self.wait_settings("current_user=alice", lambda s: s.get("current_user") == "alice")

        # Once more with the name pre-filled: the password alone, and Return.
        self.open_dialog(menu, 1, "signin")
        self.desktop.type("alice-pass")
        self.desktop.key("Return")
        self.wait_closed("signin")
        notes = self.wait_notifications(3)
        self.assertEqual(notes[2]["body"], "sign-in succeeded")
        self.assertEqual(len(notes), 3, notes)

        registered = {"direct": device["ip"], "username": "alice"}
        e2e.wait_until(lambda: registered in simulator.registrations().values(), 20,
                       "the registration %r at the station (has %r)"
                       % (registered, simulator.registrations()))
        settings = self.home.read_settings()
        self.assertEqual(settings["current_user"], "alice")
        self.assertEqual(json.loads(settings["direct_info"])["ip"], device["ip"])
        menu.click(3)
        self.assertEqual(client.wait_exit(), 0)


if __name__ == "__main__":
    e2e.main()
