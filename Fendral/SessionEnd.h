// The end of the session: a log-off or shut-down (SIGTERM, SIGHUP) ends the
// program with exit code 0. Until the event loop can be told, the signal ends
// it at once; from then on it leaves the event loop through a pipe, so that
// what the program holds is let go of on the way out.
#pragma once

class TApplication;

// A log-off or shut-down ends the program at once, with exit code 0, from
// the moment this is called: first thing in the program.
void EndOnSessionSignals();

// From here on a log-off leaves the event loop, so that what the program
// holds is let go of on the way out; still with exit code 0.
void WatchEndOfSession(TApplication& application);

// Once the event loop has ended nothing reads the log-off any more: from
// here on it ends the program at once again, with exit code 0, whatever
// the way out is waiting for.
void StopWatchingEndOfSession();

// The toolkit's own end, from here on, is given a moment; past it the
// program ends with `code` all the same. Qt 6.4's Wayland connection can
// wait for good, while it stops its event threads, for one of them that
// waits for the other (now and then, on sway and mutter).
void EndWithinAMoment(int code);
