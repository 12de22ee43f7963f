"""The session's screens changed while a program runs, through randr_probe
(built beside screen_probe): RandR modes Xvfb does not offer, RandR monitors
(two monitors on one Xvfb output, as `xrandr --setmonitor` makes them), the
first output's properties (EDID, Broadcast RGB, max bpc), and the pointer's
shape.

    randr = RandR(session)        # lives, with what it made, as long as the session
    randr("mode 1920 1080")       # the screen 1920x1080; Xvfb keeps its room
    randr("add left 1024x768+0+0 primary output")
    randr("add right 1024x768+1024+0")
    randr("primary right"); randr("delete right")
    randr("set Broadcast RGB=Limited 16:235")   # a property of the first output
    randr("set EDID=00ffffffffffff00..."); randr("unset max bpc")
    pointer_shape(session)        # "hidden" or "visible"

The server drops the modes, monitors and output properties a client made
when it disconnects: randr_probe holds them for as long as it runs. A session of another depth is
Session(..., depth=16)."""

import os
import subprocess

from .checks import check
from .session import die_with_parent


def tool(session):
    return os.path.join(os.path.dirname(session.probe.path), "randr_probe")


class RandR:
    def __init__(self, session):
        self.proc = subprocess.Popen([tool(session), "hold"], env=session.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=session.log("randr"), text=True,
                                     preexec_fn=die_with_parent)
        # ended with the session, after the programs
        session.procs.append(self.proc)

    def __call__(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        check(answer == "ok", f"randr_probe {line!r}: {answer!r} (exit {self.proc.poll()})")


def pointer_shape(session):
    done = subprocess.run([tool(session), "cursor"], env=session.env, capture_output=True,
                          text=True, timeout=20)
    check(done.returncode == 0, f"randr_probe cursor: {done.stderr.strip()}")
    return done.stdout.strip()
