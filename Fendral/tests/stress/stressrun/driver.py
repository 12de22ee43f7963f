"""The driver of a stress run: the program it starts and restarts, the model
of what it should show, and the run through the action list."""

import json
import os
import random
import time

from realdisplay.checks import Failure
from realdisplay.expected import GREY
from .model import Model, short
from .actions import draw_actions
from .acting import Acting
from .checking import Checking
from .plumbing import Plumbing
from .reading import Reading


class Driver(Plumbing, Reading, Acting, Checking):
    """Drives one program through an action list and checks it after every action."""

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


def describe(action):
    parts = [action["kind"]]
    for key in ("keys", "text", "target", "button", "before", "key", "content"):
        if key in action and action[key] is not None:
            value = action[key]
            if isinstance(value, str) and key != "content":
                value = short(value)
            parts.append(f"{key}={value}")
    return " ".join(str(p) for p in parts)



def run_name(args):
    return args.scenario or f"seed{args.seed}"
