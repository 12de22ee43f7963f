#!/usr/bin/env python3
"""Stress run of fendral on a real X server: thousands of random real inputs
from a fixed seed, the program's state read back from the screen after every
one of them.

    fendral_stress.py --program build/fendral --probe build/.../screen_probe
                      [--seed N] [--actions N] [--seconds S] [--artifacts DIR]
                      [--wm none|openbox] [--scenario NAME]

The X session (Xvfb, Xft.dpi 96, optional openbox), the screen reader, the
layout and the command line come from the realdisplay package beside this
folder.

What is read after each action, once the program has provably handled it:

  * liveness: the process runs, and it answers: a pointer move onto a preset
    button shows the button's hover look (a repaint that comes after every
    event sent before it, see Driver.barrier), and the text box's text is
    served from the program over the CLIPBOARD;
  * the channels: the check marks in the three boxes, from pixels;
  * the text: a click on the text box, Ctrl+A, Ctrl+C, then the CLIPBOARD
    (an empty text copies nothing, which the sentinel put there first shows);
  * the slider: the left edge of its thumb on its middle row;
  * the field: every pixel of the screen outside the nine controls, plus
    the check boxes' corners, which show the field colour too;
  * error boxes, answered as they come: their caption and, through their
    own Ctrl+C, their message; they must lie on the screen.

The model that fills in what the screen cannot tell is small:

  * a text that reads as a number (parse_level, written here from the
    typed-level rules and not from the program) shows the level: the level
    is that number brought into 0..255;
  * a text that does not (empty, or refused) leaves the level as it was
    before the action, provided the action made at most one edit; after a
    run of keystrokes the level is taken from the field, and stays unknown
    while all three channels are off;
  * a slider thumb stands at QStyle's position for the level: the left edge
    at level 0 plus round(level * span / 255), span measured at 0 and 255;
  * the field is ComposeFieldColour(level, channels);
  * actions with a known effect are checked for it: a preset click shows
    its number, a click on a channel box flips that channel and only that,
    nothing else but a space key changes the channels, a level change by
    anything but an edit rewrites the text in decimal, and after a single
    edit a text that reads as the level but is not its decimal form stays
    only where the level did not move;
  * a refused text that the action changed raised a box that named it
    (unless the typing itself held a space after the refused keystroke,
    which presses the box's OK), and every box names a text that
    parse_level refuses.

The focus is modelled (Tab order, arrow moves on buttons and boxes, clicks)
only to put it back after the text has been read: reading it needs a click
on the text box. When the model loses track it leaves the focus there.

Any mismatch saves a screenshot and the action log and fails with the seed
and the action's index. A left double-click on the field ends the program:
it is the last action, and a rare one in between, after which the program
is started again and the restart is counted. Presses are sent wherever and
whenever the action list puts them; an edge pair presses just inside a
control's edge and just outside it, a few pixels and milliseconds apart, and
that is two single presses, whatever the order.
"""

import hashlib
import json
import os
import random
import re
import subprocess
import sys
import time

# the realdisplay package sits beside this script's folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from realdisplay import runner  # noqa: E402
from realdisplay.checks import Failure, check, poll  # noqa: E402
from realdisplay.expected import (  # noqa: E402
    CHECK_BOXES, GREY, LAYOUT, PRESETS, hexc, luminance, rgb_of_level, title_for)
from realdisplay.picture import Rect, longest_run  # noqa: E402
from realdisplay.program import close_box_with_ok  # noqa: E402

TAB_ORDER = ["ScrollBar1", "Edit1", "Button1", "Button2", "Button3", "Button4",
             "CheckBox1", "CheckBox2", "CheckBox3"]
BUTTONS = list(PRESETS)
CHANNEL_INDEX = {"CheckBox1": 0, "CheckBox2": 1, "CheckBox3": 2}

# --------------------------------------------------------------------------
# The typed-level rules, from their description: spaces (code 32) may lead;
# then decimal ([+-]digits, magnitude at most 2147483647) or "$" and hex
# digits (fitting 32 bits, read as two's complement), to the end of the text.

HEX_TEXT = re.compile(r"\$([0-9A-Fa-f]+)")
DEC_TEXT = re.compile(r"([+-]?)([0-9]+)")


def parse_level(text):
    """The number a text reads as, or None where it is refused."""
    body = text.lstrip(" ")
    match = HEX_TEXT.fullmatch(body)
    if match:
        digits = match.group(1).lstrip("0") or "0"
        if len(digits) > 8:
            return None
        value = int(digits, 16)
        return value - (1 << 32) if value >= 1 << 31 else value
    match = DEC_TEXT.fullmatch(body)
    if match:
        digits = match.group(2).lstrip("0") or "0"
        if len(digits) > 10 or int(digits) > 2147483647:
            return None
        return -int(digits) if match.group(1) == "-" else int(digits)
    return None


def clamp(value):
    return max(0, min(255, value))


def refused(text):
    return text != "" and parse_level(text) is None


# The error box shows a typed text of more than LONG_TYPED characters as its
# first and last SHOWN_END, with the count of those left out between them.
LONG_TYPED = 1000
SHOWN_END = 200


def shown_typed(text):
    """The typed text as the error box shows (and copies) it."""
    if len(text) <= LONG_TYPED:
        return text
    return (text[:SHOWN_END] + f"…（{len(text) - 2 * SHOWN_END} 文字省略）…" +
            text[-SHOWN_END:])


def short(text, limit=60):
    """A text for the log: itself when short, else its length, head and digest."""
    if text is None or len(text) <= limit:
        return text
    digest = hashlib.sha1(text.encode("utf-8", "surrogatepass")).hexdigest()[:12]
    return f"<{len(text)} chars sha1 {digest}: {text[:limit]!r}...>"


# --------------------------------------------------------------------------
# Texts to type and to paste

JAPANESE = "あいうえおかきくけこ日本語整数値"
FULL_WIDTH = "０１２３４５６７８９＄＋－ｆＦ"
EMOJI = ["😀", "🎨", "👍🏽", "🇯🇵", "❤️", "1️⃣", "🦀"]
OTHER = "éüßñ€Ωж—"
JUNK = "0123456789$+- .,xXabcdefABCDEF"


