// The benchmark driver. Starts its own X server (Xvfb) with a window manager
// (openbox) for each screen size asked for, then runs Fendral and the two
// baselines in turn, round-robin, and measures each from outside: the screen
// is read back with XGetImage, input is sent with XTest, and every drawing
// on the screen is counted with the DAMAGE extension (one raw rectangle per
// drawing request), so that no program needs any instrumentation of its own.
//
// Then, for each compositor in --wayland, Fendral and the toolkit minimum on
// that compositor, headless, at the same sizes (wayland.*).
//
//   fendral_bench --fendral PATH --qt PATH --xlib PATH [--size WxH[,WxH...]]
//                 [--runs N] [--idle-seconds S] [--keys N] [--out FILE]
//                 [--samples FILE] [--wayland sway,weston|none] [--x11 yes|no]
//
// bench_screen.* is the X server, measure.* the runs, report.* the tables,
// wayland.* the Wayland runs and their table, processes.* and proc_stats.*
// what the driver asks of the system.
#include "bench_screen.h"
#include "measure.h"
#include "proc_stats.h"
#include "report.h"
#include "wayland.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace bench;

std::string AbsolutePath(const std::string& path)
{
    char buf[4096];
    if (::realpath(path.c_str(), buf) == nullptr) {
        Fail("no such program: " + path);
    }
    return buf;
}

// "1920x1080,3840x2160" as sizes.
std::vector<std::pair<int, int>> ParseSizes(const std::string& list)
{
    std::vector<std::pair<int, int>> sizes;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string one = list.substr(at, end - at);
        const std::size_t x = one.find('x');
        int w = 0;
        int h = 0;
        if (x != std::string::npos) {
            w = std::atoi(one.substr(0, x).c_str());
            h = std::atoi(one.substr(x + 1).c_str());
        }
        if (w < 640 || h < 480 || w > 16384 || h > 16384) {
            Fail("not a screen size: " + one + " (WxH, from 640x480 to 16384x16384)");
        }
        sizes.emplace_back(w, h);
        at = end + 1;
    }
    return sizes;
}

// Every program on one screen size: warmed up once each, then `runs`
// rounds.
SizeRun Measure(int width, int height, int runs, int idleSeconds, int keys,
                const std::vector<Program>& programs, const std::string& logDir)
{
    SizeRun result{width, height, programs, LoadAverage(), {}};
    BenchScreen screen(logDir, width, height);
    Bench bench(screen, logDir);
    bench.idleSeconds = idleSeconds;
    bench.keys = keys;
    std::printf("# display %s at %dx%d; warming up\n", screen.name().c_str(), width, height);
    std::fflush(stdout);
    for (Program& p : result.programs) {
        bench.WarmUp(p);
    }
    // Round-robin, each round starting with the next program, so that
    // no program always runs right after the same one.
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < result.programs.size(); ++k) {
            Program& p =
                result.programs[(static_cast<std::size_t>(run) + k) % result.programs.size()];
            bench.Run(p);
        }
        std::printf("# %dx%d: run %d of %d done\n", width, height, run + 1, runs);
        std::fflush(stdout);
    }
    result.endLoad = LoadAverage();
    return result;
}

