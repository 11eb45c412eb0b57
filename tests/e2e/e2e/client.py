# SPDX-License-Identifier: GPL-3.0-or-later
"""One run of the real talvik-client binary, and what it says."""

import os
import re
import signal
import subprocess
import time

from e2e.menu import MenuWindow
from e2e.timing import scaled, wait_until


CLIENT = os.environ.get("TALVIK_CLIENT", "")
QM_DIR = os.environ.get("TALVIK_QM_DIR", "")
CLIENT_CLASS = "talvik-client"
INSTANCE_LOG_LINE = 'already running for this user: "talvik-client"'
# What the client says when it starts without any tray, and once a tray then comes.
NO_TRAY = "no system tray found: the icon will appear when a tray starts"
TRAY_STARTED = "a system tray started: the icon is shown there"
# How long after the client a late tray comes, as a panel started beside it does.
LATE = 3
CONTEXT_LOG_LINE = "on Activated, reason:  1"

LAST_ATTEMPT = re.compile(r"Last attempt: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")


def split_registration_text(text):
    """The registration's state and the time of the attempt (seconds since the epoch) in a
    tooltip's text under its title."""
    state, _, last = text.rpartition("\n")
    match = LAST_ATTEMPT.fullmatch(last)
    if not match:
        raise AssertionError("no time of the last attempt in %r" % text)
    return state, time.mktime(time.strptime(match.group(1), "%Y-%m-%d %H:%M:%S"))


class Client:
    """One run of the real binary."""

    def __init__(self, desktop, home, cwd=None, extra_env=None, name="client", prefix=()):
        """`prefix`: a command the binary runs under, such as setpriv (without_capabilities)."""
        if not CLIENT or not os.access(CLIENT, os.X_OK):
            raise RuntimeError("TALVIK_CLIENT must name the built talvik-client binary")
        self.desktop = desktop
        self.home = home
        self.log_path = os.path.join(desktop.root, name + ".log")
        env = desktop.env()
        env.update(home.env())
        # A sanitizer build reports through these; without them it would fail on leaks the
        # suppressions cover.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra_env or {})
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(list(prefix) + [CLIENT], cwd=cwd or home.root,
                                        env=env, stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT)
        self.icon = None

    def log_lines(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def wait_log(self, line, timeout=20):
        return wait_until(lambda: line in self.log_lines(), timeout,
                          "log line %r in %s (has %r)" % (line, self.log_path, self.log_lines()))

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError("client still running after %.0f s" % scaled(timeout))

    def _icon_windows(self):
        found = []
        for window in self.desktop.visible_windows(CLIENT_CLASS):
            kind = self.desktop.window_type(window)
            if "POPUP_MENU" not in kind and "TOOLTIP" not in kind:
                found.append(window)
        return found

    def wait_icon(self, timeout=20, exclude=()):
        """The docked icon: a visible window of the client's class that is no menu or tip."""
        windows = wait_until(lambda: [w for w in self._icon_windows() if w not in exclude],
                             timeout, "the tray icon of %s" % self.log_path)
        self.icon = windows[0]
        return self.icon

    def click_icon(self, button=1, repeat=1):
        x, y, width, height = self.desktop.geometry(self.icon)
        self.desktop.click(x + width // 2, y + height // 2, button, repeat)

    def open_menu(self, attempts=3):
        for attempt in range(attempts):
            if attempt:
                # Past Qt's double-click interval (400 ms): a second right press at the icon
                # within it is a double-click, which opens no menu.
                time.sleep(0.5)
            taken = self._context_activations()
            self.click_icon(3)
            window = wait_until(lambda: self._menu_window() or self._menu_swallowed(taken), 20,
                                "the tray menu")
            if window is not True:
                return MenuWindow(self.desktop, window)
        raise AssertionError("the tray menu closed again at once %d times" % attempts)

    def _context_activations(self):
        return self.log_lines().count(CONTEXT_LOG_LINE)

    def _menu_swallowed(self, taken):
        """The right-click reached the icon, yet no menu is open: Qt closed it again at once.

        Qt maps the menu, waiting for the server, before it reports the activation, so the line
        (read here before the windows are) means the menu was already up. Qt marks the program
        inactive once 100 ms have passed since one of its windows lost the focus with none of
        its own taking it, as when a dialog has just closed, and closes every open menu then;
        on a busy machine that can fall between the press and the menu's own focus, and the
        menu goes before it is drawn. The program is inactive after that, so the next click
        keeps its menu.
        """
        return self._context_activations() > taken and not self._menu_window()

    def _menu_window(self):
        for window in self.desktop.visible_windows(CLIENT_CLASS):
            if "POPUP_MENU" in self.desktop.window_type(window):
                return window
        return None

    def exit_through_menu(self, timeout=20):
        self.open_menu().click_entry(-1)
        return self.wait_exit(timeout)

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(scaled(10))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()


# The test runs as root of a user namespace of its own (unshare -r), where the permission
# bits of its own files stop nothing; under this prefix they stop the client as they stop a
# user's.
WITHOUT_CAPABILITIES = ("setpriv", "--bounding-set=-all", "--inh-caps=-all", "--")
