"""The text box by mouse and after a long paste: what it shows of a text far
wider than itself, the caret put by a click, a drag's and a double-click's
selection, the PRIMARY selection pasted by the middle button where it is
pressed, and the menu of the right button; on sway a refused long paste,
read back through wl-clipboard; the text drawn whole and centred, the caret
inside, at 120 and 192 dpi and at sway's scale 2. (The paste's undo and
redo, by every way in, are in error_box.)"""

from fractions import Fraction

from realdisplay.checks import Failure, check, poll
from realdisplay.expected import (
    LAYOUT, LINE_HEIGHT, PRESETS, hexc, luminance, round_half_away,
    scaled_layout, shown_typed)
from realdisplay.picture import Rect
from .error_box import copied_text_box_text, serve_selection
from .registry import DESKTOP_WMS, case, start_program
from .window import start_laid_out

# Every window manager the harness has, and none.
ALL_WMS = ("none", *DESKTOP_WMS)

EDIT = LAYOUT["Edit1"]
# The box's inside: its frame and the text's margins left out.
INSIDE = Rect(EDIT.x + 3, EDIT.y + 3, EDIT.w - 6, EDIT.h - 6)
MIDDLE_Y = EDIT.y + EDIT.h // 2


def inked(colour):
    """A pixel of the text (black on white, its edges smoothed)."""
    return luminance(colour) <= 0x90


def runs_of(values):
    """Runs of consecutive numbers in the sorted list, as (first, last)."""
    runs = []
    for v in values:
        if runs and v == runs[-1][1] + 1:
            runs[-1] = (runs[-1][0], v)
        else:
            runs.append((v, v))
    return runs


def glyphs(picture, inside=INSIDE):
    """The runs of columns inside the box that hold text, left to right, as
    (first, last) columns: one run a character where characters stand apart,
    as digits in the window's font do."""
    return runs_of([x for x in range(inside.x, inside.right)
                    if any(inked(picture.pixel(x, y)) for y in range(inside.y, inside.bottom))])


def ink_rows(picture, inside=INSIDE):
    """The first and last rows inside the box that hold text, or None."""
    rows = [y for y in range(inside.y, inside.bottom)
            if any(inked(picture.pixel(x, y)) for x in range(inside.x, inside.right))]
    return (rows[0], rows[-1]) if rows else None


def box_picture(fx):
    return fx.session.grab(EDIT)


def glyphs_of(fx, count, what):
    """The box's characters, once the box (without the focus, so without a
    caret) shows `count` of them."""
    def shown():
        runs = glyphs(box_picture(fx))
        return len(runs) == count, runs

    return poll(shown, 5, f"the text box to show {count} characters ({what})")


def gap_x(runs, gap):
    """The column of the boundary before character `gap` (0 before the first,
    len(runs) after the last)."""
    if gap == 0:
        return runs[0][0] - 1
    if gap == len(runs):
        return runs[-1][1] + 2
    return (runs[gap - 1][1] + runs[gap][0] + 1) // 2


def primary_text(fx):
    return fx.session.selection_text("primary")


def fresh_press(fx, app):
    """A click on the preset 192: the level and the text "192", the focus on
    the preset, and the next press on the box a first press (a double-click
    reaches a widget only when it took the first press too)."""
    fx.session.click(*LAYOUT["Button3"].centre())
    app.set_level(PRESETS["Button3"])
    app.wait_field(what="the preset 192 before the next press on the text box")


def typed_then_left(fx, app, keys, text, level):
    """From the preset 192: Shift+Tab to the text box, which selects its
    text, `keys` typed over it to make `text`, then Tab on to the first
    preset, so that the box shows the text with no caret."""
    fx.session.key("shift+Tab", "shift+Tab", "shift+Tab")
    for step in keys:
        if step.startswith("key:"):
            fx.session.key(step[4:])
        else:
            fx.session.type_text(step)
    app.set_level(level)
    app.wait_field(what=f"{text!r} typed into the text box to set level {level}")
    fx.session.key("Tab")


