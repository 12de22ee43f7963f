/*
 * Takes one program at a time through launch, idling and scripted input, and adds each result to
 * its figures. Times run from just before a launch or input to the start of the screen read that
 * first shows the expected colour; repaints are the DAMAGE count since the last reset. WarmUp has
 * to come before Run for Fendral, as it fills the layout and the thumb's place and travel that
 * Drag steers by. Rests between the steps keep one step's late drawings out of the next one's
 * count.
 */
#include "measure.h"

#include "proc_stats.h"
#include "processes.h"

#include <X11/keysym.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

void Bench::WarmUp(Program& p)
{
    const pid_t pid = Launch(p);
    const auto shown =
        screen_.WaitUntil([&] { return screen_.FieldIs(StartGrey, p.layout); }, Clock::now() + 30s);
    if (!shown) {
        char centre[16];
        std::snprintf(centre, sizeof centre, "%06X", screen_.CentrePixel());
        const std::optional<std::string> ended = Ended(pid);
        if (!ended) {
            Stop(pid);
        }
        Fail(p.name + " never showed its grey 128 field (" + ended.value_or("still running") +
             "; the screen's centre reads " + centre + "; see " + logDir_ + "/" + p.name + ".log)");
    }
    screen_.WaitForRest(SettleQuiet, Clock::now() + 10s);
    // LearnControls needs the start grey still showing, as it takes every other colour for a
    // control. LearnThumb comes second because it reads the slider's rectangle and then changes
    // the level.
    if (p.fendral) {
        LearnControls(p);
        LearnThumb(p);
    }
    End(pid);
}

void Bench::Run(Program& p)
{
    auto& f = p.figures;
    screen_.Park();
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
    screen_.ResetDrawing();
    const TimePoint launched = Clock::now();
    const pid_t pid = Launch(p);

    // Start-up: the whole field in grey 128, controls drawn.
    const auto firstFrame = screen_.WaitUntil(
        [&] {
            return screen_.FieldIs(StartGrey, p.layout) &&
                   screen_.ControlsDrawn(StartGrey, p.layout);
        },
        launched + 30s);
    // A run without a first frame adds one empty start-up sample and nothing to the other figures.
    if (!firstFrame) {
        f["startup_ms"].add(std::nullopt);
        End(pid);
        return;
    }
    f["startup_ms"].add(Ms(*firstFrame - launched));
    // Read before the settling wait, so that work done during that wait is not counted as
    // start-up.
    f["startup_cpu_ms"].add(CpuMs(pid));
    screen_.WaitForRest(SettleQuiet, Clock::now() + 10s);
    f["startup_field_repaints"].add(static_cast<double>(screen_.drawing().field));

    // Idle: nothing is sent to the program for idleSeconds.
    {
        const long ticks0 = CpuTicks(pid);
        const Switches s0 = ContextSwitches(pid);
        screen_.ResetDrawing();
        const TimePoint until = Clock::now() + std::chrono::seconds(idleSeconds);
        while (Clock::now() < until) {
            screen_.WaitForDrawing(until);
        }
        const long ticks1 = CpuTicks(pid);
        const Switches s1 = ContextSwitches(pid);
        f["idle_cpu_ticks"].add(static_cast<double>(ticks1 - ticks0));
        f["idle_wakeups"].add(
            static_cast<double>((s1.voluntary - s0.voluntary) + (s1.involuntary - s0.involuntary)));
        f["idle_drawings"].add(static_cast<double>(screen_.drawing().total));
        f["threads"].add(static_cast<double>(s1.threads));
    }

    // Right arrow: one level up each time.
    for (int k = 1; k <= keys; ++k) {
        // With five keys the targets are 129 to 133; from the 127th key on the target stays at
        // 255.
        ChangeByKey(p, "key", {XK_Right}, Grey(std::min(255, 128 + k)));
    }

    if (p.fendral) {
        Drag(p);
        // The text box (the next tab stop) selects all on Tab; a typed
        // 7 replaces the text.
        ChangeByKey(p, "digit", {XK_Tab, XK_7}, Grey(7));
        // A second digit, typed after it: "78".
        ChangeByKey(p, "digit2", {XK_8}, Grey(78));
        // Button1, the next tab stop, pressed with Space: preset 62.
        ChangeByKey(p, "preset", {XK_Tab, XK_space}, Grey(62));
    }

    // Has to be read before End, as the /proc entry goes with the process.
    f["peak_rss_kib"].add(static_cast<double>(PeakRssKiB(pid)));
    End(pid);
}

