// The benchmark on Wayland: Fendral and the toolkit minimum on a headless
// compositor (sway with the pixman renderer, or weston), timed from the
// programs' own protocol logs (WAYLAND_DEBUG), keys by wtype's virtual
// keyboard, the screen read back by grim (sway only: weston 10 has no
// screen copy for clients and no virtual keyboard).
//
// The compositors run as an unprivileged user (sway refuses root): as root
// the driver uses the system user `fendral-bench` (made when missing) with
// a runtime folder of its own; otherwise the driver's own user.
#pragma once

#include "samples.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

enum class Compositor { Sway, Weston };

// "sway,weston" as compositors; "" or "none" as none.
std::vector<Compositor> ParseCompositors(const std::string& list);

struct WaylandRun {
    Compositor compositor = Compositor::Sway;
    std::string version;
    int width = 0;
    int height = 0;
    // Fendral, then the toolkit minimum.
    std::vector<Program> programs;
    std::string startLoad;
    std::string endLoad;
};

// Each program warmed up once, then `runs` rounds, alternating which goes
// first. Per run: exec to the first full-size commit (startup_ms: the first
// commit after which the window is on the screen whole, its surfaces scaled
// to the screen too), a key Right's press (wtype's request) to the next
// commit that brings the level to the screen (key_ms, `keys` of them, sway
// only: the commit of the surface scaled to the screen where there is one),
// the screen read back at the end (readback_wrong: pixels off the expected
// grey, sway only) and the peak RSS.
WaylandRun MeasureWayland(Compositor compositor, int width, int height, int runs, int keys,
                          const std::vector<Program>& programs, const std::string& logDir);

// The Wayland table: the compositors and sizes side by side, then the
// goals.
void WaylandReport(std::FILE* out, const std::vector<WaylandRun>& runs, int runCount, int keys);

} // namespace bench
