#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stand-ins for a desktop's session-bus services, for the end-to-end tests.

  desktop_services.py ADDRESS RECORD [--watcher] [--notifications]

--watcher        org.kde.StatusNotifierWatcher with a host of its own already registered, as a
                 panel provides it: Qt and the desktop platform themes then make the tray icon
                 a StatusNotifierItem on this bus.
--without-host   the watcher starts with no host registered, as one that a program started
                 while no panel draws items; RegisterStatusNotifierHost adds one later.
--scanning       the watcher as GNOME's AppIndicator extension runs it: at its start it also
                 scans the bus for objects with the item interface, and it keys every item,
                 scanned or registered, as the extension does (a well-known name the item's
                 connection owns, or "<unique name>@<path>"), so one item reachable under two
                 keys is two items, as the extension then shows two icons.
                 RegisteredStatusNotifierItems lists the keys. The scan lists the names at once
                 and looks at their objects SCAN_DELAY later, as the extension's look-ups of
                 every name on a full session bus take time.
--notifications  org.freedesktop.Notifications, which answers like a daemon and shows nothing.
--crash-in-notify  the notification service ends abruptly inside its first Notify, after
                 recording it, as a crashing daemon does.
--fail-in-notify the notification service answers every Notify with an error, after recording
                 it, as a broken daemon does.

Every call is appended to RECORD as one JSON line. "ready" on standard output says that every
name is owned. Ends on SIGTERM, or when the bus goes away.
"""

import argparse
import json
import os
import re
import signal
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg name="caps" type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""

WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
DEFAULT_ITEM_PATH = "/StatusNotifierItem"
# What the extension takes for a bus name (its BUS_ADDRESS_REGEX), searched anywhere.
BUS_ADDRESS = re.compile(r"([a-zA-Z0-9._-]+\.[a-zA-Z0-9.-]+)|(:[0-9]+\.[0-9]+)$")
SCAN_DELAY = 1.0


class Recorder:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")

    def __call__(self, **entry):
        self._file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self._file.flush()


def hint_summary(hints):
    """The hints as JSON-friendly values; image data only as its shape and size."""
    summary = {}
    for key, value in hints.items():
        if key in ("image-data", "image_data", "icon_data"):
            width, height, stride, alpha, bits, channels, data = value
            summary[key] = {"width": width, "height": height, "bytes": len(data)}
        elif isinstance(value, (str, int, float, bool)):
            summary[key] = value
        else:
            summary[key] = repr(value)
    return summary


class Watcher:
    def __init__(self, connection, record, host=True):
        self.connection = connection
        self.record = record
        self.items = []
        self.hosts = ["org.kde.StatusNotifierHost-%d" % os.getpid()] if host else []
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        connection.register_object("/StatusNotifierWatcher", info, self._call, self._get, None)
        # Items that leave the bus leave the list, as a real watcher does it.
        connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                    "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                    Gio.DBusSignalFlags.NONE, self._owner_changed)

    def _call(self, connection, sender, path, interface, method, params, invocation):
        (service,) = params.unpack()
        self.record(service=WATCHER, method=method, sender=sender, argument=service)
        if method == "RegisterStatusNotifierItem":
            # An item names either its bus name or, on its sender's name, its object path.
            if service.startswith("/"):
                item = sender + service
            else:
                item = service + "/StatusNotifierItem"
            if item not in self.items:
                self.items.append(item)
            invocation.return_value(None)
            connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                   "StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        else:
            self.hosts.append(service)
            invocation.return_value(None)
            connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                   "StatusNotifierHostRegistered", None)

    def _get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", bool(self.hosts))
        return GLib.Variant("i", 0)

    def _owner_changed(self, connection, sender, path, interface, signal_name, params):
        name, old, new = params.unpack()
        if new:
            return
        for item in [i for i in self.items if i.split("/", 1)[0] in (name, old)]:
            self.items.remove(item)
            connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                   "StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))


def bus_call(connection, method, args=None, reply="(s)"):
    return connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", method, args,
                                GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000,
                                None).unpack()


def indicator_id(service, bus_name, path):
    """The extension's key of an item."""
    if service and service != bus_name and BUS_ADDRESS.search(service):
        return service
    return "%s@%s" % (bus_name, path)


