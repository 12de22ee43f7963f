"""One action of the list, performed with real input."""

import random
import re
import time

from realdisplay.checks import check, poll
from realdisplay.expected import CHECK_BOXES, LAYOUT
from .model import short
from .texts import big_paste, small_paste
from .actions import BUTTONS, NON_EDITING_KEYS, TAB_ORDER


class Acting:
    """The driver's actions; a part of Driver."""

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
