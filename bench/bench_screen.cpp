/*
 * Runs a private X server with a window manager, sends input to that screen and watches what is
 * drawn on it. The constructor works in a fixed order: server, connection, extension checks,
 * damage tracking, window manager and, last, the background colour. One connection then carries
 * the input, the screen reads and the damage events. Drain alone takes events off it and adds them
 * to drawing_; the waiting methods are built on Drain, so an event ends a wait early and the clock
 * bounds it.
 */
#include "bench_screen.h"

#include "processes.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace bench {

BenchScreen::BenchScreen(const std::string& logDir, int width, int height)
    : width_(width), height_(height)
{
    // Sets name_, which both the connection below and the window manager's environment need.
    StartServer(logDir);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        Fail("cannot open the benchmark's display " + name_);
    }
    ::fcntl(ConnectionNumber(display_), F_SETFD, FD_CLOEXEC);
    root_ = DefaultRootWindow(display_);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        Fail("the X server has no XTEST");
    }
    if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
        Fail("the X server has no DAMAGE");
    }
    XDamageQueryVersion(display_, &major, &minor);
    // Raw rectangles give an event for each drawing without the damage having to be subtracted in
    // between, so Drain can count drawings simply by counting events.
    damage_ = XDamageCreate(display_, root_, XDamageReportRawRectangles);
    // Held keys must not repeat while a measurement waits.
    XAutoRepeatOff(display_);
    // The server has handled the damage and auto-repeat requests before the window manager starts.
    XSync(display_, False);

    wm_ = Spawn({"/usr/bin/openbox"}, ChildEnvironment(name_), -1, logDir + "/openbox.log");
    WaitForWindowManager();
    Park();
    // Read only once the window manager is up and the pointer is parked, so neither can change the
    // colour afterwards by arriving late.
    background_ = CentrePixel();
}

BenchScreen::~BenchScreen()
{
    // The connection goes before the server does: Xlib by default exits the whole process when it
    // finds its connection broken.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    Stop(wm_);
    Stop(server_);
}

bool BenchScreen::Drain()
{
    bool drew = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Extension event numbers are assigned by the server at run time, hence the base from
        // XDamageQueryExtension. Other events are taken off the queue and dropped.
        if (event.type == damageEvent_ + XDamageNotify) {
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(event);
            ++drawing_.total;
            const Rect r{d.area.x, d.area.y, d.area.width, d.area.height};
            // The right and bottom edges are exclusive: at 1920x1080 the centre is 960,540, so a
            // 960x540 rectangle at 0,0 raises total but not field.
            if (r.contains(width_ / 2, height_ / 2)) {
                ++drawing_.field;
            }
            drawing_.last = Clock::now();
            drew = true;
        }
    }
    return drew;
}

bool BenchScreen::WaitForDrawing(TimePoint until)
{
    // Events that Xlib has already read into its queue no longer make the socket readable, so
    // polling without this could sleep while a drawing waits to be counted.
    if (Drain()) {
        return true;
    }
    const auto left = until - Clock::now();
    if (left <= 0s) {
        return false;
    }
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    // ppoll takes nanoseconds, where poll would round to whole milliseconds and lose a 250 us
    // step. 1250000 us becomes 1 s and 250000000 ns.
    const timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    ::ppoll(&p, 1, &ts, nullptr);
    // The socket may have woken for something other than a drawing, so false can come back before
    // `until`; callers loop on their own clock.
    return Drain();
}

void BenchScreen::WaitForRest(Clock::duration quiet, TimePoint deadline)
{
    // Drawings from before the call are counted here but do not shorten the wait: the quiet time
    // runs from now at the earliest. With 50 ms of quiet and one drawing seen at 30 ms, it returns
    // at about 80 ms.
    Drain();
    TimePoint lastSeen = Clock::now();
    for (;;) {
        const TimePoint now = Clock::now();
        if (now - lastSeen >= quiet || now >= deadline) {
            return;
        }
        if (WaitForDrawing(std::min(lastSeen + quiet, deadline))) {
            lastSeen = Clock::now();
        }
    }
}

std::optional<TimePoint> BenchScreen::WaitUntil(const std::function<bool()>& holds,
                                                TimePoint deadline)
{
    for (;;) {
        Drain();
        // Taken before the check, so giving up requires a check that began at or after the
        // deadline. The predicate is therefore tried at least once, even with a deadline already
        // past.
        const TimePoint began = Clock::now();
        if (holds()) {
            // The reads that saw it have returned only now. The time they
            // began is no bound: a read sent while the server fills the
            // screen waits behind the fill and returns the new pixels.
            return Clock::now();
        }
        if (began >= deadline) {
            return std::nullopt;
        }
        WaitForDrawing(std::min(deadline, Clock::now() + PollStep));
    }
}

