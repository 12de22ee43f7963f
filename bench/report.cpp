/*
 * Prints the benchmark's results as text tables with verdicts on its targets. Report handles one
 * screen size: a table of figures, two rows of binary sizes, then the targets. Summary sets the
 * sizes side by side and judges what depends on size. Both take the programs by position, Fendral
 * at 0, the Qt program at 1 and the Xlib one at 2, so whoever fills a SizeRun must keep that
 * order. A missing figure travels as NaN: cells and ratios show it as "-", and a target resting on
 * it reads "NOT met".
 */
#include "report.h"

#include "proc_stats.h"
#include "processes.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

// Bytes of the file, or -1 if it cannot be examined. A symbolic link is followed, so the size is
// that of the file it points to.
long FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Has strip write a stripped copy into `dir`, takes its size and deletes it; the binary itself
// stays as built. strip's exit status is not looked at: when it leaves no copy, FileSize gives -1.
long StrippedSize(const std::string& path, const std::string& dir)
{
    // The copy is named after the last part of the path: "build/fendral" gives "stripped.fendral".
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string out = dir + "/stripped." + path.substr(path.rfind('/') + 1);
    const pid_t pid = Spawn({"/usr/bin/strip", "-o", out, path}, ChildEnvironment(":0"));
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Measured after strip has been waited for and before the copy is unlinked; either step moved
    // would leave no complete file to measure.
    const long size = FileSize(out);
    ::unlink(out.c_str());
    return size;
}

// The processor count and model for the table's heading, as in "8 x" and the model's name. The
// count is the standard library's, which may be 0 where it cannot tell.
std::string Machine()
{
    std::string model = "unknown CPU";
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // /proc/cpuinfo repeats this line for each logical processor, so the first match is
        // enough. The + 2 steps over the colon and the space after it. Without such a line the
        // model stays "unknown CPU".
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return std::to_string(std::thread::hardware_concurrency()) + " x " + model;
}

