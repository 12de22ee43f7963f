"""What the program should show: its layout, its presets and its field colours."""

import os
from fractions import Fraction

from .checks import check
from .picture import Rect, drawn_extent

SCREEN = (1280, 800)
GREY = 0x808080
PRESETS = {"Button1": 62, "Button2": 63, "Button3": 192, "Button4": 193}
CHANNEL_OF = {"CheckBox1": "r", "CheckBox2": "g", "CheckBox3": "b"}
CHECK_BOXES = list(CHANNEL_OF)

# Controls at 96 dpi with a 12 px text height: left, top, width, height.
# Edit1's height follows its font (line height + 8) instead of scaling.
DESIGN = {
    "ScrollBar1": (8, 8, 217, 16),
    "Edit1": (232, 8, 57, None),
    "Button1": (128, 32, 25, 17),
    "Button2": (152, 32, 25, 17),
    "Button3": (176, 32, 25, 17),
    "Button4": (200, 32, 25, 17),
    "CheckBox1": (48, 72, 33, 17),
    "CheckBox2": (48, 88, 33, 17),
    "CheckBox3": (48, 104, 33, 17),
}
# The text height the layout is scaled by at Xft.dpi 96: the design's 12, with
# the design font or its twin IPAPGothic (DESIGN is then the layout as it stands).
LINE_HEIGHT = 12


def round_half_away(value):
    value = Fraction(value)
    magnitude = (abs(value) * 2 + 1) // 2
    return int(magnitude if value >= 0 else -magnitude)


def scaled_layout(line_height=LINE_HEIGHT):
    """The control rectangles after the program scales its design to the font."""
    factor = Fraction(line_height, 12)
    layout = {}
    for name, (left, top, width, height) in DESIGN.items():
        x = round_half_away(left * factor)
        y = round_half_away(top * factor)
        w = round_half_away((left + width) * factor) - x
        h = line_height + 8 if height is None else round_half_away((top + height) * factor) - y
        layout[name] = Rect(x, y, w, h)
    return layout


LAYOUT = scaled_layout()


def rgb_of_level(level, r=True, g=True, b=True):
    """The field colour as the screen reads back: 0xRRGGBB, the level on
    every channel that is on. (The program's own ComposeFieldColour gives
    0x00BBGGRR.)"""
    level &= 0xFF
    return (level << 16 if r else 0) | (level << 8 if g else 0) | (level if b else 0)


def title_for(program):
    """The caption of the program's boxes: its file name up to the first full
    stop, every character but the first in lower case."""
    name = os.path.basename(program).split(".", 1)[0]
    return name[:1] + name[1:].lower()


def hexc(colour):
    return f"0x{colour:06X}"


def luminance(colour):
    return max((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)


def button_row(layout):
    first, last = layout["Button1"], layout["Button4"]
    return Rect(first.x, first.y, last.right - first.x, first.h)


def misplaced_controls(picture, layout, field):
    """The slider, the text box and the row of presets are drawn right up to
    the edges the layout gives them, and no further; returns those that are not."""
    wrong = []
    for name, rect in (("ScrollBar1", layout["ScrollBar1"]), ("Edit1", layout["Edit1"]),
                       ("Button1..4", button_row(layout))):
        extent = drawn_extent(picture, rect, field)
        if extent != rect:
            wrong.append(f"{name} is drawn at {extent}, expected {rect}")
    return wrong


def check_boxes_follow_field(picture, field, layout=LAYOUT):
    """Each check box is the field colour all over, but for its box and its
    caption, which is drawn in the (black) window-text colour."""
    for name in CHECK_BOXES:
        rect = layout[name]
        share = picture.count(field, rect) / (rect.w * rect.h)
        check(share > 0.5, f"{name} {rect}: only {share:.0%} of it shows the field "
                           f"colour {hexc(field)}")
        check(len(picture.colours(rect)) > 1, f"{name} {rect} shows no box or caption")
        if luminance(field) >= 0x60:
            # the caption stands right of the square box, which is as wide as the box is high
            caption = Rect(rect.x + rect.h, rect.y, rect.w - rect.h, rect.h)
            darkest = min(picture.colours(caption), key=luminance)
            check(luminance(darkest) <= 0x30,
                  f"{name}: no caption in the window-text colour right of the box, "
                  f"darkest pixel there {hexc(darkest)}")


# The error box shows a typed text of more than this many characters as its
# first and last SHOWN_END, with the count of those left out between them.
LONG_TYPED = 1000
SHOWN_END = 200


def shown_typed(text):
    """A typed text as the error box shows (and copies) it."""
    if len(text) <= LONG_TYPED:
        return text
    return (text[:SHOWN_END] + f"…（{len(text) - 2 * SHOWN_END} 文字省略）…" +
            text[-SHOWN_END:])
