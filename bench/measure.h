// The measurements: one program started, timed from outside and ended, on
// the benchmark's screen.
#pragma once

#include "bench_screen.h"
#include "samples.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

class Bench {
public:
    Bench(BenchScreen& screen, std::string logDir) : screen_(screen), logDir_(std::move(logDir)) {}

    // An unmeasured run that also learns where Fendral's controls and its
    // slider's thumb are.
    void WarmUp(Program& p);
    // One measured run: start-up, idle, the keys and, for Fendral, a drag,
    // the digits and a preset.
    void Run(Program& p);

    int idleSeconds = 10;
    int keys = 5;

private:
    pid_t Launch(const Program& p);
    // Ends the program and waits until its window has left the screen.
    void End(pid_t pid);
    // Presses the keys in turn; all but the last only move the focus, so
    // they are followed by a rest. Times the last key, from its press to
    // the whole field reading `target`, and counts the repaints of the
    // field that the change brought.
    void ChangeByKey(Program& p, const std::string& figure, std::vector<KeySym> sequence,
                     std::uint32_t target);
    // Level shown on the whole field, if it is one grey.
    std::optional<int> FieldLevel(const Layout& layout);
    // The thumb's place at level 0 and at 255, found by comparing the
    // slider's middle row at the two ends.
    void LearnThumb(Program& p);
    // Fendral's controls: the bounding box of everything not grey 128 in
    // the top left quarter, one point in each separate shape inside it, and
    // the widest shape, which is the slider.
    void LearnControls(Program& p);
    // The thumb dragged from level 0 to 255 in 64 equal moves, twice:
    // - following: each move is sent once the previous one's level shows
    //   on the whole field (a move whose level does not show within a
    //   second is missed); gives each move's time to paint and the number
    //   of repaints of the field over the 64 changes;
    // - paced: one move every 8 ms, as a mouse reports them; a move is
    //   missed when the level it led to never shows on the field (the
    //   program skipped its position); gives the time from the last move
    //   until the final level shows.
    void Drag(Program& p);

    BenchScreen& screen_;
    std::string logDir_;
    Point thumbAtMin_;
    int thumbTravel_ = 0;
};

} // namespace bench
