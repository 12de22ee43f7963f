// What the desktop's night light services say on the session bus, for the
// night-light rule (PanelRules.h): on Wayland no client sees the CRTC's
// ramp, and the desktops that tint the screen tell it there.
#pragma once

#include "PanelRules.h"

namespace displaycheck {

// How long one question to a service may take before it counts as not
// answered.
inline constexpr int NightLightTimeoutMs = 250;

// GNOME's colour plug-in and KWin's night colour, each where it has an
// owner on the bus and answers in time; nothing of either otherwise.
NightLightFacts ReadNightLight();

} // namespace displaycheck
