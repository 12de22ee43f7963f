"""Typed levels and the error box that a refused text raises: its caption,
the keys that reach it, and the field once it is minimised or gone."""

import os
import shutil

from realdisplay.checks import Failure, check, poll
from realdisplay.expected import LAYOUT, title_for
from realdisplay.picture import Rect
from realdisplay.program import close_box_with_ok
from .registry import case, start_program


def is_red(colour):
    return (colour >> 16) > 0xB0 and (colour >> 8 & 0xFF) < 0x60 and (colour & 0xFF) < 0x60

@case()
def typed_levels_and_error_box(fx):
    """Typed numbers set the level; a refused keystroke gives one modal error
    box, and the field stays as it was."""
    app = start_program(fx)
    fx.session.key("Tab")  # Edit1: Tab selects its whole text
    fx.session.type_text("5")
    app.set_level(5)
    app.wait_field(what="'5' typed over the selected text to set level 5")
    fx.session.type_text("00")  # "500" is brought to 255, and the text to "255"
    app.set_level(255)
    app.wait_field(what="'500' to set level 255")
    fx.session.key("BackSpace")  # "25" if the text was rewritten
    app.set_level(25)
    app.wait_field(what="BackSpace on the rewritten '255' to set level 25")

    fx.session.key("ctrl+a")
    fx.session.type_text("x")
    box = app.wait_box()
    title = title_for(fx.program)
    check(box.title == title, f"the error box's caption is {box.title!r}, not {title!r}")
    picture = fx.session.grab(box.rect)
    reds = sum(1 for y in range(box.rect.y, box.rect.bottom)
               for x in range(box.rect.x, box.rect.right) if is_red(picture.pixel(x, y)))
    check(reds > 20, f"the error box {box} shows no red critical icon")
    app.shot(fx.artifacts, f"error-box-{fx.wm}", fx.session.grab())
    # the box with room for a window manager's frame around it
    m = 40
    around_box = Rect(box.rect.x - m, box.rect.y - m, box.rect.w + 2 * m, box.rect.h + 2 * m)
    app.wait_field(what="the field to stay as it was around the box", hidden=[around_box])

    # The box is application-modal: the window takes no clicks while it is up.
    bottom_left = (20, fx.session.screen[1] - 20)
    fx.session.click(*LAYOUT["Button1"].centre())
    fx.session.click(*bottom_left, repeat=2)
    check(len(app.boxes()) == 1, f"expected one box, found {app.boxes()}")
    fx.session.key("Return")
    app.wait_no_box()
    app.wait_field(what="the field to stay as it was after the box (no click got through)")
    app.alive()

    # Typing goes on in the text box: "xy" is refused again, one box; OK closes it.
    fx.session.type_text("y")
    box = app.wait_box()
    close_box_with_ok(fx, box)
    app.wait_no_box()

    fx.session.key("ctrl+a")
    fx.session.type_text("4")
    app.set_level(4)
    app.wait_field(what="'4' to set level 4")
    # "4.", "4.2" and back to "4.": one box each, the level stays 4
    for keys, text in ((["period"], "4."), (["2"], "4.2"), (["BackSpace"], "4.")):
        fx.session.key(*keys)
        app.wait_box()
        fx.session.key("Return")
        app.wait_no_box()
        app.wait_field(what=f"the field to stay at level 4 after {text!r} was refused")
    fx.session.key("BackSpace", "7")  # "4", then "47"
    app.set_level(47)
    app.wait_field(what="'47' after deleting the refused part")
    check(not app.boxes(), f"unexpected box: {app.boxes()}")
    app.barrier()


@case()
def keys_typed_as_the_box_appears_reach_it(fx):
    """The box takes the keyboard a moment after it appears (without a window
    manager, the X server sends keys to the old window until then): a Return
    pressed in that moment reaches the box and closes it, every time."""
    app = start_program(fx)
    fx.session.key("Tab")
    for attempt in range(40):
        # one xdotool run: the Return follows the refused keystroke at once
        fx.session.xdotool("key", "--delay", "0", "x", "Return")
        try:
            app.wait_no_box(timeout=5)
        except Failure:
            raise Failure(f"attempt {attempt + 1}: the Return typed as the box appeared was "
                          f"lost, and the box stays") from None


@case(wms=("openbox",))
def minimised_box_brings_back_the_field(fx):
    """openbox minimises the error box together with the window it blocks:
    both come back at once, and the field shows around the box."""
    app = start_program(fx)
    fx.session.key("Tab")
    fx.session.type_text("x")
    first = app.wait_box()
    fx.session.xdotool("windowminimize", "--sync", first.id)

    # While the window manager maps the two windows again the box passes
    # through other places; it comes to rest where it was.
    def back_in_place():
        boxes = app.boxes()
        if len(boxes) == 1 and boxes[0].viewable and boxes[0].rect == first.rect:
            return True, boxes[0]
        return False, boxes

    box = poll(back_in_place, 10, f"the error box back at {first.rect}")
    m = 40
    around_box = Rect(box.rect.x - m, box.rect.y - m, box.rect.w + 2 * m, box.rect.h + 2 * m)
    app.wait_field(what="the field around the box after the box was minimised",
                   hidden=[around_box])
    close_box_with_ok(fx, box)
    app.wait_no_box()


@case(wms=("none",))
def error_box_title_follows_file_name(fx):
    """A program file named in capitals with an extension still gives the title 'Fendral'."""
    copy = os.path.join(fx.session.workdir, "FENDRAL.BIN")
    shutil.copy2(fx.program, copy)
    fx.program = copy
    app = start_program(fx)
    fx.session.key("Tab")
    fx.session.type_text("+")
    box = app.wait_box()
    check(box.title == "Fendral", f"the error box's caption is {box.title!r}, not 'Fendral'")
    fx.session.key("Return")
    app.wait_no_box()
    app.barrier()
