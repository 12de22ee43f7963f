#!/usr/bin/env python3
"""End-to-end tests of the fendral program on a real X server.

Every run starts its own Xvfb (a free display picked with -displayfd), sets
Xft.dpi 96 with xrdb, optionally starts openbox, then runs one case: the
program is started afresh, driven with real X input through xdotool, and the
screen is read back with screen_probe (XGetImage on the root window). The
session, the screen reading, the program's model and the command line come
from the realdisplay package beside this folder.

    fendral_e2e.py --list
    fendral_e2e.py --program build/fendral --probe build/.../screen_probe \\
                   --wm none|openbox --case NAME [--artifacts DIR]

Every wait is a poll against a deadline; nothing sleeps a fixed time to
synchronise with the program.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

# the realdisplay package sits beside this script's folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from realdisplay import runner  # noqa: E402

# The harness's names that cases use, under the names they have always had here.
from realdisplay.checks import Failure, check, poll  # noqa: E402,F401
from realdisplay.expected import (  # noqa: E402,F401
    CHANNEL_OF, CHECK_BOXES, DESIGN, GREY, LAYOUT, LINE_HEIGHT, PRESETS, SCREEN, button_row,
    check_boxes_follow_field, hexc, luminance, misplaced_controls, rgb_of_level, scaled_layout,
    title_for)
from realdisplay.picture import Picture, Rect, Window, drawn_extent, longest_run  # noqa: E402,F401
from realdisplay.program import Program, close_box_with_ok  # noqa: E402,F401
from realdisplay.screens import RandR, pointer_shape  # noqa: E402
from realdisplay.session import Session, die_with_parent  # noqa: E402,F401

# --------------------------------------------------------------------------
# Cases

CASES = {}


def case(wms=("none", "openbox"), screen=SCREEN, dpi=96, name=None):
    def register(function):
        CASES[name or function.__name__] = (function, wms, screen, dpi)
        return function
    return register


def start_program(fx, args=()):
    app = Program(fx.session, fx.program, args)
    fx.programs.append(app)
    app.wait_main_window()
    app.wait_field(GREY, timeout=15, what="the grey 128 field at start")
    return app


def drawn_in_system_colours(picture, name, field):
    """Most of a slider or push button is drawn in the system's colours, not the field's."""
    rect = LAYOUT[name]
    share = picture.count(field, rect) / (rect.w * rect.h)
    check(share < 0.2, f"{name} {rect} takes the field colour {hexc(field)} "
                       f"on {share:.0%} of its area")


def text_box_is_window_coloured(picture):
    rect = LAYOUT["Edit1"]
    # Right-hand end of the box, inside its frame, past the short text.
    x, y = rect.right - 5, rect.y + rect.h // 2
    colour = picture.pixel(x, y)
    check(all((colour >> s) & 0xFF >= 0xE0 for s in (16, 8, 0)),
          f"Edit1 at ({x},{y}) is {hexc(colour)}, not the light window colour")


@case()
@case(screen=(1024, 768), name="start_state_1024x768")
def start_state(fx):
    """Full screen, grey 128 to every edge, controls where the layout puts them."""
    app = start_program(fx)
    width, height = fx.session.screen
    check(app.main.rect.x == 0 and app.main.rect.y == 0 and
          (app.main.rect.w, app.main.rect.h) == (width, height),
          f"the window is {app.main.rect}, not the whole {width}x{height} screen")
    if fx.wm == "openbox":
        check("_NET_WM_STATE_FULLSCREEN" in app.main.states,
              f"openbox does not hold the window full screen: {app.main}")
    picture = app.wait_field(GREY)
    wrong = misplaced_controls(picture, LAYOUT, GREY)
    check(not wrong, "; ".join(wrong))
    for name in ("ScrollBar1", "Button1", "Button2", "Button3", "Button4"):
        drawn_in_system_colours(picture, name, GREY)
    text_box_is_window_coloured(picture)
    check_boxes_follow_field(picture, GREY)
    app.shot(fx.artifacts, f"start-{fx.wm}-{width}x{height}", picture)



@case(wms=("none",), dpi=120)
def layout_scales_with_font(fx):
    """At 120 dpi the font is taller and the layout follows it by the same rule."""
    app = Program(fx.session, fx.program)
    fx.programs.append(app)
    app.wait_main_window()
    found = []

    def laid_out():
        app.alive()
        picture = fx.session.grab()
        for height in range(12, 40):
            app.layout = scaled_layout(height)
            total, _ = app.field_mismatches(picture, GREY, limit=0, count_all=False)
            if total == 0 and not misplaced_controls(picture, app.layout, GREY):
                found[:] = [height, picture]
                return True, height
        return False, "no line height gives a layout that matches the screen"

    poll(laid_out, 15, "the grey field with the controls laid out for one line height")
    height, picture = found
    print(f"the layout matches line height {height} px")
    check(height > LINE_HEIGHT, f"line height {height} at 120 dpi, not above {LINE_HEIGHT}")
    check_boxes_follow_field(picture, GREY, app.layout)
    app.shot(fx.artifacts, "start-120dpi", picture)
    fx.session.key("Right")
    app.set_level(129)
    app.wait_field()
    app.barrier()


@case()
def slider_keys_and_mouse(fx):
    """The slider has the focus at start; keys, trough clicks and a drag move the level."""
    app = start_program(fx)
    edit = LAYOUT["Edit1"]
    text_at_128 = fx.session.grab(edit).rgb
    fx.session.key("Right")
    app.set_level(129)
    app.wait_field(what="Right at start to make the field 0x818181")
    check(fx.session.grab(edit).rgb != text_at_128, "Edit1 did not change with the level")
    fx.session.key("Left")
    app.set_level(128)
    app.wait_field()
    poll(lambda: (fx.session.grab(edit).rgb == text_at_128, "Edit1 differs"), 5,
         "Edit1 to show the same text as at start again")
    for keys, level in ((["Left", "Left"], 126), (["Home"], 0), (["End"], 255), (["Home"], 0)):
        fx.session.key(*keys)
        app.set_level(level)
        app.wait_field(what=f"{'+'.join(keys)} to set level {level}")

    # Find the thumb: the slider's middle row differs between level 0 and 255
    # exactly where the thumb stands at either end.
    bar = LAYOUT["ScrollBar1"]
    row = Rect(bar.x, bar.y + bar.h // 2, bar.w, 1)
    at_min = fx.session.grab(row)
    fx.session.key("End")
    app.set_level(255)
    app.wait_field()
    at_max = fx.session.grab(row)
    differ = [x for x in range(bar.x, bar.right) if at_min.pixel(x, row.y) != at_max.pixel(x, row.y)]
    middle = bar.x + bar.w // 2
    # the longest run of changed pixels in each half; arrows may change shade too
    thumb_left = longest_run([x for x in differ if x < middle])
    thumb_right = longest_run([x for x in differ if x >= middle])
    check(len(thumb_left) > 3 and len(thumb_right) > 3,
          f"cannot find the thumb at both ends of the slider: {differ}")

    # A click in the trough, left of the thumb at 255, steps by exactly one.
    trough_x = (thumb_left[-1] + thumb_right[0]) // 2
    fx.session.click(trough_x, row.y)
    app.set_level(254)
    app.wait_field(what="a trough click to step the level from 255 to 254")
    fx.session.click(trough_x, row.y)
    app.set_level(253)
    app.wait_field(what="a second trough click to step to 253")

    # Dragging the thumb changes the level while the button is still down.
    fx.session.key("Home")
    app.set_level(0)
    app.wait_field()
    grip = (thumb_left[0] + thumb_left[-1]) // 2
    fx.session.xdotool("mousemove", grip, row.y, "mousedown", 1)
    for step in (1, 2, 3):
        fx.session.xdotool("mousemove", grip + step * (bar.w // 5), row.y)
        before = app.level

        def moved():
            colour = app.field_colour()
            app.set_level(colour & 0xFF)
            return colour == app.colour and app.level > before, hexc(colour)

        poll(moved, 5, f"the field to follow the thumb while dragging (step {step})")
        app.wait_field(what=f"the whole field to show drag level {app.level}")
    fx.session.xdotool("mouseup", 1)
    app.wait_field()
    app.alive()


@case()
def tab_order_and_space(fx):
    """Tab walks the controls in order and wraps; Space presses buttons and boxes."""
    app = start_program(fx)
    fx.session.key("Tab")  # Edit1
    for name in ("Button1", "Button2", "Button3", "Button4"):
        fx.session.key("Tab", "space")
        app.set_level(PRESETS[name])
        app.wait_field(what=f"Space on {name} to set level {PRESETS[name]}")
    fx.session.key("Tab", "space")  # CheckBox1: red off
    app.toggle("CheckBox1")
    app.wait_field(what="Space on CheckBox1 to turn red off")
    fx.session.key("Tab", "Tab", "space")  # CheckBox3: blue off
    app.toggle("CheckBox3")
    app.wait_field(what="Space on CheckBox3 to turn blue off (green only)")
    fx.session.key("Tab", "Right")  # wraps to ScrollBar1
    app.set_level(app.level + 1)
    app.wait_field(what="Tab after CheckBox3 to reach the slider")
    fx.session.key("shift+Tab", "space")  # back to CheckBox3: blue on
    app.toggle("CheckBox3")
    app.wait_field(what="Shift+Tab from the slider to reach CheckBox3")
    fx.session.key("shift+Tab", "shift+Tab", "space")  # CheckBox1: red on
    app.toggle("CheckBox1")
    app.wait_field(what="Shift+Tab twice more to reach CheckBox1")
    fx.session.key("shift+Tab", "space")  # Button4
    app.set_level(PRESETS["Button4"])
    app.wait_field(what="Shift+Tab from CheckBox1 to reach Button4")
    fx.session.key("shift+Tab", "space")  # Button3
    app.set_level(PRESETS["Button3"])
    app.wait_field(what="Shift+Tab back to Button3")


@case()
def enter_and_arrows_on_buttons(fx):
    """Enter presses the focused preset; arrows move the focus among buttons and boxes."""
    app = start_program(fx)
    fx.session.key("Tab", "Tab", "Return")  # Button1
    app.set_level(PRESETS["Button1"])
    app.wait_field(what="Enter on the focused Button1 to set 62")
    fx.session.key("Right", "Right", "space")  # Button3
    app.set_level(PRESETS["Button3"])
    app.wait_field(what="Right, Right from Button1 to reach Button3")
    fx.session.key("Down", "Down", "space")  # CheckBox1
    app.toggle("CheckBox1")
    app.wait_field(what="Down, Down from Button3 to reach CheckBox1")
    fx.session.key("Up", "space")  # Button4
    app.set_level(PRESETS["Button4"])
    app.wait_field(what="Up from CheckBox1 to reach Button4")
    fx.session.key("Left", "Return")  # Button3
    app.set_level(PRESETS["Button3"])
    app.wait_field(what="Left from Button4 to reach Button3")


@case()
def presets_and_channels_by_mouse(fx):
    """Clicks on presets and check boxes; boxes take the field colour, the rest does not."""
    app = start_program(fx)
    for name in ("Button3", "Button4", "Button2", "Button1"):
        fx.session.click(*LAYOUT[name].centre())
        app.set_level(PRESETS[name])
        app.wait_field(what=f"a click on {name} to set level {PRESETS[name]}")
    for name in ("CheckBox1", "CheckBox3"):
        fx.session.click(*LAYOUT[name].centre())
        app.toggle(name)
        picture = app.wait_field(what=f"a click on {name} to change the channels")
    check(app.colour == 0x003E00, f"model out of step: {hexc(app.colour)}")
    check_boxes_follow_field(picture, app.colour)
    for name in ("ScrollBar1", "Button1", "Button2", "Button3", "Button4"):
        drawn_in_system_colours(picture, name, app.colour)
    text_box_is_window_coloured(picture)
    app.shot(fx.artifacts, f"green-only-{fx.wm}", picture)
    fx.session.click(*LAYOUT["CheckBox2"].centre())
    app.toggle("CheckBox2")
    picture = app.wait_field(0x000000, what="all three channels off to give black")
    for name in ("ScrollBar1", "Button1", "Button2", "Button3", "Button4"):
        drawn_in_system_colours(picture, name, 0x000000)
    text_box_is_window_coloured(picture)
    fx.session.click(*LAYOUT["CheckBox1"].centre())
    app.toggle("CheckBox1")
    app.wait_field(what="red back on to give 0x3E0000")
    fx.session.click(*LAYOUT["Button4"].centre())
    app.set_level(PRESETS["Button4"])
    picture = app.wait_field(what="a preset to repaint the field and the boxes in red")
    check_boxes_follow_field(picture, app.colour)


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
    env = fx.session.env
    # xclip stays behind to serve the selection until another owner takes it.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=sentinel.encode(), env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20, check=True)

    def clipboard():
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env,
                              capture_output=True, timeout=20)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None

    poll(lambda: (clipboard() == sentinel, clipboard()), 10, "xclip to own the CLIPBOARD")
    fx.session.key("ctrl+a", "ctrl+c")
    return poll(lambda: ((text := clipboard()) != sentinel, text), 5,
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




# --------------------------------------------------------------------------
# The field at full HD and beyond, and after another window has covered it


@case(screen=(1920, 1080), name="field_exact_1920x1080")
@case(screen=(3840, 2160), name="field_exact_3840x2160")
def field_exact_through_changes(fx):
    """Every pixel outside the controls is the level asked for at start, after
    a key, a preset and a channel change, to the screen's far edges; the
    check boxes keep the field colour."""
    app = start_program(fx)
    width, height = fx.session.screen
    check((app.main.rect.w, app.main.rect.h) == (width, height),
          f"the window is {app.main.rect}, not the whole {width}x{height} screen")
    fx.session.key("Right")
    app.set_level(129)
    app.wait_field(what="Right to show level 129 on the whole field")
    fx.session.click(*LAYOUT["Button3"].centre())
    app.set_level(PRESETS["Button3"])
    app.wait_field(what="preset 192 on the whole field")
    fx.session.click(*LAYOUT["CheckBox2"].centre())
    app.toggle("CheckBox2")
    picture = app.wait_field(what="green off to give 0xC000C0 on the whole field")
    check_boxes_follow_field(picture, app.colour)
    check(not misplaced_controls(picture, LAYOUT, app.colour),
          "; ".join(misplaced_controls(picture, LAYOUT, app.colour)))
    app.shot(fx.artifacts, f"field-{fx.wm}-{width}x{height}", picture)


@case(name="field_exact_after_expose")
@case(screen=(3840, 2160), name="field_exact_after_expose_3840x2160")
def field_exact_after_expose(fx):
    """Another window mapped over the field and the controls and then removed:
    the field reads back exact and the controls are drawn again."""
    app = start_program(fx)
    fx.session.key("Right")
    app.set_level(129)
    app.wait_field(what="Right to show level 129 on the whole field")
    # Over the check boxes, the right end of the slider and the field.
    cover = Rect(LAYOUT["CheckBox1"].x + 4, LAYOUT["ScrollBar1"].y + 4, 640, 480)
    other = subprocess.Popen(
        ["xmessage", "-geometry", f"{cover.w}x{cover.h}+{cover.x}+{cover.y}", "over the field"],
        env=fx.session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=die_with_parent)
    try:
        def covering():
            picture = fx.session.grab(cover)
            share = picture.count(app.colour) / (cover.w * cover.h)
            return share < 0.5, f"{share:.0%} of {cover} still shows the field"

        poll(covering, 10, "the other window to cover the field")
        app.shot(fx.artifacts, f"expose-covered-{fx.wm}")
    finally:
        other.kill()
        other.wait()
    picture = app.wait_field(what="the field to be exact again once the other window left")
    check(not misplaced_controls(picture, LAYOUT, app.colour),
          "; ".join(misplaced_controls(picture, LAYOUT, app.colour)))
    check_boxes_follow_field(picture, app.colour)
    text_box_is_window_coloured(picture)
    width, height = fx.session.screen
    app.shot(fx.artifacts, f"expose-after-{fx.wm}-{width}x{height}", picture)


# --------------------------------------------------------------------------
# Screens: modes, monitors, depth, and the pointer over the field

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


@case(screen=ROOM)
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


@case(wms=("none",), screen=(2048, 768))
def primary_change_and_unplug(fx):
    """Without --screen the field follows the primary monitor; a monitor
    unplugged sends it to the one left, and plugged in again it goes back
    where --screen asked."""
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


@case(wms=("none",))
def check_display_at_24_bits(fx):
    """24 bits, no ramp: --check-display says what is right and exits 0; a
    plain run says nothing on standard error."""
    code, out, err = run_option(fx, "--check-display")
    check(code == 0 and err == "", f"--check-display: exit {code}, stderr {err!r}")
    for line in ("screen 'screen': 1280x800+0+0, primary",
                 "screen 'screen': 24-bit colour, 8 bits per channel: every level is shown as "
                 "it is",
                 "layout: 96 dpi, font 'IPAPGothic' at 12 px, line height 13 px"):
        check(line in out.splitlines(), f"--check-display does not say {line!r}: {out!r}")
    check(fx.session.windows() == [], f"windows left behind: {fx.session.windows()}")
    app = start_with_stderr(fx)
    app.wait_field(GREY)
    app.barrier()
    check(app.stderr() == "", f"something on standard error: {app.stderr()!r}")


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
    identity = f"screen '{output}': the CRTC's gamma ramp is the identity (256 entries per channel)"
    check(code == 0 and identity in out.splitlines() and err == "",
          f"--check-display with the driver's ramp: exit {code}, {out!r}, stderr {err!r}")
    app = start_with_stderr(fx)
    app.wait_field(GREY)
    app.barrier()
    check(app.stderr() == "", f"something on standard error: {app.stderr()!r}")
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


# --------------------------------------------------------------------------
# Press pairs and modified input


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


# --------------------------------------------------------------------------
# Driver


class Fixture(runner.Run):
    """What a case gets: the session, the program file, the window manager,
    the artifacts folder, and the programs it started (stopped at the end)."""

    def __init__(self, args):
        super().__init__(args, f"e2e-{args.case}")
        self.wm = args.wm
        self.session = None


def entries():
    for name, (_, wms, screen, dpi) in CASES.items():
        for wm in wms:
            yield name, wm, screen, dpi


def main():
    parser = runner.parser(__doc__, cases=True)
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("--screen", help="WxH, default the case's own")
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
        print(f"{args.case} [{args.wm}, {screen[0]}x{screen[1]}, {dpi} dpi] "
              f"on {fx.session.display}")
        function(fx)

    return runner.execute(Fixture(args), body, failure_shot=failure_shot)


if __name__ == "__main__":
    sys.exit(main())
