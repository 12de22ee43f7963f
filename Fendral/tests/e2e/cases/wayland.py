"""The program native on Wayland, under sway headless: the field to every
edge through level changes, the error box, another window, output changes;
the double-click, sway's close and SIGTERM that end it; the pointer at rest."""

import os
import signal
import subprocess
import time

from realdisplay.checks import check, poll
from realdisplay.expected import GREY, LAYOUT, PRESETS, misplaced_controls
from realdisplay.picture import Rect
from realdisplay.program import close_box_with_ok
from .registry import case, start_program

SWAY = ("sway",)
# Within this a double-click ends the program.
EXIT_SECONDS = 1


def full_screen(fx, app):
    """The program's one view fills the output, held full screen by sway."""
    width, height = fx.session.screen

    def covering():
        views = [w for w in app.own_windows() if w.viewable]
        ok = (len(views) == 1 and views[0].rect == Rect(0, 0, width, height) and
              "_NET_WM_STATE_FULLSCREEN" in views[0].states)
        return ok, views

    poll(covering, 5, f"the window to be full screen on the {width}x{height} output")


def field_and_controls(fx, app, what):
    """Every pixel of the field the model's colour, the controls in the corner."""
    full_screen(fx, app)
    picture = app.wait_field(what=what)
    wrong = misplaced_controls(picture, LAYOUT, app.colour)
    check(not wrong, f"{what}: " + "; ".join(wrong))
    return picture


@case(wms=SWAY)
def wayland_field_at_start(fx):
    """Full screen on the output, grey 128 to every edge, controls in the corner."""
    app = start_program(fx)
    picture = field_and_controls(fx, app, "the grey 128 field at start")
    app.shot(fx.artifacts, "wayland-start", picture)


@case(wms=SWAY)
def wayland_level_by_keys(fx):
    """Right, End, a typed level and a preset by key each set the whole field."""
    app = start_program(fx)
    for keys, level, what in (
            (("Right",), 129, "Right on the slider"),
            (("End",), 255, "End on the slider"),
            (("Tab", "4", "0"), 40, "40 typed over the text box's text"),
            (("Tab", "Tab", "space"), PRESETS["Button2"], "Space on Button2"),
    ):
        fx.session.key(*keys)
        app.set_level(level)
        field_and_controls(fx, app, f"{what} to set level {level}")


@case(wms=SWAY)
def wayland_error_box(fx):
    """With the error box up the field stays whole around it; closed, the field
    takes the next level to every edge."""
    app = start_program(fx)
    fx.session.key("Tab")
    fx.session.type_text("x")
    box = app.wait_box()
    # sway draws no frame here (default_border none): a few pixels of margin
    around_box = box.rect.grown(8)
    app.wait_field(what="the grey field around the error box", hidden=[around_box])
    app.shot(fx.artifacts, "wayland-error-box")
    close_box_with_ok(fx, box)
    app.wait_no_box()
    field_and_controls(fx, app, "the grey field after the box closed")
    fx.session.key("ctrl+a")
    fx.session.type_text("7")
    app.set_level(7)
    field_and_controls(fx, app, "level 7 typed after the box")


def other_window_comes_and_goes(fx, focused):
    """weston-simple-shm's window comes (given the focus, as a user switching
    to it does, where focused) and goes; the field must be whole again, full
    screen, and take the next key."""
    app = start_program(fx)
    other = fx.session.spawn(["weston-simple-shm"], "other")

    def others():
        return [w for w in fx.session.windows() if w.pid == other.pid]

    poll(lambda: (others() != [], other.poll()), 10, "weston-simple-shm's window")
    if focused:
        fx.session.swaymsg(f"[pid={other.pid}] focus")
        poll(lambda: (any(w.viewable for w in others()), others()), 5,
             "weston-simple-shm's window to be shown")
    other.send_signal(signal.SIGTERM)
    other.wait(10)
    poll(lambda: (others() == [], others()), 10, "weston-simple-shm's window to go")
    field_and_controls(fx, app, "the grey field after another window came and went")
    fx.session.key("End")
    app.set_level(255)
    field_and_controls(fx, app, "End after another window came and went")


@case(wms=SWAY)
def wayland_other_window(fx):
    """Another client's window comes behind the field and goes: the field is whole, full screen."""
    other_window_comes_and_goes(fx, focused=False)


@case(wms=SWAY)
def wayland_other_window_focused(fx):
    """Another client's window takes the focus and goes: the field is whole, full screen again."""
    other_window_comes_and_goes(fx, focused=True)