std::string Format(double v, int decimals)
{
    // NaN is the mark for "no figure", so it becomes a dash here and callers need not test for it
    // before printing.
    if (std::isnan(v)) {
        return "-";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// One line of Report's table. `figure` is the key into Program::figures, and it serves all three
// programs unless `baseline` names another key for the Qt and Xlib columns.
struct Row {
    Row(std::string l, std::string f, int d, double s = 1, std::string b = {})
        : label(std::move(l)), figure(std::move(f)), decimals(d), scale(s), baseline(std::move(b))
    {
    }
    std::string label;
    std::string figure;
    int decimals;
    // Applied to the printed cells only, to change the unit: with 1.0 / 1024, 51200 KiB prints as
    // 50.0 MiB. The ratios use the unscaled medians, where the unit cancels out.
    double scale;
    // The baselines' figure to compare with, when it is another one.
    std::string baseline;
};

// NaN when the program has no such figure. It passes through divisions unchanged, so callers can
// calculate first and leave the missing case to Format and Ratio.
double Median(const Program& p, const std::string& figure)
{
    const auto it = p.figures.find(figure);
    return it == p.figures.end() ? NAN : it->second.median();
}

// a / b with two decimals, so 12.5 against 10 gives "1.25". A missing operand or a zero baseline
// gives "-" in place of "nan" or "inf".
std::string Ratio(double a, double b)
{
    if (std::isnan(a) || std::isnan(b) || b == 0) {
        return "-";
    }
    return Format(a / b, 2);
}

} // namespace

// `runs`, `idleSeconds` and `keys` only word the headings and labels; the figures are all in
// `run`. `dir` must be writable, as the stripped copies are made there. run.programs must hold at
// least three entries.
void Report(std::FILE* out, const SizeRun& run, int runs, int idleSeconds, int keys,
            const std::string& dir)
{
    const std::vector<Program>& programs = run.programs;
    const Program& fendral = programs[0];
    const Program& qt = programs[1];
    const Program& xlib = programs[2];
    std::fprintf(out,
                 "machine: %s; screen %dx%dx24 on Xvfb with openbox; %d runs each; load average "
                 "at the start %s, at the end %s\n",
                 Machine().c_str(), run.width, run.height, runs, run.startLoad.c_str(),
                 run.endLoad.c_str());
    std::fprintf(out,
                 "figures: median [min-max]; ratios of the medians. One sample per run, but "
                 "%d per run for the keys and 64 per run for a drag's moves\n",
                 keys);
    std::fprintf(out, "repaints: DAMAGE rectangles over the screen's centre; wakeups: voluntary + "
                      "involuntary context switches of all threads (/proc)\n\n");
    // The preset and digit rows borrow the baselines' key_ms: the Qt minimum answers nothing but
    // the Right arrow, so its repaint for that key is what Fendral's other changes are compared
    // with. The field repaint rows have no such substitute.
    const std::vector<Row> rows = {
        {"start-up to full grey 128 field, ms", "startup_ms", 1},
        {"CPU time of all threads at that frame, ms", "startup_cpu_ms", 1},
        {"drawings over the field centre, start-up", "startup_field_repaints", 0},
        {"key Right to level+1 on the field, ms", "key_ms", 2},
        {"field repaints per Right", "key_field_repaints", 0},
        {"preset (Tab Tab Space) to 3E3E3E, ms", "preset_ms", 2, 1, "key_ms"},
        {"field repaints per preset", "preset_field_repaints", 0},
        {"digit (Tab, 7) to 070707, ms", "digit_ms", 2, 1, "key_ms"},
        {"field repaints per digit", "digit_field_repaints", 0},
        {"second digit (8, after 7) to 4E4E4E, ms", "digit2_ms", 2, 1, "key_ms"},
        {"drag, following: ms per move", "drag_step_ms", 2},
        {"drag, following: moves missed of 64", "drag_follow_missed", 0},
        {"drag, following: field repaints per 64", "drag_follow_field_repaints", 0},
        {"drag, 8 ms pace: moves missed of 64", "drag_paced_missed", 0},
        {"drag, 8 ms pace: field repaints", "drag_paced_field_repaints", 0},
        {"drag, 8 ms pace: last move to final, ms", "drag_final_ms", 2},
        {"peak RSS (VmHWM), MiB", "peak_rss_kib", 1, 1.0 / 1024},
        {"idle CPU ticks in " + std::to_string(idleSeconds) + " s", "idle_cpu_ticks", 0},
        {"idle wakeups in " + std::to_string(idleSeconds) + " s (context switches)", "idle_wakeups",
         0},
        {"idle drawings on screen", "idle_drawings", 0},
        {"threads", "threads", 0},
    };
    // Median with the range in brackets, such as "1.50 [1.20-2.00]", followed by the number of
    // failures if there were any. The scale is applied before rounding, so no digits are lost to
    // the change of unit.
    auto cell = [](const Program& p, const std::string& figure, int decimals, double scale) {
        const auto it = p.figures.find(figure);
        if (it == p.figures.end() || it->second.empty()) {
            return std::string("-");
        }
        const Samples& s = it->second;
        std::string text = Format(s.median() * scale, decimals) + " [" +
                           Format(s.min() * scale, decimals) + "-" +
                           Format(s.max() * scale, decimals) + "]";
        if (s.failures > 0) {
            text += " (" + std::to_string(s.failures) + " timed out)";
        }
        return text;
    };
    std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n", "figure", "fendral",
                 "qt minimum", "xlib floor", "vs qt", "vs xlib");
    // Each run of dashes is two longer than its column's width, to cover the spaces beside the
    // bars: 46 for the label's 44. A changed width must be changed here, in the heading and in the
    // rows alike.
    std::fprintf(out, "|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(),
                 std::string(26, '-').c_str(), std::string(26, '-').c_str(),
                 std::string(26, '-').c_str(), std::string(9, '-').c_str(),
                 std::string(9, '-').c_str());
    for (const Row& r : rows) {
        // Only the two baseline columns and the ratios' divisors use this key; Fendral is always
        // shown by the row's own figure.
        const std::string base = r.baseline.empty() ? r.figure : r.baseline;
        std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n", r.label.c_str(),
                     cell(fendral, r.figure, r.decimals, r.scale).c_str(),
                     cell(qt, base, r.decimals, r.scale).c_str(),
                     cell(xlib, base, r.decimals, r.scale).c_str(),
                     Ratio(Median(fendral, r.figure), Median(qt, base)).c_str(),
                     Ratio(Median(fendral, r.figure), Median(xlib, base)).c_str());
    }
    // Filled in the order of the programs, so the indices 0, 1 and 2 below mean the same as in
    // run.programs.
    std::vector<double> bytes;
    std::vector<double> stripped;
    for (const Program& p : programs) {
        bytes.push_back(static_cast<double>(FileSize(p.path)) / 1024);
        stripped.push_back(static_cast<double>(StrippedSize(p.path, dir)) / 1024);
    }
    std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n",
                 "binary size, KiB (as built)", Format(bytes[0], 0).c_str(),
                 Format(bytes[1], 0).c_str(), Format(bytes[2], 0).c_str(),
                 Ratio(bytes[0], bytes[1]).c_str(), Ratio(bytes[0], bytes[2]).c_str());
    std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n",
                 "binary size, KiB (stripped)", Format(stripped[0], 0).c_str(),
                 Format(stripped[1], 0).c_str(), Format(stripped[2], 0).c_str(),
                 Ratio(stripped[0], stripped[1]).c_str(), Ratio(stripped[0], stripped[2]).c_str());

    // Targets.
    const double startup = Median(fendral, "startup_ms") / Median(qt, "startup_ms");
    // Should either median be missing, the quotient is NaN, `key <= 1.25` is false and the verdict
    // is "NOT met"; a target is never reported as met for want of data.
    const double key = Median(fendral, "key_ms") / Median(qt, "key_ms");
    const double rss = Median(fendral, "peak_rss_kib") / Median(qt, "peak_rss_kib");
    // NaN for an absent or empty figure, which makes the == tests below fail as well. The targets
    // use these extremes because a median would hide a single bad run.
    auto maxOf = [](const Program& p, const std::string& figure) {
        const auto it = p.figures.find(figure);
        return it == p.figures.end() || it->second.empty() ? NAN : it->second.max();
    };
    auto minOf = [](const Program& p, const std::string& figure) {
        const auto it = p.figures.find(figure);
        return it == p.figures.end() || it->second.empty() ? NAN : it->second.min();
    };
    auto verdict = [](bool ok) { return ok ? "met" : "NOT met"; };
    std::fprintf(out, "\ntargets:\n");
    std::fprintf(out, "  start-up <= 1.25x qt minimum: %s (%.2fx)\n", verdict(startup <= 1.25),
                 startup);
    std::fprintf(out, "  key-to-paint <= 1.25x qt minimum: %s (%.2fx)\n", verdict(key <= 1.25),
                 key);
    bool one = true;
    // Minimum and maximum both being 1 means that every sample is 1; samples of 1, 1 and 2 have a
    // median of 1 but fail here. digit2_field_repaints is judged although the table has no row for
    // it.
    for (const char* figure : {"key_field_repaints", "preset_field_repaints",
                               "digit_field_repaints", "digit2_field_repaints"}) {
        one = one && minOf(fendral, figure) == 1 && maxOf(fendral, figure) == 1;
    }
    // The drag's figure counts a whole run of DragMoves moves, so one repaint per change means a
    // total of exactly DragMoves.
    one = one && minOf(fendral, "drag_follow_field_repaints") == DragMoves &&
          maxOf(fendral, "drag_follow_field_repaints") == DragMoves;
    std::fprintf(out, "  exactly one field repaint per change: %s\n", verdict(one));
    std::fprintf(out, "  peak RSS <= 1.2x qt minimum: %s (%.2fx)\n", verdict(rss <= 1.2), rss);
    std::fprintf(
        out, "  idle: 0 CPU ticks and no wakeups: %s (ticks max %s, wakeups max %s)\n",
        verdict(maxOf(fendral, "idle_cpu_ticks") == 0 && maxOf(fendral, "idle_wakeups") == 0),
        Format(maxOf(fendral, "idle_cpu_ticks"), 0).c_str(),
        Format(maxOf(fendral, "idle_wakeups"), 0).c_str());
    std::fprintf(out, "  drag misses no position: %s\n",
                 verdict(maxOf(fendral, "drag_follow_missed") == 0 &&
                         maxOf(fendral, "drag_paced_missed") == 0));
    // The three ratios once more as key=value pairs on one line, easy for a script to pick out. A
    // missing one appears as "-", since these go through Format.
    std::fprintf(out, "startup_vs_qt=%s key_vs_qt=%s rss_vs_qt=%s\n", Format(startup, 2).c_str(),
                 Format(key, 2).c_str(), Format(rss, 2).c_str());
}

