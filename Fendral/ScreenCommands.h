// The options that name screens or look at them: --list-screens,
// --check-display and --screen NAME. Each needs the application object (the
// toolkit's view of the screens), none opens the field.
#pragma once

#include <cstdio>
#include <string>

class QFont;
class QScreen;

// One line per screen: its name, geometry, depth, and "primary" for the
// primary one. A screen's name is x11::ScreenName()'s: on a server of
// several X screens, those past the first end in ".S" ("screen.1").
void PrintScreens(std::FILE* out);

// What keeps each screen from showing every level exactly, and what is
// right about it, then the resolution and font the layout uses, and the
// text height it is scaled by; with `only`, that screen alone (--screen
// NAME). The exit code: 0 when every screen checked can show every level
// exactly (as far as can be known), 1 when one cannot.
int PrintDisplayCheck(std::FILE* out, const QFont& layoutFont, int textHeight,
                      const QScreen* only = nullptr);

// The screen named on the command line. Where there is none of that name,
// one line on standard error names the screens there are, and null.
QScreen* ScreenAskedFor(const std::string& name);