def number_text(rng):
    kind = rng.randrange(10)
    if kind < 4:
        text = str(rng.randint(-300, 600))
    elif kind < 6:
        text = str(rng.randint(0, 255))
        if rng.random() < 0.5:
            text = "0" * rng.randint(1, 3) + text
    elif kind == 6:
        text = rng.choice(["2147483647", "2147483648", "-2147483648", "-2147483647",
                           "99999999999", "+0", "-0", "00000000000000000000007"])
    elif kind == 7:
        value = rng.choice([rng.randint(0, 300), rng.randint(0, 0x1FFFFFFFF), 0xFFFFFFFF,
                            0x80000000, 0xFFFFFF80])
        digits = f"{value:x}"
        text = "$" + (digits.upper() if rng.random() < 0.5 else digits)
    elif kind == 8:
        text = "+" + str(rng.randint(0, 300))
    else:
        text = rng.choice(["$", "+", "-", " ", "$-1", "0x2A", "4.2", "1e3", "12 ", "١٢"])
    if rng.random() < 0.2:
        text = " " * rng.randint(1, 3) + text
    return text


def non_ascii_text(rng):
    parts = []
    for _ in range(rng.randint(1, 4)):
        pick = rng.randrange(5)
        if pick == 0:
            parts.append("".join(rng.choice(JAPANESE) for _ in range(rng.randint(1, 3))))
        elif pick == 1:
            parts.append("".join(rng.choice(FULL_WIDTH) for _ in range(rng.randint(1, 3))))
        elif pick == 2:
            parts.append(rng.choice(EMOJI))
        elif pick == 3:
            parts.append(rng.choice(OTHER))
        else:
            parts.append(str(rng.randint(0, 255)))
    return "".join(parts)


def junk_text(rng, length=None):
    length = length or rng.randint(1, 8)
    return "".join(rng.choice(JUNK) for _ in range(length))


def typed_text(rng):
    pick = rng.random()
    if pick < 0.5:
        return number_text(rng)
    if pick < 0.8:
        return non_ascii_text(rng)
    return junk_text(rng)


def small_paste(rng):
    pick = rng.random()
    if pick < 0.3:
        return number_text(rng)
    if pick < 0.5:
        return non_ascii_text(rng)
    if pick < 0.65:
        return junk_text(rng, rng.randint(1, 40))
    if pick < 0.8:
        return rng.choice(["12\n", "\t7", "1\r\n2", "\n", "50\x01", "  \t 9", "a\u200bb",
                           "\u00a012", "1\u00002"])
    return str(rng.randint(0, 255)) * rng.randint(2, 50)


MEGABYTE = 1 << 20


