# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real talvik-client binary on a private desktop.

Everything a run touches lives in one temporary directory: an Xvfb display (its socket file is
reachable from any network namespace), the trayer tray host, the client's settings file (placed
through USER, which the client puts after "/home/"), its runtime directory, and loopback HTTP
peers. Each run also gets a network namespace of its own, so the online state is the test's to
choose and fixed ports are free.
"""

import ctypes
import ctypes.util
import http.server
import importlib.util
import os
import re
import select
import shutil
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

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
NETNS_MARK = "TALVIK_E2E_OUTER_NETNS"
PRINTSIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                        "printsim.py")
IP = shutil.which("ip") or "/usr/sbin/ip"
# trayer, or stalonetray where there is no trayer
XEMBED_TRAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                           "xembed-tray.sh")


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


# The tooltip's last line: the time of the last attempt, to the second.
LAST_ATTEMPT = re.compile(r"Last attempt: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")


def split_registration_text(text):
    """The registration's state and the time of the attempt (seconds since the epoch) in a
    tooltip's text under its title."""
    state, _, last = text.rpartition("\n")
    match = LAST_ATTEMPT.fullmatch(last)
    if not match:
        raise AssertionError("no time of the last attempt in %r" % text)
    return state, time.mktime(time.strptime(match.group(1), "%Y-%m-%d %H:%M:%S"))


def test_failed(test):
    """Whether the running test has failed so far; for its clean-ups, which keep a failed run's
    files. (Inside a clean-up, unittest's own outcome flag speaks only of that clean-up.)"""
    result = test._outcome.result
    return any(case is test for case, _ in result.failures + result.errors)


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(0.05)


def _load_printsim():
    spec = importlib.util.spec_from_file_location("printsim", PRINTSIM)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# tools/printsim.py: the print station, sign-in and quota services, and the client's encodings
# (the password's MD5 and its "safe" Base64 form), written there once.
printsim = _load_printsim()
md5_hex = printsim.md5_hex
safe_encode = printsim.safe_encode


class Simulator:
    """tools/printsim.py's three services in this process, on the ports the client uses for
    the server URL "http://127.0.0.1" (sign-in on 80, quota on 8090; the station on 9100).
    Every request to the station is recorded as (method, path, body)."""

    STATION_PORT = 9100
    USERS = ({"username": "alice", "password": "alice-pass"},)
    DEVICES = ({"brand": "Kyocera", "devicename": "Floor 2 east", "ip": "10.20.0.21"},
               {"brand": "Ricoh", "devicename": "Print room", "ip": "10.20.0.22"})

    def __init__(self, devices=DEVICES):
        self.station = printsim.Station({"code": "200"})
        self.station_requests = []
        requests = self.station_requests

        class RecordingStation(printsim.StationHandler):
            def read_body(self):
                body = super().read_body()
                requests.append((self.command, self.path, body))
                return body

        self.servers = [
            printsim.make_server("127.0.0.1", self.STATION_PORT, RecordingStation,
                                 station=self.station),
            printsim.make_server("127.0.0.1", 80, printsim.SignInHandler, users=self.USERS),
            printsim.make_server("127.0.0.1", 8090, printsim.QuotaHandler,
                                 devices=tuple(devices)),
        ]
        for server in self.servers:
            threading.Thread(target=server.serve_forever, args=(0.1,), daemon=True).start()
        # Its request lines go to this test's output, which is kept when it fails.
        self.server_url = "http://127.0.0.1"
        self.station_url = "http://127.0.0.1:%d" % self.STATION_PORT

    def registrations(self):
        return self.station.snapshot()

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


# --- settings file ---------------------------------------------------------------------------

def _ini_quote(value):
    if value == "" or re.search(r'[,;="\\]', value) or value != value.strip():
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    return value


def _ini_unquote(value):
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return re.sub(r'\\(.)', r'\1', value[1:-1])
    return value


