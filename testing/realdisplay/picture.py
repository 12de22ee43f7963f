"""The screen read back through screen_probe, the one pixel reader.

screen_probe takes the picture from the root window with XGetImage, so it is
exactly what the server holds; it also lists the top-level windows and tells
when a window manager has started to manage new windows."""

import struct
import subprocess
import zlib

from .checks import Failure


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

    def grown(self, margin):
        """This rectangle with `margin` pixels more on every side."""
        return Rect(self.x - margin, self.y - margin, self.w + 2 * margin, self.h + 2 * margin)

    def __eq__(self, other):
        return isinstance(other, Rect) and (self.x, self.y, self.w, self.h) == (
            other.x, other.y, other.w, other.h)

    def __repr__(self):
        return f"{self.x},{self.y} {self.w}x{self.h}"


class Picture:
    """A rectangle of the screen as 8-bit RGB; pixels come back as 0xRRGGBB."""

    def __init__(self, x, y, w, h, rgb):
        self.x, self.y, self.w, self.h, self.rgb = x, y, w, h, rgb

    def pixel(self, x, y):
        i = ((y - self.y) * self.w + (x - self.x)) * 3
        r, g, b = self.rgb[i:i + 3]
        return (r << 16) | (g << 8) | b

    def row(self, y, x0, x1):
        start = ((y - self.y) * self.w + (x0 - self.x)) * 3
        return self.rgb[start:start + (x1 - x0) * 3]

    def reduced(self, scale):
        """This picture of an output's own pixels at scale (the coordinates
        the layout's by scale) one pixel a layout pixel: a block's colour
        where its pixels are one colour, else the first that differs from
        its top left one, so that a pixel unlike the rest always shows."""
        w, h = self.w // scale, self.h // scale
        rows = []
        for y in range(h):
            band = [self.rgb[(y * scale + i) * self.w * 3:(y * scale + i + 1) * self.w * 3]
                    for i in range(scale)]
            out = bytearray(w * 3)
            for x in range(w):
                block = [row[(x * scale + j) * 3:(x * scale + j + 1) * 3]
                         for row in band for j in range(scale)]
                out[x * 3:x * 3 + 3] = next((b for b in block if b != block[0]), block[0])
            rows.append(bytes(out))
        return Picture(self.x // scale, self.y // scale, w, h, b"".join(rows))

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

    def save_png(self, path, indexed=False):
        """Writes the picture as an 8-bit RGB PNG; indexed, as a PNG with a
        palette where it has at most 256 colours (a smaller file)."""
        stride = self.w * 3
        rows = [self.rgb[y * stride:(y + 1) * stride] for y in range(self.h)]
        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)
        palette = b""
        if indexed:
            pixels = [self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)]
            colours = sorted(set(pixels))
            if len(colours) <= 256:
                index = {c: i for i, c in enumerate(colours)}
                rows = [bytes(index[p] for p in pixels[y * self.w:(y + 1) * self.w])
                        for y in range(self.h)]
                header = struct.pack(">IIBBBBB", self.w, self.h, 8, 3, 0, 0, 0)
                palette = b"".join(colours)
        raw = b"".join(b"\x00" + row for row in rows)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      (chunk(b"PLTE", palette) if palette else b"") +
                      chunk(b"IDAT", zlib.compress(raw, 9 if palette else 6)) +
                      chunk(b"IEND", b""))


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


def longest_run(xs):
    """The longest run of consecutive numbers in the sorted list xs."""
    runs, current = [], []
    for x in xs:
        if current and x != current[-1] + 1:
            runs.append(current)
            current = []
        current.append(x)
    runs.append(current)
    return max(runs, key=len)


class Window:
    """One line of `screen_probe windows`: a top-level client window."""

    def __init__(self, line):
        parts = line.split("\t", 9)
        self.id = parts[0]
        self.viewable = parts[1] == "1"
        self.wm_state = int(parts[2])
        self.pid = int(parts[3])
        self.rect = Rect(*(int(v) for v in parts[4:8]))
        self.states = set() if parts[8] == "-" else set(parts[8].split(","))
        self.title = parts[9] if len(parts) > 9 else ""

    @classmethod
    def of(cls, id_, viewable, pid, rect, states, title):
        """A window described otherwise than by screen_probe (a Wayland view)."""
        window = cls.__new__(cls)
        window.id, window.viewable, window.wm_state, window.pid = id_, viewable, 1, pid
        window.rect, window.states, window.title = rect, states, title
        return window

    def __repr__(self):
        return (f"<{self.id} '{self.title}' {self.rect} viewable={int(self.viewable)} "
                f"wm_state={self.wm_state} {sorted(self.states)}>")


class ScreenProbe:
    """screen_probe run against one display (the DISPLAY in env)."""

    def __init__(self, path, env):
        self.path, self.env = path, env

    def _run(self, *args, timeout=20):
        return subprocess.run([self.path, *(str(a) for a in args)], env=self.env,
                              capture_output=True, timeout=timeout)

    def grab(self, rect):
        done = self._run("grab", rect.x, rect.y, rect.w, rect.h)
        if done.returncode != 0 or len(done.stdout) != rect.w * rect.h * 3:
            raise Failure(f"screen_probe grab failed: {done.stderr.decode().strip()}")
        return Picture(rect.x, rect.y, rect.w, rect.h, done.stdout)

    def windows(self):
        done = self._run("windows")
        if done.returncode != 0:
            raise Failure(f"screen_probe windows failed ({done.returncode}): "
                          f"{done.stderr.decode().strip()}")
        return [Window(line) for line in done.stdout.decode(errors="replace").splitlines() if line]

    def wait_managed(self, timeout_ms):
        """Maps a window of the probe's own and waits until a window manager
        manages it; returns what went wrong, or None."""
        done = self._run("managed", timeout_ms, timeout=timeout_ms / 1000 + 10)
        return None if done.returncode == 0 else done.stderr.decode().strip()
