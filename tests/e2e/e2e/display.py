# SPDX-License-Identifier: GPL-3.0-or-later
"""The display: Xvfb with an optional trayer, and the X tools that drive it."""

import ctypes
import ctypes.util
import os
import re
import select
import subprocess
import time

from e2e.timing import scaled

# trayer, or stalonetray where there is no trayer
XEMBED_TRAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support",
                           "xembed-tray.sh")


class Desktop:
    """An Xvfb display with an optional trayer, plus the X tools that drive it."""

    def __init__(self, root, display=None):
        """`display`: one already running (":N"), left as it is at the end; without it, an Xvfb
        display of the desktop's own."""
        self.root = root
        self.trayer = None
        self.xvfb = None
        self.home = os.path.join(root, "desktop-home")
        os.makedirs(self.home, mode=0o700)
        if display:
            self.display = display
            return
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
        deadline = time.monotonic() + scaled(20)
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
                              timeout=scaled(timeout), check=check).stdout

    def start_tray(self):
        self.trayer = subprocess.Popen(
            [XEMBED_TRAY, "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "32", "--transparent", "false"],
            env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("xdotool", "search", "--sync", "--classname", "^(panel|stalonetray)$")

    def stop_tray(self):
        if self.trayer is not None:
            self.trayer.terminate()
            self.trayer.wait(scaled(10))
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
                              capture_output=True, timeout=scaled(20), check=True).stdout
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
        if self.xvfb is None:
            return
        self.xvfb.terminate()
        try:
            self.xvfb.wait(scaled(10))
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()
        self._xvfb_log.close()


def images_differ(a, b, env):
    """Number of differing pixels between two images (ImageMagick compare -metric AE)."""
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], env=env,
                            capture_output=True, text=True, timeout=scaled(30))
    if result.returncode not in (0, 1):
        raise AssertionError("compare failed: %s" % result.stderr)
    return int(float(result.stderr.split()[0]))
