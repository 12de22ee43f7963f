// Start-up and end of the program around the application object.
#pragma once

#include <QSize>

#include <memory>

class TApplication;
class TForm1;

struct StartupRequest {
    // The X toolkit's "-iconic": start minimised, the window hidden until
    // the user restores it.
    bool minimised = false;
};

// Of the command line only the start-up show request is read.
StartupRequest ReadStartupRequest(int argc, char** argv);

// Settings that must be in place before the toolkit starts: the window is
// scaled by its own rule, so Qt's scaling must not compound with it.
void PrepareToolkit();

// Reads the system's font configuration (its files and the font caches).
// The first text laid out needs it, and it takes about as long to read as
// the connection to the display takes to make: the program reads it on a
// thread of its own meanwhile.
void ReadFontConfiguration();

// The size of the window's first frame where it is known before the window
// is shown: the primary screen's, full screen on X11. Empty otherwise
// (minimised, or another platform).
QSize FirstFrameSize(const StartupRequest& request);

// The application object. Where there is no display to connect to, the
// program ends here with exit code 1 after one clear line on stderr.
std::unique_ptr<TApplication> CreateApplication(int& argc, char** argv);

// A log-off or shut-down (SIGTERM, SIGHUP) ends the program at once, with
// exit code 0.
void WatchEndOfSession(TApplication& application);

// Shows the main window full screen, or minimised when asked to.
void ShowMainWindow(TForm1& form, const StartupRequest& request);
