"""Screens: modes, monitors, depth, and the pointer over the field."""

import os
import signal
import subprocess
import time

from realdisplay.checks import Failure, check, poll
from realdisplay.expected import GREY, LAYOUT, PRESETS, SCREEN, hexc, rgb_of_level
from realdisplay.picture import Rect
from realdisplay.program import Program, box_back_after_minimise, close_box_with_ok
from realdisplay.screens import RandR, pointer_shape
from .registry import DESKTOP_WMS, case


ROOM = (2560, 1440)


def xrandr(fx, *args):
    return fx.session.run(["xrandr", *args])


def start_with_stderr(fx, args=(), wait=True):
    """The program with its standard error in a file of its own."""
    path = os.path.join(fx.session.workdir, f"stderr-{len(fx.programs)}.log")
    app = fx.start(fx.session, args, stderr_path=path)
    if wait:
        app.wait_main_window()
    return app


def start_quietly(fx, what=""):
    """The program started on the screen as it is: the grey field, and
    nothing on standard error (no finding)."""
    app = start_with_stderr(fx)
    app.wait_field(GREY)
    app.barrier()
    check(app.stderr() == "", f"something on standard error{what}: {app.stderr()!r}")
    return app


def run_option(fx, *args):
    done = subprocess.run([fx.program, *args], env=fx.session.env, capture_output=True,
                          text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def covers_exactly(app, area, colour):
    """The window is area, and the field colour covers it to every edge;
    outside it the screen is not the field's."""
    def covering():
        app.alive()
        main = [w for w in app.own_windows() if w.viewable]
        if len(main) != 1 or main[0].rect != area:
            return False, f"windows {main}, want {area}"
        picture = app.session.grab(area)
        layout = {n: Rect(r.x + area.x, r.y + area.y, r.w, r.h) for n, r in LAYOUT.items()}
        total = 0
        for y in range(area.y, area.bottom):
            spans = sorted((r.x, r.right) for r in layout.values() if r.y <= y < r.bottom)
            x = area.x
            for start, end in spans + [(area.right, area.right)]:
                if start > x:
                    row = picture.row(y, x, start)
                    if row != colour.to_bytes(3, "big") * (start - x):
                        total += 1
                x = max(x, end)
        return total == 0, f"{total} rows of {area} not all {hexc(colour)}"

    poll(covering, 10, f"the field to cover {area} exactly")
    width, height = app.session.screen
    for x, y in ((area.x - 1, area.y), (area.right, area.y), (area.x, area.bottom)):
        if 0 <= x < width and 0 <= y < height:
            outside = app.session.grab(Rect(x, y, 1, 1)).pixel(x, y)
            check(outside != colour, f"the field reaches past {area} to ({x},{y})")


# fluxbox brings up a message window of its own at a screen change
# (realdisplay.desktops.FLUXBOX_INIT)
@case(wms=("none", *(wm for wm in DESKTOP_WMS if wm != "fluxbox")), screen=ROOM)
def follows_mode_change(fx):
    """The field follows the screen's mode, up and down, with or without a window manager."""
    randr = RandR(fx.session)
    randr("mode 1920 1080")
    fx.session.screen = (1920, 1080)
    app = start_with_stderr(fx)
    covers_exactly(app, Rect(0, 0, 1920, 1080), GREY)
    xrandr(fx, "--output", "screen", "--mode", "2560x1440")
    fx.session.screen = ROOM
    covers_exactly(app, Rect(0, 0, *ROOM), GREY)
    app.shot(fx.artifacts, f"mode-2560x1440-{fx.wm}")
    randr("mode 1920 1080")
    fx.session.screen = (1920, 1080)
    covers_exactly(app, Rect(0, 0, 1920, 1080), GREY)
    app.barrier()
    check(app.stderr() == "", f"something on standard error: {app.stderr()!r}")



def box_through_mode_change(fx, app, box):
    """The screen grows while the box is up."""
    xrandr(fx, "--output", "screen", "--mode", "2560x1440")
    fx.session.screen = ROOM

    def grown():
        main = [w for w in app.own_windows() if w.id == app.main.id]
        return bool(main) and main[0].rect == Rect(0, 0, *ROOM), main

    poll(grown, 10, f"the window to grow to {ROOM}")

    def centred():
        # the box keeps to the middle of its window (a frame may shift it a little)
        boxes = [b for b in app.boxes() if b.viewable]
        if len(boxes) == 1:
            middle = (boxes[0].rect.x + boxes[0].rect.w // 2, boxes[0].rect.y + boxes[0].rect.h // 2)
            if abs(middle[0] - ROOM[0] // 2) <= 20 and abs(middle[1] - ROOM[1] // 2) <= 40:
                return True, boxes[0]
        return False, boxes

    return poll(centred, 10, "the error box in the middle of the grown window")


# What resizes the window while the error box is up.
RESIZES_UNDER_BOX = {
    "mode_change": (box_through_mode_change, ("none", "openbox")),
    "minimise": (box_back_after_minimise, ("openbox",)),
}


def field_whole_after_box(resize):
    """The window resized while the error box is up, then the box closed and
    a new level set: every pixel of the field shows the new level, the box's
    place too."""
    def run(fx):
        RandR(fx.session)("mode 1920 1080")
        fx.session.screen = (1920, 1080)
        app = start_with_stderr(fx)
        covers_exactly(app, Rect(0, 0, 1920, 1080), GREY)
        fx.session.key("Tab")
        fx.session.type_text("x")
        box = resize(fx, app, app.wait_box())
        close_box_with_ok(fx, box)
        app.wait_no_box()
        fx.session.click(*LAYOUT["Button1"].centre())
        app.set_level(PRESETS["Button1"])
        app.wait_field(what=f"the whole field, where the box was {box.rect} too, "
                            f"to show {hexc(app.colour)}")
    return run


for _name, (_resize, _wms) in RESIZES_UNDER_BOX.items():
    case(wms=_wms, screen=ROOM, name=f"field_whole_after_box_{_name}")(
        field_whole_after_box(_resize))

MONITORS = {"left": Rect(0, 0, 1024, 768), "right": Rect(1024, 0, 1024, 768)}


def two_monitors(fx):
    randr = RandR(fx.session)
    randr("add left 1024x768+0+0 primary output")
    randr("add right 1024x768+1024+0")
    return randr


@case(screen=(2048, 768))
def screen_option_covers_each_monitor(fx):
    """--screen NAME opens on that monitor and covers it exactly; without it, the primary."""
    two_monitors(fx)
    for args, name in (((), "left"), (("--screen", "right"), "right"),
                       (("--screen=left",), "left")):
        app = start_with_stderr(fx, args)
        covers_exactly(app, MONITORS[name], GREY)
        app.shot(fx.artifacts, f"monitor-{name}-{fx.wm}")
        check(app.stderr() == "", f"something on standard error: {app.stderr()!r}")
        app.stop()


@case(wms=("openbox",), screen=(2048, 768))
def window_manager_moves_to_other_monitor(fx):
    """The window manager moves the full-screen window to the other monitor
    (as a request to move it there asks): the field covers that one exactly."""
    two_monitors(fx)
    app = start_with_stderr(fx)
    covers_exactly(app, MONITORS["left"], GREY)
    fx.session.xdotool("windowmove", app.main.id, 1100, 10)
    covers_exactly(app, MONITORS["right"], GREY)
    fx.session.xdotool("windowmove", app.main.id, 10, 10)
    covers_exactly(app, MONITORS["left"], GREY)
    # Still answering, on the left: a preset reaches the whole monitor.
    fx.session.click(*LAYOUT["Button1"].centre())
    covers_exactly(app, MONITORS["left"], rgb_of_level(PRESETS["Button1"]))
    check(app.stderr() == "", f"something on standard error: {app.stderr()!r}")


@case(screen=(2048, 768))
def primary_change_and_unplug(fx):
    """Without --screen the field follows the primary monitor; a monitor
    unplugged sends it to the one left, and plugged in again it goes back
    where --screen asked; with a window manager as without one."""
    randr = two_monitors(fx)
    app = start_with_stderr(fx)
    covers_exactly(app, MONITORS["left"], GREY)
    randr("primary right")
    covers_exactly(app, MONITORS["right"], GREY)
    app.stop()
    app = start_with_stderr(fx, ("--screen", "right"))
    covers_exactly(app, MONITORS["right"], GREY)
    randr("delete right")
    covers_exactly(app, Rect(0, 0, 1024, 768), GREY)
    randr("add right 1024x768+1024+0")
    covers_exactly(app, MONITORS["right"], GREY)


@case(screen=(2048, 768))
def box_follows_field_to_other_monitor(fx):
    """The field goes to the other monitor while the error box is up (the
    primary changes; under a window manager, it moves the window): the box
    comes with it, whole on that monitor, and its OK closes it."""
    randr = two_monitors(fx)
    app = start_with_stderr(fx)
    covers_exactly(app, MONITORS["left"], GREY)
    fx.session.key("Tab")
    fx.session.type_text("x")
    app.wait_box()
    if fx.wm == "none":
        randr("primary right")
    else:
        fx.session.xdotool("windowmove", app.main.id, 1100, 10)
    right = MONITORS["right"]

    def both_on_the_right():
        windows = [w for w in app.own_windows() if w.viewable]
        main = [w for w in windows if w.id == app.main.id]
        boxes = [w for w in windows if w.id != app.main.id]
        if len(main) != 1 or main[0].rect != right or len(boxes) != 1:
            return False, windows
        r = boxes[0].rect
        whole = r.x >= right.x and r.y >= right.y and r.right <= right.right and \
            r.bottom <= right.bottom
        return whole, boxes[0]

    box = poll(both_on_the_right, 10, f"the field and the whole error box on {right}")
    close_box_with_ok(fx, box)
    app.wait_no_box()
    covers_exactly(app, right, GREY)


@case(wms=("none",), screen=(2048, 768))
def list_screens_and_unknown_screen(fx):
    """--list-screens prints each screen and exits 0; an unknown name exits 2, nothing shown."""
    code, out, err = run_option(fx, "--list-screens")
    check(code == 0 and err == "", f"--list-screens: exit {code}, stderr {err!r}")
    check(out == "screen  2048x768+0+0  24 bits  primary\n", f"--list-screens printed {out!r}")
    two_monitors(fx)
    code, out, err = run_option(fx, "--list-screens")
    want = "left  1024x768+0+0  24 bits  primary\nright  1024x768+1024+0  24 bits\n"
    check(code == 0 and out == want and err == "",
          f"--list-screens: exit {code}, printed {out!r}, stderr {err!r}")
    code, out, err = run_option(fx, "--screen", "HDMI-9")
    check(code == 2, f"--screen HDMI-9: exit {code}, not 2")
    check(err == "fendral: no screen is named 'HDMI-9'; the screens are: left, right\n",
          f"--screen HDMI-9: stderr {err!r}")
    check(not fx.session.grab().colours(Rect(0, 0, 2048, 768)) - {0},
          "something is shown for an unknown screen")


@case(wms=("none",), screen=(2048, 768))
def empty_screen_name_is_unknown(fx):
    """An empty --screen name is a name of no screen: exit 2, the one line, nothing shown."""
    two_monitors(fx)
    for args in (("--screen=",), ("--screen", "")):
        code, out, err = run_option(fx, *args)
        check(code == 2, f"{args}: exit {code}, not 2")
        check(err == "fendral: no screen is named ''; the screens are: left, right\n",
              f"{args}: stderr {err!r}")
        check(out == "", f"{args}: printed {out!r}")
        check(fx.session.windows() == [], f"{args}: windows {fx.session.windows()}")


@case(wms=("none",), screen=(2048, 768))
def outside_names_printed_escaped(fx):
    """Monitor names, a --screen name and unknown arguments reach standard
    output and error with their control characters escaped, one line each."""
    fx.session.close()
    fx.session = fx.open_session(width=2048, height=768, depth=16, wm=fx.wm)
    randr = RandR(fx.session)
    randr("add \x1b[1mleft 1024x768+0+0 primary output")
    randr("add right\x7f 1024x768+1024+0")
    left, right = "\\e[1mleft", "right\\x7f"

    code, out, err = run_option(fx, "--list-screens")
    want = f"{left}  1024x768+0+0  16 bits  primary\n{right}  1024x768+1024+0  16 bits\n"
    check(code == 0 and out == want and err == "",
          f"--list-screens: exit {code}, printed {out!r}, stderr {err!r}")

    code, out, err = run_option(fx, "--check-display")
    for name in (left, right):
        check(f"screen '{name}': 1024x768" in out, f"--check-display on {name!r}: {out!r}")
    check("\x1b" not in out and "\x7f" not in out, f"--check-display printed raw: {out!r}")

    for asked, shown in (("\x1b[31mRED\x1b[0m", "\\e[31mRED\\e[0m"),
                         ("a\nfendral: fake line", "a\\nfendral: fake line"),
                         ("\udc9b" "2J", "\\x9b2J"),  # a raw byte, not UTF-8
                         ("\u009b" "2J", "\\u009b2J")):
        code, out, err = run_option(fx, "--screen", asked)
        want = (f"fendral: no screen is named '{shown}'; the screens are: {left}, {right}\n")
        check(code == 2 and err == want, f"--screen {asked!r}: exit {code}, stderr {err!r}")

    code, out, err = run_option(fx, "\x1b]0;title\x07", "--version")
    check(code == 0 and err == "fendral: ignoring unknown argument '\\e]0;title\\a'\n",
          f"an unknown argument: exit {code}, stderr {err!r}")

    # The display's name, from the environment, where it cannot be reached.
    env = {k: v for k, v in fx.session.env.items() if k != "WAYLAND_DISPLAY"}
    done = subprocess.run([fx.program], env={**env, "DISPLAY": "\x1b[31m:987\n"},
                          capture_output=True, text=True, timeout=60)
    want = 'fendral: cannot open the display: the X display "\\e[31m:987\\n" is not reachable\n'
    check(done.returncode == 1 and done.stderr == want,
          f"an unreachable display: exit {done.returncode}, stderr {done.stderr!r}")

    # The finding at start names the monitor escaped.
    app = start_with_stderr(fx)
    poll(lambda: ("16-bit colour" in app.stderr(), app.stderr()), 10, "the 16-bit finding")
    lines = app.stderr().splitlines()
    check(len(lines) == 1 and lines[0].startswith(f"fendral: screen '{left}': 16-bit colour"),
          f"standard error at start: {lines}")


@case(wms=("none",))
def check_display_at_24_bits(fx):
    """24 bits, no ramp: --check-display says what is right and exits 0; a
    plain run says nothing on standard error."""
    code, out, err = run_option(fx, "--check-display")
    check(code == 0 and err == "", f"--check-display: exit {code}, stderr {err!r}")
    for line in ("screen 'screen': 1280x800+0+0, primary",
                 "screen 'screen': 24-bit colour, 8 bits per channel: every level is shown as "
                 "it is",
                 "layout: 96 dpi, font 'IPAPGothic' at 12 px, line height 12 px"):
        check(line in out.splitlines(), f"--check-display does not say {line!r}: {out!r}")
    check(fx.session.windows() == [], f"windows left behind: {fx.session.windows()}")
    start_quietly(fx)


@case(wms=("none",))
def sixteen_bits_told(fx):
    """At 16 bits the field is shown, uniform, and standard error says which
    levels show alike; --check-display exits 1."""
    fx.session.close()
    fx.session = fx.open_session(width=SCREEN[0], height=SCREEN[1], depth=16, wm=fx.wm)
    code, out, err = run_option(fx, "--check-display")
    finding = ("screen 'screen': 16-bit colour keeps 5 bits of red, 6 of green and 5 of blue: "
               "levels 62 and 63 show the same, as do 192 and 193")
    check(code == 1, f"--check-display at 16 bits: exit {code}, not 1")
    check(finding in out, f"--check-display at 16 bits does not say {finding!r}: {out!r}")
    app = start_with_stderr(fx)
    poll(lambda: (finding in app.stderr(), app.stderr()), 10, "the 16-bit finding")
    lines = app.stderr().splitlines()
    check(len(lines) == 1 and lines[0].startswith("fendral: " + finding),
          f"standard error at 16 bits: {lines}")
    # Grey 128 in 5-6-5 keeps the top bits of each channel; screen_probe
    # reads them back scaled to 8 bits.
    def in_565(level):
        return sum(((level >> (8 - bits)) * 255 + ((1 << bits) - 1) // 2) // ((1 << bits) - 1)
                   << shift for bits, shift in ((5, 16), (6, 8), (5, 0)))

    app.wait_field(in_565(128), what="the uniform 16-bit grey field, no banner")
    app.shot(fx.artifacts, "sixteen-bits")
    # 62 and 63 show the same, as told.
    fx.session.click(*LAYOUT["Button1"].centre())
    poll(lambda: (app.field_colour() == in_565(62), hexc(app.field_colour())), 5,
         "the field to show 62")
    check(in_565(62) == in_565(63), "62 and 63 differ in 5-6-5")
    fx.session.click(*LAYOUT["Button2"].centre())
    fx.session.click(*LAYOUT["Button4"].centre())
    poll(lambda: (app.field_colour() == in_565(193), hexc(app.field_colour())), 5,
         "the field to show 193")
    fx.session.click(*LAYOUT["Button2"].centre())
    app.wait_field(in_565(62), what="63 to show as 62 does")


def closing(descriptors):
    """The shell's way to start a program with these descriptors closed
    (as `fendral 2>&-`): sh -c, then exec."""
    return ["/bin/sh", "-c", 'exec "$0" "$@" ' + " ".join(f"{n}>&-" for n in descriptors)]


@case(wms=("none",))
def closed_standard_descriptors(fx):
    """Started with standard input, output or error closed, on a 16-bit screen
    whose finding it prints at start, the program holds each closed one on
    /dev/null: it shows the field, answers a key and ends with 0 on SIGTERM.
    The options that print end with their own exit code, 1 where their output
    is closed, and never hang."""
    fx.session.close()
    fx.session = fx.open_session(width=SCREEN[0], height=SCREEN[1], depth=16, wm=fx.wm)
    # Grey 128 and white as a 5-6-5 screen shows them.
    grey_565, white = 0x848284, 0xFFFFFF
    for closed in ((0,), (1,), (2,), (0, 1, 2)):
        sh = closing(closed)
        app = Program(fx.session, sh[0], (*sh[1:], fx.program))
        fx.programs.append(app)
        app.wait_main_window()
        held = {n: os.readlink(f"/proc/{app.proc.pid}/fd/{n}") for n in closed}
        check(all(target == "/dev/null" for target in held.values()),
              f"closed {closed}: the descriptors lead to {held}")
        app.wait_field(grey_565, what=f"the 16-bit grey field with {closed} closed")
        fx.session.key("End")
        app.wait_field(white, what=f"End to give level 255 with {closed} closed")
        app.proc.send_signal(signal.SIGTERM)
        code = app.wait_exit(10)
        check(code == 0, f"closed {closed}: exit {code} on SIGTERM, not 0")

        for option, exit_code, first_line in (
                ("--help", 0, "Usage: fendral [OPTION]..."),
                ("--version", 0, "fendral "),
                ("--list-screens", 0, "screen  1280x800+0+0  16 bits  primary"),
                ("--check-display", 1, "screen 'screen': 1280x800+0+0, primary")):
            try:
                done = subprocess.run([*sh, fx.program, option], env=fx.session.env,
                                      capture_output=True, text=True, timeout=30)
            except subprocess.TimeoutExpired:
                raise Failure(f"{option} with {closed} closed did not end in 30 s") from None
            want = 1 if 1 in closed else exit_code
            check(done.returncode == want,
                  f"{option} with {closed} closed: exit {done.returncode}, not {want}")
            if 1 not in closed:
                check(done.stdout.startswith(first_line),
                      f"{option} with {closed} closed printed {done.stdout!r}")


@case(wms=("none",))
def gamma_ramp_told(fx):
    """A gamma ramp on the CRTC (xrandr --gamma): standard error says what it
    does to the levels and --check-display exits 1; with the identity, nothing
    and exit 0. The field itself stays as it was. On Xorg's dummy driver:
    Xvfb does not keep a ramp."""
    fx.session.close()
    fx.session = fx.open_session(width=SCREEN[0], height=SCREEN[1], wm=fx.wm,
                                 server="xorg-dummy")
    output = fx.session.run(["xrandr", "--listmonitors"]).split()[-1]
    code, out, err = run_option(fx, "--check-display")
    identity = (f"screen '{output}': the CRTC's gamma ramp is the identity to 8 bits: each "
                "entry's top 8 bits are its index (256 entries per channel)")
    check(code == 0 and identity in out.splitlines() and err == "",
          f"--check-display with the driver's ramp: exit {code}, {out!r}, stderr {err!r}")
    app = start_quietly(fx)
    app.stop()

    xrandr(fx, "--output", output, "--gamma", "0.8:0.8:0.8")
    finding = (f"screen '{output}': the CRTC's gamma ramp is not the identity: on red, green and "
               "blue level 62 as 43, 63 as 44, 128 as 108")
    code, out, err = run_option(fx, "--check-display")
    check(code == 1 and finding in out, f"--check-display with gamma 0.8: exit {code}, {out!r}")
    app = start_with_stderr(fx)
    poll(lambda: (finding in app.stderr(), app.stderr()), 10, "the gamma finding")
    lines = app.stderr().splitlines()
    check(len(lines) == 1 and lines[0].startswith("fendral: " + finding),
          f"standard error with gamma 0.8: {lines}")
    # What the program draws is unchanged: the ramp acts on its way to the panel.
    app.wait_field(GREY, what="the field to stay grey 128, no banner")
    app.barrier()

    xrandr(fx, "--output", output, "--gamma", "1:1:1")
    code, out, err = run_option(fx, "--check-display")
    check(code == 0, f"--check-display with gamma 1 again: exit {code}, {out!r}")


@case(screen=(3840, 2160))
def box_back_on_a_shrunk_screen(fx):
    """The screen shrinks while the error box is up: the box comes back whole
    onto it, and the field stays exact around it."""
    randr = RandR(fx.session)
    app = start_with_stderr(fx)
    app.wait_field(GREY)
    fx.session.key("Tab")
    fx.session.type_text("x")
    app.wait_box()
    randr("mode 1920 1080")
    fx.session.screen = (1920, 1080)
    screen = Rect(0, 0, 1920, 1080)

    def box_on_screen():
        boxes = app.boxes()
        if len(boxes) != 1:
            return False, boxes
        r = boxes[0].rect
        whole = r.x >= 0 and r.y >= 0 and r.right <= screen.right and r.bottom <= screen.bottom
        # Where it comes to rest: centred on the field, which covers the
        # shrunk screen (on the way there it may stand clamped at an edge).
        centred = (abs(r.x + r.w // 2 - screen.w // 2) <= 40 and
                   abs(r.y + r.h // 2 - screen.h // 2) <= 40)
        return whole and centred, boxes[0]

    box = poll(box_on_screen, 10, f"the error box whole on {screen}, centred on the field")
    around_box = box.rect.grown(40)
    app.wait_field(what="the field exact around the box on the shrunk screen", hidden=[around_box])
    app.shot(fx.artifacts, f"box-shrunk-screen-{fx.wm}")
    # Its OK button and text are drawn on the screen: the button takes the click.
    close_box_with_ok(fx, box)
    app.wait_no_box()
    app.alive()


@case(wms=("none",))
def zero_ramp_told(fx):
    """An all-zero ramp (xrandr --brightness 0) on an output the server
    drives shows every level black: --check-display says so and exits 1, and
    the running field tells it on standard error. Xvfb, which applies no
    ramp and reports zeros before any is set, gets no finding, whatever is
    set on it."""
    xrandr(fx, "--output", "screen", "--brightness", "0")
    code, out, err = run_option(fx, "--check-display")
    none = "screen 'screen': the X server drives no display, and applies no gamma ramp"
    check(code == 0 and none in out.splitlines() and err == "",
          f"--check-display on Xvfb: exit {code}, {out!r}, stderr {err!r}")
    app = start_quietly(fx, " on Xvfb")
    app.stop()

    fx.session.close()
    fx.session = fx.open_session(width=SCREEN[0], height=SCREEN[1], wm=fx.wm,
                                 server="xorg-dummy")
    output = fx.session.run(["xrandr", "--listmonitors"]).split()[-1]
    xrandr(fx, "--output", output, "--brightness", "0")
    finding = (f"screen '{output}': the CRTC's gamma ramp is not the identity: on red, green and "
               "blue every level shows as 0: all black")
    code, out, err = run_option(fx, "--check-display")
    check(code == 1 and finding in out.splitlines() and err == "",
          f"--check-display with brightness 0: exit {code}, {out!r}, stderr {err!r}")
    app = start_with_stderr(fx)
    poll(lambda: (finding in app.stderr(), app.stderr()), 10, "the all-black finding")
    # The X server's own picture is unchanged: the ramp acts on its way out.
    app.wait_field(GREY, what="the field to stay grey 128, no banner")
    app.barrier()
    check(app.stderr() == f"fendral: {finding}\n",
          f"standard error with brightness 0: {app.stderr()!r}")
    app.stop()
    xrandr(fx, "--output", output, "--brightness", "1")
    code, out, err = run_option(fx, "--check-display")
    check(code == 0, f"--check-display with brightness 1 again: exit {code}, {out!r}")


@case(wms=("none",), screen=(1280, 1024))
def every_x_screen_its_own(fx):
    """A server of two X screens, of 24 and 16 bits: each is checked for its
    own pixel format and has a name of its own ("screen", "screen.1"), the
    same whichever DISPLAY opens on, which --list-screens, --check-display,
    --screen and the findings use; an unknown name is one error line and
    exit 2 whatever the option."""
    fx.session.close()
    fx.session = fx.open_session(width=1280, height=1024, wm=fx.wm,
                                 xvfb_args=("-screen", "1", "800x600x16"))
    session = fx.session
    code, out, err = run_option(fx, "--list-screens")
    want = "screen  1280x1024+0+0  24 bits  primary\nscreen.1  800x600+0+0  16 bits\n"
    check(code == 0 and out == want and err == "",
          f"--list-screens: exit {code}, printed {out!r}, stderr {err!r}")
    finding = ("screen 'screen.1': 16-bit colour keeps 5 bits of red, 6 of green and 5 of blue: "
               "levels 62 and 63 show the same, as do 192 and 193")
    right = "screen 'screen': 24-bit colour, 8 bits per channel: every level is shown as it is"
    code, out, err = run_option(fx, "--check-display")
    check(code == 1 and finding in out and right in out.splitlines() and err == "",
          f"--check-display: exit {code}, {out!r}, stderr {err!r}")
    check("screen 'screen.1': 800x600+0+0\n" in out, f"--check-display: {out!r}")
    # --screen picks the one checked.
    code, out, err = run_option(fx, "--screen", "screen.1", "--check-display")
    check(code == 1 and finding in out and "screen 'screen':" not in out,
          f"--screen screen.1 --check-display: exit {code}, {out!r}, stderr {err!r}")
    code, out, err = run_option(fx, "--screen", "screen", "--check-display")
    check(code == 0 and right in out.splitlines() and "screen.1" not in out,
          f"--screen screen --check-display: exit {code}, {out!r}, stderr {err!r}")
    unknown = "fendral: no screen is named 'nope'; the screens are: screen, screen.1\n"
    for args in (("--screen", "nope"), ("--screen", "nope", "--check-display"),
                 ("--check-display", "--screen=nope"), ("--screen", "nope", "--list-screens")):
        code, out, err = run_option(fx, *args)
        check(code == 2 and out == "" and err == unknown,
              f"{args}: exit {code}, printed {out!r}, stderr {err!r}")
    # The names stay when DISPLAY names the second X screen.
    env = dict(session.env, DISPLAY=session.display + ".1")
    done = subprocess.run([fx.program, "--list-screens"], env=env, capture_output=True,
                          text=True, timeout=60)
    want = "screen.1  800x600+0+0  16 bits  primary\nscreen  1280x1024+0+0  24 bits\n"
    check(done.returncode == 0 and done.stdout == want,
          f"--list-screens on {env['DISPLAY']}: exit {done.returncode}, {done.stdout!r}")

    # The field on the second X screen, read back there; the finding names it.
    session.probe = type(session.probe)(session.probe.path, env)
    session.screen = (800, 600)
    app = start_with_stderr(fx, ("--screen", "screen.1"))
    app.wait_field(0x848284, what="the 16-bit grey field on X screen 1")
    covers_exactly(app, Rect(0, 0, 800, 600), 0x848284)
    poll(lambda: (finding in app.stderr(), app.stderr()), 10, "the 16-bit finding")
    lines = app.stderr().splitlines()
    check(len(lines) == 1 and lines[0].startswith("fendral: " + finding),
          f"standard error on X screen 1: {lines}")


DUMMY_PAIR = {"DUMMY0": Rect(0, 0, 1280, 720), "DUMMY1": Rect(1280, 0, 1024, 768)}


def dummy_pair(fx):
    """Xorg's dummy driver with two outputs side by side, DUMMY0 primary."""
    xrandr(fx, "--output", "DUMMY0", "--mode", "1280x720", "--pos", "0x0", "--primary",
           "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0")
    fx.session.screen = (2304, 768)


@case(wms=("none",))
def field_follows_its_output(fx):
    """Without a window manager, an output switched off or moved never leaves
    the field off the screen: the window follows its screen to its new place,
    or falls to the one left and covers it. On Xorg's dummy driver with two
    outputs, and on Xvfb with two RandR monitors."""
    fx.session.close()
    fx.session = fx.open_session(width=2304, height=768, wm=fx.wm, server="xorg-dummy")
    fx.session.run(["xrandr", "--addmode", "DUMMY1", "1024x768"])
    whole = Rect(0, 0, 1024, 768)
    for args, start in (((), "DUMMY0"), (("--screen", "DUMMY1"), "DUMMY1")):
        dummy_pair(fx)
        app = start_with_stderr(fx, args)
        covers_exactly(app, DUMMY_PAIR[start], GREY)
        # DUMMY1 moves to +0+0, the screen shrinks to it.
        xrandr(fx, "--output", "DUMMY0", "--off")
        fx.session.screen = (1024, 768)
        covers_exactly(app, whole, GREY)
        app.shot(fx.artifacts, f"output-off-{start}")
        app.stop()
    # The two change places: the field goes along with its own.
    dummy_pair(fx)
    app = start_with_stderr(fx, ("--screen", "DUMMY1"))
    covers_exactly(app, DUMMY_PAIR["DUMMY1"], GREY)
    xrandr(fx, "--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos", "1024x0")
    covers_exactly(app, Rect(0, 0, 1024, 768), GREY)
    fx.session.click(*LAYOUT["Button1"].centre())
    covers_exactly(app, Rect(0, 0, 1024, 768), rgb_of_level(PRESETS["Button1"]))
    app.stop()

    # Xvfb, whose RandR monitors cannot move: the one on the right made
    # again at the left edge, the one there gone.
    fx.session.close()
    fx.session = fx.open_session(width=2048, height=768, wm=fx.wm)
    randr = two_monitors(fx)
    app = start_with_stderr(fx, ("--screen", "right"))
    covers_exactly(app, MONITORS["right"], GREY)
    randr("delete left")
    randr("delete right")
    randr("add right 1024x768+0+0")
    covers_exactly(app, MONITORS["left"], GREY)
    check(app.stderr() == "", f"something on standard error: {app.stderr()!r}")


@case()
def pointer_hides_at_rest(fx):
    """The pointer hides after about two seconds at rest over the field,
    shows again at any motion, and stays over a control."""
    app = start_with_stderr(fx)
    app.wait_field(GREY)
    fx.session.xdotool("mousemove", 640, 400)
    poll(lambda: (pointer_shape(fx.session) == "hidden", pointer_shape(fx.session)), 6,
         "the pointer to hide at rest over the field")
    fx.session.xdotool("mousemove_relative", "--", 3, 2)
    check(pointer_shape(fx.session) == "visible" or poll(
        lambda: (pointer_shape(fx.session) == "visible", pointer_shape(fx.session)), 2, "the pointer to show"),
        "the pointer stays hidden after motion")
    poll(lambda: (pointer_shape(fx.session) == "hidden", pointer_shape(fx.session)), 6,
         "the pointer to hide again")
    fx.session.xdotool("mousemove", *LAYOUT["Button3"].centre())
    poll(lambda: (pointer_shape(fx.session) == "visible", pointer_shape(fx.session)), 2,
         "the pointer to show over Button3")
    # Over a control it stays, well past the time it takes to hide.
    until = time.monotonic() + 3.5
    while time.monotonic() < until:
        check(pointer_shape(fx.session) == "visible", "the pointer hid over Button3")
        time.sleep(0.1)
    app.barrier()


@case()
def pointer_hides_without_motion(fx):
    """A pointer that never moves hides too: at rest over the field from the
    start, and after the error box closes; over a control it stays from the
    start."""
    def shape():
        return pointer_shape(fx.session) == "hidden", pointer_shape(fx.session)

    def stays_visible(what):
        until = time.monotonic() + 3.5
        while time.monotonic() < until:
            check(pointer_shape(fx.session) == "visible", f"the pointer hid {what}")
            time.sleep(0.1)

    fx.session.xdotool("mousemove", 640, 400)
    app = start_with_stderr(fx)
    app.wait_field(GREY)
    poll(shape, 6, "the pointer, never moved, to hide over the field from the start")
    fx.session.key("Tab")
    fx.session.type_text("x")
    app.wait_box()
    stays_visible("while the error box was up")
    fx.session.key("Return")
    app.wait_no_box()
    poll(shape, 6, "the pointer, never moved, to hide after the error box closed")
    app.stop()

    fx.session.xdotool("mousemove", *LAYOUT["Button3"].centre())
    app = start_with_stderr(fx)
    app.wait_field(GREY)
    stays_visible("over Button3 from the start")
    app.barrier()
