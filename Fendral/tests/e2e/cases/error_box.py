"""Typed levels and the error box that a refused text raises: its caption,
the keys that reach it, and the field once it is minimised or gone."""

import os
import shutil

from realdisplay.checks import Failure, check, poll
from realdisplay.expected import LAYOUT, title_for
from realdisplay.program import box_back_after_minimise, close_box_with_ok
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
    around_box = box.rect.grown(40)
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


# Key sequences typed in one go into the text box, with the text and level
# they leave once every key is handled. A key typed while the box is up goes
# to the box (the "2" of the second); the keys after the Return that closes
# it go to the text box.
KEYS_AROUND_THE_BOX = [
    (("4", "period", "Return", "BackSpace", "2"), "42", 42),
    (("4", "period", "2", "Return", "7", "Return"), "4.7", 4),
]
KEY_GAPS_MS = (0, 2, 5)
# Enough runs of each sequence and gap to show a loss of a few percent.
KEY_RUNS = 40


def copied_text_box_text(fx, sentinel):
    """The text box's text (it has the focus): Ctrl+A, Ctrl+C, then the
    CLIPBOARD, which held the sentinel before."""
    serve_selection(fx, "clipboard", sentinel)
    fx.session.key("ctrl+a", "ctrl+c")
    return poll(lambda: ((text := fx.session.selection_text("clipboard")) != sentinel, text), 5,
                "Ctrl+C in the text box to copy its text")


@case()
def keys_typed_after_the_box_closes_arrive(fx):
    """Keys typed a few milliseconds after the Return that closes the error
    box reach the text box in order, none lost: each sequence at each gap,
    many times over."""
    app = start_program(fx)
    fx.session.key("Tab")  # Edit1, its whole text selected
    runs = 0
    for keys, text, level in KEYS_AROUND_THE_BOX:
        for gap in KEY_GAPS_MS:
            for attempt in range(KEY_RUNS):
                runs += 1
                what = f"{' '.join(keys)} at {gap} ms, run {attempt + 1}"
                fx.session.xdotool("key", "--delay", gap, "ctrl+a", *keys)
                try:
                    app.wait_no_box(timeout=5)
                except Failure:
                    raise Failure(f"{what}: an error box stays up (a Return was lost)") from None
                shown = copied_text_box_text(fx, f"«sentinel {runs}»")
                check(shown == text, f"{what}: the text box holds {shown!r}, not {text!r}")
                app.set_level(level)
                app.wait_field(what=f"{what}: the field at level {level}")
    print(f"{runs} runs, no key lost")


def serve_selection(fx, selection, text):
    """Another client (xclip, or wl-copy on Wayland) owns the selection with
    text until another owner takes it."""
    fx.session.serve_selection(selection, text)

    def served():
        got = fx.session.selection_text(selection)
        return got == text, f"{len(got or '')} characters served"

    poll(served, 10, f"another client to own the {selection} selection")


@case()
def long_paste_lands_whole_and_undoes_in_one_step(fx):
    """A paste of 20,000 characters at the caret, by Ctrl+V, Shift+Insert and
    the middle button, puts exactly that text in the box; one Ctrl+Z takes
    it back and one Ctrl+Shift+Z brings it again."""
    app = start_program(fx)
    edit = LAYOUT["Edit1"]
    pasted = "0" * 20000  # before "128", the text reads as the level and stays
    fx.session.key("Tab")
    for way in ("ctrl+v", "shift+Insert", "middle button"):
        what = f"the paste by {way}"
        if way == "middle button":
            serve_selection(fx, "primary", pasted)
            # the press puts the caret before the first character
            fx.session.click(edit.x + 3, edit.y + edit.h // 2, button=2)
        else:
            serve_selection(fx, "clipboard", pasted)
            fx.session.key("Home", way)
        shown = copied_text_box_text(fx, f"«sentinel {way}»")
        check(shown == pasted + "128", f"{what}: the text box holds {len(shown)} characters "
              f"starting {shown[:12]!r}, not the {len(pasted)} pasted before '128'")
        app.wait_field(what=f"{what}: the field at level 128")
        fx.session.key("ctrl+z")
        shown = copied_text_box_text(fx, f"«undo {way}»")
        check(shown == "128", f"{what}: one Ctrl+Z leaves {shown[:20]!r}, not '128'")
        fx.session.key("ctrl+shift+z")
        shown = copied_text_box_text(fx, f"«redo {way}»")
        check(shown == pasted + "128", f"{what}: Ctrl+Shift+Z brings back {len(shown)} "
              f"characters, not the paste")
        fx.session.key("ctrl+z")
        check(copied_text_box_text(fx, f"«again {way}»") == "128", f"{what}: undone again")
    check(not app.boxes(), f"unexpected box: {app.boxes()}")
    app.barrier()


@case(wms=("openbox",))
def minimised_box_brings_back_the_field(fx):
    """openbox minimises the error box together with the window it blocks:
    both come back at once, and the field shows around the box."""
    app = start_program(fx)
    fx.session.key("Tab")
    fx.session.type_text("x")
    box = box_back_after_minimise(fx, app, app.wait_box())
    around_box = box.rect.grown(40)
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
