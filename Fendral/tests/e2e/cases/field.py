"""The field at full HD and beyond, after another window has covered it, and
under a compositor that dims inactive windows."""

import subprocess

from realdisplay import desktops
from realdisplay.checks import check, poll
from realdisplay.expected import LAYOUT, PRESETS, check_boxes_follow_field, misplaced_controls
from realdisplay.picture import Rect
from realdisplay.session import die_with_parent
from .registry import case, start_program
from .window import text_box_is_window_coloured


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


def other_window(fx, rect, text="another window"):
    """xmessage at rect, ended with the session; its window once mapped."""
    proc = subprocess.Popen(
        ["xmessage", "-geometry", f"{rect.w}x{rect.h}+{rect.x}+{rect.y}", text],
        env=fx.session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=die_with_parent)
    fx.session.procs.append(proc)

    def mapped():
        # xmessage names no process of its own: its title tells it
        found = [w for w in fx.session.windows() if w.title == "xmessage" and w.viewable]
        return len(found) == 1, found

    return proc, poll(mapped, 10, "the other window to be mapped")[0]


@case(wms=("openbox",))
def field_exact_under_dimming_compositor(fx):
    """picom dims inactive windows to 80%: while another window is active
    the field still reads back exact, the other window being dimmed as soon
    as the field is active."""
    desktops.start_compositor(fx.session, ["picom", "--backend", "xrender",
                                           "--inactive-opacity", "0.8", "--no-fading-openclose"])
    app = start_program(fx)
    _, window = other_window(fx, Rect(700, 300, 300, 200))
    around = window.rect.grown(40)
    fx.session.xdotool("windowactivate", "--sync", window.id)
    active = fx.session.grab(window.rect).rgb
    # The field active: the compositor dims the other window, so it is at work.
    fx.session.click(*LAYOUT["Button1"].centre())
    app.set_level(PRESETS["Button1"])
    app.wait_field(hidden=[around])
    poll(lambda: (fx.session.grab(window.rect).rgb != active, "as when active"), 5,
         "the compositor to dim the other window once the field is active")
    fx.session.xdotool("windowactivate", "--sync", window.id)
    poll(lambda: (fx.session.grab(window.rect).rgb == active, "still dimmed"), 5,
         "the other window to be active and not dimmed again")
    app.wait_field(what="the field exact while the other window is active", hidden=[around])
    app.shot(fx.artifacts, "picom-inactive-field")
