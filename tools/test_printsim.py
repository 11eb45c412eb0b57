#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the print-system simulator over loopback, the way the client talks to it."""

import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import printsim  # noqa: E402

SIM = os.path.join(HERE, "printsim.py")
PYTHON = "/usr/bin/python3"

USERS = [
    {"username": "alice", "password": "alice-pass", "email": "alice@example.org"},
    {"username": "bob", "password": "密码 b+c&d"},
    {"username": "张 伟", "password": "??>"},
]
DEVICES = [
    {"brand": "Kyocera", "devicename": "Floor 2", "ip": "192.168.10.21"},
    {"brand": "Ricoh", "devicename": "打印室", "ip": "192.168.10.22"},
]


def qt_form_value(text):
    """Percent-encodes like QUrlQuery::query(QUrl::FullyEncoded) for the characters used here:
    "+" stays, a space becomes %20, "&", "=" and "^" are escaped."""
    out = []
    for byte in text.encode("utf-8"):
        c = chr(byte)
        if c.isascii() and (c.isalnum() or c in "-._~+*!$'(),;:@/?"):
            out.append(c)
        else:
            out.append("%%%02X" % byte)
    return "".join(out)


def sign_in_body(username, password, digest=None, raw=None):
    digest = printsim.md5_hex(password) if digest is None else digest
    raw = printsim.safe_encode(password) if raw is None else raw
    return "username=%s&password=%s&rawpassword=%s" % (
        qt_form_value(username), qt_form_value(digest), qt_form_value(raw))


class Simulator:
    def __init__(self, data, ports=("0", "0", "0"), wrapper=()):
        self.dir = tempfile.mkdtemp(prefix="printsim-test-")
        self.data_path = os.path.join(self.dir, "data.json")
        with open(self.data_path, "w", encoding="utf-8") as f:
            json.dump(data, f)
        self.out_path = os.path.join(self.dir, "out.txt")
        self.out = open(self.out_path, "w+", encoding="utf-8")
        cmd = list(wrapper) + [PYTHON, SIM, "--data", self.data_path,
                               "--station-port", ports[0], "--sign-in-port", ports[1],
                               "--quota-port", ports[2]]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, encoding="utf-8")
        self.ports = {}
        for line in self.proc.stdout:
            self.out.write(line)
            if " listening on " in line:
                name = line.split()[1]
                self.ports[name] = int(line.rsplit(":", 1)[1])
            if line.strip() == "printsim: ready":
                break

    def request(self, service, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.ports[service], timeout=10)
        conn.request(method, path, body=body, headers=headers or {})
        reply = conn.getresponse()
        payload = reply.read().decode("utf-8")
        conn.close()
        return reply.status, json.loads(payload)

    def stop(self):
        self.proc.terminate()
        rest, _ = self.proc.communicate(timeout=10)
        self.out.write(rest)
        self.out.seek(0)
        text = self.out.read()
        self.out.close()
        shutil.rmtree(self.dir)
        return self.proc.returncode, text


class SafeEncodeTest(unittest.TestCase):
    def test_examples(self):
        for text, encoded in [("abc", "YWJj"), ("a", "YQ**"), ("??>", "Pz8^"),
                              ("????", "Pz8_Pw**"), ("", "")]:
            with self.subTest(text=text):
                self.assertEqual(printsim.safe_encode(text), encoded)

    def test_form_keeps_plus_literal(self):
        self.assertEqual(printsim.parse_form("a=b+c%20d&e=%26%3D"), [("a", "b+c d"), ("e", "&=")])