class Home:
    """The client's USER-relative home: settings file, runtime directory and XDG dirs."""

    def __init__(self, root, name="user"):
        self.root = os.path.join(root, name)
        self.runtime_dir = os.path.join(self.root, "runtime")
        os.makedirs(os.path.join(self.root, ".config"))
        os.makedirs(self.runtime_dir)
        os.chmod(self.runtime_dir, 0o700)
        for sub in ("home", "xdg-config", "xdg-cache", "xdg-data"):
            os.makedirs(os.path.join(self.root, sub))
        if not os.path.isdir("/home"):
            raise RuntimeError("the settings path trick needs /home to exist")
        # The client reads "/home/" + USER + "/.config/talvikclient.ini".
        self.user = "../" + os.path.abspath(self.root)[1:]

    @property
    def settings_path(self):
        return os.path.join(self.root, ".config", "talvikclient.ini")

    def write_settings(self, **values):
        lines = ["[General]"] + ["%s=%s" % (k, _ini_quote(v)) for k, v in values.items()]
        with open(self.settings_path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def read_settings(self):
        values = {}
        if not os.path.exists(self.settings_path):
            return values
        with open(self.settings_path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if "=" in line and not line.startswith("["):
                    key, value = line.split("=", 1)
                    values[key] = _ini_unquote(value)
        return values

    def env(self):
        return {
            "USER": self.user,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "xdg-config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "xdg-cache"),
            "XDG_DATA_HOME": os.path.join(self.root, "xdg-data"),
        }


# --- HTTP peer -------------------------------------------------------------------------------

class Request:
    def __init__(self, method, target, headers, body):
        self.method = method
        self.target = target
        self.headers = headers  # list of (name, value) in arrival order
        self.body = body

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def __repr__(self):
        return "%s %s %r %r" % (self.method, self.target, self.headers, self.body)


class Peer:
    """An HTTP/1.0 peer on loopback that records every request and answers from a table."""

    def __init__(self, routes, port=0):
        # target -> (status, body bytes), or (status, body bytes, threading.Event): that answer
        # waits until the event is set
        self.routes = dict(routes)
        self.requests = []
        self._lock = threading.Lock()
        peer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                with peer._lock:
                    peer.requests.append(
                        Request(self.command, self.path, list(self.headers.items()), body))
                status, reply, *hold = peer.routes.get(self.path, (404, b'{"msg":"not here"}'))
                if hold:
                    hold[0].wait(60)
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            do_POST = _serve
            do_GET = _serve

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self._server = Server(("127.0.0.1", port), Handler)
        self.port = self._server.server_address[1]
        self.url = "http://127.0.0.1:%d" % self.port
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def received(self):
        with self._lock:
            return list(self.requests)

    def wait_requests(self, count, timeout=20):
        return wait_until(lambda: len(self.received()) >= count and self.received(), timeout,
                          "%d request(s) at %s" % (count, self.url))

    def close(self):
        self._server.shutdown()
        self._server.server_close()


# --- desktop ---------------------------------------------------------------------------------

class Desktop:
    """An Xvfb display with an optional trayer, plus the X tools that drive it."""

    def __init__(self, root):
        self.root = root
        self.trayer = None
        self.home = os.path.join(root, "desktop-home")
        os.makedirs(self.home, mode=0o700)
        self._xvfb_log = open(os.path.join(root, "xvfb.log"), "wb")
        # Servers started side by side can trip over each other's compiled keymap files and
        # die at start; another attempt then succeeds.
        for attempt in range(3):
            number = self._start_xvfb()
            if number is not None:
                self.display = ":" + number
                return
        raise AssertionError("Xvfb did not start, see %s" % self._xvfb_log.name)

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        # Without -noreset the server resets whenever its last client leaves; a client that
        # connects during that reset is accepted and then never served, so a client started
        # with no tray host on the display (or right after another one ended) hung at times
        # in XOpenDisplay.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self._xvfb_log,
            stderr=subprocess.STDOUT)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                timeout = max(0.0, deadline - time.monotonic())
                ready, _, _ = select.select([read_end], [], [], timeout)
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    self.xvfb.kill()
                    self.xvfb.wait()
                    return None
                number += chunk
        finally:
            os.close(read_end)
        return number.decode().strip()

    def env(self):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.home,
        }

    def run(self, *args, timeout=20, check=True):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True,
                              timeout=timeout, check=check).stdout

    def start_tray(self):
        self.trayer = subprocess.Popen(
            [XEMBED_TRAY, "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "32", "--transparent", "false"],
            env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("xdotool", "search", "--sync", "--classname", "^(panel|stalonetray)$")

    def stop_tray(self):
        if self.trayer is not None:
            self.trayer.terminate()
            self.trayer.wait(10)
            self.trayer = None

    def visible_windows(self, classname):
        out = self.run("xdotool", "search", "--onlyvisible", "--classname",
                       "^%s$" % re.escape(classname), check=False)
        return [int(w) for w in out.split()]

    def window_type(self, window):
        return self.run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE", check=False)

    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def move(self, x, y):
        # "mousemove --sync" waits for motion, so it would hang when the pointer is there.
        where = self.run("xdotool", "getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in where.split())
        if (int(values["X"]), int(values["Y"])) != (x, y):
            self.run("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        self.run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "40", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "40", text)

    def find_window_by_name(self, name, timeout=20):
        out = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name",
                       "^%s$" % re.escape(name), timeout=timeout)
        return int(out.split()[0])

    def windows_named(self, name):
        out = self.run("xdotool", "search", "--onlyvisible", "--name",
                       "^%s$" % re.escape(name), check=False)
        return [int(w) for w in out.split()]

    def focused_window(self):
        out = self.run("xdotool", "getwindowfocus", "-f", check=False).strip()
        return int(out) if out.isdigit() else None

    def family(self, window):
        """The window, its ancestors and its children: where the focus may sit for it."""
        out = self.run("xwininfo", "-id", str(window), "-children", "-tree", check=False)
        ids = {window}
        ids.update(int(w, 16) for w in re.findall(r"\b(0x[0-9a-f]+)\b", out))
        return ids

    def request_close(self, window):
        """What a window manager sends for the window's close button: WM_DELETE_WINDOW."""
        xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise AssertionError("cannot open display %s" % self.display)
        try:
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
                raise AssertionError("XSendEvent to window %d failed" % window)
            xlib.XFlush(display)
        finally:
            xlib.XCloseDisplay(display)

    def screenshot(self, window, path):
        self.run("import", "-window", str(window), path)
        return path

    def pixels(self, window):
        """The window's pixels as (width, height, rows of RGB tuples)."""
        data = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=self.env(),
                              capture_output=True, timeout=20, check=True).stdout
        match = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", data)
        width, height, maxval = (int(v) for v in match.groups())
        if maxval != 255:
            raise AssertionError("unexpected PPM depth %d" % maxval)
        raw = data[match.end():]
        rows = []
        for y in range(height):
            line = raw[y * width * 3:(y + 1) * width * 3]
            rows.append([tuple(line[i:i + 3]) for i in range(0, len(line), 3)])
        return width, height, rows

    def close(self):
        self.stop_tray()
        self.xvfb.terminate()
        try:
            self.xvfb.wait(10)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()
        self._xvfb_log.close()


def images_differ(a, b, env):
    """Number of differing pixels between two images (ImageMagick compare -metric AE)."""
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], env=env,
                            capture_output=True, text=True, timeout=30)
    if result.returncode not in (0, 1):
        raise AssertionError("compare failed: %s" % result.stderr)
    return int(float(result.stderr.split()[0]))


