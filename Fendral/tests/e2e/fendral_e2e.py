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