class ScanningWatcher(Watcher):
    """The watcher of GNOME's AppIndicator extension, as far as which items it keeps goes."""

    def __init__(self, connection, record):
        super().__init__(connection, record)
        # key -> the name whose leaving drops the item
        self.keyed = {}

    def start_scan(self):
        """Lists the names now; looks at their objects later."""
        owners = {}
        for name in bus_call(self.connection, "ListNames", reply="(as)")[0]:
            try:
                (owner,) = bus_call(self.connection, "GetNameOwner", GLib.Variant("(s)", (name,)))
            except GLib.Error:
                continue
            owners.setdefault(owner, []).append(None if owner == name else name)
        GLib.timeout_add(int(SCAN_DELAY * 1000), self._scan, owners)

    def _scan(self, owners):
        for unique, services in owners.items():
            if unique == self.connection.get_unique_name():
                continue
            for path in self._item_paths(unique, "/"):
                keys = [indicator_id(s, unique, path) for s in services]
                if any(k in self.keyed for k in keys):
                    continue
                service = next((s for s in services if s and s.startswith(ITEM_INTERFACE)),
                               services[0])
                key = self._add(service, unique, path)
                self.record(service=WATCHER, method="scanned", argument=key)
        self.record(service=WATCHER, method="scan-done")
        return False

    def _item_paths(self, name, path):
        try:
            (xml,) = self.connection.call_sync(
                name, path, "org.freedesktop.DBus.Introspectable", "Introspect", None,
                GLib.VariantType("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 5000, None).unpack()
        except GLib.Error:
            return
        node = Gio.DBusNodeInfo.new_for_xml(xml)
        if node.lookup_interface(ITEM_INTERFACE):
            yield path
        for child in node.nodes:
            yield from self._item_paths(name, path.rstrip("/") + "/" + child.path)

    def _add(self, service, bus_name, path):
        key = indicator_id(service, bus_name, path)
        if key not in self.keyed:
            self.keyed[key] = key if key == service else bus_name
            self.items.append(key)
            self.connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                        "StatusNotifierItemRegistered", GLib.Variant("(s)", (key,)))
        return key

    def _call(self, connection, sender, path, interface, method, params, invocation):
        if method != "RegisterStatusNotifierItem":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported",
                                         "Registering additional notification hosts is not "
                                         "supported")
            return
        (service,) = params.unpack()
        self.record(service=WATCHER, method=method, sender=sender, argument=service)
        if service.startswith("/"):
            bus_name, item_path = sender, service
        elif BUS_ADDRESS.search(service):
            try:
                bus_name = service if service.startswith(":") else bus_call(
                    connection, "GetNameOwner", GLib.Variant("(s)", (service,)))[0]
            except GLib.Error:
                bus_name = None
            item_path = DEFAULT_ITEM_PATH
        else:
            bus_name = None
        if not bus_name:
            invocation.return_dbus_error("org.gnome.gjs.JSError.ValueError",
                                         "Impossible to register an indicator for parameters "
                                         "'%s'" % service)
            return
        self._add(service, bus_name, item_path)
        invocation.return_value(None)

    def _owner_changed(self, connection, sender, path, interface, signal_name, params):
        name, old, new = params.unpack()
        if new:
            return
        for key in [k for k, watched in self.keyed.items() if watched == name]:
            del self.keyed[key]
            self.items.remove(key)
            connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                   "StatusNotifierItemUnregistered", GLib.Variant("(s)", (key,)))


class Notifications:
    def __init__(self, connection, record, crash=False, fail=False):
        self.record = record
        self.crash = crash
        self.fail = fail
        self.last_id = 0
        info = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
        connection.register_object("/org/freedesktop/Notifications", info, self._call, None,
                                   None)

    def _call(self, connection, sender, path, interface, method, params, invocation):
        if method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = \
                params.unpack()
            self.last_id += 1
            self.record(service=NOTIFICATIONS, method=method, app_name=app_name,
                        replaces_id=replaces_id, app_icon=app_icon, summary=summary, body=body,
                        actions=actions, hints=hint_summary(hints), expire_timeout=timeout)
            if self.crash:
                os._exit(70)
            if self.fail:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed",
                                             "cannot show notifications")
                return
            invocation.return_value(GLib.Variant("(u)", (self.last_id,)))
            return
        self.record(service=NOTIFICATIONS, method=method)
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "icon-static"],)))
        elif method == "GetServerInformation":
            invocation.return_value(
                GLib.Variant("(ssss)", ("talvik-test-notifications", "Talvik tests", "1", "1.2")))
        else:
            invocation.return_value(None)


def own(connection, name):
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "RequestName",
                                 GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                                 Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] != 1:
        raise SystemExit("%s is already owned on this bus" % name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address")
    parser.add_argument("record")
    parser.add_argument("--watcher", action="store_true")
    parser.add_argument("--without-host", action="store_true")
    parser.add_argument("--scanning", action="store_true")
    parser.add_argument("--notifications", action="store_true")
    parser.add_argument("--crash-in-notify", action="store_true")
    parser.add_argument("--fail-in-notify", action="store_true")
    args = parser.parse_args()

    connection = Gio.DBusConnection.new_for_address_sync(
        args.address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    record = Recorder(args.record)
    loop = GLib.MainLoop()
    connection.connect("closed", lambda *_: loop.quit())
    services = []
    if args.notifications:
        services.append(Notifications(connection, record, args.crash_in_notify,
                                      args.fail_in_notify))
        own(connection, NOTIFICATIONS)
    if args.watcher and args.scanning:
        # The extension's watcher is its own host, and scans as soon as it owns the name.
        services.append(ScanningWatcher(connection, record))
        own(connection, WATCHER)
        services[-1].start_scan()
    elif args.watcher:
        services.append(Watcher(connection, record, host=not args.without_host))
        own(connection, WATCHER)
        for host in services[-1].hosts:
            own(connection, host)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("ready", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
