// The tables the driver prints: one per screen size with every figure, and
// a summary of the sizes side by side with the goals that depend on size.
#pragma once

#include "samples.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Every program measured on one screen size, Fendral first, then the Qt
// minimum and the Xlib floor.
struct SizeRun {
    int width = 0;
    int height = 0;
    std::vector<Program> programs;
    std::string startLoad;
    std::string endLoad;
};

void Report(std::FILE* out, const SizeRun& run, int runs, int idleSeconds, int keys,
            const std::string& dir);

// Key-to-paint, peak memory and start-up at every size, for the three
// programs side by side.
void Summary(std::FILE* out, const std::vector<SizeRun>& runs);

} // namespace bench
