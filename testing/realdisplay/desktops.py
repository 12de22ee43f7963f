"""Window managers and compositors of the common desktops, started on a
session beside (or instead of) its openbox, each waited for until it does
its work; a case that needs one that cannot start here is skipped.

    start_compositor(session, ["picom", "--backend", "xrender", ...])
    start_window_manager(session, "i3")     # or "icewm", "evilwm", "fluxbox", "xfwm4"
    selection_owner(session, "_NET_WM_CM_S0")
    start_map_dropper(session, 2)           # drops the first two map requests

Each runs as long as the session, which ends it."""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import time

if __package__:
    from .checks import Skip, check, poll
    from .session import die_with_parent
else:  # run as a script: the map-dropping window manager only
    def check(condition, message):
        assert condition, message

# How each window manager is started on a session of its own: no
# configuration of the user's, no session manager, no panel unless asked.
WINDOW_MANAGER_COMMANDS = {
    "openbox": ["openbox", "--sm-disable"],
    "i3": ["i3", "-c", "{config}/i3.conf"],
    "icewm": ["icewm", "--replace"],
    "evilwm": ["evilwm", "-fn", "fixed"],
    "fluxbox": ["fluxbox", "-rc", "{config}/fluxbox-init"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
}

# i3 with its bar at the bottom, as it comes, and nothing else of the
# user's: no start-up programs, no key bindings the cases could hit.
I3_CONFIG = """font pango:monospace 8
bar {
    position bottom
    status_command true
}
"""

# fluxbox with a style overlay that sets no wallpaper. Debian's fluxbox
# rewrites the init file as its own defaults all the same, so its style
# still sets one, and fbsetbg, where the image viewer fails, brings up a
# message window of its own over the field now and then, at start or at
# a change of the screen. So fluxbox finds an fbsetbg of the session's own
# first, which sets nothing and says nothing; the cases that change the
# screen leave fluxbox out all the same.
FLUXBOX_INIT = "session.styleOverlay: {config}/fluxbox-overlay\n"
FLUXBOX_OVERLAY = "background: none\n"
FLUXBOX_SETBG = "#!/bin/sh\nexit 0\n"


def _xlib():
    name = ctypes.util.find_library("X11")
    check(name is not None, "libX11 is not to be found")
    lib = ctypes.CDLL(name)
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XGetSelectionOwner.restype = ctypes.c_ulong
    lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


def selection_owner(session, selection):
    """The window that owns the X selection on the session's display, 0 for none."""
    lib = _xlib()
    display = lib.XOpenDisplay(session.display.encode())
    check(display, f"cannot open {session.display}")
    try:
        return lib.XGetSelectionOwner(display, lib.XInternAtom(display, selection.encode(), 0))
    finally:
        lib.XCloseDisplay(display)


def _start(session, argv, name, home=None, path_first=None):
    if not shutil.which(argv[0]):
        raise Skip(f"{argv[0]} is not installed")
    env = dict(session.env, HOME=home) if home else session.env
    if path_first:
        env = dict(env, PATH=path_first + os.pathsep + env.get("PATH", os.defpath))
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=session.log(name), preexec_fn=die_with_parent)
    session.procs.append(proc)
    return proc


def start_compositor(session, argv, timeout=10):
    """A compositing manager, once it owns the screen's compositing selection."""
    proc = _start(session, argv, os.path.basename(argv[0]))

    def owning():
        if proc.poll() is not None:
            raise Skip(f"{argv[0]} ended at start with {proc.returncode}")
        return selection_owner(session, "_NET_WM_CM_S0") != 0, "no owner of _NET_WM_CM_S0"

    poll(owning, timeout, f"{argv[0]} to take the compositing selection")
    return proc


def start_session_bus(session):
    """A private session bus for the session's programs (xfwm4 reads its
    settings through xfconfd, which the bus starts)."""
    if not shutil.which("dbus-daemon"):
        raise Skip("dbus-daemon is not installed")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                           env=session.env, stdout=subprocess.PIPE, stderr=session.log("dbus"),
                           text=True, preexec_fn=die_with_parent)
    session.procs.append(bus)
    address = bus.stdout.readline().strip()
    check(address, f"dbus-daemon did not start (exit {bus.poll()})")
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address


