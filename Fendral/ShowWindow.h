// Showing the window: full screen on its screen, or minimised when asked to
// (X11 only), and asked for again where a window manager dropped the
// request: three asks in all, then one line on standard error and the
// event loop ends with 1.
#pragma once

#include "CommandLine.h"

class QScreen;
class TForm1;

// Shows the main window full screen on `screen` (null: the primary screen),
// or minimised when asked to.
void ShowMainWindow(TForm1& form, const StartupRequest& request, QScreen* screen = nullptr);
