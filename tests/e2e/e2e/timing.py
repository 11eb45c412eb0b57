# SPDX-License-Identifier: GPL-3.0-or-later
"""How long the end-to-end cases wait: every bound goes through scaled().

A build with sanitizers on a loaded machine runs several times slower than a plain one, and a
wait that is ample here can run out there. TALVIK_TEST_TIME_FACTOR (a number, 1 when unset)
stretches every wait for something that will come; bounds that are themselves what a case checks
("answers within 2 s") are left as they are."""

import os
import time


def _read_factor():
    try:
        value = float(os.environ.get("TALVIK_TEST_TIME_FACTOR", "1"))
    except ValueError:
        return 1.0
    return value if value >= 1 else 1.0


FACTOR = _read_factor()


def scaled(seconds):
    """A bound in seconds, stretched by the factor."""
    return seconds * FACTOR


def wait_until(predicate, timeout, what):
    timeout = scaled(timeout)
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(0.05)
