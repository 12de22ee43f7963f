"""Real input through xdotool, the selections through xclip, one pixel read,
and any text typed."""

import re
import subprocess

from realdisplay.checks import Failure, check, poll
from realdisplay.expected import LAYOUT, PRESETS
from realdisplay.picture import Rect
from .actions import TAB_ORDER


class Plumbing:
    """The driver's X input and selections; a part of Driver."""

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



def keysym_of(ch):
    code = ord(ch)
    return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x1000000 + code