# --- the client ------------------------------------------------------------------------------

class Client:
    """One run of the real binary."""

    def __init__(self, desktop, home, cwd=None, extra_env=None, name="client"):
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
        self.process = subprocess.Popen([CLIENT], cwd=cwd or home.root, env=env,
                                        stdin=subprocess.DEVNULL, stdout=self._log,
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
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("client still running after %.0f s" % timeout)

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
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()


class MenuWindow:
    """The open tray menu as an X window, clicked by position: printer, user, separator,
    preference, separator, exit."""

    def __init__(self, desktop, window):
        self.desktop = desktop
        self.window = window
        self.x, self.y, self.width, self.height = desktop.geometry(window)
        # A highlighted entry would read as a separator: keep the pointer off the menu.
        desktop.move(0, 700)
        self.centres = self._entry_centres()

    def _entry_centres(self):
        width, height, rows = self.desktop.pixels(self.window)
        counts = {}
        for row in rows:
            for pixel in row:
                counts[pixel] = counts.get(pixel, 0) + 1
        background = max(counts, key=counts.get)
        left, right = width // 5, width - width // 5
        separators = []
        for y in range(2, height - 2):
            span = rows[y][left:right]
            if span[0] != background and all(p == span[0] for p in span):
                if separators and separators[-1][1] == y - 1:
                    separators[-1][1] = y
                else:
                    separators.append([y, y])
        if len(separators) != 2:
            raise AssertionError("expected two separators in the menu, found %s" % separators)
        (s1, e1), (s2, e2) = separators
        first = s1 / 2.0
        return [first / 2, first * 1.5, (e1 + s2) / 2.0, (e2 + height) / 2.0]

    def click_entry(self, index):
        centre = self.centres[index]
        self.desktop.click(self.x + self.width // 2, self.y + int(centre))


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