// Works from the medians alone. With one size it still prints the table and the key targets, but
// the memory comparison needs at least two.
void Summary(std::FILE* out, const std::vector<SizeRun>& runs)
{
    if (runs.empty()) {
        return;
    }
    std::fprintf(out, "\nsizes side by side (medians): key = Right to level+1 on the field, ms; "
                      "rss = peak RSS, MiB; start = start-up to the full field, ms\n\n");
    std::fprintf(out,
                 "| %-9s | %-7s | %-7s | %-7s | %-8s | %-7s | %-7s | %-7s | %-7s | %-7s | %-7s "
                 "| %-8s |\n",
                 "screen", "key F", "key qt", "key X", "F vs X", "rss F", "rss qt", "rss X",
                 "start F", "start qt", "start X", "F vs qt");
    std::fprintf(
        out, "|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(11, '-').c_str(),
        std::string(9, '-').c_str(), std::string(9, '-').c_str(), std::string(9, '-').c_str(),
        std::string(10, '-').c_str(), std::string(9, '-').c_str(), std::string(9, '-').c_str(),
        std::string(9, '-').c_str(), std::string(9, '-').c_str(), std::string(10, '-').c_str(),
        std::string(9, '-').c_str(), std::string(10, '-').c_str());
    for (const SizeRun& run : runs) {
        const Program& f = run.programs[0];
        const Program& q = run.programs[1];
        const Program& x = run.programs[2];
        const std::string size = std::to_string(run.width) + "x" + std::to_string(run.height);
        auto mib = [](const Program& p) { return Median(p, "peak_rss_kib") / 1024; };
        std::fprintf(out,
                     "| %-9s | %-7s | %-7s | %-7s | %-8s | %-7s | %-7s | %-7s | %-7s | %-8s | %-7s "
                     "| %-8s |\n",
                     size.c_str(), Format(Median(f, "key_ms"), 2).c_str(),
                     Format(Median(q, "key_ms"), 2).c_str(), Format(Median(x, "key_ms"), 2).c_str(),
                     Ratio(Median(f, "key_ms"), Median(x, "key_ms")).c_str(),
                     Format(mib(f), 1).c_str(), Format(mib(q), 1).c_str(),
                     Format(mib(x), 1).c_str(), Format(Median(f, "startup_ms"), 1).c_str(),
                     Format(Median(q, "startup_ms"), 1).c_str(),
                     Format(Median(x, "startup_ms"), 1).c_str(),
                     Ratio(Median(f, "startup_ms"), Median(q, "startup_ms")).c_str());
    }

    auto verdict = [](bool ok) { return ok ? "met" : "NOT met"; };
    std::fprintf(out, "\ntargets over the sizes:\n");
    for (const SizeRun& run : runs) {
        const double key = Median(run.programs[0], "key_ms");
        const double floor = Median(run.programs[2], "key_ms");
        // Compared as a product, so the verdict involves no division: with a floor of 4.00 ms the
        // limit is 6.00, and a key of 5.00 is met at 1.25x. The line is left open for the frame
        // target that follows.
        std::fprintf(out, "  %dx%d: key-to-paint <= 1.5x xlib floor: %s (%.2fx)", run.width,
                     run.height, verdict(key <= 1.5 * floor), key / floor);
        std::fprintf(out, "; within one 60 Hz frame (16.7 ms): %s (%.2f ms)\n",
                     verdict(key <= 16.7), key);
        // Both have the server fill the screen, and Fendral's fill is no
        // cheaper than the floor's: far under the floor, the figure would
        // have ended before the server's fill did.
        std::fprintf(out,
                     "  %dx%d: key-to-paint at least 1/3 of the xlib floor's, as the same fill "
                     "must be in it: %s\n",
                     run.width, run.height, key >= floor / 3 ? "plausible" : "NOT plausible");
    }
    if (runs.size() > 1) {
        // Sizes are ordered by area, not by width. Where all areas are equal, both searches return
        // the first run, and the growth printed is 1.00x.
        const SizeRun& smallest =
            *std::min_element(runs.begin(), runs.end(), [](const SizeRun& a, const SizeRun& b) {
                return a.width * a.height < b.width * b.height;
            });
        const SizeRun& largest =
            *std::max_element(runs.begin(), runs.end(), [](const SizeRun& a, const SizeRun& b) {
                return a.width * a.height < b.width * b.height;
            });
        // Fendral is compared with itself here, to show how its memory follows the screen: 60 MiB
        // on the largest against 50 on the smallest is 1.20x, within the limit.
        const double grows = Median(largest.programs[0], "peak_rss_kib") /
                             Median(smallest.programs[0], "peak_rss_kib");
        std::fprintf(out, "  peak RSS at %dx%d <= 1.3x Fendral's at %dx%d: %s (%.2fx)\n",
                     largest.width, largest.height, smallest.width, smallest.height,
                     verdict(grows <= 1.3), grows);
    }
}

} // namespace bench
