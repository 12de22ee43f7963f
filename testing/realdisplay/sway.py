"""A private Wayland session: sway headless, as a normal user.

    SwaySession(probe, workdir, width=1280, height=800)

The same face as Session (env, screen, run, grab, windows, key, type_text,
click, serve_selection, selection_text, close), on sway 1.7 with the headless backend and the pixman
renderer, no input devices of the machine's. Sway refuses to run as root:
where the tests run as root, the compositor and every client of it run as
the system user fendral-test (made when missing), dropped to with setpriv,
in a runtime folder of their own.

Keys come from wtype (a `wtype -s` keyboard is held from the start, so that
the seat has a keyboard before any program starts); the pointer is a
virtual one held by wlr_pointer (built beside screen_probe), moved and
pressed through sway's IPC (`swaymsg seat seat0 cursor ...`); the screen is
read back by grim, with the pointer drawn in where asked (grim -c); the
CLIPBOARD and PRIMARY selections are served and read by wl-clipboard's
wl-copy and wl-paste, through sway's data control."""

import json
import os
import pwd
import shutil
import signal
import subprocess

from .checks import Failure, Skip, check, poll
from .picture import Picture, Rect, Window
from .session import clean_environment, die_with_parent

USER = "fendral-test"
OUTPUT = "HEADLESS-1"

CONFIG = """output {output} mode --custom {width}x{height}@60Hz
default_border none
xwayland disable
"""

# xdotool's names of modifiers as wtype takes them
MODIFIERS = {"ctrl": "ctrl", "control": "ctrl", "shift": "shift", "alt": "alt", "super": "logo"}
BUTTONS = {1: "button1", 2: "button2", 3: "button3"}


def account():
    """The uid and gid the session runs as: ours, or fendral-test's for root
    (made here where missing; runs side by side may race to make it)."""
    if os.geteuid() != 0:
        return None

    def made():
        try:
            return True, pwd.getpwnam(USER)
        except KeyError:
            done = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir",
                                   "/nonexistent", "--shell", "/usr/sbin/nologin", USER],
                                  capture_output=True, text=True)
            return False, done.stderr.strip()

    try:
        entry = poll(made, 10, f"the user {USER} for sway", interval=0.2)
    except Failure as failure:
        raise Skip(str(failure)) from None
    return entry.pw_uid, entry.pw_gid


