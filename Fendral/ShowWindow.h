// Showing the window: full screen on its screen, or minimised when asked to
// (X11 only), and asked for once more where a window manager dropped the
// first request.
#pragma once

#include "CommandLine.h"

class QScreen;
class TForm1;

// Shows the main window full screen on `screen` (null: the primary screen),
// or minimised when asked to.
void ShowMainWindow(TForm1& form, const StartupRequest& request, QScreen* screen = nullptr);
