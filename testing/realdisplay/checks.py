"""Failures of the program under test, and polling with a deadline."""

import time


class Failure(Exception):
    """The program did not do what it should (as opposed to a fault of the harness)."""


class Skip(Exception):
    """What the case needs is not to be had here (e.g. an X server that only
    root may start); the run reports it skipped, with exit code SKIPPED."""


SKIPPED = 77


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(probe, timeout, what, interval=0.02):
    """Calls probe() until it returns (True, _) or the deadline passes.

    probe returns (done, detail); the last detail goes into the failure."""
    deadline = time.monotonic() + timeout
    while True:
        done, detail = probe()
        if done:
            return detail
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}: {detail}")
        time.sleep(interval)
