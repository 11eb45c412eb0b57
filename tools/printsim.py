#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A small stand-in for the Talvik print system, for trying the client by hand and in tests.

It runs three HTTP/1.0 services in one process:

  print station   POST /ipinfo, POST /remove  -> {"code":"200"}
                  GET /registrations          -> what the station currently holds (for tests)
  sign-in service POST /apis/core/checkuserpassword (form: username, password, rawpassword)
  quota service   GET /quota/findDeviceInfo?isRoam=0

Users and devices come from a JSON file (see printsim-example.json). Every request is
printed on standard output, one line each, with password fields masked.

The client reaches the sign-in service on the default port of the server URL (80 for http)
and the quota service on port 8090 of the same host, so those two normally need a private
network namespace:  unshare -rn sh -c 'ip link set lo up; exec tools/printsim.py ...'
"""

import argparse
import base64
import hashlib
import hmac
import json
import secrets
import signal
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SIGN_IN_PATH = "/apis/core/checkuserpassword"
QUOTA_PATH = "/quota/findDeviceInfo"
MASK = "***"

_print_lock = threading.Lock()


def say(line):
    with _print_lock:
        print(line, flush=True)


def printable(text):
    # One request per output line, whatever the peer sent.
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) for c in text)


def md5_hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def safe_encode(text):
    b64 = base64.b64encode(text.encode("utf-8")).decode("ascii")
    return b64.replace("+", "^").replace("/", "_").replace("=", "*")


def parse_form(body):
    """Splits a form body into (key, value) pairs in order.

    The client leaves "+" unescaped and means a literal plus by it (spaces arrive as %20),
    so "+" must not be read as a space here.
    """
    pairs = []
    if not body:
        return pairs
    for item in body.split("&"):
        key, _, value = item.partition("=")
        pairs.append((urllib.parse.unquote(key), urllib.parse.unquote(value)))
    return pairs


def masked_form(body):
    pairs = []
    for item in body.split("&") if body else []:
        key, sep, value = item.partition("=")
        if "password" in urllib.parse.unquote(key).lower():
            value = MASK
        pairs.append(key + sep + value)
    return "&".join(pairs)


def load_data(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    if not isinstance(data, dict):
        raise ValueError("the data file must hold a JSON object")
    users = data.get("users", [])
    devices = data.get("devices", [])
    if not isinstance(users, list) or not isinstance(devices, list):
        raise ValueError('"users" and "devices" must be arrays')
    for user in users:
        if not isinstance(user.get("username"), str) or not isinstance(user.get("password"), str):
            raise ValueError('every user needs a string "username" and "password"')
    return data


class Station:
    """What the print station knows: the last registration per workstation address."""

    def __init__(self, reply):
        self.reply = reply
        self.lock = threading.Lock()
        self.registrations = {}

    def register(self, client, entry):
        with self.lock:
            self.registrations[client] = entry

    def withdraw(self, client):
        with self.lock:
            self.registrations.pop(client, None)

    def snapshot(self):
        with self.lock:
            return dict(self.registrations)


class Handler(BaseHTTPRequestHandler):
    # HTTP/1.0: one exchange per connection, as the client expects.
    protocol_version = "HTTP/1.0"
    server_version = "printsim/1"
    service = "?"

    def log_message(self, format, *args):
        # Requests are printed by log_request_line with secrets masked; nothing else.
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def log_request_line(self, body_text):
        content_type = self.headers.get("Content-Type") or "-"
        say("[%s] %s %s content-type: %s body: %s"
            % (self.service, self.command, self.path, printable(content_type),
               printable(body_text)))

    def send_json(self, obj, status=200):
        payload = json.dumps(obj, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json;charset=UTF-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def not_found(self):
        self.send_json({"code": 404, "msg": "not found"}, status=404)


class StationHandler(Handler):
    service = "station"
    station = None  # set per server

    def do_POST(self):
        body = self.read_body().decode("utf-8", "replace")
        self.log_request_line(body)
        client = self.client_address[0]
        if self.path == "/ipinfo":
            try:
                entry = json.loads(body)
            except ValueError:
                entry = None
            if not isinstance(entry, dict):
                self.send_json({"code": "400", "msg": "body is not a JSON object"})
                return
            self.station.register(client, entry)
            self.send_json(self.station.reply)
        elif self.path == "/remove":
            self.station.withdraw(client)
            self.send_json(self.station.reply)
        else:
            self.not_found()

    def do_GET(self):
        self.log_request_line("")
        if self.path == "/registrations":
            self.send_json(self.station.snapshot())
        else:
            self.not_found()


class SignInHandler(Handler):
    service = "sign-in"
    users = ()

    def do_POST(self):
        body = self.read_body().decode("utf-8", "replace")
        self.log_request_line(masked_form(body))
        if self.path != SIGN_IN_PATH:
            self.not_found()
            return
        form = dict(parse_form(body))
        user = self.check(form.get("username"), form.get("password"), form.get("rawpassword"))
        if user is None:
            self.send_json({"code": 401, "msg": "wrong user name or password"})
            return
        data = {"username": user["username"], "token": secrets.token_hex(16)}
        if isinstance(user.get("email"), str):
            data["email"] = user["email"]
        self.send_json({"code": 200, "msg": "sign-in succeeded", "data": data})

    def do_GET(self):
        self.log_request_line("")
        self.not_found()

    def check(self, username, digest, raw):
        if username is None or digest is None or raw is None:
            return None
        for user in self.users:
            if user["username"] != username:
                continue
            password = user["password"]
            digest_ok = hmac.compare_digest(md5_hex(password), digest)
            raw_ok = hmac.compare_digest(safe_encode(password).encode(), raw.encode())
            return user if digest_ok and raw_ok else None
        return None


class QuotaHandler(Handler):
    service = "quota"
    devices = ()

    def do_GET(self):
        self.log_request_line("")
        url = urllib.parse.urlsplit(self.path)
        if url.path != QUOTA_PATH:
            self.not_found()
            return
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if query.get("isRoam") != ["0"]:
            self.send_json({"code": 400, "msg": "isRoam must be 0"})
            return
        self.send_json({"code": 200, "msg": "ok", "data": list(self.devices)})

    def do_POST(self):
        self.log_request_line(self.read_body().decode("utf-8", "replace"))
        self.not_found()


def make_server(host, port, handler_base, **attrs):
    handler = type(handler_base.__name__, (handler_base,), attrs)
    server = ThreadingHTTPServer((host, port), handler)
    server.daemon_threads = True
    return server


def main(argv=None):
    parser = argparse.ArgumentParser(description="Talvik print system simulator")
    parser.add_argument("--data", required=True, help="JSON file with users and devices")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on")
    parser.add_argument("--station-port", type=int, required=True,
                        help="port of the print station (the client's target printer)")
    parser.add_argument("--sign-in-port", type=int, default=80,
                        help="port of the sign-in service (default 80)")
    parser.add_argument("--quota-port", type=int, default=8090,
                        help="port of the quota service (default 8090)")
    args = parser.parse_args(argv)

    try:
        data = load_data(args.data)
    except (OSError, ValueError) as e:
        print("printsim: cannot read %s: %s" % (args.data, e), file=sys.stderr)
        return 2

    station = Station(data.get("station_reply", {"code": "200"}))
    specs = [
        ("station", args.station_port, StationHandler, {"station": station}),
        ("sign-in", args.sign_in_port, SignInHandler, {"users": tuple(data.get("users", []))}),
        ("quota", args.quota_port, QuotaHandler, {"devices": tuple(data.get("devices", []))}),
    ]
    servers = []
    try:
        for name, port, base, attrs in specs:
            servers.append((name, make_server(args.host, port, base, **attrs)))
    except OSError as e:
        print("printsim: cannot listen on %s port %d: %s" % (args.host, port, e), file=sys.stderr)
        for _, server in servers:
            server.server_close()
        return 1

    for name, server in servers:
        threading.Thread(target=server.serve_forever, args=(0.1,), daemon=True).start()
        say("printsim: %s listening on http://%s:%d" % (name, args.host, server.server_address[1]))
    say("printsim: ready")

    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    stop.wait()
    for _, server in servers:
        server.shutdown()
        server.server_close()
    say("printsim: stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