def read_back(fx, app, what, text, level):
    app.set_level(level)
    app.wait_field(what=f"{what}: the field at level {level}")
    shown = copied_text_box_text(fx, f"«{what}»")
    check(shown == text, f"{what}: the text box holds {shown!r}, not {text!r}")


def long_text(length, end):
    """A level text of `length` characters: a sign, zeros, then `end`."""
    return "+" + "0" * (length - 1 - len(end)) + end


def frame_colour(fx):
    """The colour of the middle of the box's top edge, which tells whether
    the box has the focus."""
    x, y = EDIT.x + EDIT.w // 2, EDIT.y
    return fx.session.grab(Rect(x, y, 1, 1)).pixel(x, y)


def box_without_caret(fx, app, unfocused, what, shot=None):
    """The box once every key before has been handled and the focus has gone
    on to the first preset (no caret, nothing selected; `unfocused` is the
    frame's colour then); the focus comes back to the box with Shift+Tab,
    which selects all, and is seen back before the box is left to the next
    key."""
    fx.session.key("Tab")
    poll(lambda: (frame_colour(fx) == unfocused, hexc(frame_colour(fx))), 5,
         f"{what}: the text box to give the focus on")
    screen = fx.session.grab()
    picture = screen.crop(EDIT)
    if shot:
        app.shot(fx.artifacts, f"{shot}-{fx.wm}", screen)
    fx.session.key("shift+Tab")
    # Back in the box before any key after: else the next call could read
    # the frame of the focus still gone on as the proof of its own Tab.
    poll(lambda: (frame_colour(fx) != unfocused, hexc(frame_colour(fx))), 5,
         f"{what}: the text box to take the focus back")
    check(glyphs(picture), f"{what}: the text box shows no text")
    return picture


def short_text_end_and_start(fx, app, unfocused):
    """How the box shows a text of the long paste's start and end, a little
    too long for it: at its end and, after Home, at its start. The box has
    the focus before and after, the level is 193."""
    # A text stays as typed while its level is the one before: 193 first,
    # then zeros and the sign put before it.
    fx.session.type_text("193")
    app.set_level(193)
    app.wait_field(what="193 typed into the text box")
    fx.session.key("Home")
    fx.session.type_text("0" * 40)
    fx.session.key("Home")
    fx.session.type_text("+")
    fx.session.key("End")
    end_shown = box_without_caret(fx, app, unfocused, "the short text at its end")
    # Whole characters from the left edge, the last within one character's
    # advance of the right edge.
    runs = glyphs(end_shown)
    advance = (runs[-1][0] - runs[0][0]) / max(len(runs) - 1, 1)
    check(len(runs) >= 4 and runs[0][0] <= INSIDE.x + 2 and
          runs[-1][1] >= INSIDE.right - advance - 2,
          f"a text longer than the box does not fill it from edge to edge: "
          f"characters at {runs}, the inside {INSIDE}")
    fx.session.key("Home")
    start_shown = box_without_caret(fx, app, unfocused, "the short text at its start")
    check(start_shown.rgb != end_shown.rgb,
          "the text box shows the same at Home as at End of a text too long for it")
    return end_shown, start_shown


def long_text_shows_end_then_start(fx, app, unfocused, text, end_shown, start_shown):
    """The box (with the focus, the caret after the long text) shows the
    text's end as it shows the short text's; after Home its start."""
    picture = box_without_caret(fx, app, unfocused, "after the paste",
                                shot="text-box-long-paste-end")
    if picture.rgb != end_shown.rgb:
        end_shown.save_png(f"{fx.artifacts}/text-box-expected-end-{fx.wm}.png")
        picture.save_png(f"{fx.artifacts}/text-box-shown-end-{fx.wm}.png")
        raise Failure(f"after the paste of {len(text)} characters the box does not show "
                      f"their end as it shows the short text's: characters at "
                      f"{glyphs(picture)}, not {glyphs(end_shown)}")
    fx.session.key("Home")
    picture = box_without_caret(fx, app, unfocused, "after Home",
                                shot="text-box-long-paste-start")
    check(picture.rgb == start_shown.rgb,
          f"Home does not show the pasted text's start as it shows the short text's: "
          f"characters at {glyphs(picture)}, not {glyphs(start_shown)}")