BenchScreen::Image BenchScreen::Grab(Rect r)
{
    XImage* image = XGetImage(display_, root_, r.x, r.y, static_cast<unsigned>(r.w),
                              static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
    // Image::at copies four bytes per pixel, so no other pixel size can be accepted.
    if (image == nullptr || image->bits_per_pixel != 32) {
        Fail("cannot read the screen back as 32-bit pixels");
    }
    // The Image takes ownership of the XImage and remembers its origin, so that at() can be asked
    // in screen coordinates.
    return {image, r.x, r.y};
}

bool BenchScreen::FieldIs(std::uint32_t colour, const Layout& layout)
{
    if (CentrePixel() != colour) {
        return false;
    }
    // An empty optional never equals a colour, so a field of mixed colours gives false.
    return UniformField(layout) == colour;
}

std::optional<std::uint32_t> BenchScreen::UniformField(const Layout& layout)
{
    // Shared by all ten lines through the lambda: the first pixel outside the controls sets it and
    // every later one must match. It stays empty if the controls cover every sample.
    std::optional<std::uint32_t> colour;
    auto check = [&](const Image& img, Rect r) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                if (layout.controls.contains(x, y)) {
                    continue;
                }
                const std::uint32_t v = img.at(x, y);
                if (!colour) {
                    colour = v;
                } else if (v != *colour) {
                    return false;
                }
            }
        }
        return true;
    };
    // At a height of 1080 these are rows 0, 270, 540, 810 and 1079; the last is height_ - 1
    // because a read must stay within the root window.
    for (const int y : {0, height_ / 4, height_ / 2, height_ * 3 / 4, height_ - 1}) {
        const Rect r{0, y, width_, 1};
        if (!check(Grab(r), r)) {
            return std::nullopt;
        }
    }
    for (const int x : {0, width_ / 4, width_ / 2, width_ * 3 / 4, width_ - 1}) {
        const Rect r{x, 0, 1, height_};
        if (!check(Grab(r), r)) {
            return std::nullopt;
        }
    }
    return colour;
}

bool BenchScreen::ControlsDrawn(std::uint32_t fieldColour, const Layout& layout)
{
    if (layout.controls.empty()) {
        return true;
    }
    // One read covers all the points, so they are compared at the same moment. Each must lie
    // inside layout.controls, as at() does not check bounds.
    const Image img = Grab(layout.controls);
    return std::all_of(layout.controlPoints.begin(), layout.controlPoints.end(),
                       [&](Point p) { return img.at(p.x, p.y) != fieldColour; });
}

void BenchScreen::Key(KeySym sym, bool press)
{
    // Only the keycode is sent, with no modifier: a keysym that needs Shift has to have Shift
    // pressed separately.
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), press ? True : False, CurrentTime);
    // Sends the event off at once without waiting for a reply; otherwise it could sit in Xlib's
    // buffer.
    XFlush(display_);
}

void BenchScreen::Tap(KeySym sym)
{
    Key(sym, true);
    Key(sym, false);
}

void BenchScreen::MoveTo(int x, int y)
{
    XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
    XFlush(display_);
}

void BenchScreen::Button(bool press)
{
    XTestFakeButtonEvent(display_, 1, press ? True : False, CurrentTime);
    XFlush(display_);
}

void BenchScreen::Park()
{
    // At 1920x1080 this is 1680,675, between the sampled columns 1440 and 1919 and the sampled
    // rows 540 and 810.
    MoveTo(width_ * 7 / 8, height_ * 5 / 8);
    XSync(display_, False);
}

void BenchScreen::StartServer(const std::string& logDir)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        Fail("pipe failed");
    }
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
    // Xvfb picks a free display and writes its number to the pipe. The descriptor is
    // close-on-exec, so it is also passed as keepFd to survive into this one child.
    server_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                     "-noreset", "-nolisten", "tcp"},
                    ChildEnvironment(":0"), fds[1], logDir + "/xvfb.log");
    ::close(fds[1]);
    std::string number;
    const TimePoint deadline = Clock::now() + 20s;
    // The number may arrive in pieces, so only the newline completes it. With the parent's write
    // end closed, a server that dies early shows as end of file and ends the loop before the 20 s
    // are up.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            number.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        Fail("Xvfb did not report its display number (see " + logDir + "/xvfb.log)");
    }
    // "1\n" becomes ":1".
    name_ = ":" + number.substr(0, number.find('\n'));
}

void BenchScreen::WaitForWindowManager()
{
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const TimePoint deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display_, root_, check, 0, 1, False, AnyPropertyType,
                                              &type, &format, &count, &after, &data);
        if (data != nullptr) {
            XFree(data);
        }
        // Success alone is not enough: the call also succeeds for a property that does not exist,
        // with a count of 0.
        if (status == Success && count == 1) {
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    Fail("openbox did not start (see its log)");
}
} // namespace bench
