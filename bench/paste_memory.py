#!/usr/bin/env python3
"""The memory a paste costs: fendral on its own Xvfb, a text of N bytes of
digits pasted into the text box (Ctrl+V) and refused, the error box closed
with Return. For each size it prints the resident set at rest before the
paste (idle), its peak over the whole run (VmHWM), and the resident set 2 s
after the box has closed.

    paste_memory.py --fendral build/fendral [--sizes 100k,1M,4M,16M]
                    [--runs 3] [--wm none|openbox]

The goal, judged at a paste of 16 MB: the peak at most 10 times the paste
over idle, and 2 s after the box has closed at most idle + 20 % of idle +
two bytes a pasted character (the text box keeps the refused text, in UTF-16;
the last column). The other sizes are shown, not judged.

Needs Xvfb, xclip and xdotool (openbox for --wm openbox). Every wait is a
poll against a deadline; the only fixed time is the 2 s the goal names.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


# The size the goal is set for; at smaller pastes the error box's own cost,
# the same for any paste, outweighs ten times the paste.
GOAL_SIZE = 16 * 1000 * 1000


def parse_size(text):
    units = {"k": 1000, "m": 1000 * 1000}
    text = text.strip().lower()
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


def mib(n):
    return n / (1024 * 1024)


def poll(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError(f"timed out waiting for {what}")


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} for {pid}")


class Display:
    def __init__(self, wm, size):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb")
        for name in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE"):
            self.env.pop(name, None)
        self.wm = None
        if wm == "openbox":
            self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            poll(lambda: self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").returncode == 0
                 and "window id" in self.run("xprop", "-root",
                                             "_NET_SUPPORTING_WM_CHECK").stdout,
                 20, "openbox")

    def run(self, *argv, data=None):
        return subprocess.run(list(argv), env=self.env, input=data, capture_output=True,
                              text=data is None or isinstance(data, str), timeout=120)

    def close(self):
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(10)


def visible_windows(display, pid):
    done = display.run("xdotool", "search", "--all", "--pid", str(pid), "--onlyvisible",
                       "--name", "")
    return [w for w in done.stdout.split() if w]


def settle(pid, seconds=0.5, timeout=20):
    """Waits until the resident set has stopped changing for `seconds`."""
    deadline = time.monotonic() + timeout
    last = status_kib(pid, "VmRSS")
    steady_since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = status_kib(pid, "VmRSS")
        if abs(now - last) > 64 * 1024:
            steady_since = time.monotonic()
            last = now
        elif time.monotonic() - steady_since >= seconds:
            return now
    return status_kib(pid, "VmRSS")


def one_run(args, size):
    display = Display(args.wm, args.screen)
    program = None
    clip = None
    stderr_file = tempfile.TemporaryFile()
    try:
        program = subprocess.Popen([args.fendral], env=display.env, stdout=subprocess.DEVNULL,
                                   stderr=stderr_file)
        poll(lambda: len(visible_windows(display, program.pid)) == 1, 30, "the window")
        idle = settle(program.pid)
        # xclip serves the CLIPBOARD until the program has read it.
        with tempfile.TemporaryFile() as data:
            data.write(b"9" * size)
            data.seek(0)
            clip = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-t",
                                     "UTF8_STRING"], env=display.env, stdin=data,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            clip.wait(60)
        poll(lambda: display.run("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS")
             .returncode == 0, 20, "xclip to own the CLIPBOARD")
        display.run("xdotool", "key", "Tab", "ctrl+v")
        poll(lambda: len(visible_windows(display, program.pid)) == 2, 120, "the error box")
        display.run("xdotool", "key", "Return")
        poll(lambda: len(visible_windows(display, program.pid)) == 1, 120,
             "the error box to close")
        time.sleep(2.0)  # the goal's own measure: 2 s after the box has closed
        if program.poll() is not None:
            stderr_file.seek(0)
            raise RuntimeError(f"fendral ended (exit code {program.returncode}) before the "
                               f"reading: {stderr_file.read().decode(errors='replace')[-2000:]}")
        after = status_kib(program.pid, "VmRSS")
        peak = status_kib(program.pid, "VmHWM")
        return idle, peak, after
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait()
        stderr_file.close()
        display.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fendral", required=True)
    parser.add_argument("--sizes", default="100k,1M,4M,16M")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--wm", choices=("none", "openbox"), default="none")
    parser.add_argument("--screen", default="1920x1080")
    args = parser.parse_args()
    sizes = [parse_size(s) for s in args.sizes.split(",")]
    print(f"paste and Return, {args.runs} runs each (medians), wm {args.wm}, "
          f"screen {args.screen}")
    print(f"{'paste':>8} {'idle MiB':>9} {'peak MiB':>9} {'peak-idle / paste':>18} "
          f"{'after 2 s MiB':>14} {'after-idle / paste':>19} {'2 s bound MiB':>14}")
    judged = None
    for size in sizes:
        runs = [one_run(args, size) for _ in range(args.runs)]
        idle = statistics.median(r[0] for r in runs)
        peak = statistics.median(r[1] for r in runs)
        after = statistics.median(r[2] for r in runs)
        # The text box keeps the refused text: two bytes a character.
        after_bound = 1.2 * idle + 2 * size
        print(f"{size:>8} {mib(idle):9.1f} {mib(peak):9.1f} {(peak - idle) / size:18.1f} "
              f"{mib(after):14.1f} {(after - idle) / size:19.2f} {mib(after_bound):14.1f}",
              flush=True)
        if size == GOAL_SIZE:
            judged = peak - idle <= 10 * size and after <= after_bound
    if judged is None:
        print(f"goal not judged: it is set for a paste of {GOAL_SIZE} bytes")
        return 0
    print(f"goal at {GOAL_SIZE} bytes " + ("met" if judged else "missed"))
    return 0 if judged else 1

if __name__ == "__main__":
    sys.exit(main())