pid_t Bench::Launch(const Program& p)
{
    return Spawn({p.path}, ChildEnvironment(screen_.name()), -1, logDir_ + "/" + p.name + ".log");
}

// The background must be back before the next launch, or a grey 128 window left on the screen
// could pass for the next program's first frame. Both waits are bounded and their results unused,
// so the driver goes on when they run out.
void Bench::End(pid_t pid)
{
    Stop(pid);
    screen_.WaitUntil([&] { return screen_.CentrePixel() == screen_.background(); },
                      Clock::now() + 10s);
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
}

void Bench::ChangeByKey(Program& p, const std::string& figure, std::vector<KeySym> sequence,
                        std::uint32_t target)
{
    // The sequence is a copy and must hold at least one key. For {Tab, 7} the loop taps Tab and
    // rests, and only 7 is timed.
    const KeySym last = sequence.back();
    sequence.pop_back();
    for (const KeySym k : sequence) {
        screen_.Tap(k);
        screen_.WaitForRest(Quiet, Clock::now() + 2s);
    }
    screen_.ResetDrawing();
    const TimePoint pressed = Clock::now();
    screen_.Key(last, true);
    if (last == XK_space) {
        // A button acts on the release of Space.
        screen_.Key(last, false);
    }
    const auto shown =
        screen_.WaitUntil([&] { return screen_.FieldIs(target, p.layout); }, pressed + 5s);
    // Other keys stay down until the wait is over, so their release falls outside the timed part.
    if (last != XK_space) {
        screen_.Key(last, false);
    }
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
    // A target not shown within five seconds gives an empty time, but the repaints are still
    // recorded.
    p.figures[figure + "_ms"].add(shown ? std::optional(Ms(*shown - pressed)) : std::nullopt);
    p.figures[figure + "_field_repaints"].add(static_cast<double>(screen_.drawing().field));
}

std::optional<int> Bench::FieldLevel(const Layout& layout)
{
    const auto colour = screen_.UniformField(layout);
    if (!colour) {
        return std::nullopt;
    }
    // 0x4E4E4E gives 78 in all three channels, so level 78; 0x4E4E4F differs in blue and gives no
    // level.
    const int r = static_cast<int>(*colour >> 16);
    const int g = static_cast<int>(*colour >> 8 & 0xFF);
    const int b = static_cast<int>(*colour & 0xFF);
    if (r != g || g != b) {
        return std::nullopt;
    }
    return r;
}

void Bench::LearnThumb(Program& p)
{
    // Reads the same one-pixel row with the slider at 0 and at 255 and keeps the columns whose
    // colours differ. The program is left at level 255.
    const Rect& s = p.layout.slider;
    const int row = s.y + s.h / 2;
    const Rect line{s.x, row, s.w, 1};
    screen_.Tap(XK_Home);
    screen_.WaitUntil([&] { return screen_.FieldIs(Grey(0), p.layout); }, Clock::now() + 5s);
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
    const auto atMin = screen_.Grab(line);
    screen_.Tap(XK_End);
    screen_.WaitUntil([&] { return screen_.FieldIs(Grey(255), p.layout); }, Clock::now() + 5s);
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
    const auto atMax = screen_.Grab(line);
    std::vector<int> differ;
    for (int x = s.x; x < s.x + s.w; ++x) {
        if (atMin.at(x, row) != atMax.at(x, row)) {
            differ.push_back(x);
        }
    }
    if (differ.size() < 2) {
        Fail("cannot find the slider's thumb");
    }
    // The first run of differing columns is the thumb at 0, the last
    // the thumb at 255.
    int firstEnd = differ.front();
    // Say columns 10 to 19 and 210 to 219 differ: firstEnd stops at 19 and lastStart at 210. The
    // thumb's middle at level 0 is then column 14, and its travel, left edge to left edge, is 200.
    for (std::size_t i = 1; i < differ.size() && differ[i] == differ[i - 1] + 1; ++i) {
        firstEnd = differ[i];
    }
    int lastStart = differ.back();
    for (std::size_t i = differ.size() - 1; i > 0 && differ[i - 1] == differ[i] - 1; --i) {
        lastStart = differ[i - 1];
    }
    thumbAtMin_ = {(differ.front() + firstEnd) / 2, row};
    thumbTravel_ = lastStart - differ.front();
    // With at least one pixel of travel per move, each of the 64 moves lands on a new column.
    if (thumbTravel_ < DragMoves) {
        Fail("the slider's thumb travels too little to measure a drag");
    }
}

