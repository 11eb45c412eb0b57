# SPDX-License-Identifier: GPL-3.0-or-later
"""A private session bus for the end-to-end tests, and what the tests read and do on it.

The bus is a dbus-daemon of the test's own with no service directories, so nothing is ever
started on demand: every process on it is one the test started, and ends by its PID.
"""

import json
import os
import subprocess
import sys
import time

from gi.repository import Gio, GLib

import talvik_e2e as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICES = os.path.join(HERE, "desktop_services.py")
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def _stop(process, timeout=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(e2e.scaled(timeout))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class SessionBus:
    def __init__(self, root):
        self.root = root
        config = os.path.join(root, "session-bus.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(BUS_CONFIG % os.path.join(root, "session-bus"))
        self._log = open(os.path.join(root, "dbus-daemon.log"), "wb")
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--config-file=" + config, "--print-address=1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._log)
        self.address = self.daemon.stdout.readline().decode().strip()
        self.daemon.stdout.close()
        if not self.address:
            _stop(self.daemon)
            raise AssertionError("dbus-daemon did not start, see %s" % self._log.name)
        self.services = None
        self._started = []
        self.record_path = os.path.join(root, "bus-calls.jsonl")
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def start_services(self, watcher=True, notifications=True, crash_in_notify=False,
                       fail_in_notify=False, host=True, scanning=False):
        """The tests' own watcher (with a host of its own unless host is false; scanning the
        bus at its start and keying items as GNOME's AppIndicator extension does if scanning)
        and notification service, owned by the time this returns. Started again after an
        earlier set ended, they record into the same file."""
        args = [sys.executable, SERVICES, self.address, self.record_path]
        if watcher:
            args.append("--watcher")
            if not host:
                args.append("--without-host")
            if scanning:
                args.append("--scanning")
        if notifications:
            args.append("--notifications")
        if crash_in_notify:
            args.append("--crash-in-notify")
        if fail_in_notify:
            args.append("--fail-in-notify")
        log = open(os.path.join(self.root, "desktop-services-%d.log" % len(self._started)), "wb")
        self.services = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=log)
        self._started.append((self.services, log))
        ready = self.services.stdout.readline().strip()
        self.services.stdout.close()
        if ready != b"ready":
            raise AssertionError("the desktop services did not start, see %s" % log.name)

    def close(self):
        for process, log in self._started:
            _stop(process)
            log.close()
        self.connection.close_sync(None)
        _stop(self.daemon)
        self._log.close()

    # --- plain calls -------------------------------------------------------------------------

    def call(self, service, path, interface, method, args=None, reply="()", timeout=10):
        result = self.connection.call_sync(
            service, path, interface, method, args,
            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
            int(e2e.scaled(timeout) * 1000), None)
        return result.unpack() if result is not None else None

    def send(self, service, path, interface, method, args):
        """A call whose reply nobody waits for: menu events open modal dialogs, whose loops
        hold the reply back until they end."""
        message = Gio.DBusMessage.new_method_call(service, path, interface, method)
        message.set_body(args)
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        self.connection.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self.connection.flush_sync(None)

    def get_all(self, service, path, interface):
        (values,) = self.call(service, path, "org.freedesktop.DBus.Properties", "GetAll",
                              GLib.Variant("(s)", (interface,)), "(a{sv})")
        return values

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def wait_owner(self, name, timeout=30):
        e2e.wait_until(lambda: self.has_owner(name), timeout, "%s on the session bus" % name)

    def owner_pid(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]

    # --- what the tests' own services recorded -----------------------------------------------

    def recorded(self, service=None, method=None):
        if not os.path.exists(self.record_path):
            return []
        with open(self.record_path, encoding="utf-8") as f:
            calls = [json.loads(line) for line in f if line.strip()]
        return [c for c in calls if (service is None or c["service"] == service)
                and (method is None or c["method"] == method)]

    def notifications(self):
        return self.recorded("org.freedesktop.Notifications", "Notify")

    # --- the tray item -----------------------------------------------------------------------

    def registered_items(self):
        if not self.has_owner(WATCHER):
            return []
        values = self.get_all(WATCHER, "/StatusNotifierWatcher", WATCHER)
        return list(values.get("RegisteredStatusNotifierItems", []))

    def wait_item_from_late_host(self, client):
        """The client has said it found no tray; the tests' watcher with a host comes LATE
        seconds later, and the client's item registers there and says so."""
        client.wait_log(e2e.NO_TRAY)
        time.sleep(e2e.LATE)
        self.start_services()
        item = self.wait_item(client.process.pid, timeout=10)
        client.wait_log(e2e.TRAY_STARTED)
        return item

    def register_host(self, name="org.kde.StatusNotifierHost-late"):
        """A host registers at the tests' watcher, as a panel that starts drawing items."""
        self.call(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisterStatusNotifierHost",
                  GLib.Variant("(s)", (name,)), None)

    def items_of(self, pid):
        """The registered items whose name the process with this PID owns now."""
        found = []
        for entry in self.registered_items():
            item = TrayItem(self, entry)
            try:
                if self.has_owner(item.service) and self.owner_pid(item.service) == pid:
                    found.append(item)
            except GLib.Error:
                pass  # the name left between the two questions
        return found

    def wait_item(self, pid, timeout=30):
        """The item that the process with this PID registered."""
        def find():
            for entry in self.registered_items():
                item = TrayItem(self, entry)
                if self.has_owner(item.service) and self.owner_pid(item.service) == pid:
                    return item
            return None
        return e2e.wait_until(find, timeout, "a StatusNotifierItem of process %d" % pid)


