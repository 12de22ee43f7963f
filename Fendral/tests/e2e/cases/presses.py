"""Press pairs and modified input: two presses close together that are or
are not a double-click, and the slider under modifiers and other buttons."""

from realdisplay.checks import Failure, check
from realdisplay.expected import LAYOUT, SCREEN
from realdisplay.program import close_box_with_ok
from .registry import case, start_program


def press_spot(name):
    """A point on the screen by name: "X" just inside control X's right edge,
    "X<" just inside its left edge, "X+" the field just right of it, all at
    the control's mid-height; "field" the middle of the screen."""
    if name == "field":
        return SCREEN[0] // 2, SCREEN[1] // 2
    mark = name[-1] if name[-1] in "+<" else ""
    rect = LAYOUT[name.rstrip("+<")]
    y = rect.y + rect.h // 2
    if mark == "+":
        return rect.right + 1, y
    return (rect.x + 2 if mark == "<" else rect.right - 3), y


# Two left presses 4 px apart at most, well within the double-click time and
# distance: (first, second, what else the pair does). Only two presses on
# the field itself make a double-click that closes the window; any other
# pair is two single presses.
STAYING_PAIRS = [
    ("Button4", "Button4+", {"level": 193}),
    ("Edit1", "Edit1+", {}),
    ("CheckBox2", "CheckBox2+", {"toggle": "CheckBox2"}),
    ("ScrollBar1", "ScrollBar1+", {"step": 1}),
    ("Button4+", "Button4", {"level": 193}),
    ("Edit1+", "Edit1", {}),
    ("Button3", "Button4<", {"level": 193}),
    ("Button1", "Button1", {"level": 62}),
    ("CheckBox1", "CheckBox1", {}),
]


# A press turned back into a single press is the first press of the next
# pair: right after a press on one of these, a double-click on the field 4 px
# from it closes the window. "OK" is the error box's button, the field
# under it taking the double-click; "blocked field" a press on the field
# while the box is up, then Return to the box.
CLOSING_AFTER = ["Button4", "Edit1", "CheckBox2", "ScrollBar1", "OK", "blocked field"]


def _then_double_click(x, y):
    """xdotool's words for a press at (x, y), then within the double-click
    time a double-click 4 px to its right."""
    return ["mousemove", x, y, "click", 1, "sleep", 0.12,
            "mousemove", x + 4, y, "click", 1, "sleep", 0.1, "click", 1]


class _ThenDoubleClicker:
    """Stands for the session in close_box_with_ok: its click on OK is
    followed by a double-click on the field under the box."""

    def __init__(self, session):
        self.session = self
        self.real = session

    def grab(self, rect=None):
        return self.real.grab(rect)

    def click(self, x, y, button=1, repeat=1):
        self.real.xdotool(*_then_double_click(x, y))


class _DoubleClicker:
    """Stands for the session in close_box_with_ok: its click on OK is a
    double-click, the second press landing on the field under the box."""

    def __init__(self, session):
        self.session = self
        self.real = session

    def grab(self, rect=None):
        return self.real.grab(rect)

    def click(self, x, y, button=1, repeat=1):
        self.real.click(x, y, button=button, repeat=2)


