#!/usr/bin/env python3
"""fendral in bad environments: no display, a dead display, the design font
missing, and the X server going away under it.

    fendral_badenv.py --list
    fendral_badenv.py --program build/fendral --probe .../screen_probe
                      --font-probe .../font_probe --case NAME [--artifacts DIR]

The X sessions, the screen reading and the command line come from the
realdisplay package in testing/ (on PYTHONPATH). Every wait is a poll against a
deadline.
"""

import os
import random
import signal
import subprocess
import sys
import time

from realdisplay import runner
from realdisplay.checks import Failure, check, poll
from realdisplay.expected import (
    GREY, LAYOUT, check_boxes_follow_field, hexc, misplaced_controls, rgb_of_level,
    scaled_layout)
from realdisplay.session import clean_environment

DESIGN_SUBSTITUTE = "IPAPGothic"
DESIGN_PIXELS = 12  # the design's font height at 96 dpi

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


class Fixture(runner.Run):
    def __init__(self, args):
        super().__init__(args, f"badenv-{args.case}")
        self.font_probe = os.path.abspath(args.font_probe) if args.font_probe else None

    def session(self, extra_env=None, wm="none"):
        """A new Xvfb session; extra_env goes to everything started on it."""
        return self.open_session(wm=wm, extra_env=extra_env)

    def start(self, session):
        app = super().start(session)
        app.wait_main_window()
        return app


# --------------------------------------------------------------------------
# No display


def bare_environment():
    """The environment with no way to a display: no X, no Wayland, and no
    platform named for the toolkit."""
    env = clean_environment()
    for name in ("QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY"):
        env.pop(name, None)
    return env


def run_without_display(fx, env, what):
    try:
        done = subprocess.run([fx.program], env=env, capture_output=True, timeout=20,
                              cwd=fx.workdir)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: the program did not end within 20 s") from None
    err = done.stderr.decode(errors="replace")
    lines = err.splitlines()
    print(f"{what}: exit {done.returncode}, stderr {err!r}")
    check(done.returncode == 1, f"{what}: exit code {done.returncode}, not 1")
    check(len(lines) == 1 and err.endswith("\n"),
          f"{what}: {len(lines)} lines on stderr, not exactly one: {err!r}")
    check("display" in lines[0].lower(), f"{what}: the line does not name the display: {err!r}")
    check(not done.stdout, f"{what}: something on stdout: {done.stdout!r}")


@case
def no_display(fx):
    """DISPLAY unset: exit 1 with one clear line on stderr, with the toolkit
    left to choose its platform and with xcb named."""
    run_without_display(fx, bare_environment(), "DISPLAY unset")
    env = bare_environment()
    env["QT_QPA_PLATFORM"] = "xcb"
    run_without_display(fx, env, "DISPLAY unset, QT_QPA_PLATFORM=xcb")


def unused_display_number():
    """A display number no X server here uses (servers started with
    -displayfd take the lowest free ones)."""
    rng = random.Random()
    for _ in range(100):
        number = rng.randrange(5000, 6000)
        if not (os.path.exists(f"/tmp/.X11-unix/X{number}") or
                os.path.exists(f"/tmp/.X{number}-lock")):
            return number
    raise Failure("no unused display number found")


@case
def dead_display(fx):
    """DISPLAY names a display with no server behind it, through a local
    socket and through TCP on the loopback address."""
    number = unused_display_number()
    for display in (f":{number}", f"127.0.0.1:{number}"):
        env = bare_environment()
        env["DISPLAY"] = display
        run_without_display(fx, env, f"DISPLAY={display}")


# --------------------------------------------------------------------------
# The design font missing

FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <cachedir>{cache}</cachedir>
  <selectfont>
    <rejectfont>
      <pattern><patelt name="family"><string>{family}</string></patelt></pattern>
    </rejectfont>
  </selectfont>
