"""The cases' register and what every case gets: the @case decorator, the
Fixture passed to a case, and the program started as most cases start it."""

from realdisplay import runner
from realdisplay.expected import GREY, SCREEN
from realdisplay.program import Program


CASES = {}

# The window managers of the common desktops that cases of the field kept
# full screen run under (realdisplay.desktops starts those but openbox).
DESKTOP_WMS = ("openbox", "i3", "icewm", "evilwm", "fluxbox", "xfwm4")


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


class Fixture(runner.Run):
    """What a case gets: the session, the program file, the window manager,
    the artifacts folder, and the programs it started (stopped at the end)."""

    def __init__(self, args):
        super().__init__(args, f"e2e-{args.case}")
        self.wm = args.wm
        self.session = None


def entries():
    for name, (_, wms, screen, dpi) in CASES.items():
        for wm in wms:
            yield name, wm, screen, dpi