void Bench::LearnControls(Program& p)
{
    const Rect quarter{0, 0, screen_.width() / 2, screen_.height() / 2};
    const auto img = screen_.Grab(quarter);
    const int w = quarter.w;
    const int h = quarter.h;
    // 0 means not yet visited. A pixel gets its shape's number when it is put on the stack, not
    // when it is taken off, so it is stacked once and counted once in the area.
    std::vector<int> label(static_cast<std::size_t>(w * h), 0);
    auto idx = [w](int x, int y) { return static_cast<std::size_t>(y * w + x); };
    int next = 0;
    Rect box{w, h, 0, 0};
    int boxRight = -1;
    int boxBottom = -1;
    struct Shape {
        Rect bounds;
        Point best;
        int strength = -1;
        int area = 0;
    };
    std::vector<Shape> shapes;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (img.at(x, y) == StartGrey || label[idx(x, y)] != 0) {
                continue;
            }
            // Flood fill one shape of non-grey pixels.
            ++next;
            Shape shape;
            int left = x;
            int top = y;
            int right = x;
            int bottom = y;
            std::vector<Point> stack{{x, y}};
            label[idx(x, y)] = next;
            while (!stack.empty()) {
                const Point q = stack.back();
                stack.pop_back();
                ++shape.area;
                left = std::min(left, q.x);
                right = std::max(right, q.x);
                top = std::min(top, q.y);
                bottom = std::max(bottom, q.y);
                const std::uint32_t v = img.at(q.x, q.y);
                // Distance from grey 128, summed over the channels: black gives 384, white 381.
                // The farthest pixel becomes the shape's point, since it tells a drawn control
                // from bare field most clearly; on a tie the first one found stays.
                const int strength = std::abs(static_cast<int>(v >> 16) - 128) +
                                     std::abs(static_cast<int>(v >> 8 & 0xFF) - 128) +
                                     std::abs(static_cast<int>(v & 0xFF) - 128);
                if (strength > shape.strength) {
                    shape.strength = strength;
                    shape.best = q;
                }
                for (const Point n : std::array<Point, 4>{
                         {{q.x + 1, q.y}, {q.x - 1, q.y}, {q.x, q.y + 1}, {q.x, q.y - 1}}}) {
                    if (n.x >= 0 && n.y >= 0 && n.x < w && n.y < h && label[idx(n.x, n.y)] == 0 &&
                        img.at(n.x, n.y) != StartGrey) {
                        label[idx(n.x, n.y)] = next;
                        stack.push_back(n);
                    }
                }
            }
            shape.bounds = {left, top, right - left + 1, bottom - top + 1};
            box.x = std::min(box.x, left);
            box.y = std::min(box.y, top);
            boxRight = std::max(boxRight, right);
            boxBottom = std::max(boxBottom, bottom);
            shapes.push_back(shape);
        }
    }
    if (shapes.empty()) {
        Fail("no controls found on Fendral's window");
    }
    box.w = boxRight - box.x + 1;
    box.h = boxBottom - box.y + 1;
    p.layout.controls = box;
    const Shape* widest = &shapes.front();
    for (const Shape& s : shapes) {
        // Shapes under 20 pixels give no point to check, yet they still count towards the bounding
        // box and in the search for the widest.
        if (s.area >= 20) {
            p.layout.controlPoints.push_back(s.best);
        }
        if (s.bounds.w > widest->bounds.w) {
            widest = &s;
        }
    }
    p.layout.slider = widest->bounds;
    std::printf("# Fendral's controls: %dx%d at %d,%d, %zu shapes, slider %dx%d at %d,%d\n", box.w,
                box.h, box.x, box.y, p.layout.controlPoints.size(), p.layout.slider.w,
                p.layout.slider.h, p.layout.slider.x, p.layout.slider.y);
}