@case()
def press_pairs(fx):
    """Pairs of left presses on controls, the field and the error box's OK:
    the window stays unless both presses went to the field."""
    app = start_program(fx)
    for first, second, effect in STAYING_PAIRS:
        (x1, y1), (x2, y2) = press_spot(first), press_spot(second)
        fx.session.xdotool("mousemove", x1, y1, "click", 1, "mousemove", x2, y2, "click", 1)
        what = f"presses on {first} ({x1},{y1}) then {second} ({x2},{y2})"
        if "level" in effect:
            app.set_level(effect["level"])
        app.set_level(app.level + effect.get("step", 0))
        if "toggle" in effect:
            app.toggle(effect["toggle"])
        try:
            app.wait_field(what=f"the field after {what}")
            app.barrier()
        except Failure as failure:
            raise Failure(f"after {what}: {failure}") from None

    # The error box's OK double-clicked: the box closes, the program stays.
    fx.session.click(*press_spot("Edit1"))
    fx.session.type_text("x")
    box = app.wait_box()
    close_box_with_ok(_DoubleClicker(fx.session), box)
    app.wait_no_box()
    try:
        app.barrier()
    except Failure as failure:
        raise Failure(f"after a double-click on the error box's OK: {failure}") from None

    for first in CLOSING_AFTER:
        what = f"a press on {first}, then a double-click on the field beside it"
        if first in ("OK", "blocked field"):
            fx.session.click(*press_spot("Edit1"))
            fx.session.type_text("x")
            box = app.wait_box()
        if first == "OK":
            close_box_with_ok(_ThenDoubleClicker(fx.session), box)
        elif first == "blocked field":
            x, y = SCREEN[0] // 4, SCREEN[1] // 2
            check(not box.rect.contains(x, y) and not box.rect.contains(x + 4, y),
                  f"the box {box} covers the field at ({x},{y})")
            words = _then_double_click(x, y)
            fx.session.xdotool(*words[:5], "key", "Return", *words[5:])
        else:
            x, y = press_spot(first)
            fx.session.xdotool(*_then_double_click(x, y))
        try:
            rc = app.wait_exit()
        except Failure as failure:
            raise Failure(f"after {what}: {failure}") from None
        check(rc == 0, f"{what}: exit code {rc}, not 0")
        app = start_program(fx)

    for first in ("field", "Button4+"):
        x, y = press_spot(first)
        fx.session.xdotool("mousemove", x, y, "click", 1, "mousemove", x + 1, y, "click", 1)
        rc = app.wait_exit()
        check(rc == 0, f"two presses on the field at {first} ({x},{y}): exit code {rc}, not 0")
        if first == "field":
            app = start_program(fx)


def trough_point(app, side):
    """A point in the slider's trough well away from the thumb at the level
    the model holds, on the given side of it."""
    bar = LAYOUT["ScrollBar1"]
    arrow = bar.h
    span = bar.w - 2 * arrow
    thumb = bar.x + arrow + span * app.level // 256
    x = (bar.x + arrow + thumb) // 2 if side == "left" else (thumb + bar.right - arrow) // 2
    return x, bar.y + bar.h // 2


@case()
def slider_modifiers_and_buttons(fx):
    """Modified keys move the slider the way they read or not at all; only a
    left press moves it, by one, whatever is held; the wheel moves nothing."""
    app = start_program(fx)
    steps = [
        (["ctrl+Right"], 1), (["ctrl+Left", "ctrl+Left"], -2), (["shift+Right"], 1),
        (["ctrl+shift+Down"], 1), (["ctrl+Up"], -1), (["ctrl+Next"], 1), (["ctrl+Prior"], -1),
        (["alt+Right"], 0), (["alt+Left"], 0), (["super+Right"], 0), (["super+Left"], 0),
        (["alt+End"], 0), (["super+Home"], 0),
    ]
    for keys, step in steps:
        fx.session.key(*keys)
        # A plain Right after it shows that nothing more moved meanwhile.
        fx.session.key("Right")
        app.set_level(app.level + step + 1)
        app.wait_field(what=f"{' '.join(keys)} then Right to give level {app.level}")
    for keys, level in ((["ctrl+End"], 255), (["ctrl+Home"], 0), (["shift+End"], 255)):
        fx.session.key(*keys)
        app.set_level(level)
        app.wait_field(what=f"{' '.join(keys)} to give level {level}")
    fx.session.key("ctrl+Home")
    fx.session.key(*(["Right"] * 128))
    app.set_level(128)
    app.wait_field()

    for modifier in (None, "shift", "ctrl"):
        for side, step in (("right", 1), ("left", -1)):
            x, y = trough_point(app, side)
            held = [] if modifier is None else ["keydown", modifier]
            released = [] if modifier is None else ["keyup", modifier]
            fx.session.xdotool(*held, "mousemove", x, y, "click", 1, *released)
            app.set_level(app.level + step)
            app.wait_field(what=f"a {modifier or 'plain'} click in the trough {side} of the "
                                f"thumb ({x},{y}) to step to {app.level}")
    for button, what in ((2, "a middle click"), (4, "the wheel up"), (5, "the wheel down"),
                         (6, "the wheel left"), (7, "the wheel right")):
        for side in ("left", "right"):
            x, y = trough_point(app, side)
            fx.session.xdotool("mousemove", x, y, "click", "--repeat", 3, "--delay", 30, button)
            fx.session.key("Right")
            app.set_level(app.level + 1)
            app.wait_field(what=f"{what} in the trough {side} of the thumb ({x},{y}), then "
                                f"Right, to give level {app.level}")
    app.barrier()
