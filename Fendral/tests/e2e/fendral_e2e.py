#!/usr/bin/env python3
"""End-to-end tests of the fendral program on a real X server.

Every run starts its own Xvfb (a free display picked with -displayfd), sets
Xft.dpi 96 with xrdb, optionally starts openbox, then runs one case: the
program is started afresh, driven with real X input through xdotool, and the
screen is read back with screen_probe (XGetImage on the root window).

    fendral_e2e.py --list
    fendral_e2e.py --program build/fendral --probe build/.../screen_probe \\
                   --wm none|openbox --case NAME [--artifacts DIR]

Every wait is a poll against a deadline; nothing sleeps a fixed time to
synchronise with the program.
"""

import argparse
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
from fractions import Fraction

# --------------------------------------------------------------------------
# What the program should show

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
# Line height of the installed IPAPGothic at Xft.dpi 96.
LINE_HEIGHT = 13


def round_half_away(value):
    value = Fraction(value)
    magnitude = (abs(value) * 2 + 1) // 2
    return int(magnitude if value >= 0 else -magnitude)


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def right(self):  # exclusive
        return self.x + self.w

    @property
    def bottom(self):  # exclusive
        return self.y + self.h

    def centre(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    def corners(self, inset=0):
        return [(self.x + inset, self.y + inset), (self.right - 1 - inset, self.y + inset),
                (self.x + inset, self.bottom - 1 - inset),
                (self.right - 1 - inset, self.bottom - 1 - inset)]

    def contains(self, x, y):
        return self.x <= x < self.right and self.y <= y < self.bottom

    def __eq__(self, other):
        return isinstance(other, Rect) and (self.x, self.y, self.w, self.h) == (
            other.x, other.y, other.w, other.h)

    def __repr__(self):
        return f"{self.x},{self.y} {self.w}x{self.h}"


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


def compose(level, r=True, g=True, b=True):
    level &= 0xFF
    return (level << 16 if r else 0) | (level << 8 if g else 0) | (level if b else 0)


def title_for(program):
    """The caption of the program's boxes: its file name up to the first full
    stop, every character but the first in lower case."""
    name = os.path.basename(program).split(".", 1)[0]
    return name[:1] + name[1:].lower()


def hexc(colour):
    return f"0x{colour:06X}"


# --------------------------------------------------------------------------
# Failures and polling


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(probe, timeout, what, interval=0.02):
    """Calls probe() until it returns (True, _) or the deadline passes.

    probe returns (done, detail); the last detail goes into the failure."""
    deadline = time.monotonic() + timeout
    while True:
        done, detail = probe()
        if done:
            return detail
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}: {detail}")
        time.sleep(interval)


# --------------------------------------------------------------------------
# Screen pictures


class Picture:
    def __init__(self, x, y, w, h, rgb):
        self.x, self.y, self.w, self.h, self.rgb = x, y, w, h, rgb

    def pixel(self, x, y):
        i = ((y - self.y) * self.w + (x - self.x)) * 3
        r, g, b = self.rgb[i:i + 3]
        return (r << 16) | (g << 8) | b

    def row(self, y, x0, x1):
        start = ((y - self.y) * self.w + (x0 - self.x)) * 3
        return self.rgb[start:start + (x1 - x0) * 3]

    def crop(self, rect):
        rows = [self.row(y, rect.x, rect.right) for y in range(rect.y, rect.bottom)]
        return Picture(rect.x, rect.y, rect.w, rect.h, b"".join(rows))

    def count(self, colour, rect=None):
        rect = rect or Rect(self.x, self.y, self.w, self.h)
        want = tuple(colour.to_bytes(3, "big"))
        total = 0
        for y in range(rect.y, rect.bottom):
            row = self.row(y, rect.x, rect.right)
            total += sum(1 for rgb in zip(row[0::3], row[1::3], row[2::3]) if rgb == want)
        return total

    def colours(self, rect):
        seen = set()
        for y in range(rect.y, rect.bottom):
            row = self.row(y, rect.x, rect.right)
            seen.update(row[i:i + 3] for i in range(0, len(row), 3))
        return {int.from_bytes(c, "big") for c in seen}

    def save_png(self, path):
        stride = self.w * 3
        raw = b"".join(b"\x00" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.h))

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Window:
    def __init__(self, line):
        parts = line.split("\t", 9)
        self.id = parts[0]
        self.viewable = parts[1] == "1"
        self.wm_state = int(parts[2])
        self.pid = int(parts[3])
        self.rect = Rect(*(int(v) for v in parts[4:8]))
        self.states = set() if parts[8] == "-" else set(parts[8].split(","))
        self.title = parts[9] if len(parts) > 9 else ""

    def __repr__(self):
        return (f"<{self.id} '{self.title}' {self.rect} viewable={int(self.viewable)} "
                f"wm_state={self.wm_state} {sorted(self.states)}>")


