#!/usr/bin/env python3
"""Stress run of fendral on a real X server: thousands of random real inputs
from a fixed seed, the program's state read back from the screen after every
one of them.

    fendral_stress.py --program build/fendral --probe build/.../screen_probe
                      [--seed N] [--actions N] [--seconds S] [--artifacts DIR]
                      [--wm none|openbox] [--scenario NAME]

The X session (Xvfb, Xft.dpi 96, optional openbox), the screen reader, the
layout and the command line come from the realdisplay package in testing/
(on PYTHONPATH); the run itself from the stressrun package beside this
script.

What is read after each action, once the program has provably handled it:

  * liveness: the process runs, and it answers: a pointer move onto a preset
    button shows the button's hover look (a repaint that comes after every
    event sent before it, see Driver.barrier), and the text box's text is
    served from the program over the CLIPBOARD;
  * the channels: the check marks in the three boxes, from pixels;
  * the text: a click on the text box, Ctrl+A, Ctrl+C, then the CLIPBOARD
    (an empty text copies nothing, which the sentinel put there first shows);
  * the slider: the left edge of its thumb on its middle row;
  * the field: every pixel of the screen outside the nine controls, plus
    the check boxes' corners, which show the field colour too;
  * error boxes, answered as they come: their caption and, through their
    own Ctrl+C, their message; they must lie on the screen.

The model that fills in what the screen cannot tell is small:

  * a text that reads as a number (parse_level, written here from the
    typed-level rules and not from the program) shows the level: the level
    is that number brought into 0..255;
  * a text that does not (empty, or refused) leaves the level as it was
    before the action, provided the action made at most one edit; after a
    run of keystrokes the level is taken from the field, and stays unknown
    while all three channels are off;
  * a slider thumb stands at QStyle's position for the level: the left edge
    at level 0 plus round(level * span / 255), span measured at 0 and 255;
  * the field is ComposeFieldColour(level, channels);
  * actions with a known effect are checked for it: a preset click shows
    its number, a click on a channel box flips that channel and only that,
    nothing else but a space key changes the channels, a level change by
    anything but an edit rewrites the text in decimal, and after a single
    edit a text that reads as the level but is not its decimal form stays
    only where the level did not move;
  * a refused text that the action changed raised a box that named it
    (unless the typing itself held a space after the refused keystroke,
    which presses the box's OK), and every box names a text that
    parse_level refuses.

The focus is modelled (Tab order, arrow moves on buttons and boxes, clicks)
only to put it back after the text has been read: reading it needs a click
on the text box. When the model loses track it leaves the focus there.

Any mismatch saves a screenshot and the action log and fails with the seed
and the action's index. A left double-click on the field ends the program:
it is the last action, and a rare one in between, after which the program
is started again and the restart is counted. Presses are sent wherever and
whenever the action list puts them; an edge pair presses just inside a
control's edge and just outside it, a few pixels and milliseconds apart, and
that is two single presses, whatever the order.
"""

import os
import sys

from realdisplay import runner
from stressrun.driver import Driver, run_name
from stressrun.scenarios import SCENARIOS


def main():
    parser = runner.parser(__doc__)
    parser.add_argument("--seed", type=int, default=int(os.environ.get("STRESS_SEED", "1")))
    parser.add_argument("--actions", type=int,
                        default=int(os.environ.get("STRESS_ACTIONS", "2000")))
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("STRESS_SECONDS", "900")))
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("--scenario", choices=sorted(SCENARIOS),
                        help="a fixed list of actions in place of the random one")
    parser.set_defaults(artifacts="stress-artifacts")
    args = parser.parse_args()
    if not args.program or not args.probe:
        parser.error("--program and --probe are needed")
    if args.scenario:
        print(f"stress: scenario {args.scenario}, wm {args.wm}", flush=True)
    else:
        print(f"stress: seed {args.seed}, up to {args.actions} actions in {args.seconds:g} s, "
              f"wm {args.wm}", flush=True)
    drivers = []

    def body(fx):
        drivers.append(Driver(fx))
        try:
            figures = drivers[0].run_all(SCENARIOS[args.scenario]() if args.scenario else None)
        finally:
            drivers[0].close()
        for name, value in figures.items():
            print(f"  {name}: {value}")

    def on_failure():
        if drivers:
            print(f"action log: {drivers[0].log.name}")
            if drivers[0].figures:
                print("figures so far: " + ", ".join(f"{k} {v}" for k, v in
                                                     drivers[0].figures.items()))

    shot = os.path.join(args.artifacts, f"stress-failure-{run_name(args)}.png")
    return runner.execute(runner.Run(args, "stress"), body, failure_shot=shot,
                          on_failure=on_failure)


if __name__ == "__main__":
    sys.exit(main())
