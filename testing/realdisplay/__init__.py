"""Drives the real fendral program on a real X server, for the end-to-end
cases, the stress run, the bad-environment run, the package's smoke test and
the screenshot script.

    checks    Failure, check() and poll(): every wait polls against a deadline
    expected  what the program should show: layout, presets, field colours
    picture   the screen read back through screen_probe (XGetImage), and PNGs
    session   a private Xvfb (-displayfd), Xft.dpi, openbox, a clean environment
    sway      a private sway headless as a normal user: wtype, swaymsg, grim
    desktops  the common desktops' window managers and compositors, a private
              bus for xfwm4, a window manager that drops map requests
    program   one run of the program, with a model of the state it should be in
    screens   RandR modes and monitors held for a session, the pointer's shape
    runner    the command line, clean-up and report that every script shares
"""