class SimulatorTest(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator({"users": USERS, "devices": DEVICES})
        self.assertEqual(set(self.sim.ports), {"station", "sign-in", "quota"})

    def tearDown(self):
        if self.sim is not None:
            self.sim.stop()

    def stop(self):
        rc, out = self.sim.stop()
        self.sim = None
        self.assertEqual(rc, 0, out)
        return out

    def test_station_registers_and_withdraws(self):
        body = '{"direct":"192.168.10.21","username":"alice"}'
        status, reply = self.sim.request("station", "POST", "/ipinfo", body,
                                         {"Content-Type": "application/json"})
        self.assertEqual((status, reply), (200, {"code": "200"}))
        _, held = self.sim.request("station", "GET", "/registrations")
        self.assertEqual(held, {"127.0.0.1": {"direct": "192.168.10.21", "username": "alice"}})

        status, reply = self.sim.request("station", "POST", "/remove", b"")
        self.assertEqual((status, reply), (200, {"code": "200"}))
        _, held = self.sim.request("station", "GET", "/registrations")
        self.assertEqual(held, {})

        out = self.stop()
        self.assertIn('[station] POST /ipinfo content-type: application/json body: ' + body, out)
        self.assertIn("[station] POST /remove content-type: - body: \n", out)

    def test_station_rejects_body_that_is_no_object(self):
        status, reply = self.sim.request("station", "POST", "/ipinfo", "[1]")
        self.assertEqual(status, 200)
        self.assertNotEqual(reply.get("code"), "200")

    def test_sign_in(self):
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        alice, bob, zhang = USERS
        cases = [
            ("plain", sign_in_body("alice", alice["password"]), 200, "alice"),
            ("plus, space and ampersand", sign_in_body("bob", bob["password"]), 200, "bob"),
            ("non-ascii name, caret in raw", sign_in_body("张 伟", zhang["password"]), 200, "张 伟"),
            ("wrong password", sign_in_body("alice", "alice-pas"), 401, None),
            ("digest right, raw wrong", sign_in_body("alice", alice["password"], raw="YWJj"),
             401, None),
            ("raw right, digest wrong",
             sign_in_body("alice", alice["password"], digest=printsim.md5_hex("x")), 401, None),
            ("unknown user", sign_in_body("carol", "alice-pass"), 401, None),
            ("plus read as space would match", sign_in_body("bob", "密码 b c&d"), 401, None),
            ("fields missing", "username=alice", 401, None),
        ]
        for name, body, code, user in cases:
            with self.subTest(name):
                status, reply = self.sim.request("sign-in", "POST", printsim.SIGN_IN_PATH,
                                                 body.encode("utf-8"), form)
                self.assertEqual(status, 200)
                self.assertEqual(reply["code"], code)
                self.assertIsInstance(reply["msg"], str)
                if user is None:
                    self.assertNotIn("data", reply)
                else:
                    self.assertEqual(reply["data"]["username"], user)
                    self.assertRegex(reply["data"]["token"], "^[0-9a-f]{32}$")
        _, reply = self.sim.request("sign-in", "POST", printsim.SIGN_IN_PATH,
                                    sign_in_body("alice", alice["password"]), form)
        self.assertEqual(reply["data"]["email"], "alice@example.org")

        out = self.stop()
        self.assertIn("username=alice&password=***&rawpassword=***", out)
        for user in USERS:
            for secret in (user["password"], printsim.md5_hex(user["password"]),
                           printsim.safe_encode(user["password"]),
                           qt_form_value(printsim.safe_encode(user["password"]))):
                self.assertNotIn(secret, out)

    def test_quota(self):
        status, reply = self.sim.request("quota", "GET", "/quota/findDeviceInfo?isRoam=0")
        self.assertEqual((status, reply["code"], reply["data"]), (200, 200, DEVICES))
        status, reply = self.sim.request("quota", "GET", "/quota/findDeviceInfo")
        self.assertNotEqual(reply["code"], 200)
        status, _ = self.sim.request("quota", "GET", "/quota/other?isRoam=0")
        self.assertEqual(status, 404)


class DefaultPortsTest(unittest.TestCase):
    """The client's fixed ports, 80 for sign-in and 8090 for the quota service, reached in a
    private network namespace: this module runs itself again inside one."""

    def test_default_ports_in_namespace(self):
        if os.environ.get("PRINTSIM_IN_NAMESPACE") == "1":
            self.check_default_ports()
            return
        probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no private network namespace: " + probe.stderr.decode().strip())
        env = dict(os.environ, PRINTSIM_IN_NAMESPACE="1")
        inner = subprocess.run(
            ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", PYTHON,
             os.path.abspath(__file__), "DefaultPortsTest"],
            env=env, capture_output=True, text=True)
        self.assertEqual(inner.returncode, 0, inner.stdout + inner.stderr)

    def check_default_ports(self):
        sim = Simulator({"users": USERS, "devices": DEVICES}, ports=("9100", "80", "8090"))
        try:
            self.assertEqual(sim.ports, {"station": 9100, "sign-in": 80, "quota": 8090})
            _, reply = sim.request("sign-in", "POST", printsim.SIGN_IN_PATH,
                                   sign_in_body("alice", USERS[0]["password"]))
            self.assertEqual(reply["code"], 200)
            _, reply = sim.request("quota", "GET", "/quota/findDeviceInfo?isRoam=0")
            self.assertEqual(reply["data"], DEVICES)
        finally:
            rc, out = sim.stop()
        self.assertEqual(rc, 0, out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
