"""The program's state read from the screen: the looks learnt at start, the
barrier that proves an action handled, the boxes answered, the text read."""

import re
import time

from realdisplay.checks import Failure, check, poll
from realdisplay.expected import CHECK_BOXES, LAYOUT, luminance, rgb_of_level, title_for
from realdisplay.picture import Rect, longest_run
from realdisplay.program import close_box_with_ok
from .model import refused, short
from .actions import BUTTONS, TAB_ORDER


class Reading:
    """The driver's reading of the screen; a part of Driver."""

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
                if not names and any(self.popups()):
                    # A box or a menu over the buttons: it goes first.
                    return True, [None]
                return bool(names), names

            target = poll(free, 10, "a preset button in its plain look to point at")[0]
            if target is None:
                boxes, menus = self.popups()
                self.move(self.width - 2, self.height - 2)
                if boxes:
                    self.answer_box(boxes[0])
                elif menus:
                    self.close_menus()
                continue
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