# --------------------------------------------------------------------------
# The X session: Xvfb, resources, window manager


def die_with_parent():
    """Run in each child before exec: it gets SIGTERM when this runner dies,
    however it dies, so that no server or program outlives a killed test."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def clean_environment():
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QT_", "XDG_", "DISPLAY", "WAYLAND", "XAUTHORITY", "DBUS_",
                                "GTK_", "XMODIFIERS", "SESSION_MANAGER"))}
    env["QT_QPA_PLATFORM"] = "xcb"
    return env


class XSession:
    def __init__(self, probe, wm, screen, dpi, workdir):
        self.probe = probe
        self.screen = screen
        self.workdir = workdir
        self.procs = []
        self.env = clean_environment()
        runtime = os.path.join(workdir, "runtime")
        config = os.path.join(workdir, "config")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(config)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["XDG_CONFIG_HOME"] = config
        self.env["XDG_CACHE_HOME"] = os.path.join(workdir, "cache")
        try:
            self._start_xvfb()
            self._run(["xrdb", "-merge"], input_text=f"Xft.dpi: {dpi}\n")
            resources = self._run(["xrdb", "-query"])
            check(f"Xft.dpi:\t{dpi}" in resources, f"xrdb did not take Xft.dpi: {resources!r}")
            if wm == "openbox":
                self._start_openbox()
        except BaseException:
            self.close()
            raise

    def log(self, name):
        return open(os.path.join(self.workdir, name + ".log"), "ab")

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        width, height = self.screen
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-noreset", "-nolisten", "tcp", "-br"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log("xvfb"),
            env=self.env, preexec_fn=die_with_parent)
        self.procs.append(xvfb)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)  # blocks until Xvfb is ready, or EOF if it died
                if not chunk:
                    break
                number += chunk
        check(number.strip().isdigit(), f"Xvfb did not start (exit {xvfb.poll()})")
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def _start_openbox(self):
        self.procs.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=self.log("openbox"), preexec_fn=die_with_parent))

        # Openbox announces itself before it takes new windows in hand; a window
        # of our own that it manages shows that it does.
        done = subprocess.run([self.probe, "managed", "10000"], env=self.env,
                              capture_output=True, text=True, timeout=20)
        check(done.returncode == 0, f"openbox did not start: {done.stderr.strip()}")

    def _run(self, argv, input_text=None):
        done = subprocess.run(argv, env=self.env, input=input_text, capture_output=True,
                              text=True, timeout=20)
        if done.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    # ---- reading the screen

    def grab(self, rect=None):
        rect = rect or Rect(0, 0, *self.screen)
        done = subprocess.run([self.probe, "grab", str(rect.x), str(rect.y), str(rect.w),
                               str(rect.h)], env=self.env, capture_output=True, timeout=20)
        if done.returncode != 0 or len(done.stdout) != rect.w * rect.h * 3:
            raise Failure(f"screen_probe grab failed: {done.stderr.decode().strip()}")
        return Picture(rect.x, rect.y, rect.w, rect.h, done.stdout)

    def windows(self):
        out = self._run([self.probe, "windows"])
        return [Window(line) for line in out.splitlines() if line]

    # ---- real input through XTEST

    def xdotool(self, *args):
        self._run(["xdotool", *(str(a) for a in args)])

    def key(self, *keys):
        self.xdotool("key", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "1", text)

    def click(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", x, y, "click", "--repeat", repeat, "--delay", 40, button)


# --------------------------------------------------------------------------
# The program under test


class Program:
    """One run of fendral, with a model of the state it should be in."""

    def __init__(self, session, path, args=()):
        self.session = session
        self.proc = subprocess.Popen([path, *args], env=session.env,
                                     stdout=session.log("fendral"),
                                     stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.level = 128
        self.channels = {"r": True, "g": True, "b": True}
        self.main = None
        self.layout = LAYOUT

    # ---- the model

    @property
    def colour(self):
        return compose(self.level, **self.channels)

    def set_level(self, level):
        self.level = level

    def toggle(self, check_box):
        channel = CHANNEL_OF[check_box]
        self.channels[channel] = not self.channels[channel]

    # ---- windows

    def own_windows(self):
        return [w for w in self.session.windows() if w.pid == self.proc.pid]

    def wait_main_window(self, timeout=30):
        def shown():
            self.alive()
            windows = self.session.windows()
            viewable = [w for w in windows if w.pid == self.proc.pid and w.viewable]
            return len(viewable) == 1, f"pid {self.proc.pid}, windows {windows}"

        poll(shown, timeout, "the program's window to be shown")
        self.main = [w for w in self.own_windows() if w.viewable][0]
        return self.main

    def boxes(self):
        return [w for w in self.own_windows() if w.viewable and w.id != self.main.id]

    def wait_box(self, timeout=10):
        """Waits for exactly one error box besides the main window and returns it."""
        def one_box():
            boxes = self.boxes()
            return len(boxes) == 1, boxes

        return poll(one_box, timeout, "one error box")[0]

    def wait_no_box(self, timeout=10):
        def no_box():
            boxes = self.boxes()
            return not boxes, boxes

        poll(no_box, timeout, "the error box to close")

    # ---- process state

    def alive(self):
        rc = self.proc.poll()
        check(rc is None, f"the program ended unexpectedly with exit code {rc}")

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s") from None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    # ---- the field

    def field_mismatches(self, picture, colour, hidden=(), limit=8, count_all=True):
        """Pixels that should show the field colour and do not: how many, and
        the first few of them (all of them counted, or only the first found).

        That is every pixel of the screen outside the nine controls (and the
        hidden rectangles, where other windows stand), plus the corners of the
        check boxes, whose background is the field colour."""
        want = colour.to_bytes(3, "big")
        want_rgb = tuple(want)
        width, height = self.session.screen
        wrong, total = [], 0
        covered = list(self.layout.values()) + list(hidden)
        for y in range(height):
            spans = sorted((r.x, r.right) for r in covered if r.y <= y < r.bottom)
            x = 0
            for start, end in spans + [(width, width)]:
                if start > x:
                    segment = picture.row(y, x, start)
                    if segment != want * (start - x):
                        pixels = zip(segment[0::3], segment[1::3], segment[2::3])
                        for i, rgb in enumerate(pixels):
                            if rgb != want_rgb:
                                total += 1
                                if len(wrong) < limit:
                                    wrong.append((x + i, y, picture.pixel(x + i, y)))
                                elif not count_all:
                                    return total, wrong
                x = max(x, end)
        for name in CHECK_BOXES:
            for x, y in self.layout[name].corners():
                if picture.pixel(x, y) != colour:
                    total += 1
                    if len(wrong) < limit:
                        wrong.append((x, y, picture.pixel(x, y)))
        return total, wrong

    def wait_field(self, colour=None, timeout=5, what=None, hidden=()):
        """Waits until the whole field shows colour (the model's by default)
        and returns the screen's picture."""
        colour = self.colour if colour is None else colour
        last = []

        def uniform():
            self.alive()
            last[:] = [self.session.grab()]
            total, wrong = self.field_mismatches(last[0], colour, hidden)
            shown = ", ".join(f"({x},{y})={hexc(c)}" for x, y, c in wrong)
            return total == 0, f"{total} pixels differ, e.g. {shown}"

        poll(uniform, timeout, what or f"the field to be {hexc(colour)}")
        return last[0]

    def field_colour(self):
        """The colour at one point of the field, the middle of the bottom edge."""
        x, y = self.session.screen[0] // 2, self.session.screen[1] - 1
        return self.session.grab(Rect(x, y, 1, 1)).pixel(x, y)

    def barrier(self):
        """Proves that the program has handled every earlier input and is still
        running: presses a preset that changes what the field shows now and
        waits for the field to follow."""
        now = self.field_colour()
        name = next(n for n in ("Button1", "Button2")
                    if compose(PRESETS[n], **self.channels) != now)
        self.session.click(*self.layout[name].centre())
        self.set_level(PRESETS[name])
        self.wait_field(what=f"the field to follow preset {name} ({hexc(self.colour)})")
        self.alive()

    def shot(self, artifacts, name, picture=None):
        if artifacts:
            picture = picture or self.session.grab()
            picture.save_png(os.path.join(artifacts, name + ".png"))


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


def drawn_extent(picture, rect, field, margin=3):
    """The bounding box of what is not the field colour in and just around rect."""
    xs, ys = [], []
    for y in range(max(picture.y, rect.y - margin),
                   min(picture.y + picture.h, rect.bottom + margin)):
        for x in range(max(picture.x, rect.x - margin),
                       min(picture.x + picture.w, rect.right + margin)):
            if picture.pixel(x, y) != field:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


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


def luminance(colour):
    return max((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)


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


def longest_run(xs):
    runs, current = [], []
    for x in xs:
        if current and x != current[-1] + 1:
            runs.append(current)
            current = []
        current.append(x)
    runs.append(current)
    return max(runs, key=len)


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


def close_box_with_ok(fx, box):
    """Clicks the box's one button: the lowest group of pixels unlike the box's background."""
    picture = fx.session.grab(box.rect)
    background = picture.pixel(box.rect.x + 2, box.rect.y + 2)
    lower = Rect(box.rect.x, box.rect.y + box.rect.h // 2, box.rect.w, box.rect.h // 2)
    rows = [y for y in range(lower.y, lower.bottom - 2)
            if any(picture.pixel(x, y) != background for x in range(lower.x + 2, lower.right - 2))]
    check(rows, f"no button found in the error box {box}")
    # the bottom-most run of rows with something drawn in them
    bottom = rows[-1]
    top = bottom
    while top - 1 in rows:
        top -= 1
    y = (top + bottom) // 2
    xs = [x for x in range(lower.x + 2, lower.right - 2) if picture.pixel(x, y) != background]
    fx.session.click((xs[0] + xs[-1]) // 2, y)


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


class Fixture:
    def __init__(self, session, program, wm, artifacts):
        self.session, self.program, self.wm, self.artifacts = session, program, wm, artifacts
        self.programs = []


def entries():
    for name, (_, wms, screen, dpi) in CASES.items():
        for wm in wms:
            yield name, wm, screen, dpi


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print 'case wm WxH dpi' per entry")
    parser.add_argument("--program")
    parser.add_argument("--probe")
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("--case")
    parser.add_argument("--screen", help="WxH, default the case's own")
    parser.add_argument("--artifacts", help="folder for screenshots and logs")
    args = parser.parse_args()
    # ctest's timeout and ^C end the run through the clean-up below.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda number, frame: sys.exit(128 + number))
    if args.list:
        for name, wm, (w, h), dpi in entries():
            print(f"{name} {wm} {w}x{h} {dpi}")
        return 0
    if args.case not in CASES or not args.program or not args.probe:
        parser.error("--case NAME, --program and --probe are needed")
    function, _, screen, dpi = CASES[args.case]
    if args.screen:
        screen = tuple(int(v) for v in args.screen.split("x"))
    artifacts = args.artifacts
    failure_shot = None
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        failure_shot = os.path.join(artifacts, f"failed-{args.case}-{args.wm}.png")
        if os.path.exists(failure_shot):
            os.remove(failure_shot)
    workdir = tempfile.mkdtemp(prefix=f"fendral-e2e-{args.case}-")
    started = time.monotonic()
    session = None
    fx = None
    outcome = 2  # until the case has run
    try:
        session = XSession(os.path.abspath(args.probe), args.wm, screen, dpi, workdir)
        fx = Fixture(session, os.path.abspath(args.program), args.wm, artifacts)
        print(f"{args.case} [{args.wm}, {screen[0]}x{screen[1]}, {dpi} dpi] on {session.display}")
        function(fx)
        outcome = 0
    except Failure as failure:
        print(f"FAIL: {failure}")
        outcome = 1
    except Exception:  # a fault of the harness itself
        traceback.print_exc()
        outcome = 2
    finally:
        if outcome != 0 and failure_shot and session is not None:
            try:
                session.grab().save_png(failure_shot)
            except Exception:  # the screen may be gone already
                pass
        for app in (fx.programs if fx else []):
            app.stop()
        if session is not None:
            session.close()
        for log in ("fendral", "openbox", "xvfb"):
            path = os.path.join(workdir, log + ".log")
            if outcome != 0 and os.path.exists(path):
                with open(path, errors="replace") as text:
                    # Xvfb's notes on the displays it found taken are no news
                    lines = [line for line in text if "_XSERVTrans" not in line]
                if lines:
                    print(f"--- {log}.log ---\n{''.join(lines)[-4000:]}")
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{'passed' if outcome == 0 else 'failed'} in {time.monotonic() - started:.1f} s")
    return outcome


if __name__ == "__main__":
    sys.exit(main())
