"""One run of the program under test on a session, with a model of the
state it should be in (level and channels) to compare the screen with."""

import os
import subprocess

from .checks import Failure, check, poll
from .expected import CHANNEL_OF, CHECK_BOXES, LAYOUT, PRESETS, hexc, rgb_of_level
from .picture import Rect
from .session import die_with_parent


class Program:
    """The program started afresh on session, its output in the session's
    fendral.log (its standard error in a file of its own where stderr_path
    names one: stderr() reads it); level and channels are those it starts
    with."""

    def __init__(self, session, path, args=(), stderr_path=None):
        self.session = session
        self.stderr_path = stderr_path
        with open(stderr_path, "wb") if stderr_path else session.log("fendral") as err:
            self.proc = subprocess.Popen(session.command([path, *args]), env=session.env,
                                         stdout=session.log("fendral"), stderr=err,
                                         preexec_fn=die_with_parent)
        self.level = 128
        self.channels = {"r": True, "g": True, "b": True}
        self.main = None
        self.layout = LAYOUT

    def stderr(self):
        with open(self.stderr_path, errors="replace") as text:
            return text.read()

    # ---- the model

    @property
    def colour(self):
        """The field colour the model expects, as 0xRRGGBB."""
        return rgb_of_level(self.level, **self.channels)

    def set_level(self, level):
        self.level = level

    def toggle(self, check_box):
        channel = CHANNEL_OF[check_box]
        self.channels[channel] = not self.channels[channel]

    # ---- windows

    def own_windows(self):
        return [w for w in self.session.windows() if w.pid == self.proc.pid]

    def wait_main_window(self, timeout=30):
        found = []

        def shown():
            self.alive()
            windows = self.session.windows()
            found[:] = [w for w in windows if w.pid == self.proc.pid and w.viewable]
            return len(found) == 1, f"pid {self.proc.pid}, windows {windows}"

        # The window as it was found: a window manager may take it out of
        # view a moment later (i3 placing it), and a second look miss it.
        poll(shown, timeout, "the program's window to be shown")
        self.main = found[0]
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
        covered = list(self.layout.values()) + list(hidden) + self.session.pointer_areas()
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
        """Waits until the whole field shows colour (0xRRGGBB, the model's by
        default) and returns the screen's picture."""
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
                    if rgb_of_level(PRESETS[n], **self.channels) != now)
        self.session.click(*self.layout[name].centre())
        self.set_level(PRESETS[name])
        self.wait_field(what=f"the field to follow preset {name} ({hexc(self.colour)})")
        self.alive()

    def shot(self, artifacts, name, picture=None):
        if artifacts:
            picture = picture or self.session.grab()
            picture.save_png(os.path.join(artifacts, name + ".png"))


def box_back_after_minimise(fx, app, box):
    """Minimises the error box (openbox minimises the window it blocks with
    it) and waits until it is back where it was: while the window manager
    maps the two windows again the box passes through other places."""
    fx.session.xdotool("windowminimize", "--sync", box.id)

    def back_in_place():
        boxes = app.boxes()
        if len(boxes) == 1 and boxes[0].viewable and boxes[0].rect == box.rect:
            return True, boxes[0]
        return False, boxes

    return poll(back_in_place, 10, f"the error box back at {box.rect}")


def close_box_with_ok(fx, box, timeout=5):
    """Clicks the box's one button: the lowest group of pixels unlike the box's
    background. fx.session grabs the screen and takes the click. A box that
    has only just been mapped may not be drawn yet: this waits until it is."""
    def button():
        picture = fx.session.grab(box.rect)
        background = picture.pixel(box.rect.x + 2, box.rect.y + 2)
        lower = Rect(box.rect.x, box.rect.y + box.rect.h // 2, box.rect.w, box.rect.h // 2)
        rows = [y for y in range(lower.y, lower.bottom - 2)
                if any(picture.pixel(x, y) != background
                       for x in range(lower.x + 2, lower.right - 2))]
        if not rows:
            return False, "nothing drawn in its lower half"
        # the bottom-most run of rows with something drawn in them
        bottom = rows[-1]
        top = bottom
        while top - 1 in rows:
            top -= 1
        y = (top + bottom) // 2
        xs = [x for x in range(lower.x + 2, lower.right - 2) if picture.pixel(x, y) != background]
        return True, ((xs[0] + xs[-1]) // 2, y)

    fx.session.click(*poll(button, timeout, f"a button in the error box {box}"))
