"""The window as it starts, and its controls driven by keys and by the mouse:
full screen, the layout at 96 and 120 dpi, the slider, the Tab order, the
buttons and the channel boxes."""

from realdisplay.checks import check, poll
from realdisplay.expected import (
    GREY, LAYOUT, PRESETS, check_boxes_follow_field, hexc, misplaced_controls,
    scaled_layout)
from realdisplay.picture import Rect, longest_run
from realdisplay.program import Program, close_box_with_ok
from .registry import DESKTOP_WMS, case, start_program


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
    if fx.wm != "none":
        check("_NET_WM_STATE_FULLSCREEN" in app.main.states,
              f"{fx.wm} does not hold the window full screen: {app.main}")
    picture = app.wait_field(GREY)
    wrong = misplaced_controls(picture, LAYOUT, GREY)
    check(not wrong, "; ".join(wrong))
    for name in ("ScrollBar1", "Button1", "Button2", "Button3", "Button4"):
        drawn_in_system_colours(picture, name, GREY)
    text_box_is_window_coloured(picture)
    check_boxes_follow_field(picture, GREY)
    app.shot(fx.artifacts, f"start-{fx.wm}-{width}x{height}", picture)


def holds_full_screen(fx, app, what):
    """The window covers the screen in the full-screen state, the field to
    every edge."""
    width, height = fx.session.screen

    def held():
        main = [w for w in app.own_windows() if w.id == app.main.id]
        return (bool(main) and main[0].rect == Rect(0, 0, width, height) and
                "_NET_WM_STATE_FULLSCREEN" in main[0].states), main

    poll(held, 10, f"the window to be full screen again {what}")
    app.wait_field(what=f"the field to every edge {what}")


def other_window_comes_and_goes(fx, app):
    # The probe's own window, once the window manager has taken it in hand
    # (xmessage dies of the empty size i3 gives a window behind a full-screen one).
    problem = fx.session.probe.wait_managed(10000)
    check(problem is None, f"the other window was not managed: {problem}")


def box_comes_and_goes(fx, app):
    fx.session.key("Tab")
    fx.session.type_text("x")
    close_box_with_ok(fx, app.wait_box())
    app.wait_no_box()


# What comes over the field and goes again, and under which window managers:
# i3 gives a window opened behind a full-screen one no size, and neither
# xmessage (which dies of it) nor the probe's window is managed then.
PASSING_OVER = {
    "other_window": (other_window_comes_and_goes, tuple(wm for wm in DESKTOP_WMS if wm != "i3")),
    "box": (box_comes_and_goes, DESKTOP_WMS),
}


def full_screen_after(passing):
    """Another window or the error box over the field and gone again: the
    window is still full screen, the field to every edge, and a level set
    then shows there too."""
    def run(fx):
        app = start_program(fx)
        holds_full_screen(fx, app, "at start")
        passing(fx, app)
        holds_full_screen(fx, app, "once the other window went")
        app.barrier()
        holds_full_screen(fx, app, "after a level change")
    return run


for _name, (_passing, _wms) in PASSING_OVER.items():
    case(wms=_wms, name=f"full_screen_after_{_name}")(full_screen_after(_passing))


# The design's rectangles by 15 / 12: the layout at 120 dpi, where the font is
# 15 px and so is the text height.
LAYOUT_120_DPI = {
    "ScrollBar1": Rect(10, 10, 271, 20),
    "Edit1": Rect(290, 10, 71, 23),
    "Button1": Rect(160, 40, 31, 21),
    "Button2": Rect(190, 40, 31, 21),
    "Button3": Rect(220, 40, 31, 21),
    "Button4": Rect(250, 40, 31, 21),
    "CheckBox1": Rect(60, 90, 41, 21),
    "CheckBox2": Rect(60, 110, 41, 21),
    "CheckBox3": Rect(60, 130, 41, 21),
}


def start_laid_out(fx, layout, what):
    """The program, started with its controls expected at `layout`, once the
    grey field shows whole around them and each stands there; and that
    picture of the screen."""
    app = Program(fx.session, fx.program)
    fx.programs.append(app)
    app.layout = layout
    app.wait_main_window()

    def laid_out():
        app.alive()
        picture = fx.session.grab()
        total, wrong = app.field_mismatches(picture, GREY, limit=4)
        misplaced = misplaced_controls(picture, app.layout, GREY)
        return total == 0 and not misplaced, (picture, f"{total} field pixels differ "
                                                      f"({wrong}); {misplaced}")

    picture, _ = poll(laid_out, 15, what)
    return app, picture


@case(wms=("none",), dpi=120)
def layout_scales_with_font(fx):
    """At 120 dpi the font is 15 px and the layout is the design's by 15 / 12."""
    check(scaled_layout(15) == LAYOUT_120_DPI, "the harness scales the design otherwise")
    app, picture = start_laid_out(fx, LAYOUT_120_DPI, "the grey field with the controls at "
                                                      "the design's places by 15 / 12")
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


def press_by_keys(fx, app, steps):
    """Steps of keys that move the focus and press the control it lands on,
    each read back on the whole field: (keys, control, what). A preset sets
    its level, a box turns its channel over, the slider steps up by one."""
    for keys, control, what in steps:
        fx.session.key(*keys)
        if control in PRESETS:
            app.set_level(PRESETS[control])
        elif control == "ScrollBar1":
            app.set_level(app.level + 1)
        else:
            app.toggle(control)
        app.wait_field(what=what)


@case()
def tab_order_and_space(fx):
    """Tab walks the controls in order and wraps; Space presses buttons and boxes."""
    app = start_program(fx)
    fx.session.key("Tab")  # Edit1
    press_by_keys(fx, app, [
        *((("Tab", "space"), name, f"Space on {name} to set level {PRESETS[name]}")
          for name in ("Button1", "Button2", "Button3", "Button4")),
        (("Tab", "space"), "CheckBox1", "Space on CheckBox1 to turn red off"),
        (("Tab", "Tab", "space"), "CheckBox3",
         "Space on CheckBox3 to turn blue off (green only)"),
        # Wraps to ScrollBar1.
        (("Tab", "Right"), "ScrollBar1", "Tab after CheckBox3 to reach the slider"),
        (("shift+Tab", "space"), "CheckBox3", "Shift+Tab from the slider to reach CheckBox3"),
        (("shift+Tab", "shift+Tab", "space"), "CheckBox1",
         "Shift+Tab twice more to reach CheckBox1"),
        (("shift+Tab", "space"), "Button4", "Shift+Tab from CheckBox1 to reach Button4"),
        (("shift+Tab", "space"), "Button3", "Shift+Tab back to Button3"),
    ])


@case()
def enter_and_arrows_on_buttons(fx):
    """Enter presses the focused preset; arrows move the focus among buttons and boxes."""
    app = start_program(fx)
    press_by_keys(fx, app, [
        (("Tab", "Tab", "Return"), "Button1", "Enter on the focused Button1 to set 62"),
        (("Right", "Right", "space"), "Button3", "Right, Right from Button1 to reach Button3"),
        (("Down", "Down", "space"), "CheckBox1", "Down, Down from Button3 to reach CheckBox1"),
        (("Up", "space"), "Button4", "Up from CheckBox1 to reach Button4"),
        (("Left", "Return"), "Button3", "Left from Button4 to reach Button3"),
    ])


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