def big_paste(rng):
    """Up to 1 MB of UTF-8, from 10 kB up."""
    size = rng.choice([10_000, 100_000, 500_000, MEGABYTE])
    kind = rng.randrange(7)
    if kind == 0:  # leading zeros: reads as the number at the end
        tail = str(rng.randint(0, 999))
        text = "0" * (size - len(tail)) + tail
    elif kind == 1:  # leading spaces
        tail = str(rng.randint(-50, 400))
        text = " " * (size - len(tail)) + tail
    elif kind == 2:  # hexadecimal with zeros
        text = "$" + "0" * (size - 3) + "80"
    elif kind == 3:  # too many digits
        text = "".join(rng.choice("0123456789") for _ in range(size))
    elif kind == 4:  # junk
        text = "".join(rng.choice(JUNK) for _ in range(size))
    elif kind == 5:  # Japanese, three bytes a character
        text = "".join(rng.choice(JAPANESE) for _ in range(size // 3))
    else:  # one line break somewhere
        cut = rng.randrange(size)
        text = "7" * cut + "\n" + "7" * (size - cut - 1)
    return text


# --------------------------------------------------------------------------
# The action list: drawn in full from the seed before the run, so that the
# same seed gives the same list whatever the program does. Where an action
# lands (the thumb, a caret) is worked out when it runs.

WEIGHTS = [
    ("key", 28), ("type", 12), ("paste", 8), ("middle_paste", 4), ("middle_click", 2),
    ("click", 12), ("double_click", 5), ("right_click", 3), ("field_click", 3),
    ("wheel", 4), ("drag", 4), ("hold", 1), ("tab_walk", 3), ("restart", 0.1),
    ("edge_pair", 4),
]

SINGLE_KEYS = (
    ["Tab"] * 6 + ["shift+Tab"] * 3 + ["ISO_Left_Tab"] +
    ["Left", "Right", "Up", "Down"] * 4 +
    ["shift+Left", "shift+Right", "ctrl+Left", "ctrl+Right", "shift+Up", "shift+Down"] +
    ["Home", "End", "Prior", "Next", "shift+Home", "shift+End", "KP_Home", "KP_End"] * 2 +
    ["space"] * 4 + ["Return"] * 3 + ["KP_Enter", "Escape", "Insert", "Menu", "F1", "F10"] +
    ["BackSpace"] * 4 + ["Delete"] * 2 + ["ctrl+BackSpace", "ctrl+Delete", "shift+Delete"] +
    list("0123456789") + ["KP_0", "KP_5", "KP_9", "KP_Add", "KP_Subtract", "minus", "plus",
                          "dollar", "period", "comma", "x", "a", "f", "F", "shift+4"] +
    ["ctrl+a"] * 3 + ["ctrl+c", "ctrl+x", "ctrl+v", "ctrl+z", "ctrl+z", "ctrl+shift+z",
                      "ctrl+y", "ctrl+Insert", "shift+Insert"]
)

# Keys that change nothing but the caret, the selection or the focus, when
# they change anything. Every other key may edit the text (and a space may
# press a focused button or check box).
NON_EDITING_KEYS = {
    "Tab", "shift+Tab", "ISO_Left_Tab", "Left", "Right", "Up", "Down", "shift+Left",
    "shift+Right", "ctrl+Left", "ctrl+Right", "shift+Up", "shift+Down", "Home", "End",
    "Prior", "Next", "shift+Home", "shift+End", "KP_Home", "KP_End", "Escape", "Insert",
    "F1", "F10", "ctrl+a", "ctrl+c", "ctrl+Insert",
}


def draw_actions(seed, count):
    rng = random.Random(seed)
    kinds, weights = zip(*WEIGHTS)
    actions = []
    for index in range(count):
        kind = rng.choices(kinds, weights)[0]
        action = {"i": index, "kind": kind, "seed": rng.getrandbits(32)}
        if kind == "key":
            action["keys"] = [rng.choice(SINGLE_KEYS)]
        elif kind == "type":
            action["text"] = typed_text(rng)
            action["before"] = rng.choice([None, None, "Home", "End", "ctrl+a", "click"])
        elif kind == "paste":
            action["big"] = rng.random() < 0.08
            action["before"] = rng.choice([None, "ctrl+a", "click", "click", "End"])
            action["key"] = rng.choice(["ctrl+v"] * 4 + ["shift+Insert"])
        elif kind == "middle_paste":
            action["set"] = rng.random() < 0.8
            action["big"] = rng.random() < 0.05
        elif kind == "right_click":
            # The text box and the slider have menus of their own.
            action["target"] = rng.choice(TAB_ORDER + ["Edit1"] * 4 + ["ScrollBar1"] * 2)
            action["at"] = (rng.random(), rng.random())
            action["menu"] = [rng.randint(0, 8), rng.choice(["Return", "Escape"])]
        elif kind in ("click", "double_click", "middle_click"):
            action["target"] = rng.choice(TAB_ORDER)
            action["at"] = (rng.random(), rng.random())
        elif kind == "field_click":
            action["button"] = rng.choice([1, 1, 2, 3, "double3", "double2"])
            action["at"] = (rng.random(), rng.random())
        elif kind == "wheel":
            action["target"] = rng.choice(["ScrollBar1"] * 3 + ["Edit1", "Button2", "field"])
            action["button"] = rng.choice([4, 5])
            action["repeat"] = rng.randint(1, 5)
        elif kind == "drag":
            action["moves"] = [(rng.uniform(-0.3, 1.3), rng.uniform(-2, 4))
                               for _ in range(rng.randint(1, 4))]
        elif kind == "hold":
            action["end"] = rng.choice(["left", "right"])
            action["seconds"] = rng.uniform(0.05, 0.9)
        elif kind == "edge_pair":
            # Two left presses a few pixels and milliseconds apart across a
            # control's edge, in either order: two single presses.
            action["target"] = rng.choice(TAB_ORDER)
            action["side"] = rng.choice(["left", "right", "top", "bottom"])
            action["along"] = rng.random()
            action["apart"] = (rng.randint(1, 2), rng.randint(1, 2))
            action["inside_first"] = rng.random() < 0.5
        elif kind == "tab_walk":
            action["keys"] = [rng.choice(["Tab", "shift+Tab"])] * rng.randint(1, 9)
            action["keys"].append(rng.choice(["space", "Return", "Right", "Left", "Home", "End"]))
        actions.append(action)
    return actions


# --------------------------------------------------------------------------
# The driver


class Model:
    """What the screen showed after the last action, and the focus."""

    def __init__(self):
        self.level = 128
        self.text = "128"
        self.channels = (True, True, True)
        self.focus = "ScrollBar1"


class Driver:
    def __init__(self, fx):
        args = fx.args
        self.fx = fx
        self.args = args
        self.program = fx.program
        self.session = fx.open_session(wm=args.wm)
        self.env = self.session.env
        self.width, self.height = self.session.screen
        self.app = None
        self.main_id = None
        self.pointer = (self.width // 2, self.height // 2)
        self.touched = set()
        self.answer_rng = random.Random(args.seed ^ 0x5EED)
        self.figures = {"actions": 0, "boxes answered": 0, "menus closed": 0,
                        "pastes (Ctrl+V, Shift+Insert)": 0, "primary pastes (middle click)": 0,
                        "pasted bytes": 0, "largest paste (bytes)": 0, "typed texts": 0,
                        "typed non-ASCII texts": 0, "drags": 0, "restarts": 0,
                        "longest text read (chars)": 0}
        self.log = open(os.path.join(args.artifacts, f"stress-log-{run_name(args)}.jsonl"),
                        "w", encoding="utf-8")
        self.free_keycodes = self._free_keycodes()
        self.sentinel_count = 0

    # ---- plumbing

    def run(self, argv, data=None, timeout=60, ok=(0,)):
        done = subprocess.run(argv, env=self.env, input=data, capture_output=True,
                              timeout=timeout)
        if done.returncode not in ok:
            raise Failure(f"{' '.join(argv)} failed ({done.returncode}): "
                          f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout

    def xdotool(self, *args):
        self.run(["xdotool", *(str(a) for a in args)])

    def key(self, *keys):
        self.xdotool("key", "--delay", 5, *keys)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)
        self.pointer_to(x, y)

    def pointer_to(self, x, y):
        """Notes where the pointer went; see barrier for why."""
        self.pointer = (x, y)
        name = self.control_at(x, y)
        if name in PRESETS:
            self.touched.add(name)

    def click(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", x, y, "click", "--repeat", repeat, "--delay", 40, button)
        self.pointer_to(x, y)

    def control_at(self, x, y):
        """The control that takes a press at (x, y). Neighbours in the design
        overlap by a pixel: the one made later lies on top."""
        for name in reversed(TAB_ORDER):
            if LAYOUT[name].contains(x, y):
                return name
        return None

    def pixel(self, x, y):
        return self.session.grab(Rect(x, y, 1, 1)).pixel(x, y)

    def clip_set(self, selection, text):
        # xclip stays behind to serve the selection until another owner takes it.
        subprocess.run(["xclip", "-i", "-selection", selection, "-t", "UTF8_STRING"],
                       input=text.encode("utf-8", "surrogatepass"), env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                       check=True)

    def clip_get(self, selection="clipboard"):
        done = subprocess.run(["xclip", "-o", "-selection", selection, "-t", "UTF8_STRING"],
                              env=self.env, capture_output=True, timeout=60)
        if done.returncode != 0:
            return None
        return done.stdout.decode("utf-8", "surrogateescape")

    def put_sentinel(self):
        self.sentinel_count += 1
        sentinel = f"«stress sentinel {self.sentinel_count}»"
        self.clip_set("clipboard", sentinel)
        poll(lambda: (self.clip_get() == sentinel, self.clip_get()), 10,
             "xclip to own the CLIPBOARD")
        return sentinel

    # ---- the program

    def start(self):
        self.app = self.fx.start(self.session)
        self.app.wait_main_window()
        self.app.wait_field(GREY, timeout=15, what="the grey 128 field at start")
        self.main_id = int(self.app.main.id, 16)
        self.model = Model()

    def alive(self):
        rc = self.app.proc.poll()
        if rc is not None:
            raise Failure(f"the program ended unexpectedly with exit code {rc}")

    def popups(self):
        """The program's visible windows besides the main one: (boxes, menus)."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.proc.pid)],
                       ok=(0, 1))
        ids = {int(v) for v in out.split()} - {self.main_id}
        if not ids:
            return [], []
        boxes = [w for w in self.app.boxes() if int(w.id, 16) in ids]
        menus = ids - {int(w.id, 16) for w in boxes}
        return boxes, sorted(menus)

    # ---- calibration

    def faces(self):
        """The face pixel of each preset button, in one grab of their row."""
        first, last = LAYOUT[BUTTONS[0]], LAYOUT[BUTTONS[-1]]
        y = first.y + first.h // 2
        row = self.session.grab(Rect(first.x, y, last.right - first.x, 1))
        return {n: row.pixel(*self.face_point(n)) for n in BUTTONS}

    def face_point(self, name):
        rect = LAYOUT[name]
        return rect.x + 2, rect.y + rect.h // 2

    def calibrate(self):
        """Learns the looks the checks read: a preset button hovered, the
        check marks' boxes and the slider's trough and thumb."""
        self.move(self.width // 2, self.height // 2)
        self.hover, self.plain = {}, {}
        for name in BUTTONS:
            normal = self.plain[name] = self.pixel(*self.face_point(name))
            self.move(*LAYOUT[name].centre())
            self.hover[name] = poll(
                lambda: (self.pixel(*self.face_point(name)) != normal,
                         self.pixel(*self.face_point(name))), 10,
                f"{name} to show its hover look")
            self.move(self.width // 2, self.height // 2)
            poll(lambda: (self.pixel(*self.face_point(name)) == normal, name), 10,
                 f"{name} to lose its hover look")
        self.touched = set()  # each was seen back in its plain look
        picture = self.session.grab()
        self.indicators = {}
        for name in CHECK_BOXES:
            rect = LAYOUT[name]
            square = Rect(rect.x, rect.y, rect.h, rect.h)
            white = [(x, y) for y in range(square.y, square.bottom)
                     for x in range(square.x, square.right) if picture.pixel(x, y) == 0xFFFFFF]
            check(white, f"no indicator box found in {name}")
            xs, ys = [p[0] for p in white], [p[1] for p in white]
            self.indicators[name] = Rect(min(xs), min(ys), max(xs) - min(xs) + 1,
                                         max(ys) - min(ys) + 1)
            check(self.checked(picture, name), f"{name} does not read as checked at start")
        # The slider has the focus at start.
        bar = LAYOUT["ScrollBar1"]
        self.row_y = bar.y + bar.h // 2
        rows = {}
        for key, level in (("Home", 0), ("End", 255)):
            self.key(key)
            self.app.wait_field(rgb_of_level(level), what=f"{key} on the slider")
            self.barrier()
            rows[level] = self.session.grab(Rect(bar.x, self.row_y, bar.w, 1))
        middle = bar.x + bar.w // 2
        differ = [x for x in range(bar.x, bar.right)
                  if rows[0].pixel(x, self.row_y) != rows[255].pixel(x, self.row_y)]
        at_min = longest_run([x for x in differ if x < middle])
        at_max = longest_run([x for x in differ if x >= middle])
        check(len(at_min) > 3 and len(at_max) > 3,
              f"cannot find the slider's thumb at both ends: {differ}")
        # The thumb's left edge is its border followed by its lighter inside;
        # at level 0 the border lies on the trough's own, so look just before.
        self.thumb_max = at_max[0]
        self.thumb_edge = (rows[255].pixel(at_max[0], self.row_y),
                           rows[255].pixel(at_max[0] + 1, self.row_y))
        at_zero = [x for x in range(at_min[0] - 3, at_min[0] + 2)
                   if self.edge_at(rows[0], x)]
        check(at_zero, "cannot find the thumb's left edge at level 0")
        self.thumb_min = at_zero[0]
        self.thumb_width = len(at_max)
        self.model.level, self.model.text = 255, "255"

    def checked(self, picture, name):
        inside = self.indicators[name]
        dark = sum(1 for y in range(inside.y, inside.bottom) for x in range(inside.x, inside.right)
                   if luminance(picture.pixel(x, y)) < 0x60)
        if dark >= 3:
            return True
        check(dark == 0, f"{name}'s check mark is neither there nor gone ({dark} dark pixels)")
        return False

    def edge_at(self, picture, x):
        return (picture.pixel(x, self.row_y), picture.pixel(x + 1, self.row_y)) == self.thumb_edge

    def thumb_left(self, picture):
        for x in range(self.thumb_min, self.thumb_max + 1):
            if self.edge_at(picture, x):
                return x
        return None

    def thumb_for(self, level):
        span = self.thumb_max - self.thumb_min
        return self.thumb_min + (2 * level * span + 255) // 510

    # ---- synchronisation

    def barrier(self, timeout=60):
        """Returns once the program has handled every input sent so far and
        no box or menu of it is open; answers boxes and closes menus on the
        way. Proof: a preset button that the pointer has not been over since
        the last barrier shows its hover look after the pointer moves onto
        it. The move is queued behind all earlier input, and the window is
        painted as one, so the hover look on the screen means everything
        before it is on the screen too."""
        deadline = time.monotonic() + timeout
        while True:
            # The target must show its plain look before the pointer goes
            # there, and the pointer must not have been over it since the
            # last barrier: one it has been over may still show a hover look
            # that the program has yet to take back. (Qt also leaves a
            # button in its hover look at times, when a modal box closes
            # with the pointer over it.)
            def free():
                self.alive()
                faces = self.faces()
                names = [n for n in BUTTONS if n not in self.touched and
                         faces[n] == self.plain[n]]
                return bool(names), names

            target = poll(free, 10, "a preset button in its plain look to point at")[0]
            self.move(*LAYOUT[target].centre())
            polls = 0
            while True:
                self.alive()
                if self.pixel(*self.face_point(target)) == self.hover[target]:
                    self.touched = {target}
                    return
                polls += 1
                if polls >= 3:
                    boxes, menus = self.popups()
                    if boxes or menus:
                        # Off the buttons first: Qt leaves the button under
                        # the pointer in its hover look when a box closes.
                        self.move(self.width - 2, self.height - 2)
                    if boxes:
                        self.answer_box(boxes[0])
                        break
                    if menus:
                        self.close_menus()
                        break
                if time.monotonic() > deadline:
                    raise Failure(f"the program did not answer within {timeout} s "
                                  f"(no hover look on {target}, no box, no menu)")
                time.sleep(0.01)

    def close_menus(self):
        self.key("Escape")
        poll(lambda: (not self.popups()[1], "a menu is still open"), 10, "the menu to close")
        self.figures["menus closed"] += 1

    def answer_box(self, box):
        """Reads the box's caption and message (its Ctrl+C), checks them, then
        answers it with Return, Space, Enter, Escape or a click on OK."""
        self.current["boxes"] = self.current.get("boxes", 0) + 1
        title = title_for(self.program)
        check(box.title == title, f"error box caption {box.title!r}, not {title!r}")
        r = box.rect
        check(r.x >= 0 and r.y >= 0 and r.right <= self.width and r.bottom <= self.height,
              f"the error box {r} does not fit on the {self.width}x{self.height} screen")
        sentinel = self.put_sentinel()
        copied = [None]

        def copy():
            self.key("ctrl+c")
            return poll(lambda: (self.clip_get() != sentinel, "nothing copied"), 3,
                        "the box's Ctrl+C")

        deadline = time.monotonic() + 60
        while copied[0] is None:
            try:
                copy()
                copied[0] = self.clip_get()
            except Failure:
                if time.monotonic() > deadline:
                    raise Failure(f"Ctrl+C on the error box copies nothing: {box}") from None
        rule = "---------------------------\n"
        head, tail = rule + title + "\n" + rule, "\n" + rule + "OK   \n" + rule
        text = copied[0]
        check(text.startswith(head) and text.endswith(tail),
              f"the error box copies {short(text)!r}, not in the box layout")
        message = text[len(head):len(text) - len(tail)]
        match = re.fullmatch(r"'(.*)' は整数ではありません\.", message, re.S)
        check(match, f"the error box says {short(message)!r}")
        check(refused(match.group(1)),
              f"the error box refuses {short(match.group(1))!r}, which reads as a number")
        self.current.setdefault("refused", []).append(match.group(1))

        how = self.answer_rng.choice(["Return"] * 9 + ["space"] * 3 + ["KP_Enter"] * 2 +
                                     ["Escape"] * 2 + ["click"] * 4)
        for attempt in range(5):
            if how == "click":
                close_box_with_ok(_ClickRecorder(self), box)
            else:
                self.key(how)
            try:
                poll(lambda: (not any(w.id == box.id for w in self.popups()[0]), box), 10,
                     f"the error box to close after {how}")
                break
            except Failure:
                if attempt == 4:
                    raise
        self.figures["boxes answered"] += 1

    # ---- reading the state

    def read_text(self):
        """The text box's text: a click on it, Ctrl+A, Ctrl+C, the CLIPBOARD.
        An empty text copies nothing, so the sentinel put there first stays;
        that is read twice before it counts (under a window manager a key
        can go astray)."""
        for attempt in range(2):
            sentinel = self.put_sentinel()
            x, y = LAYOUT["Edit1"].centre()
            self.click(x, y)
            self.key("ctrl+a", "ctrl+c")
            self.barrier()
            text = self.clip_get()
            check(text is not None, "the CLIPBOARD has no text after Ctrl+C")
            self.model.focus = "Edit1"
            if text != sentinel:
                return text
        return ""

    def restore_focus(self, focus, rng):
        if focus is None or focus == "Edit1":
            if focus == "Edit1":
                how = rng.choice(["keep", "End", "Home", "click"])
                if how in ("End", "Home"):
                    self.key(how)
                elif how == "click":
                    edit = LAYOUT["Edit1"]
                    self.click(edit.x + rng.randrange(edit.w), edit.y + rng.randrange(edit.h))
            self.model.focus = "Edit1"
            return
        steps = (TAB_ORDER.index(focus) - TAB_ORDER.index("Edit1")) % len(TAB_ORDER)
        if steps <= len(TAB_ORDER) // 2:
            self.key(*["Tab"] * steps)
        else:
            self.key(*["shift+Tab"] * (len(TAB_ORDER) - steps))
        self.model.focus = focus

    # ---- typing any text

    def type_text(self, text):
        """Types text with xdotool. Characters outside printable ASCII are
        bound to spare key codes first, and the program is given the new key
        map before the keys come (xdotool's own binding of a spare key code
        for each character races with the program reading the key map)."""
        extra = []
        for ch in text:
            if not (" " <= ch <= "~") and ch not in extra:
                extra.append(ch)
        check(len(extra) <= 2 * len(self.free_keycodes), f"too many characters in {text!r}")
        if extra:
            expressions = []
            for i, code in enumerate(self.free_keycodes):
                pair = extra[2 * i:2 * i + 2]
                if not pair:
                    break
                syms = [f"0x{keysym_of(ch):x}" for ch in pair]
                expressions += ["-e", f"keycode {code} = {' '.join(syms)}"]
            self.run(["xmodmap", *expressions])
            self.barrier()
        # From stdin: a text may start with "-", which xdotool would take for an option.
        self.run(["xdotool", "type", "--delay", "2", "--file", "-"], data=text.encode())

    def _free_keycodes(self):
        out = self.run(["xmodmap", "-pke"]).decode()
        free = [int(m.group(1)) for m in re.finditer(r"^keycode\s+(\d+)\s*=\s*$", out, re.M)]
        check(len(free) >= 4, f"too few spare key codes: {free}")
        return free

    # ---- one action

    def point_in(self, name, at):
        rect = LAYOUT[name]
        fx, fy = at
        return (rect.x + min(rect.w - 1, int(fx * rect.w)),
                rect.y + min(rect.h - 1, int(fy * rect.h)))

    def field_point(self, at):
        while True:
            x, y = int(at[0] * self.width), int(at[1] * self.height)
            if not self.control_at(x, y):
                return min(x, self.width - 1), min(y, self.height - 1)
            at = ((at[0] + 0.37) % 1.0, (at[1] + 0.61) % 1.0)

    def paste_content(self, action, rng):
        if "content" in action:
            return action["content"]
        return big_paste(rng) if action.get("big") else small_paste(rng)

    def before_edit(self, how, rng):
        if how is None:
            return
        if how == "click":
            edit = LAYOUT["Edit1"]
            self.click(edit.x + rng.randrange(edit.w), edit.y + rng.randrange(edit.h))
            self.model.focus = "Edit1"
        else:
            self.key(how)

    def perform(self, action):
        """Runs one action. Returns how many edits of the text it may have made
        (0, 1 or 2 for more) and what it should have done where that is known."""
        rng = random.Random(action["seed"])
        kind = action["kind"]
        model = self.model
        effect = {"edits": 0}
        if kind in ("key", "tab_walk"):
            keys = action["keys"]
            self.key(*keys)
            if any(k.startswith("KP_") for k in keys):
                self.num_lock_off()
            for k in keys:
                self.track_focus_key(k)
            editing = [k for k in keys if k not in NON_EDITING_KEYS]
            effect["edits"] = min(2, len(editing))
            effect["space"] = any(k == "space" for k in keys)
        elif kind == "type":
            text = action["text"]
            focus = model.focus
            self.before_edit(action["before"], rng)
            self.type_text(text)
            effect["edits"] = 1 if len(text) == 1 else 2
            if action["before"] in ("Home", "End") and focus != "Edit1":
                effect["edits"] = 2  # the key may have moved the slider first
            effect["space"] = " " in text
            # A space after a refused keystroke presses the error box's OK:
            # the typing may close a box before anything looks.
            effect["answers boxes"] = " " in text[1:]
            self.figures["typed texts"] += 1
            if any(ord(c) > 0x7E for c in text):
                self.figures["typed non-ASCII texts"] += 1
        elif kind == "paste":
            content = self.paste_content(action, rng)
            action["content"] = short(content)
            self.clip_set("clipboard", content)
            self.before_edit(action["before"], rng)
            self.key(action["key"])
            self.count_paste(content, "pastes (Ctrl+V, Shift+Insert)")
            effect["edits"] = 1
        elif kind == "middle_paste":
            if action["set"]:
                content = self.paste_content(action, rng)
                action["content"] = short(content)
                self.clip_set("primary", content)
                self.count_paste(content, "primary pastes (middle click)")
            else:
                self.figures["primary pastes (middle click)"] += 1
            self.click(*self.point_in("Edit1", (rng.random(), rng.random())), button=2)
            model.focus = "Edit1"
            effect["edits"] = 1
        elif kind in ("click", "double_click", "middle_click"):
            x, y = self.point_in(action["target"], action["at"])
            target = self.control_at(x, y)
            button = 2 if kind == "middle_click" else 1
            repeat = 2 if kind == "double_click" else 1
            self.click(x, y, button=button, repeat=repeat)
            model.focus = target
            effect["target"] = target
            effect["clicks"] = repeat if button == 1 else 0
            if target == "Edit1" and button == 2:
                effect["edits"] = 1
        elif kind == "right_click":
            x, y = self.point_in(action["target"], action["at"])
            target = self.control_at(x, y)
            self.click(x, y, button=3)
            model.focus = target
            if target in ("Edit1", "ScrollBar1"):
                poll(lambda: (bool(self.popups()[1]), "no menu"), 10,
                     f"the context menu of {target}")
                downs, last = action["menu"]
                self.key(*(["Down"] * downs), last)
                self.figures["menus closed"] += 1
                effect["edits"] = 1 if target == "Edit1" else 0
        elif kind == "field_click":
            x, y = self.field_point(action["at"])
            button = action["button"]
            if isinstance(button, str):
                self.click(x, y, button=int(button[-1]), repeat=2)
            else:
                self.click(x, y, button=button)
        elif kind == "wheel":
            target = action["target"]
            x, y = (self.field_point((0.5, 0.5)) if target == "field"
                    else self.point_in(target, (0.5, 0.5)))
            self.xdotool("mousemove", x, y, "click", "--repeat", action["repeat"], "--delay", 20,
                         action["button"])
            self.pointer_to(x, y)
        elif kind == "drag":
            bar = LAYOUT["ScrollBar1"]
            left = self.last_thumb if self.last_thumb is not None else self.thumb_min
            x, y = left + self.thumb_width // 2, self.row_y
            self.xdotool("mousemove", x, y, "mousedown", 1)
            self.pointer_to(x, y)
            for fx, fy in action["moves"]:
                self.pointer_to(min(max(bar.x + int(fx * bar.w), 0), self.width - 1),
                                min(max(bar.y + int(fy * bar.h), 0), self.height - 1))
                self.xdotool("mousemove", *self.pointer)
            self.xdotool("mouseup", 1)
            model.focus = "ScrollBar1"
            self.figures["drags"] += 1
        elif kind == "hold":
            bar = LAYOUT["ScrollBar1"]
            x = bar.x + 3 if action["end"] == "left" else bar.right - 4
            self.xdotool("mousemove", x, self.row_y, "mousedown", 1)
            time.sleep(action["seconds"])  # how long the arrow is held: part of the input
            self.xdotool("mouseup", 1)
            self.pointer_to(x, self.row_y)
            model.focus = "ScrollBar1"
        elif kind == "edge_pair":
            points = self.edge_pair(action)
            targets = [self.control_at(x, y) for x, y in points]
            (x1, y1), (x2, y2) = points
            self.xdotool("mousemove", x1, y1, "click", 1, "mousemove", x2, y2, "click", 1)
            for x, y in points:
                self.pointer_to(x, y)
            pressed = [t for t in targets if t]
            model.focus = pressed[-1]
            effect["targets"] = targets
        elif kind == "restart":
            self.quit_by_double_click(action)
            self.start()
            self.figures["restarts"] += 1
            effect["restart"] = True
        return effect

    def edge_pair(self, action):
        """The two points of an edge pair: one just inside the control's edge
        (a control takes it), one just outside (the field or a neighbour)."""
        rect = LAYOUT[action["target"]]
        inward, outward = action["apart"]
        side, along = action["side"], action["along"]
        if side in ("left", "right"):
            y = rect.y + min(rect.h - 1, int(along * rect.h))
            edge = rect.x if side == "left" else rect.right - 1
            sign = -1 if side == "left" else 1
            inside, outside = (edge - sign * inward, y), (edge + sign * outward, y)
        else:
            x = rect.x + min(rect.w - 1, int(along * rect.w))
            edge = rect.y if side == "top" else rect.bottom - 1
            sign = -1 if side == "top" else 1
            inside, outside = (x, edge - sign * inward), (x, edge + sign * outward)
        outside = (min(max(outside[0], 0), self.width - 1), min(max(outside[1], 0),
                                                                 self.height - 1))
        return [inside, outside] if action["inside_first"] else [outside, inside]

    def count_paste(self, content, figure):
        size = len(content.encode("utf-8", "surrogatepass"))
        self.figures[figure] += 1
        self.figures["pasted bytes"] += size
        self.figures["largest paste (bytes)"] = max(self.figures["largest paste (bytes)"], size)

    def num_lock_off(self):
        """xdotool presses Num Lock to reach a keypad digit and leaves it on,
        which turns KP_End into a 1: put it back."""
        leds = self.run(["xset", "q"]).decode()
        if re.search(r"Num Lock:\s+on", leds):
            self.key("Num_Lock")

    def track_focus_key(self, key):
        focus = self.model.focus
        if focus is None:
            return
        i = TAB_ORDER.index(focus)
        if key == "Tab":
            self.model.focus = TAB_ORDER[(i + 1) % len(TAB_ORDER)]
        elif key in ("shift+Tab", "ISO_Left_Tab"):
            self.model.focus = TAB_ORDER[(i - 1) % len(TAB_ORDER)]
        elif focus in BUTTONS or focus in CHECK_BOXES:
            if key in ("Right", "Down"):
                self.model.focus = TAB_ORDER[(i + 1) % len(TAB_ORDER)]
            elif key in ("Left", "Up"):
                self.model.focus = TAB_ORDER[(i - 1) % len(TAB_ORDER)]
            elif key.startswith(("shift+", "ctrl+")) and key.split("+")[-1] in (
                    "Left", "Right", "Up", "Down"):
                self.model.focus = None  # the base button class moves it its own way

    def quit_by_double_click(self, action):
        x, y = self.field_point(action.get("at", (0.6, 0.7)))
        self.click(x, y, repeat=2)
        rc = self.app.wait_exit(10)
        check(rc == 0, f"a left double-click on the field at ({x},{y}) ended the program "
                       f"with exit code {rc}, not 0")

    # ---- checking

    def verify(self, action, effect, before):
        """Reads the state and checks it; returns the new model."""
        self.barrier()
        picture = self.session.grab()
        channels = tuple(self.checked(picture, name) for name in CHECK_BOXES)
        field = picture.pixel(self.width - 1, self.height - 1)
        total, wrong = self.app.field_mismatches(picture, field)
        shown = ", ".join(f"({x},{y})={hexc(c)}" for x, y, c in wrong)
        check(total == 0, f"the field is not one colour: {total} pixels differ from the "
                          f"bottom right corner's {hexc(field)}, e.g. {shown}")
        thumb = self.thumb_left(picture)
        check(thumb is not None, "the slider's thumb is not found")
        self.last_thumb = thumb
        focus = self.model.focus
        text = self.read_text()
        self.figures["longest text read (chars)"] = max(
            self.figures["longest text read (chars)"], len(text))

        value = parse_level(text)
        edits = effect.get("edits", 0)
        if value is not None:
            level = clamp(value)
        elif edits <= 1:
            level = before.level
        else:
            level = None
        if level is None and any(channels):
            on = [(field >> shift) & 0xFF for shift, c in zip((16, 8, 0), channels) if c]
            level = on[0]
        record = {"text": short(text), "channels": "".join("RGB"[i] if c else "-"
                                                           for i, c in enumerate(channels)),
                  "field": hexc(field), "level": level, "thumb": thumb,
                  "boxes": self.current.get("boxes", 0)}
        self.current["after"] = record

        want = rgb_of_level(level, *channels) if level is not None else 0
        check(field == want,
              f"the field is {hexc(field)}, but level {level} on channels "
              f"{record['channels']} make {hexc(want)} (text {short(text)!r})")
        if level is not None:
            check(thumb == self.thumb_for(level),
                  f"the slider's thumb starts at x={thumb}, level {level} puts it at "
                  f"x={self.thumb_for(level)}")

        # Known effects of the action.
        kind = action["kind"]
        target = effect.get("target")
        if effect.get("restart"):
            pass
        elif kind == "click" and target in PRESETS:
            check(text == str(PRESETS[target]) and level == PRESETS[target],
                  f"a click on {target} left text {short(text)!r}, level {level}")
        elif kind == "edge_pair" and [t for t in effect["targets"] if t][-1] in PRESETS:
            last = [t for t in effect["targets"] if t][-1]
            check(text == str(PRESETS[last]) and level == PRESETS[last],
                  f"presses on {effect['targets']} left text {short(text)!r}, level {level}")
        if not effect.get("restart"):
            flips = [False, False, False]
            if kind in ("click", "double_click") and target in CHANNEL_INDEX:
                flips[CHANNEL_INDEX[target]] = effect["clicks"] % 2 == 1
            for pressed in effect.get("targets", []):
                if pressed in CHANNEL_INDEX:
                    flips[CHANNEL_INDEX[pressed]] = not flips[CHANNEL_INDEX[pressed]]
            expected = tuple(c != f for c, f in zip(before.channels, flips))
            if not effect.get("space"):
                check(channels == expected,
                      f"the channels are {record['channels']}, expected "
                      f"{''.join('RGB'[i] if c else '-' for i, c in enumerate(expected))}")
            if edits == 0 and level is not None and before.level is not None:
                if level != before.level:
                    check(text == str(level),
                          f"the level went from {before.level} to {level} without an edit, "
                          f"but the text is {short(text)!r}")
                else:
                    check(text in (before.text, str(level)),
                          f"the text changed from {short(before.text)!r} to {short(text)!r} "
                          f"with the level staying {level}")
            if edits == 1 and value is not None and text != str(clamp(value)):
                check(level == before.level,
                      f"the text {short(text)!r} reads as level {level} but stays as "
                      f"typed although the level moved from {before.level}")

        refusals = self.current.get("refused", [])
        if refused(text) and not effect.get("answers boxes"):
            if refusals:
                check(refusals[-1] == shown_typed(text),
                      f"the last error box named {short(refusals[-1])!r}, the text box shows "
                      f"{short(text)!r}")
            if text != before.text and not effect.get("restart"):
                check(refusals, f"the refused text {short(text)!r} raised no error box")
        elif edits <= 1 and refusals:
            raise Failure(f"an error box ({short(refusals[0])!r}) for an action that left "
                          f"the accepted text {short(text)!r}")
        if edits <= 1:
            check(len(refusals) <= 1, f"{len(refusals)} error boxes for one edit")

        model = Model()
        model.level, model.text, model.channels, model.focus = level, text, channels, focus
        return model

    # ---- the run

    def run_all(self, actions=None):
        seed, limit, seconds = self.args.seed, self.args.actions, self.args.seconds
        label = f"scenario {self.args.scenario}" if self.args.scenario else f"seed {seed}"
        if actions is None:
            actions = draw_actions(seed, limit)
        started = time.monotonic()
        restore_rng = random.Random(seed ^ 0xF0C5)
        self.current = {"i": "start", "kind": "start"}
        self.start()
        self.last_thumb = None
        self.calibrate()
        done = 0
        for action in actions:
            if time.monotonic() - started > seconds:
                break
            self.current = action
            before = self.model
            action_started = time.monotonic()
            try:
                effect = self.perform(action)
                self.model = self.verify(action, effect, before)
                self.restore_focus(self.model.focus, restore_rng)
            except Failure as failure:
                raise Failure(f"{label}, action {action['i']} ({describe(action)}): "
                              f"{failure}") from None
            finally:
                action["ms"] = round(1000 * (time.monotonic() - action_started))
                self.write_log(action)
            done += 1
            self.figures["actions"] = done
            if done % 100 == 0:
                print(f"  {done} actions, {time.monotonic() - started:.0f} s, "
                      f"{self.figures['boxes answered']} boxes", flush=True)
        # The last action ends the program the one legitimate way.
        final = {"i": done, "kind": "quit", "at": (0.5, 0.5)}
        self.current = final
        try:
            self.quit_by_double_click(final)
        except Failure as failure:
            raise Failure(f"{label}, action {done} (final double-click): {failure}") from None
        finally:
            self.write_log(final)
        self.figures["seconds"] = round(time.monotonic() - started, 1)
        return self.figures

    def write_log(self, action):
        entry = dict(action)
        if "text" in entry:
            entry["text"] = short(entry["text"])
        if "refused" in entry:
            entry["refused"] = [short(t) for t in entry["refused"]]
        self.log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.log.flush()

    def close(self):
        self.log.close()


class _ClickRecorder:
    """Stands for the session in the harness's box helpers, so that their
    clicks go through the driver, which keeps track of the pointer."""

    def __init__(self, driver):
        self.session = self
        self.driver = driver

    def grab(self, rect=None):
        return self.driver.session.grab(rect)

    def click(self, x, y, button=1, repeat=1):
        self.driver.click(x, y, button=button, repeat=repeat)


def keysym_of(ch):
    code = ord(ch)
    return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x1000000 + code


def describe(action):
    parts = [action["kind"]]
    for key in ("keys", "text", "target", "button", "before", "key", "content"):
        if key in action and action[key] is not None:
            value = action[key]
            if isinstance(value, str) and key != "content":
                value = short(value)
            parts.append(f"{key}={value}")
    return " ".join(str(p) for p in parts)


def huge_unbroken_paste():
    """1 MB of digits and nothing else, pasted: refused, so the error box
    holds it all, as one run with no place to break a line. The box must come
    and go while the program keeps answering (within the barrier's minute),
    and a preset must work after it."""
    return [
        {"i": 0, "kind": "paste", "seed": 0, "before": "click", "key": "ctrl+v",
         "content": "9" * MEGABYTE},
        {"i": 1, "kind": "click", "seed": 0, "target": "Button1", "at": (0.5, 0.5)},
    ]


SCENARIOS = {"huge-unbroken-paste": huge_unbroken_paste}


def run_name(args):
    return args.scenario or f"seed{args.seed}"


def main():
    parser = runner.parser(__doc__)
    parser.add_argument("--seed", type=int, default=int(os.environ.get("STRESS_SEED", "1")))
    parser.add_argument("--actions", type=int,
                        default=int(os.environ.get("STRESS_ACTIONS", "2000")))
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("STRESS_SECONDS", "900")))
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("--scenario", choices=sorted(SCENARIOS),
                        help="a fixed list of actions in place of the random one")
    parser.set_defaults(artifacts="stress-artifacts")
    args = parser.parse_args()
    if not args.program or not args.probe:
        parser.error("--program and --probe are needed")
    if args.scenario:
        print(f"stress: scenario {args.scenario}, wm {args.wm}", flush=True)
    else:
        print(f"stress: seed {args.seed}, up to {args.actions} actions in {args.seconds:g} s, "
              f"wm {args.wm}", flush=True)
    drivers = []

    def body(fx):
        drivers.append(Driver(fx))
        try:
            figures = drivers[0].run_all(SCENARIOS[args.scenario]() if args.scenario else None)
        finally:
            drivers[0].close()
        for name, value in figures.items():
            print(f"  {name}: {value}")

    def on_failure():
        if drivers:
            print(f"action log: {drivers[0].log.name}")
            if drivers[0].figures:
                print("figures so far: " + ", ".join(f"{k} {v}" for k, v in
                                                     drivers[0].figures.items()))

    shot = os.path.join(args.artifacts, f"stress-failure-{run_name(args)}.png")
    return runner.execute(runner.Run(args, "stress"), body, failure_shot=shot,
                          on_failure=on_failure)


if __name__ == "__main__":
    sys.exit(main())
