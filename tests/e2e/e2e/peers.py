# SPDX-License-Identifier: GPL-3.0-or-later
"""What the client talks to: tools/printsim.py's services in this process, and a loopback HTTP
peer that answers from a table."""

import http.server
import importlib.util
import os
import socketserver
import threading

from e2e.timing import scaled, wait_until


PRINTSIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                        "tools",
                        "printsim.py")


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
                    hold[0].wait(scaled(60))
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