@case(wms=ALL_WMS)
def long_paste_shows_its_end_then_home_its_start(fx):
    """After a paste of 2 MB the box shows the text's end at its right edge,
    as it shows any text of that end too long for it; Home shows its start;
    Ctrl+A, Ctrl+C copies the whole text back."""
    app = start_program(fx)
    unfocused = frame_colour(fx)  # the slider has the focus at start
    fx.session.key("Tab")
    end_shown, start_shown = short_text_end_and_start(fx, app, unfocused)

    text = long_text(2 * 1000 * 1000, "193")
    serve_selection(fx, "clipboard", text)
    fx.session.key("ctrl+v")  # over the short text, which Shift+Tab selected
    long_text_shows_end_then_start(fx, app, unfocused, text, end_shown, start_shown)
    shown = copied_text_box_text(fx, "«the long paste»")
    check(shown == text, f"Ctrl+A, Ctrl+C copies {len(shown)} characters "
          f"ending {shown[-8:]!r}, not the {len(text)} pasted")
    app.wait_field(what="the field to stay at level 193")
    check(not app.boxes(), f"unexpected box: {app.boxes()}")
    app.barrier()


# A press in the short text "12" at the boundary before character `gap`,
# with the left button then the digit 0 typed, or with the middle button
# pasting the PRIMARY selection "0" that another client serves; the text it
# makes.
PRESSES_IN_TEXT = [
    (1, 1, "102"),
    (0, 1, "012"),
    (2, 1, "120"),
    (1, 2, "102"),
    (0, 2, "012"),
]


@case(wms=ALL_WMS)
def press_in_text_puts_the_caret_there(fx):
    """A left press between two characters puts the caret there, and a digit
    typed goes in there; a middle press pastes the PRIMARY selection there."""
    app = start_program(fx)
    for gap, button, text in PRESSES_IN_TEXT:
        what = f"button {button} at boundary {gap} of '12'"
        fresh_press(fx, app)
        typed_then_left(fx, app, ["12"], "12", 12)
        x = gap_x(glyphs_of(fx, 2, "'12'"), gap)
        if button == 2:
            serve_selection(fx, "primary", "0")
            fx.session.click(x, MIDDLE_Y, button=2)
        else:
            fx.session.click(x, MIDDLE_Y)
            fx.session.type_text("0")
        read_back(fx, app, what, text, int(text))


# A drag over the preset's "192" from one boundary to another (backwards
# too), then a digit typed over what it selected: the selection the drag
# made (which is the PRIMARY selection then), and the text.
DRAGS = [
    (1, 3, "92", "7", "17"),
    (2, 0, "19", "5", "52"),
    (3, 0, "192", "8", "8"),
]


@case(wms=ALL_WMS)
def drag_selects_and_typing_replaces(fx):
    """A drag with the left button selects the characters it passes over,
    which another client can read as the PRIMARY selection; a digit typed
    then takes their place."""
    app = start_program(fx)
    for start, end, selected, digit, text in DRAGS:
        what = f"a drag from boundary {start} to {end} of '192'"
        fresh_press(fx, app)
        runs = glyphs_of(fx, 3, "the preset's '192'")
        fx.session.xdotool("mousemove", gap_x(runs, start), MIDDLE_Y, "mousedown", 1,
                           "mousemove", gap_x(runs, end), MIDDLE_Y, "mouseup", 1)
        poll(lambda: (primary_text(fx) == selected, primary_text(fx)), 5,
             f"{what} to make {selected!r} the PRIMARY selection")
        fx.session.type_text(digit)
        read_back(fx, app, what, text, int(text))