class TrayItem:
    def __init__(self, bus, entry):
        self.bus = bus
        # Watchers list "service/path" (KDE, ours), "service@path" (GNOME's AppIndicator
        # extension) or a bare service (path by convention).
        service, at, path = entry.partition("@")
        if not at:
            service, slash, path = entry.partition("/")
            path = slash + path
        self.service = service
        self.path = path or "/StatusNotifierItem"

    def properties(self):
        return self.bus.get_all(self.service, self.path, ITEM_INTERFACE)

    def menu(self):
        return DBusMenu(self.bus, self.service, self.properties()["Menu"])

    def tooltip(self):
        """The ToolTip property's title and text."""
        _, _, title, text = self.properties()["ToolTip"]
        return title, text

    def signals(self):
        """Records the item's signals from now on."""
        return SignalRecorder(self.bus, self.service, self.path, ITEM_INTERFACE)


class SignalRecorder:
    """The names of the signals one object sends on the bus, in order, since it was made."""

    def __init__(self, bus, service, path, interface):
        self.names = []
        self.bus = bus
        # The item's connection, by its unique name: a signal's sender is that name.
        (owner,) = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "GetNameOwner",
                            GLib.Variant("(s)", (service,)), "(s)")
        self._id = bus.connection.signal_subscribe(
            owner, interface, None, path, None, Gio.DBusSignalFlags.NONE,
            lambda *args: self.names.append(args[4]))

    def received(self):
        """What came so far; the signals waiting in the main context are taken first."""
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return list(self.names)


class DBusMenu:
    """The item's menu as exported over com.canonical.dbusmenu."""

    def __init__(self, bus, service, path):
        self.bus = bus
        self.service = service
        self.path = path

    def entries(self):
        """The top level as a list of dicts: id, type, label, enabled, visible."""
        self.bus.call(self.service, self.path, MENU_INTERFACE, "AboutToShow",
                      GLib.Variant("(i)", (0,)), "(b)")
        revision, layout = self.bus.call(
            self.service, self.path, MENU_INTERFACE, "GetLayout",
            GLib.Variant("(iias)", (0, 1, [])), "(u(ia{sv}av))")
        entries = []
        for child in layout[2]:
            entry_id, props, _ = child
            entries.append({
                "id": entry_id,
                "type": props.get("type", "standard"),
                "label": props.get("label", ""),
                "enabled": props.get("enabled", True),
                "visible": props.get("visible", True),
            })
        return [e for e in entries if e["visible"]]

    def actions(self):
        """The entries that are no separators, top to bottom."""
        return [e for e in self.entries() if e["type"] != "separator"]

    def click(self, index):
        entry = self.actions()[index]
        self.bus.send(self.service, self.path, MENU_INTERFACE, "Event",
                      GLib.Variant("(isvu)", (entry["id"], "clicked",
                                              GLib.Variant("i", 0), int(time.time()))))
        return entry
