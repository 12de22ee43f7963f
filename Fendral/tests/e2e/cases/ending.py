"""How the program ends, or does not: a left double-click on the field, other
double-clicks, SIGTERM; the start minimised (-iconic); a window manager
that never shows the window."""

import signal

from realdisplay import desktops
from realdisplay.checks import Failure, check, poll
from realdisplay.expected import GREY, LAYOUT
from realdisplay.program import Program
from .registry import case, start_program
from .screens import start_with_stderr


CLOSING_POINTS = {
    "centre": lambda w, h: (w // 2, h // 2),
    "top-left corner": lambda w, h: (0, 0),
    "bottom-right corner": lambda w, h: (w - 1, h - 1),
    "gap between slider and text box": lambda w, h: (LAYOUT["ScrollBar1"].right,
                                                     LAYOUT["ScrollBar1"].y + 2),
    "just below Button3": lambda w, h: (LAYOUT["Button3"].centre()[0], LAYOUT["Button3"].bottom),
    "just right of CheckBox2": lambda w, h: (LAYOUT["CheckBox2"].right,
                                             LAYOUT["CheckBox2"].centre()[1]),
}


@case()
def field_double_click_exits(fx):
    """A left double-click anywhere on the field ends the program with exit code 0."""
    width, height = fx.session.screen
    for where, point in CLOSING_POINTS.items():
        app = start_program(fx)
        x, y = point(width, height)
        fx.session.click(x, y, repeat=2)
        rc = app.wait_exit()
        check(rc == 0, f"double-click at {where} ({x},{y}): exit code {rc}, not 0")


@case()
def other_double_clicks_do_not_exit(fx):
    """Double-clicks on the controls, and right or middle ones on the field, are ignored."""
    app = start_program(fx)
    width, height = fx.session.screen
    for name, rect in LAYOUT.items():
        for x, y in rect.corners() + [rect.centre()]:
            fx.session.click(x, y, repeat=2)
            try:
                app.barrier()  # the channels must be as before, too
            except Failure as failure:
                raise Failure(f"after a double-click on {name} at ({x},{y}): {failure}") from None
    for button in (3, 2):
        fx.session.click(width // 2, height // 2, button=button, repeat=2)
        app.barrier()
    app.proc.send_signal(signal.SIGTERM)
    rc = app.wait_exit()
    check(rc == 0, f"SIGTERM: exit code {rc}, not 0")


@case()
def sigterm_exits_cleanly(fx):
    """SIGTERM ends the program with exit code 0."""
    app = start_program(fx)
    fx.session.key("Right")
    app.set_level(129)
    app.wait_field()
    app.proc.send_signal(signal.SIGTERM)
    rc = app.wait_exit()
    check(rc == 0, f"SIGTERM: exit code {rc}, not 0")


@case(wms=("openbox",))
def iconic_start(fx):
    """-iconic starts the window minimised; restoring it shows the grey field."""
    app = Program(fx.session, fx.program, ["-iconic"])
    fx.programs.append(app)

    def iconic():
        app.alive()
        windows = app.own_windows()
        mine = [w for w in windows if w.wm_state == 3]
        return len(mine) == 1, mine[0] if len(mine) == 1 else windows

    window = poll(iconic, 15, "the window to be managed in the iconic state")
    check(not window.viewable, f"the iconic window is viewable: {window}")
    picture = fx.session.grab()
    check(picture.rgb.count(0) == len(picture.rgb),
          "something shows on the black screen although the program started iconic")
    fx.session.xdotool("windowactivate", window.id)
    main = app.wait_main_window()
    check(main.wm_state == 1, f"restored window not in the normal state: {main}")
    poll(lambda: (fx.session.grab(main.rect).count(GREY) > main.rect.w * main.rect.h // 2,
                  main), 10, "the restored window to show the grey field")


@case(wms=("none",))
def show_asked_again_a_few_times(fx):
    """A window manager that drops the window's first two map requests: the
    window is shown all the same. One that drops every one: one line on
    standard error and exit 1, never a program running unseen."""
    dropper = desktops.start_map_dropper(fx.session, 2)
    app = start_with_stderr(fx)
    app.wait_field(GREY, timeout=15, what="the field once the third request was taken")
    app.barrier()
    app.stop()
    dropper.kill()
    dropper.wait()
    desktops.start_map_dropper(fx.session, -1)
    app = start_with_stderr(fx, wait=False)
    code = app.wait_exit(timeout=20)
    lines = app.stderr().splitlines()
    check(code == 1 and len(lines) == 1 and "did not show" in lines[0],
          f"exit {code}, standard error {lines!r}")