class SwaySession:
    wm = "sway"
    dpi = None
    depth = 24
    # the output's scale (set_scale)
    scale = 1

    def __init__(self, probe, workdir, width=1280, height=800, extra_env=None, **_ignored):
        for tool in ("sway", "swaymsg", "wtype", "grim"):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed")
        self.screen = (width, height)
        self.workdir = workdir
        self.procs = []
        self.probe_path = probe
        self.ids = account()
        self.env = clean_environment("wayland")
        self.runtime = os.path.join(workdir, "runtime")
        # A Wayland socket's path (runtime/wayland-N.lock, the longest) must
        # fit a socket address, 108 bytes: past it sway cannot start.
        socket = os.path.join(self.runtime, "wayland-32.lock")
        check(len(socket.encode()) < 108,
              f"the session's folder {workdir} is too long a path for sway's socket "
              f"(a shorter case name makes it shorter)")
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(os.path.join(workdir, "config"))
        os.makedirs(os.path.join(workdir, "cache"))
        self.config = os.path.join(workdir, "sway.config")
        with open(self.config, "w") as out:
            out.write(CONFIG.format(output=OUTPUT, width=width, height=height))
        if self.ids:
            # the run's folder only to pass through, the session's the user's own
            parent = os.path.dirname(workdir)
            os.chmod(parent, os.stat(parent).st_mode | 0o111)
            for root, dirs, files in os.walk(workdir):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(name, *self.ids)
        self.env.update({"XDG_RUNTIME_DIR": self.runtime, "HOME": self.runtime,
                         "XDG_CONFIG_HOME": os.path.join(workdir, "config"),
                         "XDG_CACHE_HOME": os.path.join(workdir, "cache")})
        self.env.update(extra_env or {})
        self._readable_suppressions()
        self.display = None
        try:
            self._start_sway()
            self.holders = [self.spawn(["wtype", "-s", "86400000", "-k", "Shift_L"], "wtype"),
                            self._hold_pointer()]
            poll(self._seat_complete, 10, "the seat to have a keyboard and a pointer")
            # The pointer starts in the bottom right corner, out of the way.
            self.move(width - 1, height - 1)
        except BaseException:
            self.close()
            raise

    # ---- processes as the session's user

    def command(self, argv):
        """argv as run by the session's user."""
        if not self.ids:
            return list(argv)
        uid, gid = self.ids
        return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups",
                "--pdeathsig=TERM", "--", *argv]

    def spawn(self, argv, log, env=None, **options):
        """argv started as the session's user, its standard error in log."""
        options.setdefault("stdout", subprocess.DEVNULL)
        with self.log(log) as err:
            proc = subprocess.Popen(self.command(argv), env=env or self.env, stderr=err,
                                    preexec_fn=die_with_parent, **options)
        self.procs.append(proc)
        return proc

    def log(self, name):
        return open(self.log_path(name), "ab")

    def log_path(self, name):
        return os.path.join(self.workdir, name + ".log")

    def run(self, argv, input_text=None, timeout=20, binary=False):
        done = subprocess.run(self.command(argv), env=self.env, input=input_text,
                              capture_output=True, text=not binary, timeout=timeout)
        if done.returncode != 0:
            err = done.stderr.decode(errors="replace") if binary else done.stderr
            raise Failure(f"{' '.join(argv)} failed ({done.returncode}): {err.strip()}")
        return done.stdout

    def can_run(self, path):
        """Whether the session's user may run the program file at path."""
        return self._may(path, "-x")

    def _may(self, path, test):
        return subprocess.run(self.command(["test", test, path]), env=self.env).returncode == 0

    def runnable(self, path):
        """path, or where the session's user cannot reach it (a build in a
        private folder), a copy of that file of the same name in the
        session's own folder."""
        return self._reachable(path, "-x")

    def _reachable(self, path, test):
        if self._may(path, test):
            return path
        folder = os.path.join(self.workdir, "bin")
        os.makedirs(folder, exist_ok=True)
        copy = os.path.join(folder, os.path.basename(path))
        shutil.copy2(path, copy)
        if self.ids:
            os.chown(folder, *self.ids)
            os.chown(copy, *self.ids)
        return copy

    def _readable_suppressions(self):
        """The sanitizers' suppression files the environment names, as the
        session's user can read them (copied where it cannot)."""
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if not self.env.get(name):
                continue
            parts = []
            for part in self.env[name].split(":"):
                key, _, value = part.partition("=")
                if key == "suppressions" and value:
                    part = f"{key}={self._reachable(value, '-r')}"
                parts.append(part)
            self.env[name] = ":".join(parts)

    def _start_sway(self):
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                   WLR_LIBINPUT_NO_DEVICES="1")
        self.sway = self.spawn(["sway", "-c", self.config], "sway", env=env)

        def sockets():
            if self.sway.poll() is not None:
                raise Skip(f"sway cannot start here (exit {self.sway.returncode}): "
                           f"{self._tail('sway')}")
            names = os.listdir(self.runtime)
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return bool(display and ipc), names

        poll(sockets, 20, "sway's Wayland and IPC sockets")
        names = os.listdir(self.runtime)
        self.display = next(n for n in names if n.startswith("wayland-") and
                            not n.endswith(".lock"))
        self.env["WAYLAND_DISPLAY"] = self.display
        self.env["SWAYSOCK"] = os.path.join(self.runtime,
                                            next(n for n in names if n.startswith("sway-ipc.")))
        poll(lambda: (self.output_size() == self.screen, self.output_size()), 10,
             f"{OUTPUT} to be {self.screen[0]}x{self.screen[1]}")

    def _hold_pointer(self):
        tool = self.runnable(os.path.join(os.path.dirname(self.probe_path), "wlr_pointer"))
        proc = self.spawn([tool], "wlr_pointer", stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = proc.stdout.readline().decode().strip()
        check(line == "ready", f"wlr_pointer did not start: {line!r} {self._tail('wlr_pointer')}")
        return proc

    def _seat_complete(self):
        seats = self.ipc("get_seats")
        types = {d["type"] for d in seats[0]["devices"]}
        return {"keyboard", "pointer"} <= types, types

    def _tail(self, log):
        try:
            with open(self.log_path(log), errors="replace") as text:
                return text.read()[-1500:]
        except OSError:
            return ""

    def close(self):
        for proc in reversed(self.procs):
            if proc.stdin:
                proc.stdin.close()
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            if proc.stdout:
                proc.stdout.close()

    # ---- sway's IPC

    def swaymsg(self, *command):
        """Runs one sway command; fails where sway says it did not succeed."""
        answers = json.loads(self.run(["swaymsg", "--raw", " ".join(str(c) for c in command)]))
        check(all(a.get("success") for a in answers), f"swaymsg {command}: {answers}")

    def ipc(self, kind):
        return json.loads(self.run(["swaymsg", "--raw", "-t", kind]))

    def outputs(self):
        return [o for o in self.ipc("get_outputs") if o.get("active")]

    def output_size(self):
        for output in self.outputs():
            if output["name"] == OUTPUT:
                return output["rect"]["width"], output["rect"]["height"]
        return None

    def set_mode(self, width, height, output=OUTPUT):
        """The output's mode W x H; the session's screen follows."""
        self.swaymsg("output", output, "mode", "--custom", f"{width}x{height}@60Hz")
        poll(lambda: (self.output_size() == (width, height), self.output_size()), 10,
             f"{output} to be {width}x{height}")
        self.screen = (width, height)
        self.pointer = (min(self.pointer[0], width - 1), min(self.pointer[1], height - 1))

    def set_scale(self, scale, output=OUTPUT):
        """The output's scale (an integer); the session's screen, in logical
        pixels, follows."""
        mode = next(o["current_mode"] for o in self.outputs() if o["name"] == output)
        self.swaymsg("output", output, "scale", scale)
        size = (mode["width"] // scale, mode["height"] // scale)

        def scaled():
            found = [(o["scale"], o["rect"]["width"], o["rect"]["height"])
                     for o in self.outputs() if o["name"] == output]
            return found == [(scale, *size)], found

        poll(scaled, 10, f"{output} to be at scale {scale}")
        self.screen = size
        self.scale = scale
        self.pointer = (min(self.pointer[0], size[0] - 1), min(self.pointer[1], size[1] - 1))

    # ---- reading the screen

    def pointer_areas(self):
        """Where the pointer's image may stand. Sway draws the pointer into
        every picture grim takes (a headless output has no cursor plane), where
        an X server's picture never holds it: the field is compared outside
        this, and the pointer's own cases look at it here."""
        x, y = self.pointer
        return [Rect(x - 8, y - 8, 48, 48)]

    def grab(self, rect=None, cursor=False, scale=None):
        """The rectangle of the layout (sway's logical pixels) as a picture.
        By default one pixel a logical pixel, whatever the output's scale;
        with scale (the output's), its own pixels, the picture's coordinates
        those of the layout by scale."""
        rect = rect or Rect(0, 0, *self.screen)
        if scale is None:
            if self.scale == 1:
                return self._grab(rect, cursor, 1)
            return self._grab(rect, cursor, self.scale).reduced(self.scale)
        return self._grab(rect, cursor, scale)

    def _grab(self, rect, cursor, scale):
        argv = ["grim", "-t", "ppm", "-s", str(scale),
                "-g", f"{rect.x},{rect.y} {rect.w}x{rect.h}"]
        data = self.run(argv + (["-c"] if cursor else []) + ["-"], binary=True)
        fields = data.split(maxsplit=4)
        w, h = rect.w * scale, rect.h * scale
        check(fields[0] == b"P6" and int(fields[1]) == w and int(fields[2]) == h
              and fields[3] == b"255", f"grim gave no {rect} picture: {data[:20]!r}")
        rgb = fields[4]
        check(len(rgb) == w * h * 3, f"grim's picture of {rect} is short")
        return Picture(rect.x * scale, rect.y * scale, w, h, rgb)

    def windows(self):
        """The views in sway's tree, as screen_probe lists X windows."""
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                r = node["rect"]
                states = {"_NET_WM_STATE_FULLSCREEN"} if node.get("fullscreen_mode") else set()
                found.append(Window.of(str(node["id"]), bool(node.get("visible")), node["pid"],
                                       Rect(r["x"], r["y"], r["width"], r["height"]), states,
                                       node.get("name") or ""))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.ipc("get_tree"))
        return found

    # ---- the selections, through wl-clipboard (sway's data control)

    def serve_selection(self, selection, text):
        """wl-copy owns the selection ("clipboard" or "primary") with text,
        and stays behind to serve it until another owner takes it."""
        if not shutil.which("wl-copy"):
            raise Skip("wl-copy (wl-clipboard) is not installed")
        argv = ["wl-copy", "--type", "text/plain;charset=utf-8"]
        subprocess.run(self.command(argv + (["--primary"] if selection == "primary" else [])),
                       input=text.encode(), env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20, check=True)

    def selection_text(self, selection):
        """The selection's text as its owner gives it, or None where none
        owns it."""
        if not shutil.which("wl-paste"):
            raise Skip("wl-paste (wl-clipboard) is not installed")
        argv = ["wl-paste", "--no-newline", "--type", "text/plain;charset=utf-8"]
        done = subprocess.run(self.command(argv + (["--primary"] if selection == "primary"
                                                   else [])),
                              env=self.env, capture_output=True, timeout=20)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None

    # ---- real input

    def key(self, *keys):
        argv = ["wtype"]
        for key in keys:
            *mods, name = key.split("+")
            mods = [MODIFIERS[m.lower()] for m in mods]
            for m in mods:
                argv += ["-M", m]
            argv += ["-k", name]
            for m in reversed(mods):
                argv += ["-m", m]
        self.run(argv)

    def type_text(self, text):
        self.run(["wtype", "-d", "1", "--", text])

    def move(self, x, y):
        self.swaymsg("seat seat0 cursor set", x, y)
        self.pointer = (x, y)

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        for _ in range(repeat):
            self.swaymsg("seat seat0 cursor press", BUTTONS[button])
            self.swaymsg("seat seat0 cursor release", BUTTONS[button])
