#!/usr/bin/env python3
"""Takes the screenshot that the AppStream data shows (docs/screenshot.png):
the program as it starts, full screen on a private 1280x720 Xvfb screen.

    make screenshot
    PYTHONPATH=testing scripts/make-screenshot.py [--program PROGRAM] [--probe SCREEN_PROBE]
                                                  [--out PNG]

The defaults are build/fendral, build/testing/screen_probe and
docs/screenshot.png. The screen is read back with screen_probe and written as
a PNG with a palette.
"""

import os
import sys

from realdisplay import runner
from realdisplay.checks import poll
from realdisplay.expected import GREY, hexc
from realdisplay.picture import Rect

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

WIDTH, HEIGHT = 1280, 720


def take(out):
    def screenshot(run):
        session = run.open_session(width=WIDTH, height=HEIGHT, dpi=None, platform=None)
        app = run.start(session)
        controls = Rect(0, 0, 200, 120)

        # Waits until the field is up and the controls have been drawn over it.
        def ready():
            app.alive()
            centre = session.grab(Rect(WIDTH // 2, HEIGHT // 2, 1, 1)).pixel(WIDTH // 2,
                                                                             HEIGHT // 2)
            colours = session.grab(controls).colours(controls)
            return centre == GREY and len(colours) > 2, (
                f"centre {hexc(centre)}, {len(colours)} colours where the controls stand")

        poll(ready, 30, "the field and its controls", interval=0.1)
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        session.grab().save_png(out, indexed=True)
        print(f"screenshot: {out}")

    return screenshot


def main():
    parser = runner.parser(__doc__)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "screenshot.png"))
    parser.set_defaults(program=os.path.join(ROOT, "build", "fendral"),
                        probe=os.path.join(ROOT, "build", "testing", "screen_probe"))
    args = parser.parse_args()
    for what, path in (("program", args.program), ("screen_probe", args.probe)):
        if not os.access(path, os.X_OK):
            parser.error(f"no {what} at {path} (build the tree first, or give its path)")
    return runner.execute(runner.Run(args, "screenshot"), take(args.out))


if __name__ == "__main__":
    sys.exit(main())