@case(wms=SWAY)
def wayland_output_mode(fx):
    """The output shrinks and grows again, another is added: the field follows
    to every edge of its own."""
    app = start_program(fx)
    width, height = fx.session.screen
    for size in ((1024, 768), (width, height), (1600, 900)):
        fx.session.set_mode(*size)
        field_and_controls(fx, app, f"the grey field on the output at {size[0]}x{size[1]}")
    fx.session.swaymsg("create_output")
    poll(lambda: (len(fx.session.outputs()) == 2, fx.session.outputs()), 10, "a second output")
    field_and_controls(fx, app, "the grey field on its output after another was added")
    fx.session.key("Right")
    app.set_level(129)
    field_and_controls(fx, app, "Right after the outputs changed")


def threads(pid):
    """The process's threads and where in the kernel each waits, for a
    process that does not end."""
    try:
        names = []
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as comm, \
                    open(f"/proc/{pid}/task/{task}/wchan") as wchan:
                names.append(f"{comm.read().strip()} ({wchan.read().strip() or 'running'})")
        return ", ".join(sorted(names))
    except OSError:
        return "unknown"


def ends_every_time(fx, how, end):
    """end(app) ends the program (how says how): each time within a second
    with exit code 0, 20 runs (or --runs)."""
    for run in range(fx.args.runs or 20):
        app = start_program(fx)
        end(app)
        asked = time.monotonic()
        try:
            rc = app.proc.wait(10)
        except subprocess.TimeoutExpired:
            rc = None
        took = time.monotonic() - asked
        check(rc is not None, f"run {run + 1}: still running 10 s after {how}, "
                              f"its window {'shown' if app.own_windows() else 'gone'}, "
                              f"threads {threads(app.proc.pid)}")
        check(rc == 0, f"run {run + 1}: exit code {rc} after {how}, not 0")
        check(took <= EXIT_SECONDS, f"run {run + 1}: ended {took:.2f} s after {how}")


@case(wms=SWAY)
def wayland_double_click_exits(fx):
    """A left double-click on the field ends the program with 0 within a second,
    every time (20 runs, or --runs)."""
    width, height = fx.session.screen
    ends_every_time(fx, "the double-click",
                    lambda app: fx.session.click(width // 2, height // 2, repeat=2))


@case(wms=SWAY)
def wayland_close_exits(fx):
    """Sway's close (its kill command) ends the program with 0 within a second,
    every time (20 runs, or --runs)."""
    ends_every_time(fx, "sway's close",
                    lambda app: fx.session.swaymsg(f"[pid={app.proc.pid}] kill"))


@case(wms=SWAY)
def wayland_sigterm_exits(fx):
    """SIGTERM ends the program with 0 within a second."""
    app = start_program(fx)
    fx.session.key("Right")
    app.set_level(129)
    app.wait_field()
    app.proc.send_signal(signal.SIGTERM)
    rc = app.wait_exit(EXIT_SECONDS)
    check(rc == 0, f"SIGTERM: exit code {rc}, not 0")


# ---- the pointer

SPOT = (640, 400)
# Wide enough for any cursor image at its hot spot.
AROUND = Rect(SPOT[0] - 32, SPOT[1] - 32, 64, 64)


def pointer_drawn(fx, field=GREY):
    """Whether the pointer is drawn at SPOT over the field: sway draws it into
    every picture grim takes, so anything but the field there is the pointer."""
    return fx.session.grab(AROUND).count(field) != AROUND.w * AROUND.h


def wait_hidden(fx, what):
    # two seconds at rest, and a second and a half's room
    poll(lambda: (not pointer_drawn(fx), "drawn"), 3.5, f"the pointer to hide {what}")


@case(wms=SWAY)
def wayland_pointer_at_rest(fx):
    """A pointer at rest over the field hides: from the start without motion,
    after the error box closes, after another output is added, after a mode change."""
    fx.session.move(*SPOT)
    app = start_program(fx)
    wait_hidden(fx, "at rest over the field from the start")
    # motion shows it again: what this case reads as hidden is not a pointer never drawn
    fx.session.move(SPOT[0] + 3, SPOT[1] + 2)
    fx.session.move(*SPOT)
    poll(lambda: (pointer_drawn(fx), "not drawn"), 1.5, "the pointer to show after motion")
    wait_hidden(fx, "at rest over the field after motion")

    fx.session.key("Tab")
    fx.session.type_text("x")
    app.wait_box()
    fx.session.key("Return")
    app.wait_no_box()
    wait_hidden(fx, "at rest over the field after the error box closed")

    before = {o["name"] for o in fx.session.outputs()}
    fx.session.swaymsg("create_output")
    poll(lambda: (len(fx.session.outputs()) > len(before), fx.session.outputs()), 10,
         "a second output")
    wait_hidden(fx, "at rest over the field after an output was added")
    fx.session.set_mode(1024, 768)
    wait_hidden(fx, "at rest over the field after the output's mode changed")
    app.alive()
