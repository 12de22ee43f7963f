// The benchmark's own X server: Xvfb at the size asked for, with openbox,
// DAMAGE counting every drawing on it, XTest sending input and XGetImage
// reading the screen back. It is not the tests' Python harness: the timings
// are taken in this process, on its own connection, between an input and
// the drawing it causes, with no interpreter in between.
#pragma once

#include "common.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace bench {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    [[nodiscard]] bool empty() const { return w <= 0 || h <= 0; }
    [[nodiscard]] bool contains(int px, int py) const
    {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

struct Point {
    int x = 0;
    int y = 0;
};

// What the driver knows of a program's screen: where its controls are (none
// for the baselines) and a point inside each of them.
struct Layout {
    Rect controls;
    std::vector<Point> controlPoints;
    Rect slider;
};

class BenchScreen {
public:
    BenchScreen(const std::string& logDir, int width, int height);
    ~BenchScreen();

    BenchScreen(const BenchScreen&) = delete;
    BenchScreen& operator=(const BenchScreen&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] Point centre() const { return {width_ / 2, height_ / 2}; }
    // The root window's colour, read before any program ran.
    [[nodiscard]] std::uint32_t background() const { return background_; }

    // Drawing counted since the last reset: all of it, and the part that
    // covers the centre of the screen (the field, far from any control).
    struct Drawing {
        long total = 0;
        long field = 0;
        TimePoint last{};
    };
    [[nodiscard]] const Drawing& drawing() const { return drawing_; }
    void ResetDrawing() { drawing_ = Drawing{}; }

    // Handles whatever events have come; true if any drawing was reported.
    bool Drain();
    // Waits for the next reported drawing, at most until `until`.
    bool WaitForDrawing(TimePoint until);
    // Until no drawing has been reported for `quiet`, at most until the
    // deadline.
    void WaitForRest(Clock::duration quiet, TimePoint deadline);
    // Reads the screen until the predicate holds (a read at least every
    // PollStep, and at once after every reported drawing). Gives the time
    // at which the reads that passed had returned: what they saw was on
    // the screen by then, so a time measured to it bounds the change from
    // above (by one check, at most a PollStep and the reads, too late).
    std::optional<TimePoint> WaitUntil(const std::function<bool()>& holds, TimePoint deadline);

    // --- reading the screen back

    struct Image {
        XImage* image = nullptr;
        int x = 0;
        int y = 0;
        Image() = default;
        Image(XImage* i, int ix, int iy) : image(i), x(ix), y(iy) {}
        Image(Image&& o) noexcept : image(o.image), x(o.x), y(o.y) { o.image = nullptr; }
        Image& operator=(Image&& o) noexcept
        {
            std::swap(image, o.image);
            x = o.x;
            y = o.y;
            return *this;
        }
        Image(const Image&) = delete;
        Image& operator=(const Image&) = delete;
        ~Image()
        {
            if (image != nullptr) {
                XDestroyImage(image);
            }
        }
        // At screen coordinates.
        [[nodiscard]] std::uint32_t at(int sx, int sy) const
        {
            const char* row = image->data + static_cast<long>(sy - y) * image->bytes_per_line;
            std::uint32_t v = 0;
            std::memcpy(&v, row + static_cast<long>(sx - x) * 4, 4);
            return v & 0xFFFFFFu;
        }
    };

    Image Grab(Rect r);
    std::uint32_t Pixel(int x, int y) { return Grab({x, y, 1, 1}).at(x, y); }
    std::uint32_t CentrePixel() { return Pixel(width_ / 2, height_ / 2); }

    // The whole field, to the screen's edges, in `colour`: five rows and
    // five columns across the screen, every pixel of them outside the
    // controls. The centre is read first, alone, as it is the cheapest
    // sign of a change.
    bool FieldIs(std::uint32_t colour, const Layout& layout);
    // The field's colour if all of its sampled points have one colour.
    std::optional<std::uint32_t> UniformField(const Layout& layout);
    // A point inside each control differs from the field colour.
    bool ControlsDrawn(std::uint32_t fieldColour, const Layout& layout);

    // --- input

    void Key(KeySym sym, bool press);
    void Tap(KeySym sym);
    void MoveTo(int x, int y);
    void Button(bool press);
    // The pointer's place while nothing points: over the field, off every
    // row and column that is read back.
    void Park();

private:
    void StartServer(const std::string& logDir);
    void WaitForWindowManager();

    int width_;
    int height_;
    std::string name_;
    pid_t server_ = -1;
    pid_t wm_ = -1;
    Display* display_ = nullptr;
    Window root_ = 0;
    int damageEvent_ = 0;
    Damage damage_ = 0;
    Drawing drawing_;
    std::uint32_t background_ = 0;
};

} // namespace bench