void Bench::Drag(Program& p)
{
    auto& f = p.figures;
    const int y = thumbAtMin_.y;
    // With a travel of 200, move 1 goes 3 pixels (3.125 rounded) and move 64 exactly 200. Each
    // place is worked out from the start, so rounding does not add up.
    auto moveX = [&](int i) {
        return thumbAtMin_.x +
               static_cast<int>(std::lround(static_cast<double>(i) * thumbTravel_ / DragMoves));
    };
    // The button goes down only once the pointer rests over the thumb's place at level 0. The rest
    // after it lets the drawings of the press arrive before the caller resets the count.
    auto toStart = [&] {
        screen_.Tap(XK_Home);
        screen_.WaitUntil([&] { return screen_.FieldIs(Grey(0), p.layout); }, Clock::now() + 5s);
        screen_.MoveTo(thumbAtMin_.x, y);
        screen_.WaitForRest(Quiet, Clock::now() + 2s);
        screen_.Button(true);
        screen_.WaitForRest(Quiet, Clock::now() + 2s);
    };

    // Following.
    toStart();
    // Indexed by move number; -1 marks a move whose level was not seen. The last entry gives the
    // paced drag its final level.
    std::vector<int> levels(DragMoves + 1, -1);
    levels[0] = 0;
    int missedFollowing = 0;
    int previous = 0;
    screen_.ResetDrawing();
    for (int i = 1; i <= DragMoves; ++i) {
        const TimePoint sent = Clock::now();
        screen_.MoveTo(moveX(i), y);
        int seen = previous;
        const auto shown = screen_.WaitUntil(
            [&] {
                // One pixel is enough to turn down an unchanged screen, so the wider read is made
                // only once the centre has changed. A half-painted field has no single level and
                // the wait goes on.
                if (screen_.CentrePixel() == Grey(previous)) {
                    return false;
                }
                const auto level = FieldLevel(p.layout);
                if (!level || *level == previous) {
                    return false;
                }
                seen = *level;
                return true;
            },
            sent + 1s);
        if (shown) {
            f["drag_step_ms"].add(Ms(*shown - sent));
            levels[static_cast<std::size_t>(i)] = seen;
            previous = seen;
        } else {
            // The previous level stays as it was, so a change that shows late can be taken for the
            // next move's.
            ++missedFollowing;
        }
    }
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
    f["drag_follow_field_repaints"].add(static_cast<double>(screen_.drawing().field));
    f["drag_follow_missed"].add(static_cast<double>(missedFollowing));
    screen_.Button(false);
    screen_.WaitForRest(Quiet, Clock::now() + 2s);

    // Paced. Only the full repaints are counted here, by the server:
    // reading the screen back between the moves would both slow the
    // server down and miss levels that show for less than a read.
    toStart();
    screen_.ResetDrawing();
    const TimePoint start = Clock::now();
    TimePoint lastSent = start;
    for (int i = 1; i <= DragMoves; ++i) {
        // Due times count from the fixed start, so a late move does not push back the ones after
        // it; the 64th is due at 512 ms.
        const TimePoint due = start + i * DragInterval;
        while (Clock::now() < due) {
            screen_.WaitForDrawing(due);
        }
        lastSent = Clock::now();
        screen_.MoveTo(moveX(i), y);
    }
    // The level seen after the last move of the following drag, or 255 if that move was missed.
    const int finalLevel = levels.back() >= 0 ? levels.back() : 255;
    const auto finalShown = screen_.WaitUntil(
        [&] { return screen_.FieldIs(Grey(finalLevel), p.layout); }, lastSent + 5s);
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
    // Every move changes the level and every change is one repaint of
    // the whole field, so each repaint short of 64 is a move whose level
    // never showed.
    const long repaints = screen_.drawing().field;
    // With 61 repaints 3 moves are missed, or 4 if the final level did not show either; more than
    // 64 repaints give 0.
    int missedPaced = static_cast<int>(std::max(0L, DragMoves - repaints));
    if (!finalShown) {
        missedPaced = std::min(DragMoves, missedPaced + 1);
    }
    f["drag_paced_missed"].add(static_cast<double>(missedPaced));
    f["drag_paced_field_repaints"].add(static_cast<double>(screen_.drawing().field));
    f["drag_final_ms"].add(finalShown ? std::optional(Ms(*finalShown - lastSent)) : std::nullopt);
    screen_.Button(false);
    screen_.WaitForRest(Quiet, Clock::now() + 2s);
}
} // namespace bench
