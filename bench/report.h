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

// The tables' cells, for the Wayland table too: a figure with `decimals`
// places ("-" for none); a program's median of a figure (NaN for none); and
// a figure's median [min-max] times `scale`, with how many runs gave none,
// e.g. "(2 timed out)" where `failed` is "timed out".
std::string Format(double v, int decimals);
double Median(const Program& p, const std::string& figure);
std::string Cell(const Program& p, const std::string& figure, int decimals, double scale,
                 const std::string& failed);

void Report(std::FILE* out, const SizeRun& run, int runs, int idleSeconds, int keys,
            const std::string& dir);

// Key-to-paint, peak memory and start-up at every size, for the three
// programs side by side.
void Summary(std::FILE* out, const std::vector<SizeRun>& runs);

} // namespace bench
