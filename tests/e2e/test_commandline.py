#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real talvik-client's command line: --version, --help, a mistyped option, and
--diagnostics where there is no display and no bus, or a bus that never answers.

Run one case by hand:
    TALVIK_CLIENT=<build>/talvik-client /usr/bin/python3 tests/e2e/test_commandline.py \
        CommandLineTest.test_version
"""

import fcntl
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import talvik_e2e as e2e

# What --diagnostics may take, from the start of the process to its end.
DIAGNOSTICS_BOUND = 2.0


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="talvik-cmdline-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.home = e2e.Home(self.root)
        # No display, no session bus: what a terminal over ssh has.
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        self.env.update(self.home.env())
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def run_client(self, *args, env=None, timeout=20):
        started = time.monotonic()
        done = subprocess.run([e2e.CLIENT] + list(args), env=env or self.env,
                              cwd=self.home.root, capture_output=True, text=True,
                              timeout=e2e.scaled(timeout), stdin=subprocess.DEVNULL)
        return done, time.monotonic() - started

    def test_version(self):
        done, _ = self.run_client("--version")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "talvik-client 6.0\n")

    def test_help(self):
        for option in ("--help", "-h"):
            done, _ = self.run_client(option)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("Usage: ", done.stdout)
            for named in ("--help", "--version", "--diagnostics"):
                self.assertIn(named, done.stdout)

    def test_help_in_english_with_the_catalogue(self):
        # The catalogue sits in the working directory, where the client looks for it.
        if e2e.QM_DIR:
            shutil.copy(os.path.join(e2e.QM_DIR, "Talvik_zh_CN.qm"), self.home.root)
        env = dict(self.env, LANG="zh_CN.UTF-8", LANGUAGE="zh_CN")
        done, _ = self.run_client("--help", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Displays this help.", done.stdout)

    def test_unknown_option(self):
        for args in (("--bogus",), ("--version", "--bogus"), ("stray",)):
            done, _ = self.run_client(*args)
            self.assertEqual(done.returncode, 2, (args, done.stdout, done.stderr))
            self.assertIn("Usage: ", done.stderr)
            self.assertEqual(done.stdout, "")
        done, _ = self.run_client("--bogus")
        self.assertIn("Unknown option 'bogus'", done.stderr)

    def write_settings_with_passwords(self):
        self.home.write_settings(
            server_url="http://admin:s3cret-server@print.example.org",
            target_printer="http://station:st4tion-pw@127.0.0.1:9100",
            direct_info='{"brand":"Kyocera","deviceName":"Floor 2 east","ip":"192.168.10.21"}')
        with open(self.home.settings_path, "rb") as f:
            return f.read()

    def diagnose(self, env=None):
        done, took = self.run_client("--diagnostics", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(took, DIAGNOSTICS_BOUND, done.stdout + done.stderr)
        for secret in ("s3cret-server", "st4tion-pw"):
            self.assertNotIn(secret, done.stdout + done.stderr)
        return done.stdout.splitlines()

    def test_diagnostics_without_display_or_bus(self):
        before = self.write_settings_with_passwords()
        # A running client holds the instance lock: the diagnostics do not need it.
        lock = open(os.path.join(self.home.runtime_dir, "talvik-client.lock"), "w")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)

        lines = self.diagnose()
        self.assertEqual(lines[0], "Talvik client diagnostics")
        expected = [
            "version: 6.0",
            "user settings: %s: read" % os.path.abspath(self.home.settings_path),
            "print station: http://station@127.0.0.1:9100",
            "server: http://admin@print.example.org",
            "direct output device: Floor 2 east, ip 192.168.10.21, Kyocera",
            "session bus: none: DBUS_SESSION_BUS_ADDRESS is unset",
            "status notifier watcher: not asked: no session bus",
            "status notifier host: not asked: no session bus",
            "XEmbed tray: none: the display is not X11",
            "notification service: not asked: no session bus",
        ]
        for line in expected:
            self.assertIn(line, lines)
        starts = {line.split(":", 1)[0]: line for line in lines[1:]}
        for item in ("Qt", "DTK", "integration", "style", "machine-wide settings", "icon now",
                     "network"):
            self.assertIn(item, starts)
        self.assertTrue(starts["integration"].startswith("integration: none: no display"),
                        starts["integration"])
        self.assertNotIn("cut short", "\n".join(lines))
        with open(self.home.settings_path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(os.path.join(self.home.root, ".config"))),
                         ["talvikclient.ini"])

    def test_diagnostics_shows_the_locks(self):
        self.write_settings_with_passwords()
        site = os.path.join(self.root, "site")
        os.makedirs(site)
        with open(os.path.join(site, "talvikclient.ini"), "w", encoding="utf-8") as f:
            f.write("[General]\nserver_url=http://print.example.net\nlocked=server_url\n")
        lines = self.diagnose(dict(self.env, XDG_CONFIG_DIRS=site))
        self.assertIn("machine-wide settings: %s/talvikclient.ini: read" % site, lines)
        self.assertIn("locked keys: server_url", lines)
        self.assertIn("server: http://print.example.net (locked)", lines)
        self.assertIn("print station: http://station@127.0.0.1:9100", lines)

    def test_diagnostics_with_a_bus_that_never_answers(self):
        self.write_settings_with_passwords()
        # It takes the connection and never says a word.
        path = os.path.join(self.root, "silent-bus")
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(silent.close)
        silent.bind(path)
        silent.listen(16)
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + path)
        lines = self.diagnose(env)
        self.assertIn("version: 6.0", lines)
        self.assertIn("server: http://admin@print.example.org", lines)
        # What it was waiting for is named, and what it did not learn is not guessed.
        self.assertTrue(lines[-1].startswith("report cut short after "), lines)



class TrayDiagnosticsTest(e2e.DesktopTest):
    """--diagnostics on an X display with an XEmbed tray (trayer) and no session bus."""

    private_network = False

    def test_diagnostics_beside_a_running_client(self):
        self.desktop.start_tray()
        self.home.write_settings(server_url="http://print.example.org")
        client = self.start_client()
        client.wait_icon()
        before = os.path.getmtime(self.home.settings_path)
        env = self.desktop.env()
        env.update(self.home.env())
        started = time.monotonic()
        done = subprocess.run([e2e.CLIENT, "--diagnostics"], env=env, cwd=self.home.root,
                              capture_output=True, text=True, timeout=e2e.scaled(20),
                              stdin=subprocess.DEVNULL)
        self.assertLess(time.monotonic() - started, DIAGNOSTICS_BOUND)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertTrue(any(line.startswith("integration: xcb, platform theme ")
                            for line in lines), lines)
        for line in ("XEmbed tray: present",
                     "icon now: Qt's XEmbed icon, docked in the XEmbed tray",
                     "server: http://print.example.org"):
            self.assertIn(line, lines)
        # The client in the tray is left alone: still running, its icon still docked, its
        # file untouched, and no second icon came.
        self.assertTrue(client.running())
        self.assertEqual(client._icon_windows(), [client.icon])
        self.assertEqual(os.path.getmtime(self.home.settings_path), before)
        self.assertNotIn(e2e.INSTANCE_LOG_LINE, done.stderr)

if __name__ == "__main__":
    e2e.main()
