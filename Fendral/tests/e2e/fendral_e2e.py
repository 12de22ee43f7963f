#!/usr/bin/env python3
"""End-to-end tests of the fendral program on a real X server (or on sway).

Every run starts its own Xvfb (a free display picked with -displayfd), sets
Xft.dpi 96 with xrdb, optionally starts a window manager, then runs one case: the
program is started afresh, driven with real X input through xdotool, and the
screen is read back with screen_probe (XGetImage on the root window). The
session, the screen reading, the program's model and the command line come
from the realdisplay package in testing/, which ctest puts on PYTHONPATH; the
cases from the cases package beside this script, one module per group (its
docstring says how a case is added). With --wm sway the session is sway
headless instead, the program native on Wayland (realdisplay.sway).

    fendral_e2e.py --list
    fendral_e2e.py --program build/fendral --probe build/.../screen_probe \\
                    --wm none|openbox|i3|icewm|evilwm|fluxbox|xfwm4|sway --case NAME
                    [--artifacts DIR] [--runs N]

e.g. --wm sway --case wayland_double_click_exits --runs 100: the double-click
a hundred times.

Every wait is a poll against a deadline; nothing sleeps a fixed time to
synchronise with the program.
"""

import os
import sys

from cases import CASES
from cases.registry import Fixture, entries
from realdisplay import runner
from realdisplay.checks import check
from realdisplay.session import known_window_managers


def main():
    parser = runner.parser(__doc__, cases=True)
    parser.add_argument("--wm", choices=(*known_window_managers(), "sway"), default="none")
    parser.add_argument("--screen", help="WxH, default the case's own")
    parser.add_argument("--runs", type=int,
                        help="how many times a case that repeats runs (default its own)")
    args = parser.parse_args()
    if args.list:
        for name, wm, (w, h), dpi in entries():
            print(f"{name} {wm} {w}x{h} {dpi}")
        return 0
    runner.require_case(parser, args, CASES)
    function, _, screen, dpi = CASES[args.case]
    if args.screen:
        screen = tuple(int(v) for v in args.screen.split("x"))
    failure_shot = None
    if args.artifacts:
        failure_shot = os.path.join(args.artifacts, f"failed-{args.case}-{args.wm}.png")

    def body(fx):
        fx.session = fx.open_session(width=screen[0], height=screen[1], dpi=dpi, wm=args.wm)
        fx.program = fx.session.runnable(fx.program)
        check(fx.session.can_run(fx.program),
              f"the session's user cannot run {fx.program}")
        print(f"{args.case} [{args.wm}, {screen[0]}x{screen[1]}, {dpi} dpi] "
              f"on {fx.session.display}")
        function(fx)

    return runner.execute(Fixture(args), body, failure_shot=failure_shot)


if __name__ == "__main__":
    sys.exit(main())