void WriteSamples(const std::string& path, const std::vector<SizeRun>& results,
                  const std::vector<WaylandRun>& wayland)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return;
    }
    for (const SizeRun& r : results) {
        for (const Program& p : r.programs) {
            for (const auto& [figure, samples] : p.figures) {
                std::fprintf(out, "%dx%d %s %s", r.width, r.height, p.name.c_str(), figure.c_str());
                for (const double v : samples.values) {
                    std::fprintf(out, " %.3f", v);
                }
                std::fprintf(out, "\n");
            }
        }
    }
    for (const WaylandRun& r : wayland) {
        for (const Program& p : r.programs) {
            for (const auto& [figure, samples] : p.figures) {
                std::fprintf(out, "wayland %s %dx%d %s %s", r.version.c_str(), r.width, r.height,
                             p.name.c_str(), figure.c_str());
                for (const double v : samples.values) {
                    std::fprintf(out, " %.3f", v);
                }
                std::fprintf(out, "\n");
            }
        }
    }
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::string fendral;
        std::string qt;
        std::string xlib;
        std::string outPath;
        std::string samplesPath;
        std::vector<std::pair<int, int>> sizes;
        std::vector<Compositor> compositors;
        bool x11 = true;
        int runs = 10;
        int idleSeconds = 10;
        int keys = 5;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string opt = argv[i];
            const std::string value = argv[i + 1];
            if (opt == "--fendral") {
                fendral = value;
            } else if (opt == "--qt") {
                qt = value;
            } else if (opt == "--xlib") {
                xlib = value;
            } else if (opt == "--size") {
                for (const auto& s : ParseSizes(value)) {
                    sizes.push_back(s);
                }
            } else if (opt == "--runs") {
                runs = std::max(1, std::stoi(value));
            } else if (opt == "--idle-seconds") {
                idleSeconds = std::max(0, std::stoi(value));
            } else if (opt == "--keys") {
                keys = std::max(1, std::stoi(value));
            } else if (opt == "--out") {
                outPath = value;
            } else if (opt == "--x11") {
                x11 = value != "no";
            } else if (opt == "--wayland") {
                compositors = ParseCompositors(value);
            } else if (opt == "--samples") {
                samplesPath = value;
            } else {
                Fail("unknown option " + opt);
            }
        }
        if (fendral.empty() || qt.empty() || xlib.empty()) {
            std::fprintf(stderr,
                         "usage: %s --fendral PATH --qt PATH --xlib PATH [--size WxH[,WxH...]] "
                         "[--runs N] [--idle-seconds S] [--keys N] [--out FILE] "
                         "[--samples FILE] [--wayland sway,weston|none] [--x11 yes|no]\n",
                         argv[0]);
            return 2;
        }
        if (sizes.empty()) {
            sizes.emplace_back(1920, 1080);
        }
        const std::vector<Program> programs = {{"fendral", AbsolutePath(fendral), true, {}, {}},
                                               {"qt_minimum", AbsolutePath(qt), false, {}, {}},
                                               {"xlib_floor", AbsolutePath(xlib), false, {}, {}}};
        const std::string dir =
            outPath.empty() ? std::string(".") : outPath.substr(0, outPath.rfind('/') + 1) + ".";
        const std::string logDir = dir + "/logs";
        ::mkdir(logDir.c_str(), 0755);
        std::signal(SIGPIPE, SIG_IGN);

        std::vector<SizeRun> results;
        for (const auto& [w, h] : x11 ? sizes : std::vector<std::pair<int, int>>{}) {
            results.push_back(Measure(w, h, runs, idleSeconds, keys, programs, logDir));
        }
        std::vector<WaylandRun> wayland;
        for (const Compositor c : compositors) {
            for (const auto& [w, h] : sizes) {
                wayland.push_back(
                    MeasureWayland(c, w, h, runs, keys, {programs[0], programs[1]}, logDir));
            }
        }
        auto print = [&](std::FILE* out) {
            for (const SizeRun& r : results) {
                Report(out, r, runs, idleSeconds, keys, dir);
                std::fprintf(out, "\n");
            }
            Summary(out, results);
            if (!wayland.empty()) {
                std::fprintf(out, "\n");
                WaylandReport(out, wayland, runs, keys);
            }
        };
        print(stdout);
        if (!samplesPath.empty()) {
            WriteSamples(samplesPath, results, wayland);
        }
        if (!outPath.empty()) {
            if (std::FILE* out = std::fopen(outPath.c_str(), "w")) {
                print(out);
                std::fclose(out);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fendral_bench: %s\n", e.what());
        return 1;
    }
}