# Presses in quick succession on one character of "   128": what they select
# (the PRIMARY selection then), and the text once "0128" is pasted over it
# (one step: the level stays, and so does the text as it is).
MULTI_CLICKS = [
    (2, "128", "   0128"),
    (3, "   128", "0128"),
]


@case(wms=ALL_WMS)
def double_click_selects_a_word(fx):
    """A double-click on a character selects its word, the leading spaces
    left out; a third press selects the whole text."""
    app = start_program(fx)
    for presses, selected, text in MULTI_CLICKS:
        what = f"{presses} presses on the 2 of '   128'"
        fresh_press(fx, app)
        # The digits first: spaces alone are no level.
        typed_then_left(fx, app, ["128", "key:Home", "   "], "   128", 128)
        serve_selection(fx, "clipboard", "0128")
        runs = glyphs_of(fx, 3, "'   128'")
        x = (runs[1][0] + runs[1][1]) // 2
        fx.session.click(x, MIDDLE_Y, repeat=presses)
        poll(lambda: (primary_text(fx) == selected, primary_text(fx)), 5,
             f"{what} to select {selected!r}")
        fx.session.key("ctrl+v")
        read_back(fx, app, what, text, 128)


def menu_rect(fx, x, y, field):
    """The menu that opened at (x, y) over the field: what is not the field
    colour right and below that point, in the field left of the buttons'
    and the text box's right ends. None while it does not show."""
    picture = fx.session.grab(Rect(x, y, 400, 400))
    row = EDIT.bottom + 10
    across = [px for px in range(x, x + 400) if picture.pixel(px, row) != field]
    down = [py for py in range(EDIT.bottom + 1, y + 400) if picture.pixel(x + 4, py) != field]
    if not across or not down:
        return None
    return Rect(x, y, across[-1] - x + 1, down[-1] - y + 1), picture


def text_bands(picture, rect):
    """The menu's rows of text, top to bottom, as (first, last) rows: runs of
    rows drawn in something but the menu's background, the thin separators
    left out."""
    inside = Rect(rect.x + 3, rect.y + 3, rect.w - 6, rect.h - 6)
    background = picture.pixel(inside.x, inside.y)
    rows = [y for y in range(inside.y, inside.bottom)
            if any(picture.pixel(x, y) != background for x in range(inside.x, inside.right))]
    bands = []
    for y in rows:
        if bands and y == bands[-1][1] + 1:
            bands[-1] = (bands[-1][0], y)
        else:
            bands.append((y, y))
    return [b for b in bands if b[1] - b[0] >= 4]


# The box's menu, top to bottom, as the toolkit's line editor has it.
MENU = ["Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"]


