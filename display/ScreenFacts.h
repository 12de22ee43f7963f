// What the X server tells about a screen, for the display rules
// (DisplayRules.h), through the toolkit's own connection.
#pragma once

#include "DisplayRules.h"

#include <string>

class QScreen;
class QWindow;

namespace displaycheck {

// Why a part of the facts could not be known, where it could not.
struct Unknown {
    std::string visual;
    std::string gamma;
};

// The visual of `window` (or of the root window where there is none), the
// gamma ramp of the CRTC under the screen. Off X11, or without RandR, the
// parts that cannot be known are left empty, and `unknown` (if given) says
// why.
ScreenFacts ReadScreenFacts(const QScreen& screen, const QWindow* window,
                            Unknown* unknown = nullptr);

} // namespace displaycheck
