"""The end-to-end cases, one module per group, each case one function that
@case registers under its name (the ctest entry is e2e.<wm>.<name>).

    registry   @case, the Fixture a case gets, start_program()
    window     the window as it starts; the controls by keys and by mouse
    error_box  typed levels and the error box
    text_box   the text box by mouse, its menu, a long text in it (on sway too),
               at a large font and at sway's scale 2
    ending     the double-click that ends the program, SIGTERM, -iconic
    field      the field at large sizes and after an expose
    screens    modes, monitors, depth, the pointer over the field
    presses    press pairs and modified input
    panel      the output's properties: the panel's depth, range and mode
    wayland    the program native on sway: the field, the box, exits, the pointer

Adding a case:

 1. Write a function of one argument, the Fixture `fx`, in the module of its
    group (a new group is a new module here, added to the import below).
    Its docstring says in one line what the program must do.
 2. Put @case() above it. It runs under both window managers ("none" and
    "openbox") on a 1280x800 screen at 96 dpi; @case(wms=("none",)),
    @case(screen=(W, H)), @case(dpi=120) change that (wms takes any window
    manager of realdisplay.desktops.WINDOW_MANAGER_COMMANDS: i3, icewm,
    evilwm, fluxbox, xfwm4; one that cannot start here skips the case with
    exit 77; wms=("sway",) runs it on Wayland, under sway headless), and
    several @case
    lines with name="..." register the same function under several names.
 3. Drive the program through what the fixture holds: start_program(fx)
    starts it and waits for the grey field; fx.session sends real input
    (key, type_text, click, xdotool) and reads the screen back (grab);
    the Program it returns keeps the model of what it should show
    (set_level, wait_field, barrier, wait_box).
 4. Fail with check(condition, message) or raise Failure; wait with
    poll(function, seconds, what) against a deadline, never a fixed sleep.
    Raise Skip(...) (realdisplay.checks) when what the case needs is not to
    be had here.
 5. `cmake --build build` reads the list of cases again (CMake takes it
    from `fendral_e2e.py --list` and re-runs when a file here changes);
    then `ctest --test-dir build -R e2e.none.<name>` runs the new case.
"""

from . import window, error_box, text_box, ending, field, screens, presses, panel, wayland  # noqa: F401 (register)
from .registry import CASES

__all__ = ["CASES"]