# Those that need a session bus to start.
NEEDS_BUS = ("xfwm4",)


def start_window_manager(session, name, timeout=10):
    """A window manager by name (WINDOW_MANAGER_COMMANDS), once it manages a
    window of the probe's own."""
    config = os.path.join(session.workdir, "wm-config")
    os.makedirs(config, exist_ok=True)
    files = {"i3": {"i3.conf": I3_CONFIG},
             "fluxbox": {"fluxbox-init": FLUXBOX_INIT, "fluxbox-overlay": FLUXBOX_OVERLAY}}
    for file_name, text in files.get(name, {}).items():
        with open(os.path.join(config, file_name), "w") as out:
            out.write(text.replace("{config}", config))
    if name in NEEDS_BUS and "DBUS_SESSION_BUS_ADDRESS" not in session.env:
        start_session_bus(session)
    path_first = None
    if name == "fluxbox":
        path_first = os.path.join(config, "bin")
        os.makedirs(path_first, exist_ok=True)
        setbg = os.path.join(path_first, "fbsetbg")
        with open(setbg, "w") as out:
            out.write(FLUXBOX_SETBG)
        os.chmod(setbg, 0o755)
    argv = [part.format(config=config) for part in WINDOW_MANAGER_COMMANDS[name]]
    # a home of its own: what it writes there of its own settings stays in the session
    proc = _start(session, argv, name, home=config, path_first=path_first)
    started = time.monotonic()
    problem = session.probe.wait_managed(int(timeout * 1000))
    if problem is not None and proc.poll() is not None:
        raise Skip(f"{name} ended at start with {proc.returncode}")
    check(problem is None, f"{name} did not start in {time.monotonic() - started:.1f} s: "
                           f"{problem}")
    return proc


# ---- a window manager that drops map requests

MAP_REQUEST = 20
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20


class _MapRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong)]


CONFIGURE_REQUEST = 23


class _ConfigureRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("above", ctypes.c_ulong), ("detail", ctypes.c_int),
                ("value_mask", ctypes.c_ulong)]


class _WindowChanges(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("sibling", ctypes.c_ulong), ("stack_mode", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map_request", _MapRequestEvent),
                ("configure_request", _ConfigureRequestEvent), ("pad", ctypes.c_long * 24)]


def _drop_maps(drops):
    """Takes the screen's map requests as a window manager does, drops the
    first `drops` of them (all for a negative number) and maps the window of
    each later one. Prints "ready" once it holds the screen."""
    lib = _xlib()
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    lib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XConfigureWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint,
                                     ctypes.POINTER(_WindowChanges)]
    display = lib.XOpenDisplay(None)
    lib.XSelectInput(display, lib.XDefaultRootWindow(display), SUBSTRUCTURE_REDIRECT_MASK)
    lib.XSync(display, 0)
    print("ready", flush=True)
    seen = 0
    event = _Event()
    while True:
        lib.XNextEvent(display, ctypes.byref(event))
        if event.type == CONFIGURE_REQUEST:
            # sizes and places as asked
            request = event.configure_request
            changes = _WindowChanges(request.x, request.y, request.width, request.height,
                                     request.border_width, request.above, request.detail)
            lib.XConfigureWindow(display, request.window, request.value_mask & 0x7F,
                                 ctypes.byref(changes))
            lib.XFlush(display)
            continue
        if event.type != MAP_REQUEST:
            continue
        seen += 1
        if 0 <= drops < seen:
            lib.XMapWindow(display, event.map_request.window)
            lib.XFlush(display)


def start_map_dropper(session, drops):
    """A window manager that drops the first `drops` map requests (every one
    for -1) and maps the windows of the later ones; it names itself nowhere."""
    proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "drop-maps", str(drops)],
                            env=session.env, stdout=subprocess.PIPE,
                            stderr=session.log("map-dropper"), text=True,
                            preexec_fn=die_with_parent)
    session.procs.append(proc)
    check(proc.stdout.readline().strip() == "ready",
          f"the map-dropping window manager did not start (exit {proc.poll()})")
    return proc


if __name__ == "__main__" and sys.argv[1:2] == ["drop-maps"]:
    _drop_maps(int(sys.argv[2]))