</fontconfig>
"""


def font_used(fx, session, family):
    out = subprocess.run([fx.font_probe, family, str(DESIGN_PIXELS)], env=session.env,
                         capture_output=True, text=True, timeout=60)
    check(out.returncode == 0, f"font_probe failed: {out.stderr.strip()}")
    used, height, listed = out.stdout.rstrip("\n").split("\t")
    return used, int(height), listed == "1"


@case
def design_font_missing(fx):
    """With a font configuration that leaves out IPAPGothic the program falls
    back to another font, scales its layout by that font's line height, and
    the field is still exactly 0x808080 everywhere outside the controls."""
    check(fx.font_probe, "--font-probe is needed")
    conf = os.path.join(fx.workdir, "fonts.conf")
    with open(conf, "w") as out:
        out.write(FONTS_CONF.format(cache=os.path.join(fx.workdir, "fontconfig-cache"),
                                    family=DESIGN_SUBSTITUTE))
    listed = subprocess.run(["fc-list", ":", "family"], env={**os.environ, "FONTCONFIG_FILE": conf},
                            capture_output=True, text=True, timeout=60).stdout
    check(DESIGN_SUBSTITUTE not in listed,
          f"fontconfig still lists {DESIGN_SUBSTITUTE} under the private configuration")

    session = fx.session({"FONTCONFIG_FILE": conf})
    used, height, present = font_used(fx, session, DESIGN_SUBSTITUTE)
    print(f"without {DESIGN_SUBSTITUTE} the toolkit uses {used!r}, line height {height} px")
    check(not present and used != DESIGN_SUBSTITUTE,
          f"the toolkit still has {DESIGN_SUBSTITUTE} ({used!r})")
    layout = scaled_layout(height)

    app = fx.start(session)
    app.layout = layout

    def laid_out():
        app.alive()
        picture = session.grab()
        total, wrong = app.field_mismatches(picture, GREY)
        misplaced = misplaced_controls(picture, layout, GREY)
        shown = ", ".join(f"({x},{y})={hexc(c)}" for x, y, c in wrong)
        return total == 0 and not misplaced, (picture, f"{total} field pixels differ "
                                                      f"({shown}); {misplaced}")

    picture, _ = poll(laid_out, 20, f"the grey field with the layout for line height {height}")
    check_boxes_follow_field(picture, GREY, layout)
    if fx.artifacts:
        picture.save_png(os.path.join(fx.artifacts, "design-font-missing.png"))
    # Still a working window: the slider has the focus.
    session.key("Right")
    app.set_level(129)
    app.wait_field(rgb_of_level(129), what="Right to give level 129 with the fallback font")


# --------------------------------------------------------------------------
# The X server going away

CRASH_SIGNALS = {signal.SIGABRT, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL,
                 signal.SIGTRAP}


def kill_server_under(fx, prepare, how=signal.SIGKILL):
    session = fx.session()
    app = fx.start(session)
    app.wait_field(GREY, timeout=15)
    what = prepare(fx, session, app)
    xvfb = session.xvfb
    xvfb.send_signal(how)
    xvfb.wait(10)
    gone = time.monotonic()
    try:
        rc = app.proc.wait(1.0)
    except subprocess.TimeoutExpired:
        app.stop()
        raise Failure(f"{what}: the program still runs 1 s after the X server died") from None
    took = time.monotonic() - gone
    log = session.log_path("fendral")
    output = open(log, errors="replace").read() if os.path.exists(log) else ""
    print(f"{what}, server killed with {signal.Signals(how).name}: the program ended in "
          f"{took:.3f} s with exit code {rc}; it said {output.strip()!r}")
    if rc < 0:
        raise Failure(f"{what}: the program was killed by {signal.Signals(-rc).name}")
    check(rc not in {128 + s for s in CRASH_SIGNALS},
          f"{what}: exit code {rc}, a crash's")
    cores = [f for f in os.listdir(fx.workdir) if f.startswith("core")]
    check(not cores, f"{what}: core files left: {cores}")
    check_no_sanitizer_report(what, output)


# What the sanitizers print (in the sanitizer build) where they find a fault,
# a leak among them.
SANITIZER_REPORTS = ("ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error:")


def check_no_sanitizer_report(what, output):
    found = [r for r in SANITIZER_REPORTS if r in output]
    check(not found, f"{what}: the program's output has a sanitizer report: {output!r}")


def idle(fx, session, app):
    return "idle"


def box_open(fx, session, app):
    session.key("Tab")
    session.type_text("x")
    app.wait_box()
    return "an error box open"


def dragging(fx, session, app):
    bar = LAYOUT["ScrollBar1"]
    y = bar.y + bar.h // 2
    x = bar.x + bar.w // 2  # the thumb at level 128
    session.xdotool("mousemove", x, y, "mousedown", 1, "mousemove", x + 40, y)
    poll(lambda: (app.field_colour() != GREY, "the field stays grey"), 10,
         "the drag to move the level")
    return "the slider's thumb held down in a drag"


@case
def x_server_killed(fx):
    """The X server dies under the program: it ends within a second, with an
    exit code and not a crash signal, idle, with an error box open and in
    the middle of a drag; in the sanitizer build, with no report of a fault
    or a leak."""
    for prepare, how in ((idle, signal.SIGKILL), (idle, signal.SIGTERM),
                         (box_open, signal.SIGKILL), (dragging, signal.SIGKILL)):
        kill_server_under(fx, prepare, how)


# --------------------------------------------------------------------------
# Driver


def main():
    parser = runner.parser(__doc__, cases=True)
    parser.add_argument("--font-probe", help="font_probe, which tells the font the toolkit uses")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    runner.require_case(parser, args, CASES)
    return runner.execute(Fixture(args), CASES[args.case])


if __name__ == "__main__":
    sys.exit(main())