@case(wms=ALL_WMS)
def right_button_menu_pastes(fx):
    """The right button opens the box's menu at the pointer; its Paste puts
    the CLIPBOARD's text in at the caret, and the menu closes."""
    app = start_program(fx)
    fresh_press(fx, app)
    typed_then_left(fx, app, ["12"], "12", 12)
    fx.session.key("shift+Tab")  # back to the box, its text selected
    fx.session.key("End")
    serve_selection(fx, "clipboard", "0")
    x, y = EDIT.right - 8, MIDDLE_Y
    field = app.colour
    fx.session.click(x, y, button=3)
    # As long as any other answer of the program's under a full parallel run.
    rect, picture = poll(lambda: ((found := menu_rect(fx, x, y, field)) is not None, found), 15,
                         "the text box's menu to open")
    app.shot(fx.artifacts, f"text-box-menu-{fx.wm}")

    def all_items():
        rect, picture = menu_rect(fx, x, y, field) or (None, None)
        bands = text_bands(picture, rect) if rect else []
        return len(bands) == len(MENU), (rect, bands)

    rect, bands = poll(all_items, 5, f"the menu's {len(MENU)} items to be drawn")
    top, bottom = bands[MENU.index("Paste")]
    fx.session.click(rect.x + 20, (top + bottom) // 2)
    # The field whole again at the new level: the menu has closed too.
    read_back(fx, app, "the menu's Paste", "120", 120)


# ---- on Wayland


def peak_rss_mib(pid):
    """The process's peak resident set so far (VmHWM), in MiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return None


def refused_long_paste(fx, size):
    """A paste of `size` characters (a level's sign, zeros and end, with an
    "x" in the middle that neither end shows) over the box's text; returns the
    program and the text."""
    app = start_program(fx)
    unfocused = frame_colour(fx)  # the slider has the focus at start
    fx.session.key("Tab")
    end_shown, start_shown = short_text_end_and_start(fx, app, unfocused)
    idle = peak_rss_mib(app.proc.pid)

    half = size // 2
    text = long_text(half, "") + "x" + long_text(size - half, "193")[1:]
    serve_selection(fx, "clipboard", text)
    fx.session.key("ctrl+v")  # over the short text, which Shift+Tab selected
    app.wait_box(timeout=20)
    message = f"'{shown_typed(text)}' は整数ではありません."
    sentinel = "«the box's text»"
    serve_selection(fx, "clipboard", sentinel)
    fx.session.key("ctrl+c")
    copied = poll(lambda: ((got := fx.session.selection_text("clipboard")) != sentinel, got),
                  5, "Ctrl+C in the error box to copy its text")
    check(message in copied, f"the error box copies {copied[:80]!r}...{copied[-80:]!r} "
                             f"({len(copied)} characters), not the message {message[:40]!r}...")
    # the box is in sway's tree a moment before it is drawn
    def drawn():
        rect = app.wait_box().rect
        return fx.session.grab(rect).count(app.colour) < rect.w * rect.h // 2, rect

    rect = poll(drawn, 5, "the error box to be drawn")
    app.shot(fx.artifacts, f"text-box-long-paste-box-{fx.wm}")
    fx.session.key("Return")
    app.wait_no_box()
    app.wait_field(what="the field to stay at level 193 after the box closed",
                   hidden=[rect.grown(8)])
    app.wait_field(what="the field at level 193 once the box has gone")
    peak = peak_rss_mib(app.proc.pid)
    print(f"peak RSS {idle:.1f} MiB before the paste, {peak:.1f} MiB after the paste of "
          f"{len(text)} characters and the error box")

    shown = copied_text_box_text(fx, "«the long paste»")
    check(shown == text, f"Ctrl+A, Ctrl+C copies {len(shown)} characters "
          f"ending {shown[-8:]!r}, not the {len(text)} pasted")
    fx.session.key("End")
    long_text_shows_end_then_start(fx, app, unfocused, text, end_shown, start_shown)
    return app, text


@case(wms=("sway",))
def wayland_long_paste_refused(fx):
    """A paste of 2 MB that is no level brings up the error box, which shows
    and copies it shortened; Return closes it, and the box holds the whole
    text, shows its end as it shows any text of that end too long for it and
    after Home its start; a level typed over it then sets the field."""
    app, _ = refused_long_paste(fx, 2 * 1000 * 1000)
    fx.session.key("ctrl+a")
    fx.session.type_text("7")
    app.set_level(7)
    app.wait_field(what="7 typed over the long text to set level 7")
    check(not app.boxes(), f"unexpected box: {app.boxes()}")
    app.barrier()


# ---- at a large scale

def blinked(grab, what, inside, scale, unlike=()):
    """The caret's rectangle in the focused box, and the two pictures it was
    told from: the pixels that differ between two pictures in a row as the
    caret blinks (grab() takes one), a bar no wider than three pixels a
    layout pixel and at least half the inside's height; the pictures unlike
    each of `unlike`, those of the state before."""
    last = [grab()]

    def bar():
        picture = grab()
        before, last[0] = last[0], picture
        if any(picture.rgb == other.rgb for other in unlike):
            return False, "the box as it was before"
        points = [(x, y) for y in range(picture.y, picture.y + picture.h)
                  for x in range(picture.x, picture.x + picture.w)
                  if picture.pixel(x, y) != before.pixel(x, y)]
        if not points:
            return False, "no change"
        xs, ys = [x for x, _ in points], [y for _, y in points]
        rect = Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        return (rect.w <= 3 * scale and rect.h >= inside.h / 2 and
                not any(before.rgb == other.rgb for other in unlike)), (rect, before, picture)

    rect, *pictures = poll(bar, 5, f"the caret to blink ({what})")
    return rect, pictures


def box_at_scale(fx, app, edit, grab, scale, what, shot):
    """The text box at `edit` (the layout's rectangle), read by grab(rect)
    with `scale` pixels a layout pixel: its text is drawn whole and centred
    in it, at its end and its start, and the caret stands inside it; the
    screen's pictures go to the artifacts as text-box-<shot>-end, -start."""
    inside = Rect((edit.x + 3) * scale, (edit.y + 3) * scale, (edit.w - 6) * scale,
                  (edit.h - 6) * scale)
    middle = inside.y + (inside.h - 1) / 2
    # the middle of the frame's top edge, which tells whether the box has the focus
    frame = ((edit.x + edit.w // 2) * scale, edit.y * scale)

    def text_whole(picture, count, state):
        runs = glyphs(picture, inside)
        rows = ink_rows(picture, inside)
        check(len(runs) == count and rows,
              f"{what}, {state}: {len(runs)} characters drawn in the box, not {count}")
        top, bottom = rows
        # Whole: the ink keeps off the inside's top and bottom rows, where a
        # line drawn too low or too high is cut.
        check(inside.y < top and bottom < inside.bottom - 1,
              f"{what}, {state}: the text's rows {top}..{bottom} reach the edge of the "
              f"box's inside {inside.y}..{inside.bottom - 1}: it is cut")
        # Centred: digits stand on the line's baseline, so their middle is a
        # little above the line's; within a tenth of the box's height.
        off = (top + bottom) / 2 - middle
        check(abs(off) <= max(1.5, inside.h / 10),
              f"{what}, {state}: the text's rows {top}..{bottom} stand {off:+.1f} px off "
              f"the middle {middle:.1f} of the box's inside {inside}")
        check(bottom - top + 1 >= inside.h / 2,
              f"{what}, {state}: the text is {bottom - top + 1} px high in a box "
              f"{inside.h} px high inside")
        print(f"{what}, {state}: text rows {top}..{bottom} ({off:+.1f} px off the middle), "
              f"columns {runs[0][0]}..{runs[-1][1]}, in the inside {inside}")
        return runs, rows

    def caret_inside(state, rows, unlike=()):
        caret, pictures = blinked(lambda: grab(edit), f"{what}, {state}", inside, scale, unlike)
        check(inside.x <= caret.x and caret.right <= inside.right and
              inside.y <= caret.y and caret.bottom <= inside.bottom,
              f"{what}, {state}: the caret {caret} is not inside the box's inside {inside}")
        check(caret.y <= rows[0] and caret.bottom - 1 >= rows[1],
              f"{what}, {state}: the caret {caret} does not span the text's rows "
              f"{rows[0]}..{rows[1]}")
        off = caret.y + (caret.h - 1) / 2 - middle
        check(abs(off) <= max(1.5, inside.h / 10),
              f"{what}, {state}: the caret {caret} stands {off:+.1f} px off the middle "
              f"{middle:.1f} of the box's inside {inside}")
        print(f"{what}, {state}: caret {caret} ({off:+.1f} px off the middle)")
        return caret, pictures

    def unfocused(state):
        """The box once it has given the focus on, and shows more than 3 characters."""
        def shown():
            picture = grab(edit)
            return (picture.pixel(*frame) == short.pixel(*frame) and
                    len(glyphs(picture, inside)) > 3), picture

        return poll(shown, 5, f"{what}: {state} without the focus")

    # "128", the slider holding the focus: no caret.
    short = grab(edit)
    runs, rows = text_whole(short, 3, "'128' at start")
    check(inside.x < runs[0][0], f"{what}: '128' starts at {runs[0][0]}, at the edge of the "
                                 f"box's inside {inside.x}")
    fx.session.key("Tab", "End")  # the box, its text selected, then the caret at its end
    caret, _ = caret_inside("the caret after '128'", rows, unlike=[short])
    advance = (runs[-1][0] - runs[0][0]) / 2
    check(runs[-1][1] < caret.x <= runs[-1][1] + advance,
          f"{what}: the caret {caret} does not stand right after '128' {runs}")

    # A text too long for the box: its end at the right edge, the caret
    # inside; after Home its start at the left edge, the caret before it.
    fx.session.key("Home")
    fx.session.type_text("0" * 40)
    fx.session.key("Home")
    fx.session.type_text("+")
    fx.session.key("End")
    app.wait_field(what=f"{what}: the field to stay at level 128")
    fx.session.key("Tab")
    picture = unfocused("the long text at its end")
    runs, rows = text_whole(picture, len(glyphs(picture, inside)), "a long text at its end")
    check(runs[-1][1] >= inside.right - advance - 2 and runs[0][0] <= inside.x + advance,
          f"{what}: a long text at its end does not fill the box: characters at {runs}, "
          f"the inside {inside}")
    fx.session.key("shift+Tab", "End")
    caret, at_end = caret_inside("the caret at a long text's end", rows, unlike=[picture])
    check(runs[-1][1] < caret.x, f"{what}: the caret {caret} is not after the last "
                                 f"character {runs[-1]}")
    app.shot(fx.artifacts, f"text-box-{shot}-end", grab(Rect(0, 0, *fx.session.screen)))
    fx.session.key("Home")
    caret, _ = caret_inside("the caret at a long text's start", rows, unlike=at_end)
    fx.session.key("Tab")
    picture = unfocused("the long text at its start")
    runs, rows = text_whole(picture, len(glyphs(picture, inside)), "a long text at its start")
    check(inside.x < runs[0][0] and runs[-1][1] >= inside.right - advance - 2,
          f"{what}: a long text at its start does not fill the box from its left edge: "
          f"characters at {runs}, the inside {inside}")
    check(caret.right - 1 <= runs[0][0] and inside.x <= caret.x,
          f"{what}: the caret {caret} at Home is not before the first character {runs[0]}")
    app.shot(fx.artifacts, f"text-box-{shot}-start", grab(Rect(0, 0, *fx.session.screen)))


@case(wms=("sway",))
def wayland_text_box_at_scale_2(fx):
    """On an output of scale 2 the text box's text is drawn whole and centred
    in it, at its end and at its start, the caret inside it; typing a level
    there sets the field."""
    fx.session.set_scale(2)
    app = start_program(fx)
    box_at_scale(fx, app, EDIT, lambda rect: fx.session.grab(rect, scale=2), 2,
                 "at scale 2", "sway-scale-2")
    fx.session.key("shift+Tab")  # back to the box, its text selected
    fx.session.type_text("7")
    app.set_level(7)
    app.wait_field(what="7 typed at scale 2 to set level 7")


@case(wms=("none",), dpi=120, name="text_box_at_120_dpi")
@case(wms=("none",), dpi=192, name="text_box_at_192_dpi")
def text_box_at_a_large_font(fx):
    """At Xft.dpi 120 and 192 the layout grows with the font, and the text
    box's text is drawn whole and centred in it, at its end and at its
    start, the caret inside it; typing a level there sets the field."""
    line_height = round_half_away(Fraction(LINE_HEIGHT * fx.session.dpi, 96))
    app, _ = start_laid_out(fx, scaled_layout(line_height),
                            f"the grey field with the controls laid out for a {line_height} px "
                            f"line")
    box_at_scale(fx, app, app.layout["Edit1"], fx.session.grab, 1, f"at {fx.session.dpi} dpi",
                 f"{fx.session.dpi}-dpi")
    fx.session.key("shift+Tab")  # back to the box, its text selected
    fx.session.type_text("7")
    app.set_level(7)
    app.wait_field(what=f"7 typed at {fx.session.dpi} dpi to set level 7")
