#!/usr/bin/env python3
"""Smoke test of a Fendral program file: starts it on a private Xvfb screen,
reads the field back from the screen (it must be exactly 0x808080 away from
the controls), then ends it with a left double-click and expects exit code 0.

    PYTHONPATH=testing scripts/smoke-test.py [--program PROGRAM] [--probe SCREEN_PROBE]
                                             [--artifacts DIR]

It imports the realdisplay package from testing/ (ctest and
scripts/package-test.sh set PYTHONPATH so).

PROGRAM defaults to fendral on PATH, SCREEN_PROBE to the one in build/. The
program gets a plain X session: no window manager, no Xft.dpi, and no
QT_QPA_PLATFORM, so that it finds its platform itself. Every wait polls with a
deadline; nothing sleeps a fixed time to synchronise.
"""

import os
import shutil
import sys
import tempfile

from realdisplay import runner
from realdisplay.checks import Failure, check, poll
from realdisplay.expected import GREY, hexc
from realdisplay.picture import Rect

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

WIDTH, HEIGHT = 800, 600
DEADLINE = 30  # seconds for each wait


def smoke(run):
    session = run.open_session(width=WIDTH, height=HEIGHT, dpi=None, platform=None)
    app = run.start(session)
    # Points spread over the field, clear of the controls in the top left corner.
    points = [(WIDTH // 2, HEIGHT // 2), (WIDTH - 1, HEIGHT - 1), (WIDTH - 1, 0),
              (0, HEIGHT - 1), (WIDTH * 3 // 4, HEIGHT // 4)]

    def all_grey():
        if app.proc.poll() is not None:
            raise Failure("the program ended before showing the field")
        seen = [session.grab(Rect(x, y, 1, 1)).pixel(x, y) for x, y in points]
        return all(c == GREY for c in seen), " ".join(hexc(c) for c in seen)

    poll(all_grey, DEADLINE, f"the field to read {hexc(GREY)} at {len(points)} points",
         interval=0.1)
    print(f"smoke: field reads 808080 at {len(points)} points on {session.display}")

    # A left double-click on the field closes the program.
    session.xdotool("mousemove", WIDTH // 2, HEIGHT // 2, "click", "--repeat", 2,
                    "--delay", 60, 1)
    status = app.wait_exit(DEADLINE)
    check(status == 0, f"exit code {status} after the double-click")
    print("smoke: double-click closed it with exit code 0")


def main():
    parser = runner.parser(__doc__)
    parser.set_defaults(program="fendral",
                        probe=os.path.join(ROOT, "build", "testing", "screen_probe"))
    args = parser.parse_args()
    program = shutil.which(args.program)
    if program is None:
        parser.error(f"no program {args.program!r}")
    if not os.access(args.probe, os.X_OK):
        parser.error(f"no screen_probe at {args.probe} (build the tree first, or give --probe)")
    args.program = program
    shot = os.path.join(args.artifacts or tempfile.gettempdir(), "fendral-smoke-fail.png")
    return runner.execute(runner.Run(args, "smoke"), smoke, failure_shot=shot)


if __name__ == "__main__":
    sys.exit(main())
