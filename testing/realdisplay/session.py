"""A private X session: an Xvfb of its own, resources, a window manager.

    Session(probe, workdir, width=1280, height=800, depth=24, dpi=96, wm="none",
            server="xvfb")

Xvfb picks a free display itself (-displayfd), so that runs side by side never
share a screen. server="xorg-dummy" runs Xorg with its dummy video driver
instead, for what Xvfb does not keep (a CRTC's gamma ramp: Xvfb reads back
memory it has let go); Xorg starts so for root only, else the case is skipped. Options for later needs (RandR modes, monitors, depths) go
through xvfb_args and the session's own run() of xrandr and the like."""

import ctypes
import os
import shutil
import signal
import subprocess

from .checks import Failure, Skip, check
from .picture import Rect, ScreenProbe

# openbox is the session's own; the other desktops' window managers come
# from desktops.py.
WINDOW_MANAGERS = ("none", "openbox")


def known_window_managers():
    from .desktops import WINDOW_MANAGER_COMMANDS
    return ("none", *WINDOW_MANAGER_COMMANDS)

# One screen of one mode, no input devices: what the program needs of it.
XORG_DUMMY = """Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth {depth}
    SubSection "Display"
        Depth {depth}
        Modes "{width}x{height}"
        Virtual {width} {height}
    EndSubSection
EndSection
"""


def die_with_parent():
    """Run in each child before exec: it gets SIGTERM when this runner dies,
    however it dies, so that no server or program outlives a killed test."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def clean_environment(platform="xcb"):
    """This process's environment without any way to the caller's desktop;
    QT_QPA_PLATFORM is platform (left unset for None)."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QT_", "XDG_", "DISPLAY", "WAYLAND", "XAUTHORITY", "DBUS_",
                                "GTK_", "XMODIFIERS", "SESSION_MANAGER"))}
    if platform is not None:
        env["QT_QPA_PLATFORM"] = platform
    return env


class Session:
    """Xvfb with Xft.dpi set (unless dpi is None) and, for wm="openbox",
    openbox managing windows (any other of desktops.WINDOW_MANAGER_COMMANDS
    started by desktops.py); env is what every program on it gets.

    extra_env goes into that environment before anything starts;
    xvfb_args go to Xvfb after the screen's definition."""

    def __init__(self, probe, workdir, width=1280, height=800, depth=24, dpi=96, wm="none",
                 extra_env=None, xvfb_args=(), platform="xcb", server="xvfb"):
        check(wm in known_window_managers(), f"unknown window manager {wm!r}")
        self.screen = (width, height)
        self.depth = depth
        self.dpi = dpi
        self.wm = wm
        self.workdir = workdir
        self.procs = []
        self.xvfb = None
        self.display = None
        self.env = clean_environment(platform)
        runtime = os.path.join(workdir, "runtime")
        config = os.path.join(workdir, "config")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(config)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["XDG_CONFIG_HOME"] = config
        self.env["XDG_CACHE_HOME"] = os.path.join(workdir, "cache")
        self.env.update(extra_env or {})
        self.probe = ScreenProbe(probe, self.env)
        try:
            if server == "xorg-dummy":
                self._start_xorg_dummy()
            else:
                self._start_xvfb(list(xvfb_args))
            if dpi is not None:
                self.run(["xrdb", "-merge"], input_text=f"Xft.dpi: {dpi}\n")
                resources = self.run(["xrdb", "-query"])
                check(f"Xft.dpi:\t{dpi}" in resources,
                      f"xrdb did not take Xft.dpi: {resources!r}")
            if wm == "openbox":
                self._start_openbox()
            elif wm != "none":
                from .desktops import start_window_manager
                start_window_manager(self, wm)
        except BaseException:
            self.close()
            raise

    def command(self, argv):
        """argv as run on this display (a Wayland session runs it as another user)."""
        return list(argv)

    def can_run(self, path):
        return os.access(path, os.X_OK)

    def runnable(self, path):
        """The programs run as this user: path as it is."""
        return path

    def pointer_areas(self):
        """Where the pointer may stand in a picture: nowhere, an X server's
        pictures never hold it."""
        return []

    def log(self, name):
        return open(self.log_path(name), "ab")

    def log_path(self, name):
        return os.path.join(self.workdir, name + ".log")

    def _start_xvfb(self, extra):
        width, height = self.screen
        self._start_server(["Xvfb", "-screen", "0", f"{width}x{height}x{self.depth}", *extra,
                            "-noreset", "-nolisten", "tcp", "-br"])

    def _start_xorg_dummy(self):
        if os.geteuid() != 0 or not shutil.which("Xorg"):
            raise Skip("Xorg with the dummy driver starts for root only, where it is installed")
        width, height = self.screen
        config = os.path.join(self.workdir, "xorg-dummy.conf")
        with open(config, "w") as out:
            out.write(XORG_DUMMY.format(width=width, height=height, depth=self.depth))
        configdir = os.path.join(self.workdir, "xorg.conf.d")
        os.makedirs(configdir)
        self._start_server(["Xorg", "-config", config, "-configdir", configdir, "-noreset",
                            "-nolisten", "tcp", "-logfile", self.log_path("xorg"),
                            "-novtswitch", "-sharevts"])

    def _start_server(self, argv):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            [argv[0], "-displayfd", str(write_end), *argv[1:]],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log("xvfb"),
            env=self.env, preexec_fn=die_with_parent)
        self.xvfb = xvfb
        self.procs.append(xvfb)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)  # blocks until Xvfb is ready, or EOF if it died
                if not chunk:
                    break
                number += chunk
        check(number.strip().isdigit(), f"{argv[0]} did not start (exit {xvfb.poll()})")
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def _start_openbox(self):
        self.procs.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=self.log("openbox"), preexec_fn=die_with_parent))

        # Openbox announces itself before it takes new windows in hand; a window
        # of our own that it manages shows that it does.
        problem = self.probe.wait_managed(10000)
        check(problem is None, f"openbox did not start: {problem}")

    def run(self, argv, input_text=None, timeout=20):
        """Runs a client of this display to its end; returns its output."""
        done = subprocess.run(argv, env=self.env, input=input_text, capture_output=True,
                              text=True, timeout=timeout)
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
        return self.probe.grab(rect or Rect(0, 0, *self.screen))

    def windows(self):
        return self.probe.windows()

    # ---- the selections, through xclip

    def serve_selection(self, selection, text):
        """xclip owns the selection ("clipboard" or "primary") with text, and
        stays behind to serve it until another owner takes it."""
        subprocess.run(["xclip", "-i", "-selection", selection], input=text.encode(),
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=20, check=True)

    def selection_text(self, selection):
        """The selection's text as its owner gives it, or None where none
        owns it."""
        done = subprocess.run(["xclip", "-o", "-selection", selection], env=self.env,
                              capture_output=True, timeout=20)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None

    # ---- real input through XTEST

    def xdotool(self, *args):
        self.run(["xdotool", *(str(a) for a in args)])

    def key(self, *keys):
        self.xdotool("key", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "1", text)

    def click(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", x, y, "click", "--repeat", repeat, "--delay", 40, button)
