#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the real talvik-client under Xvfb with a tray host.

Run one case: TALVIK_CLIENT=<build>/talvik-client TALVIK_QM_DIR=<build>/translations \
    /usr/bin/python3 test_client.py ClientTest.test_startup_registration
Each run re-executes itself in a private network namespace (unshare -rn).
"""

import importlib.util
import os
import pwd
import re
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

STARTUP_ONLINE = "network connected at application start, check send info now."
STARTUP_OFFLINE = "network disconnected at application start"
WATCHER_ONLINE = "network connected, check send info now"
DIRECT_INFO = '{"brand":"Acme","deviceName":"Hall printer","ip":"10.1.2.3"}'
REGISTERED = b'{"code":"200"}'


class ClientTest(e2e.DesktopTest):
    def fill_sign_in(self, client, username, password):
        """Opens the sign-in dialog from the tray menu and types both fields, as a user would:
        a click into the user name field (row one, right of its 100 px label), then the
        keyboard. Return is left to the caller."""
        client.open_menu().click_entry(1)
        dialog = self.desktop.find_window_by_name("signin")
        x, y, _, _ = self.desktop.geometry(dialog)
        self.desktop.click(x + 10 + 100 + 30 + 150, y + 10 + 25)
        self.desktop.key("ctrl+a")
        self.desktop.type(username)
        self.desktop.key("Tab")
        self.desktop.type(password)

    def print_station(self, reply=REGISTERED):
        peer = e2e.Peer({"/ipinfo": (200, reply), "/remove": (200, reply)})
        self.addCleanup(peer.close)
        return peer

    def assert_registration(self, request, body):
        self.assertEqual(request.method, "POST")
        self.assertEqual(request.target, "/ipinfo")
        self.assertEqual(request.header("Content-Type"), "application/json")
        self.assertEqual(request.header("Content-Length"), str(len(body)))
        self.assertEqual(request.body, body)

    def tip_windows(self):
        return [w for w in self.desktop.visible_windows(e2e.CLIENT_CLASS)
                if "TOOLTIP" in self.desktop.window_type(w)]

    def assert_withdrawal(self, request):
        self.assertEqual(request.method, "POST")
        self.assertEqual(request.target, "/remove")
        self.assertIsNone(request.header("Content-Type"))
        self.assertEqual(request.body, b"")

    # --- start-up, menu, activation ----------------------------------------------------------

    def test_startup_registration(self):
        """Online at start: the icon docks and the stored pair is registered once."""
        station = self.print_station()
        self.home.write_settings(target_printer=station.url, current_user="alice",
                                 server_url="http://127.0.0.1:9", direct_info=DIRECT_INFO)
        e2e.network_go_online()
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_ONLINE)
        client.wait_log("send ip info succeed.")
        requests = station.wait_requests(1)
        self.assert_registration(requests[0], b'{"direct":"10.1.2.3","username":"alice"}')
        self.assertEqual(requests[0].header("Host"), "127.0.0.1:%d" % station.port)
        self.assertEqual(client.exit_through_menu(), 0)
        # Qt's bearer code sometimes reports the network as up once more just after start-up;
        # the watcher then registers the same pair again. Nothing else is sent, none at exit.
        requests = station.received()
        self.assertEqual(len(requests) - 1, client.log_lines().count(WATCHER_ONLINE))
        for extra in requests[1:]:
            self.assert_registration(extra, requests[0].body)

    def test_exit_through_menu(self):
        """First run without a settings file: the menu opens and its last entry ends the run."""
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)
        menu = client.open_menu()
        self.assertEqual(len(menu.centres), 4)
        menu.click_entry(-1)
        self.assertEqual(client.wait_exit(), 0)
        self.assertIn("on Activated, reason:  1", client.log_lines())

    def test_activation_reasons(self):
        """Clicks other than the context gesture only log their reason."""
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)
        cases = [("left click", 1, 1, "on Activated, reason:  3"),
                 ("middle click", 2, 1, "on Activated, reason:  4"),
                 ("double click", 1, 2, "on Activated, reason:  2")]
        for name, button, repeat, line in cases:
            with self.subTest(name):
                client.click_icon(button, repeat)
                client.wait_log(line)
        self.assertTrue(client.running())
        self.assertEqual(client.exit_through_menu(), 0)

    # --- the real online state ---------------------------------------------------------------

    def test_offline_then_online(self):
        """Only loopback: offline at start; a veth pair brings the network up and the stored
        values are registered by the watcher."""
        station = self.print_station()
        self.home.write_settings(target_printer=station.url, current_user="bob",
                                 server_url="http://127.0.0.1:9", direct_info=DIRECT_INFO)
        self.desktop.start_tray()
        client = self.start_client(extra_env={"QT_BEARER_POLL_TIMEOUT": "200"})
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)
        self.assertNotIn(STARTUP_ONLINE, client.log_lines())
        self.assertEqual(station.received(), [])
        e2e.network_go_online()
        client.wait_log(WATCHER_ONLINE)
        requests = station.wait_requests(1)
        self.assert_registration(requests[0], b'{"direct":"10.1.2.3","username":"bob"}')
        client.wait_log("send ip info succeed.")
        self.assertEqual(client.exit_through_menu(), 0)

    # --- sign-in through the user dialog -----------------------------------------------------

    def test_sign_in_through_user_dialog(self):
        """Typed "Alice", the server confirms "alice": the settings file keeps the server's
        form, the password travels only in its two encoded forms, and the new user is
        registered at the print station."""
        station = self.print_station()
        server = e2e.Peer({"/apis/core/checkuserpassword": (
            200, b'{"code":200,"msg":"welcome","data":{"username":"alice","token":"t0k3n"}}')})
        self.addCleanup(server.close)
        self.home.write_settings(target_printer=station.url, current_user="",
                                 server_url=server.url, direct_info="")
        e2e.network_go_online()
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_ONLINE)
        client.wait_log("remove username succeed.")
        self.assert_withdrawal(station.wait_requests(1)[0])

        self.fill_sign_in(client, "Alice", "secret")
        self.assertEqual(self.tip_windows(), [])
        self.desktop.key("Return")

        sign_in = server.wait_requests(1)[0]
        self.assertEqual(sign_in.method, "POST")
        self.assertEqual(sign_in.target, "/apis/core/checkuserpassword")
        self.assertEqual(sign_in.header("Content-Type"), "application/x-www-form-urlencoded")
        self.assertEqual(sign_in.body, ("username=Alice&password=%s&rawpassword=%s" % (
            e2e.md5_hex("secret"), e2e.safe_encode("secret"))).encode())
        e2e.wait_until(lambda: [r for r in station.received() if r.target == "/ipinfo"], 20,
                       "the registration of the signed-in user")
        # Withdrawals while nobody was signed in (one more when Qt's bearer code reports a late
        # up-transition, which the watcher answers), then the confirmed name's registration.
        requests = station.received()
        self.assertEqual(requests[-1].target, "/ipinfo")
        for request in requests:
            if request.target == "/remove":
                self.assert_withdrawal(request)
            else:
                self.assert_registration(request, b'{"direct":"","username":"alice"}')
        client.wait_log("send ip info succeed.")
        # The notification: with an XEmbed host, Qt draws it as a tip window of the client.
        e2e.wait_until(self.tip_windows, 20, "the sign-in notification")
        e2e.wait_until(lambda: self.home.read_settings().get("current_user") == "alice", 20,
                       "current_user=alice in the settings file")
        log = "\n".join(client.log_lines())
        for secret in ("secret", e2e.md5_hex("secret"), e2e.safe_encode("secret"), "t0k3n"):
            self.assertNotIn(secret, log)
        self.assertEqual(client.exit_through_menu(), 0)
        settings = open(self.home.settings_path, encoding="utf-8").read()
        self.assertIn("current_user=alice", settings.splitlines())
        for secret in ("secret", e2e.md5_hex("secret"), e2e.safe_encode("secret"), "t0k3n"):
            self.assertNotIn(secret, settings)

    # --- what the client's memory keeps ------------------------------------------------------

    @staticmethod
    def password_forms(password):
        """Every form the client makes of a password, as the bytes a core would hold."""
        digest = e2e.md5_hex(password)
        encoded = e2e.safe_encode(password)
        base64 = encoded.replace("^", "+").replace("_", "/").replace("*", "=")
        texts = {"password": password, "digest": digest, "encoded form": encoded,
                 "Base64": base64, "encoded form, percent-encoded": encoded.replace("^", "%5E")}
        forms = {}
        for name, text in texts.items():
            forms[name + " (UTF-8)"] = text.encode("utf-8")
            forms[name + " (UTF-16LE)"] = text.encode("utf-16-le")
        return forms

    @e2e.needs("gdb")
    def test_no_password_in_a_core(self):
        """Two sign-ins with distinct passwords, then a core of the running client (gdb's
        gcore): neither password is in it in any form, plain or digested or encoded, in UTF-8
        or UTF-16."""
        with open(e2e.CLIENT, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("a core of a sanitizer build would hold the sanitizer's shadow "
                              "memory, terabytes of address space")
        station = self.print_station()
        server = e2e.Peer({"/apis/core/checkuserpassword": (
            200, b'{"code":200,"msg":"welcome","data":{"username":"alice","token":"t0k3n"}}')})
        self.addCleanup(server.close)
        self.home.write_settings(target_printer=station.url, server_url=server.url)
        e2e.network_go_online()
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_ONLINE)
        passwords = ["Kq7-first-Passw0rd-J", "Vz3-second-Passw0rd-W"]
        for count, password in enumerate(passwords, 1):
            self.fill_sign_in(client, "alice", password)
            self.desktop.key("Return")
            request = server.wait_requests(count)[-1]
            self.assertIn(e2e.md5_hex(password).encode(), request.body)
            e2e.wait_until(lambda: client.log_lines().count("send ip info succeed.") >= count,
                           20, "registration %d" % count)
            e2e.wait_until(lambda: not self.desktop.windows_named("signin"), 20,
                           "the sign-in dialog to close")
        # As long after as the dialog and the exchanges need to be done with.
        time.sleep(2)
        core_base = os.path.join(self.root, "core")
        subprocess.run(["gcore", "-o", core_base, str(client.process.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=e2e.scaled(120))
        core_path = "%s.%d" % (core_base, client.process.pid)
        with open(core_path, "rb") as f:
            core = f.read()
        os.remove(core_path)
        self.assertGreater(len(core), 1 << 20)
        found = {}
        for password in passwords:
            for name, form in self.password_forms(password).items():
                hits = [m.start() for m in re.finditer(re.escape(form), core)]
                if hits:
                    found["%s: %s" % (password, name)] = ["0x%x" % h for h in hits[:5]]
        self.assertEqual(found, {}, "the core holds password forms at these file offsets")
        self.assertTrue(client.running())

    # --- one instance per user ---------------------------------------------------------------

    def test_second_start_same_user(self):
        self.desktop.start_tray()
        first = self.start_client()
        first_icon = first.wait_icon()
        first.wait_log(STARTUP_OFFLINE)
        second = self.start_client()
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(second.log_lines(), [e2e.INSTANCE_LOG_LINE])
        self.assertTrue(first.running())
        self.assertEqual(first._icon_windows(), [first_icon])
        self.assertEqual(first.exit_through_menu(), 0)

    def test_crashed_instance_leaves_no_stale_lock(self):
        self.desktop.start_tray()
        first = self.start_client()
        first_icon = first.wait_icon()
        first.wait_log(STARTUP_OFFLINE)
        first.process.send_signal(signal.SIGKILL)
        first.process.wait(e2e.scaled(10))
        e2e.wait_until(lambda: first_icon not in first._icon_windows(), 20,
                       "the killed client's icon to go")
        again = self.start_client()
        again.wait_icon()
        again.wait_log(STARTUP_OFFLINE)
        self.assertNotIn(e2e.INSTANCE_LOG_LINE, again.log_lines())
        self.assertEqual(again.exit_through_menu(), 0)

    def test_another_user_is_unaffected(self):
        """Another user's session has its own runtime directory and home."""
        self.desktop.start_tray()
        first = self.start_client()
        first_icon = first.wait_icon()
        first.wait_log(STARTUP_OFFLINE)
        other = self.start_client(home=e2e.Home(self.root, "other"))
        other.wait_icon(exclude=[first_icon])
        other.wait_log(STARTUP_OFFLINE)
        self.assertNotIn(e2e.INSTANCE_LOG_LINE, other.log_lines())
        self.assertTrue(first.running())
        self.assertEqual(other.exit_through_menu(), 0)
        self.assertEqual(first.exit_through_menu(), 0)

    def test_unusable_runtime_directory_still_starts(self):
        """Without a usable runtime directory the check is skipped, never the start."""
        self.desktop.start_tray()
        # Qt falls back from a broken XDG_RUNTIME_DIR to <temp>/runtime-<user>: spoil both.
        spoilt = [os.path.join(self.root, "runtime-file"),
                  os.path.join(self.root, "runtime-" + pwd.getpwuid(os.getuid()).pw_name)]
        for path in spoilt:
            open(path, "w").close()
        client = self.start_client(extra_env={"XDG_RUNTIME_DIR": spoilt[0], "TMPDIR": self.root})
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)
        self.assertIn("no private runtime directory, instance check skipped", client.log_lines())
        self.assertEqual(client.exit_through_menu(), 0)

    # --- the session's end --------------------------------------------------------------------

    def set_server_url(self, client, url):
        """The preference dialog, from the menu: the field's text replaced, then Return."""
        client.open_menu().click_entry(2)
        dialog = self.desktop.find_window_by_name("preference")
        e2e.wait_until(lambda: self.desktop.focused_window() in self.desktop.family(dialog), 20,
                       "the preference dialog to take the keyboard focus")
        self.desktop.key("ctrl+a")
        self.desktop.type(url)
        self.desktop.key("Return")

    def test_logout_saves_a_choice_not_yet_saved(self):
        """At logout the session manager sends SIGTERM. A server URL chosen while ~/.config
        could not be written is saved then, once it can be, with every key the file held, and
        the client ends with status 0 as through its menu."""
        self.home.write_settings(target_printer="http://127.0.0.1:9100", current_user="alice",
                                 server_url="http://127.0.0.1:9")
        config = os.path.dirname(self.home.settings_path)
        self.desktop.start_tray()
        client = self.start_client(prefix=e2e.WITHOUT_CAPABILITIES)
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)

        os.chmod(config, 0o500)
        self.addCleanup(os.chmod, config, 0o700)
        self.set_server_url(client, "http://192.168.7.1")
        client.wait_log("settings file not saved, the change holds until exit: %s: "
                        "Permission denied" % self.home.settings_path)
        self.assertEqual(self.home.read_settings()["server_url"], "http://127.0.0.1:9")

        os.chmod(config, 0o700)
        client.process.send_signal(signal.SIGTERM)
        self.assertEqual(client.wait_exit(), 0)
        self.assertIn("ending on signal SIGTERM", client.log_lines())
        self.assertEqual(self.home.read_settings(), {
            "target_printer": "http://127.0.0.1:9100", "current_user": "alice",
            "server_url": "http://192.168.7.1"})
        self.assertEqual(sorted(os.listdir(config)), ["talvikclient.ini"])

    def test_logout_leaves_a_file_read_in_part_as_it_is(self):
        """Nothing chosen during the run: a file read in part, with a section the settings
        library cannot read, is exactly as it was after the session's SIGTERM."""
        kept = (b"[General]\ncurrent_user=alice\ntarget_printer=http://127.0.0.1:9100\n"
                b"[printing\nduplex=1\n")
        with open(self.home.settings_path, "wb") as f:
            f.write(kept)
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)
        self.assertTrue(any(line.startswith("settings file read in part")
                            for line in client.log_lines()))
        client.process.send_signal(signal.SIGTERM)
        self.assertEqual(client.wait_exit(), 0)
        with open(self.home.settings_path, "rb") as f:
            self.assertEqual(f.read(), kept)
        self.assertEqual(os.listdir(os.path.dirname(self.home.settings_path)),
                         ["talvikclient.ini"])

    def test_hangup_and_interrupt_end_as_exit(self):
        """A closing terminal's SIGHUP and Ctrl+C's SIGINT end the client as its menu's exit
        does, with status 0."""
        self.desktop.start_tray()
        for name in ("SIGHUP", "SIGINT"):
            with self.subTest(name):
                client = self.start_client()
                client.wait_icon()
                client.wait_log(STARTUP_OFFLINE)
                client.process.send_signal(getattr(signal, name))
                self.assertEqual(client.wait_exit(), 0)
                self.assertIn("ending on signal %s" % name, client.log_lines())
                e2e.wait_until(lambda: not client._icon_windows(), 20, "the icon to go")

    # --- tray hosts that come late or restart ------------------------------------------------

    def test_late_tray_host(self):
        """No tray at start: one line says so; the icon docks in the tray that comes later,
        and one more line says that."""
        client = self.start_client()
        client.wait_log(STARTUP_OFFLINE)
        client.wait_log(e2e.NO_TRAY)
        time.sleep(e2e.LATE)
        self.assertEqual(client._icon_windows(), [])
        self.desktop.start_tray()
        client.wait_icon(timeout=10)
        client.wait_log(e2e.TRAY_STARTED)
        self.assertEqual(client.log_lines().count(e2e.NO_TRAY), 1)
        self.assertEqual(client.log_lines().count(e2e.TRAY_STARTED), 1)
        self.assertEqual(client.exit_through_menu(), 0)

    def test_tray_host_restart(self):
        """The panel restarts after a dialog has been shown: the icon docks in the new one."""
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)
        client.open_menu().click_entry(2)
        self.desktop.find_window_by_name("preference")
        self.desktop.key("Escape")
        client.wait_log("pref dialog is cancelled.")
        self.desktop.stop_tray()
        e2e.wait_until(lambda: not client._icon_windows(), 20, "the icon to leave the tray")
        self.desktop.start_tray()
        client.wait_icon(timeout=10)
        self.assertEqual(client.exit_through_menu(), 0)

    def test_dialog_closed_by_its_close_button(self):
        """The window's close button cancels the dialog; the client stays in the tray and its
        menu opens again."""
        self.desktop.start_tray()
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)
        client.open_menu().click_entry(2)
        dialog = self.desktop.find_window_by_name("preference")
        # Once it has the keyboard the menu is gone and the dialog's own loop runs.
        e2e.wait_until(lambda: self.desktop.focused_window() in self.desktop.family(dialog), 20,
                       "the preference dialog to take the keyboard focus")
        self.desktop.request_close(dialog)
        client.wait_log("pref dialog is cancelled.")
        e2e.wait_until(lambda: not self.desktop.windows_named("preference"), 20,
                       "the preference dialog to close")
        menu = client.open_menu()
        self.assertEqual(len(menu.centres), 4)
        menu.click_entry(2)
        self.desktop.find_window_by_name("preference")
        self.desktop.key("Escape")
        e2e.wait_until(lambda: client.log_lines().count("pref dialog is cancelled.") == 2, 20,
                       "the preference dialog to be cancelled again")
        self.assertEqual(client.exit_through_menu(), 0)

    # --- the workstation's defaults ----------------------------------------------------------

    def start_simulator(self, devices):
        simulator = e2e.Simulator(devices)
        self.addCleanup(simulator.close)
        return simulator.station, simulator.station_requests

    def test_machine_wide_defaults(self):
        """A first-run user on a workstation whose administrator set the server, the print
        station and the nearest device: both entries work at once, the station hears from the
        client before anyone signs in, and signing in is all it takes to be registered with
        that device. Only the user's own choice lands in the user's file."""
        device = {"brand": "Ricoh", "devicename": "Print room", "ip": "10.20.0.22"}
        station, station_requests = self.start_simulator((device,))
        site = os.path.join(self.root, "site-xdg")
        os.makedirs(site)
        os.makedirs(os.path.join(self.root, "vendor-xdg"))
        defaults_path = os.path.join(site, "talvikclient.ini")
        direct_info = '{"brand":"Ricoh","deviceName":"Print room","ip":"10.20.0.22"}'
        with open(defaults_path, "w", encoding="utf-8") as f:
            f.write("[General]\nserver_url=http://127.0.0.1\n"
                    "target_printer=http://127.0.0.1:9100\n"
                    "direct_info=%s\n" % e2e._ini_quote(direct_info))
        with open(defaults_path, "rb") as f:
            defaults_bytes = f.read()
        self.assertFalse(os.path.exists(self.home.settings_path))

        e2e.network_go_online()
        self.desktop.start_tray()
        client = self.start_client(extra_env={"XDG_CONFIG_DIRS": "%s:%s" % (
            os.path.join(self.root, "vendor-xdg"), site)})
        client.wait_icon()
        client.wait_log(STARTUP_ONLINE)
        # Nobody is signed in yet: the station is told to drop this workstation's entry.
        client.wait_log("remove username succeed.")
        self.assertEqual(station_requests[0], ("POST", "/remove", b""))

        # The printer entry is enabled: its dialog opens.
        client.open_menu().click_entry(0)
        self.desktop.find_window_by_name("printerinfo")
        self.desktop.key("Escape")
        client.wait_log("printer dialog is cancelled")

        # So is the user entry: sign in.
        self.fill_sign_in(client, "alice", "alice-pass")
        self.desktop.key("Return")
        e2e.wait_until(lambda: station.snapshot().get("127.0.0.1"), 20,
                       "the signed-in user's registration at the station")
        self.assertEqual(station.snapshot(), {
            "127.0.0.1": {"direct": "10.20.0.22", "username": "alice"}})
        registrations = [r for r in station_requests if r[1] == "/ipinfo"]
        self.assertEqual(registrations[-1],
                         ("POST", "/ipinfo", b'{"direct":"10.20.0.22","username":"alice"}'))
        client.wait_log("send ip info succeed.")
        self.assertEqual(client.exit_through_menu(), 0)

        self.assertEqual(self.home.read_settings(), {"current_user": "alice"})
        self.assertEqual(os.listdir(site), ["talvikclient.ini"])
        with open(defaults_path, "rb") as f:
            self.assertEqual(f.read(), defaults_bytes)

    # --- under a window manager --------------------------------------------------------------

    def start_window_manager(self):
        """openbox, which frames every window with a title bar; ready once it owns the root."""
        wm = subprocess.Popen(["openbox"], env=self.desktop.env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(wm.wait, 10)
        self.addCleanup(wm.terminate)
        e2e.wait_until(lambda: "window id" in self.desktop.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), 20, "openbox to start")

    def framed_position(self, window):
        """Where the window manager has placed the window, once it has framed it and it holds
        still: its absolute position on the screen."""
        def position():
            extents = self.desktop.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS",
                                       check=False)
            if "=" not in extents:
                return None
            info = self.desktop.run("xwininfo", "-id", str(window), check=False)
            found = re.findall(r"Absolute upper-left [XY]:\s+(-?\d+)", info)
            return tuple(int(v) for v in found) if len(found) == 2 else None

        seen = []

        def settled():
            seen.append(position())
            return seen[-1] is not None and seen[-3:] == [seen[-1]] * 3 and seen[-1]
        return e2e.wait_until(settled, 20, "window %d to be framed and still" % window)

    @e2e.needs("openbox")
    def test_dialog_reopens_where_it_was(self):
        """Under a window manager the sign-in dialog carries the application's icon and opens
        again where it was: where Qt first put it, and where the user moved it afterwards."""
        self.start_window_manager()
        self.desktop.start_tray()
        self.home.write_settings(server_url="http://127.0.0.1",
                                 target_printer="http://127.0.0.1:9100")
        client = self.start_client()
        client.wait_icon()
        client.wait_log(STARTUP_OFFLINE)

        def open_sign_in():
            client.open_menu().click_entry(1)
            return self.desktop.find_window_by_name("signin")

        def close_sign_in(times):
            self.desktop.key("Escape")
            e2e.wait_until(lambda: client.log_lines().count("user dialog is cancelled") == times
                           and not self.desktop.windows_named("signin"), 20,
                           "the sign-in dialog to close")

        dialog = open_sign_in()
        first = self.framed_position(dialog)
        # The title bar and the window list show the printer, not a generic icon.
        # xprop draws each image of the property; the application icon has one of 22 px.
        icon = self.desktop.run("xprop", "-id", str(dialog), "_NET_WM_ICON", check=False)
        self.assertIn("Icon (22 x 22):", icon, icon[:100])
        close_sign_in(1)
        self.assertEqual(self.framed_position(open_sign_in()), first)

        dialog = self.desktop.find_window_by_name("signin")
        self.desktop.run("xdotool", "windowmove", str(dialog), "40", "90")
        moved = e2e.wait_until(lambda: self.framed_position(dialog) != first
                               and self.framed_position(dialog), 20, "the dialog to move")
        close_sign_in(2)
        self.assertEqual(self.framed_position(open_sign_in()), moved)
        close_sign_in(3)
        self.assertEqual(client.exit_through_menu(), 0)

    # --- translation catalogue ---------------------------------------------------------------

    def test_catalogue_from_working_directory(self):
        """The menu shows the keys without ./Talvik_zh_CN.qm and other words with it; a second
        run without it looks exactly like the first, so the difference is the catalogue's."""
        qm = os.path.join(e2e.QM_DIR, "Talvik_zh_CN.qm")
        self.assertTrue(os.path.isfile(qm), "build the translations first: %s" % qm)
        self.keep_artifacts = True
        self.desktop.start_tray()
        shots = {}
        for name, cwd in (("keys", self.home.root), ("chinese", e2e.QM_DIR),
                          ("keys-again", self.home.root)):
            client = self.start_client(cwd=cwd)
            client.wait_icon()
            client.wait_log(STARTUP_OFFLINE)
            menu = client.open_menu()
            shots[name] = self.desktop.screenshot(
                menu.window, os.path.join(self.root, "menu-%s.png" % name))
            menu.click_entry(-1)
            self.assertEqual(client.wait_exit(), 0)
        env = self.desktop.env()
        self.assertEqual(e2e.images_differ(shots["keys"], shots["keys-again"], env), 0)
        self.assertGreater(e2e.images_differ(shots["keys"], shots["chinese"], env), 0)


if __name__ == "__main__":
    e2e.main()
