"""What every real-display script shares: its command line, one private
folder per run, the clean-up of everything it started, and how it reports.

    parser = runner.parser(__doc__, cases=True)   # --list --case --program --probe --artifacts
    args = parser.parse_args()
    run = runner.Run(args, "e2e-NAME")
    sys.exit(runner.execute(run, body, failure_shot=PATH))

execute() gives 0 when body(run) returned, 1 on a Failure (the program did
wrong), 77 on a Skip (what the case needs is not to be had here), 2 on any
other exception (a fault of the harness itself)."""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time
import traceback

from .checks import SKIPPED, Failure, Skip
from .program import Program
from .session import Session
from .sway import SwaySession

LOGS = ("fendral", "openbox", "xvfb", "sway", "wtype", "wlr_pointer")


def parser(doc, cases=False):
    """The arguments every script takes; with cases, --list and --case too."""
    result = argparse.ArgumentParser(description=doc.strip().splitlines()[0])
    if cases:
        result.add_argument("--list", action="store_true", help="print the cases, one a line")
        result.add_argument("--case")
    result.add_argument("--program", help="the fendral program file")
    result.add_argument("--probe", help="screen_probe, which reads the screen back")
    result.add_argument("--artifacts", help="folder for screenshots and logs")
    return result


def require_case(parser_, args, cases):
    if args.case not in cases or not args.program or not args.probe:
        parser_.error("--case NAME, --program and --probe are needed")


class Run:
    """One run of a script: its arguments, a private folder, and the sessions
    and programs it started, which close() ends."""

    def __init__(self, args, name):
        self.args = args
        self.name = name
        self.program = os.path.abspath(args.program) if args.program else None
        self.probe = os.path.abspath(args.probe) if args.probe else None
        self.artifacts = args.artifacts
        if self.artifacts:
            os.makedirs(self.artifacts, exist_ok=True)
        self.workdir = tempfile.mkdtemp(prefix=f"fendral-{name}-")
        self.sessions = []
        self.programs = []

    def open_session(self, **options):
        """A new Session (options as Session takes them) in a folder of its own;
        wm="sway" gives a SwaySession, a Wayland one, instead."""
        workdir = tempfile.mkdtemp(prefix="session-", dir=self.workdir)
        if options.get("wm") == "sway":
            session = SwaySession(self.probe, workdir, **options)
        else:
            session = Session(self.probe, workdir, **options)
        self.sessions.append(session)
        return session

    def start(self, session, args=(), program=None, stderr_path=None):
        """Starts the program (or another program file) on session."""
        app = Program(session, program or self.program, args, stderr_path)
        self.programs.append(app)
        return app

    def save_screen(self, path):
        """The screen of the last session opened, as a PNG, if it still answers."""
        for session in reversed(self.sessions):
            try:
                session.grab().save_png(path)
                return True
            except Exception:  # the screen may be gone already
                return False
        return False

    def print_logs(self):
        for session in self.sessions:
            for log in LOGS:
                path = session.log_path(log)
                if not os.path.exists(path):
                    continue
                with open(path, errors="replace") as text:
                    # Xvfb's notes on the displays it found taken are no news
                    lines = [line for line in text if "_XSERVTrans" not in line]
                if lines:
                    print(f"--- {log}.log ---\n{''.join(lines)[-4000:]}")

    def close(self):
        for app in self.programs:
            app.stop()
        for session in self.sessions:
            session.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


def end_on_signals():
    """ctest's timeout and ^C end the run through the clean-up in execute()."""
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda number, frame: sys.exit(128 + number))


def execute(run, body, failure_shot=None, on_failure=None):
    """Runs body(run) and reports. On a failure the screen is saved to
    failure_shot (an older one there is removed first), on_failure() says
    what else it has to say, and the sessions' logs are printed."""
    end_on_signals()
    if failure_shot and os.path.exists(failure_shot):
        os.remove(failure_shot)
    started = time.monotonic()
    outcome = 2  # until the body has run
    try:
        body(run)
        outcome = 0
    except Failure as failure:
        print(f"FAIL: {failure}")
        outcome = 1
    except Skip as skip:
        print(f"SKIP: {skip}")
        outcome = SKIPPED
    except Exception:  # a fault of the harness itself
        traceback.print_exc()
        outcome = 2
    finally:
        if outcome not in (0, SKIPPED):
            if failure_shot and run.save_screen(failure_shot):
                print(f"screenshot: {failure_shot}")
            if on_failure:
                on_failure()
        for app in run.programs:
            app.stop()
        if outcome not in (0, SKIPPED):
            run.print_logs()
        run.close()
    said = {0: "passed", SKIPPED: "skipped"}.get(outcome, "failed")
    print(f"{said} in {time.monotonic() - started:.1f} s")
    return outcome
