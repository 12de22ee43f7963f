// The benchmark driver. Starts its own X server (Xvfb) with a window manager
// (openbox), then runs Fendral and the two baselines in turn, round-robin,
// and measures each from outside: the screen is read back with XGetImage,
// input is sent with XTest, and every drawing on the screen is counted with
// the DAMAGE extension (one raw rectangle per drawing request), so that no
// program needs any instrumentation of its own.
//
//   fendral_bench --fendral PATH --qt PATH --xlib PATH [--runs N]
//                 [--idle-seconds S] [--keys N] [--out FILE] [--samples FILE]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using namespace std::chrono_literals;

constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;
constexpr std::uint32_t StartGrey = 0x808080;
constexpr int DragMoves = 64;
// A common mouse reports 125 times a second.
constexpr auto DragInterval = 8ms;
// No drawing for this long counts as the screen being at rest.
constexpr auto Quiet = 50ms;
constexpr auto SettleQuiet = 300ms;
// Between two reads of the screen while waiting, at most this long passes
// even when no drawing is reported. The server sends a DAMAGE event when it
// next flushes its output to the driver, which can be milliseconds after the
// drawing, so the events only hasten the reads: the step sets the precision.
constexpr auto PollStep = 250us;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::uint32_t Grey(int level)
{
    const auto l = static_cast<std::uint32_t>(level);
    return l << 16 | l << 8 | l;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// ---------------------------------------------------------------- processes

// Starts argv[0] with the environment given; keepFd stays open in the child,
// output goes to logPath (or nowhere).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int keepFd = -1, const std::string& logPath = {})
{
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const int log = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork failed");
    }
    if (pid == 0) {
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, 0);
        }
        if (keepFd >= 0) {
            ::fcntl(keepFd, F_SETFD, 0);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (log >= 0) {
        ::close(log);
    }
    return pid;
}

// Waits for the process to end, at most until the deadline; false if it
// is still running then.
bool Reap(pid_t pid, TimePoint deadline)
{
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// How a started program ended (reaping it), or nothing while it still runs.
std::optional<std::string> Ended(pid_t pid)
{
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == 0) {
        return std::nullopt;
    }
    if (got != pid) {
        return "ended, how unknown";
    }
    if (WIFEXITED(status)) {
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "stopped";
}

void Stop(pid_t pid)
{
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    if (!Reap(pid, Clock::now() + 5s)) {
        ::kill(pid, SIGKILL);
        Reap(pid, Clock::now() + 5s);
    }
}

std::vector<std::string> ChildEnvironment(const std::string& display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
            name == "XDG_SESSION_TYPE" || name == "XAUTHORITY") {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    return env;
}

// ------------------------------------------------------------------ /proc

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long StatusField(const std::string& status, const std::string& name)
{
    const auto at = status.find(name + ":");
    if (at == std::string::npos) {
        return -1;
    }
    return std::strtol(status.c_str() + at + name.size() + 1, nullptr, 10);
}

// utime + stime of the whole process, in clock ticks.
long CpuTicks(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

struct Switches {
    long voluntary = 0;
    long involuntary = 0;
    int threads = 0;
};

// Context switches summed over every thread of the process: each voluntary
// one is the thread going to sleep and then being woken again.
Switches ContextSwitches(pid_t pid)
{
    Switches s;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return s;
    }
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string status = ReadFile(dir + "/" + e->d_name + "/status");
        s.voluntary += std::max(0L, StatusField(status, "voluntary_ctxt_switches"));
        s.involuntary += std::max(0L, StatusField(status, "nonvoluntary_ctxt_switches"));
        ++s.threads;
    }
    ::closedir(d);
    return s;
}

// Time on a CPU of the whole process so far, in milliseconds: its threads
// that have ended included (the process clock counts nanoseconds, where
// utime and stime count 10 ms ticks).
double CpuMs(pid_t pid)
{
    clockid_t clock{};
    timespec t{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) {
        return NAN;
    }
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long PeakRssKiB(pid_t pid)
{
    return StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
}

// ---------------------------------------------------------------- X server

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
    BenchScreen(const std::string& logDir)
    {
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
        damage_ = XDamageCreate(display_, root_, XDamageReportRawRectangles);
        // Held keys must not repeat while a measurement waits.
        XAutoRepeatOff(display_);
        XSync(display_, False);

        wm_ = Spawn({"/usr/bin/openbox"}, ChildEnvironment(name_), -1, logDir + "/openbox.log");
        WaitForWindowManager();
        Park();
        background_ = Pixel(ScreenWidth / 2, ScreenHeight / 2);
    }

    ~BenchScreen()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        Stop(wm_);
        Stop(server_);
    }

    BenchScreen(const BenchScreen&) = delete;
    BenchScreen& operator=(const BenchScreen&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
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
    bool Drain()
    {
        bool drew = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == damageEvent_ + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(event);
                ++drawing_.total;
                const Rect r{d.area.x, d.area.y, d.area.width, d.area.height};
                if (r.contains(ScreenWidth / 2, ScreenHeight / 2)) {
                    ++drawing_.field;
                }
                drawing_.last = Clock::now();
                drew = true;
            }
        }
        return drew;
    }

    // Waits for the next reported drawing, at most until `until`.
    bool WaitForDrawing(TimePoint until)
    {
        if (Drain()) {
            return true;
        }
        const auto left = until - Clock::now();
        if (left <= 0s) {
            return false;
        }
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        const timespec ts{static_cast<time_t>(us / 1000000),
                          static_cast<long>(us % 1000000) * 1000};
        ::ppoll(&p, 1, &ts, nullptr);
        return Drain();
    }

    // Until no drawing has been reported for `quiet`, at most until the
    // deadline.
    void WaitForRest(Clock::duration quiet, TimePoint deadline)
    {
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

    // Reads the screen until the predicate holds (a read at least every
    // PollStep, and at once after every reported drawing). Gives the time
    // at which the read that passed began.
    std::optional<TimePoint> WaitUntil(const std::function<bool()>& holds, TimePoint deadline)
    {
        for (;;) {
            Drain();
            const TimePoint began = Clock::now();
            if (holds()) {
                return began;
            }
            if (began >= deadline) {
                return std::nullopt;
            }
            WaitForDrawing(std::min(deadline, Clock::now() + PollStep));
        }
    }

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

    Image Grab(Rect r)
    {
        XImage* image = XGetImage(display_, root_, r.x, r.y, static_cast<unsigned>(r.w),
                                  static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        if (image == nullptr || image->bits_per_pixel != 32) {
            Fail("cannot read the screen back as 32-bit pixels");
        }
        return {image, r.x, r.y};
    }

    std::uint32_t Pixel(int x, int y) { return Grab({x, y, 1, 1}).at(x, y); }

    // The whole field, to the screen's edges, in `colour`: five rows and
    // five columns across the screen, every pixel of them outside the
    // controls. The centre is read first, alone, as it is the cheapest
    // sign of a change.
    bool FieldIs(std::uint32_t colour, const Layout& layout)
    {
        if (Pixel(ScreenWidth / 2, ScreenHeight / 2) != colour) {
            return false;
        }
        return UniformField(layout) == colour;
    }

    // The field's colour if all of its sampled points have one colour.
    std::optional<std::uint32_t> UniformField(const Layout& layout)
    {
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
        for (const int y :
             {0, ScreenHeight / 4, ScreenHeight / 2, ScreenHeight * 3 / 4, ScreenHeight - 1}) {
            const Rect r{0, y, ScreenWidth, 1};
            if (!check(Grab(r), r)) {
                return std::nullopt;
            }
        }
        for (const int x :
             {0, ScreenWidth / 4, ScreenWidth / 2, ScreenWidth * 3 / 4, ScreenWidth - 1}) {
            const Rect r{x, 0, 1, ScreenHeight};
            if (!check(Grab(r), r)) {
                return std::nullopt;
            }
        }
        return colour;
    }

    // A point inside each control differs from the field colour.
    bool ControlsDrawn(std::uint32_t fieldColour, const Layout& layout)
    {
        if (layout.controls.empty()) {
            return true;
        }
        const Image img = Grab(layout.controls);
        return std::all_of(layout.controlPoints.begin(), layout.controlPoints.end(),
                           [&](Point p) { return img.at(p.x, p.y) != fieldColour; });
    }

    // --- input

    void Key(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), press ? True : False,
                          CurrentTime);
        XFlush(display_);
    }
    void Tap(KeySym sym)
    {
        Key(sym, true);
        Key(sym, false);
    }
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
        XFlush(display_);
    }
    void Button(bool press)
    {
        XTestFakeButtonEvent(display_, 1, press ? True : False, CurrentTime);
        XFlush(display_);
    }
    // The pointer's place while nothing points: over the field, off every
    // row and column that is read back.
    void Park()
    {
        MoveTo(ScreenWidth * 7 / 8, ScreenHeight * 5 / 8);
        XSync(display_, False);
    }

private:
    void StartServer(const std::string& logDir)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            Fail("pipe failed");
        }
        const std::string size =
            std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24";
        server_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                         size, "-noreset", "-nolisten", "tcp"},
                        ChildEnvironment(":0"), fds[1], logDir + "/xvfb.log");
        ::close(fds[1]);
        std::string number;
        const TimePoint deadline = Clock::now() + 20s;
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
        name_ = ":" + number.substr(0, number.find('\n'));
    }

    void WaitForWindowManager()
    {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        const TimePoint deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const int status =
                XGetWindowProperty(display_, root_, check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data);
            if (data != nullptr) {
                XFree(data);
            }
            if (status == Success && count == 1) {
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        Fail("openbox did not start (see its log)");
    }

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

// ------------------------------------------------------------------ figures

struct Samples {
    std::vector<double> values;
    int failures = 0;
    void add(double v) { values.push_back(v); }
    void add(std::optional<double> v)
    {
        if (v) {
            values.push_back(*v);
        } else {
            ++failures;
        }
    }
    [[nodiscard]] bool empty() const { return values.empty(); }
    [[nodiscard]] double median() const
    {
        if (values.empty()) {
            return NAN;
        }
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    [[nodiscard]] double min() const
    {
        return values.empty() ? NAN : *std::min_element(values.begin(), values.end());
    }
    [[nodiscard]] double max() const
    {
        return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
    }
};

struct Program {
    std::string name;
    std::string path;
    bool fendral = false;
    Layout layout;
    // Figures, each over all runs.
    std::map<std::string, Samples> figures;
};

// --------------------------------------------------------------- measuring

class Bench {
public:
    Bench(BenchScreen& screen, std::string logDir) : screen_(screen), logDir_(std::move(logDir)) {}

    // An unmeasured run that also learns where Fendral's controls and its
    // slider's thumb are.
    void WarmUp(Program& p)
    {
        const pid_t pid = Launch(p);
        const auto shown = screen_.WaitUntil([&] { return screen_.FieldIs(StartGrey, p.layout); },
                                             Clock::now() + 30s);
        if (!shown) {
            char centre[16];
            std::snprintf(centre, sizeof centre, "%06X",
                          screen_.Pixel(ScreenWidth / 2, ScreenHeight / 2));
            const std::optional<std::string> ended = Ended(pid);
            if (!ended) {
                Stop(pid);
            }
            Fail(p.name + " never showed its grey 128 field (" + ended.value_or("still running") +
                 "; the screen's centre reads " + centre + "; see " + logDir_ + "/" + p.name +
                 ".log)");
        }
        screen_.WaitForRest(SettleQuiet, Clock::now() + 10s);
        if (p.fendral) {
            LearnControls(p);
            LearnThumb(p);
        }
        End(pid);
    }

    void Run(Program& p)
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
        if (!firstFrame) {
            f["startup_ms"].add(std::nullopt);
            End(pid);
            return;
        }
        f["startup_ms"].add(Ms(*firstFrame - launched));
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
            f["idle_wakeups"].add(static_cast<double>((s1.voluntary - s0.voluntary) +
                                                      (s1.involuntary - s0.involuntary)));
            f["idle_drawings"].add(static_cast<double>(screen_.drawing().total));
            f["threads"].add(static_cast<double>(s1.threads));
        }

        // Right arrow: one level up each time.
        for (int k = 1; k <= keys; ++k) {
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

        f["peak_rss_kib"].add(static_cast<double>(PeakRssKiB(pid)));
        End(pid);
    }

    int idleSeconds = 10;
    int keys = 5;

private:
    pid_t Launch(const Program& p)
    {
        return Spawn({p.path}, ChildEnvironment(screen_.name()), -1,
                     logDir_ + "/" + p.name + ".log");
    }

    // Ends the program and waits until its window has left the screen.
    void End(pid_t pid)
    {
        Stop(pid);
        screen_.WaitUntil(
            [&] {
                return screen_.Pixel(ScreenWidth / 2, ScreenHeight / 2) == screen_.background();
            },
            Clock::now() + 10s);
        screen_.WaitForRest(Quiet, Clock::now() + 2s);
    }

    // Presses the keys in turn; all but the last only move the focus, so
    // they are followed by a rest. Times the last key, from its press to
    // the whole field reading `target`, and counts the repaints of the
    // field that the change brought.
    void ChangeByKey(Program& p, const std::string& figure, std::vector<KeySym> sequence,
                     std::uint32_t target)
    {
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
        if (last != XK_space) {
            screen_.Key(last, false);
        }
        screen_.WaitForRest(Quiet, Clock::now() + 2s);
        p.figures[figure + "_ms"].add(shown ? std::optional(Ms(*shown - pressed)) : std::nullopt);
        p.figures[figure + "_field_repaints"].add(static_cast<double>(screen_.drawing().field));
    }

    // Level shown on the whole field, if it is one grey.
    std::optional<int> FieldLevel(const Layout& layout)
    {
        const auto colour = screen_.UniformField(layout);
        if (!colour) {
            return std::nullopt;
        }
        const int r = static_cast<int>(*colour >> 16);
        const int g = static_cast<int>(*colour >> 8 & 0xFF);
        const int b = static_cast<int>(*colour & 0xFF);
        if (r != g || g != b) {
            return std::nullopt;
        }
        return r;
    }

    // The thumb's place at level 0 and at 255, found by comparing the
    // slider's middle row at the two ends.
    void LearnThumb(Program& p)
    {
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
        for (std::size_t i = 1; i < differ.size() && differ[i] == differ[i - 1] + 1; ++i) {
            firstEnd = differ[i];
        }
        int lastStart = differ.back();
        for (std::size_t i = differ.size() - 1; i > 0 && differ[i - 1] == differ[i] - 1; --i) {
            lastStart = differ[i - 1];
        }
        thumbAtMin_ = {(differ.front() + firstEnd) / 2, row};
        thumbTravel_ = lastStart - differ.front();
        if (thumbTravel_ < DragMoves) {
            Fail("the slider's thumb travels too little to measure a drag");
        }
    }

    // Fendral's controls: the bounding box of everything not grey 128 in
    // the top left quarter, one point in each separate shape inside it, and
    // the widest shape, which is the slider.
    void LearnControls(Program& p)
    {
        const Rect quarter{0, 0, ScreenWidth / 2, ScreenHeight / 2};
        const auto img = screen_.Grab(quarter);
        const int w = quarter.w;
        const int h = quarter.h;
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
                    const int strength = std::abs(static_cast<int>(v >> 16) - 128) +
                                         std::abs(static_cast<int>(v >> 8 & 0xFF) - 128) +
                                         std::abs(static_cast<int>(v & 0xFF) - 128);
                    if (strength > shape.strength) {
                        shape.strength = strength;
                        shape.best = q;
                    }
                    for (const Point n : std::array<Point, 4>{
                             {{q.x + 1, q.y}, {q.x - 1, q.y}, {q.x, q.y + 1}, {q.x, q.y - 1}}}) {
                        if (n.x >= 0 && n.y >= 0 && n.x < w && n.y < h &&
                            label[idx(n.x, n.y)] == 0 && img.at(n.x, n.y) != StartGrey) {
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
            if (s.area >= 20) {
                p.layout.controlPoints.push_back(s.best);
            }
            if (s.bounds.w > widest->bounds.w) {
                widest = &s;
            }
        }
        p.layout.slider = widest->bounds;
        std::printf("# Fendral's controls: %dx%d at %d,%d, %zu shapes, slider %dx%d at %d,%d\n",
                    box.w, box.h, box.x, box.y, p.layout.controlPoints.size(), p.layout.slider.w,
                    p.layout.slider.h, p.layout.slider.x, p.layout.slider.y);
    }

    // The thumb dragged from level 0 to 255 in 64 equal moves, twice:
    // - following: each move is sent once the previous one's level shows
    //   on the whole field (a move whose level does not show within a
    //   second is missed); gives each move's time to paint and the number
    //   of repaints of the field over the 64 changes;
    // - paced: one move every 8 ms, as a mouse reports them; a move is
    //   missed when the level it led to never shows on the field (the
    //   program skipped its position); gives the time from the last move
    //   until the final level shows.
    void Drag(Program& p)
    {
        auto& f = p.figures;
        const int y = thumbAtMin_.y;
        auto moveX = [&](int i) {
            return thumbAtMin_.x +
                   static_cast<int>(std::lround(static_cast<double>(i) * thumbTravel_ / DragMoves));
        };
        auto toStart = [&] {
            screen_.Tap(XK_Home);
            screen_.WaitUntil([&] { return screen_.FieldIs(Grey(0), p.layout); },
                              Clock::now() + 5s);
            screen_.MoveTo(thumbAtMin_.x, y);
            screen_.WaitForRest(Quiet, Clock::now() + 2s);
            screen_.Button(true);
            screen_.WaitForRest(Quiet, Clock::now() + 2s);
        };

        // Following.
        toStart();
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
                    if (screen_.Pixel(ScreenWidth / 2, ScreenHeight / 2) == Grey(previous)) {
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
            const TimePoint due = start + i * DragInterval;
            while (Clock::now() < due) {
                screen_.WaitForDrawing(due);
            }
            lastSent = Clock::now();
            screen_.MoveTo(moveX(i), y);
        }
        const int finalLevel = levels.back() >= 0 ? levels.back() : 255;
        const auto finalShown = screen_.WaitUntil(
            [&] { return screen_.FieldIs(Grey(finalLevel), p.layout); }, lastSent + 5s);
        screen_.WaitForRest(Quiet, Clock::now() + 2s);
        // Every move changes the level and every change is one repaint of
        // the whole field, so each repaint short of 64 is a move whose level
        // never showed.
        const long repaints = screen_.drawing().field;
        int missedPaced = static_cast<int>(std::max(0L, DragMoves - repaints));
        if (!finalShown) {
            missedPaced = std::min(DragMoves, missedPaced + 1);
        }
        f["drag_paced_missed"].add(static_cast<double>(missedPaced));
        f["drag_paced_field_repaints"].add(static_cast<double>(screen_.drawing().field));
        f["drag_final_ms"].add(finalShown ? std::optional(Ms(*finalShown - lastSent))
                                          : std::nullopt);
        screen_.Button(false);
        screen_.WaitForRest(Quiet, Clock::now() + 2s);
    }

    BenchScreen& screen_;
    std::string logDir_;
    Point thumbAtMin_;
    int thumbTravel_ = 0;
};

// ----------------------------------------------------------------- report

long FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

long StrippedSize(const std::string& path, const std::string& dir)
{
    const std::string out = dir + "/stripped." + path.substr(path.rfind('/') + 1);
    const pid_t pid = Spawn({"/usr/bin/strip", "-o", out, path}, ChildEnvironment(":0"));
    int status = 0;
    ::waitpid(pid, &status, 0);
    const long size = FileSize(out);
    ::unlink(out.c_str());
    return size;
}

std::string Machine()
{
    std::string model = "unknown CPU";
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return std::to_string(std::thread::hardware_concurrency()) + " x " + model;
}

std::string Format(double v, int decimals)
{
    if (std::isnan(v)) {
        return "-";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

struct Row {
    Row(std::string l, std::string f, int d, double s = 1, std::string b = {})
        : label(std::move(l)), figure(std::move(f)), decimals(d), scale(s), baseline(std::move(b))
    {
    }
    std::string label;
    std::string figure;
    int decimals;
    double scale;
    // The baselines' figure to compare with, when it is another one.
    std::string baseline;
};

void Report(std::FILE* out, const std::vector<Program>& programs, int runs, int idleSeconds,
            int keys, const std::string& dir, const std::string& startLoad)
{
    const Program& fendral = programs[0];
    const Program& qt = programs[1];
    const Program& xlib = programs[2];
    std::string load = ReadFile("/proc/loadavg");
    load = load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
    std::fprintf(out,
                 "machine: %s; screen %dx%dx24 on Xvfb with openbox; %d runs each; load average "
                 "at the start %s, at the end %s\n",
                 Machine().c_str(), ScreenWidth, ScreenHeight, runs, startLoad.c_str(),
                 load.c_str());
    std::fprintf(out,
                 "figures: median [min-max]; ratios of the medians. One sample per run, but "
                 "%d per run for the keys and 64 per run for a drag's moves\n",
                 keys);
    std::fprintf(out, "repaints: DAMAGE rectangles over the screen's centre; wakeups: voluntary + "
                      "involuntary context switches of all threads (/proc)\n\n");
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
    auto median = [](const Program& p, const std::string& figure) {
        const auto it = p.figures.find(figure);
        return it == p.figures.end() ? NAN : it->second.median();
    };
    auto ratio = [](double a, double b) {
        if (std::isnan(a) || std::isnan(b) || b == 0) {
            return std::string("-");
        }
        return Format(a / b, 2);
    };
    std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n", "figure", "fendral",
                 "qt minimum", "xlib floor", "vs qt", "vs xlib");
    std::fprintf(out, "|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(),
                 std::string(26, '-').c_str(), std::string(26, '-').c_str(),
                 std::string(26, '-').c_str(), std::string(9, '-').c_str(),
                 std::string(9, '-').c_str());
    for (const Row& r : rows) {
        const std::string base = r.baseline.empty() ? r.figure : r.baseline;
        std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n", r.label.c_str(),
                     cell(fendral, r.figure, r.decimals, r.scale).c_str(),
                     cell(qt, base, r.decimals, r.scale).c_str(),
                     cell(xlib, base, r.decimals, r.scale).c_str(),
                     ratio(median(fendral, r.figure), median(qt, base)).c_str(),
                     ratio(median(fendral, r.figure), median(xlib, base)).c_str());
    }
    std::vector<double> bytes;
    std::vector<double> stripped;
    for (const Program& p : programs) {
        bytes.push_back(static_cast<double>(FileSize(p.path)) / 1024);
        stripped.push_back(static_cast<double>(StrippedSize(p.path, dir)) / 1024);
    }
    std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n",
                 "binary size, KiB (as built)", Format(bytes[0], 0).c_str(),
                 Format(bytes[1], 0).c_str(), Format(bytes[2], 0).c_str(),
                 ratio(bytes[0], bytes[1]).c_str(), ratio(bytes[0], bytes[2]).c_str());
    std::fprintf(out, "| %-44s | %-24s | %-24s | %-24s | %-7s | %-7s |\n",
                 "binary size, KiB (stripped)", Format(stripped[0], 0).c_str(),
                 Format(stripped[1], 0).c_str(), Format(stripped[2], 0).c_str(),
                 ratio(stripped[0], stripped[1]).c_str(), ratio(stripped[0], stripped[2]).c_str());

    // Targets.
    const double startup = median(fendral, "startup_ms") / median(qt, "startup_ms");
    const double key = median(fendral, "key_ms") / median(qt, "key_ms");
    const double rss = median(fendral, "peak_rss_kib") / median(qt, "peak_rss_kib");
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
    for (const char* figure : {"key_field_repaints", "preset_field_repaints",
                               "digit_field_repaints", "digit2_field_repaints"}) {
        one = one && minOf(fendral, figure) == 1 && maxOf(fendral, figure) == 1;
    }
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
    std::fprintf(out, "startup_vs_qt=%s key_vs_qt=%s rss_vs_qt=%s\n", Format(startup, 2).c_str(),
                 Format(key, 2).c_str(), Format(rss, 2).c_str());
}

std::string AbsolutePath(const std::string& path)
{
    char buf[4096];
    if (::realpath(path.c_str(), buf) == nullptr) {
        Fail("no such program: " + path);
    }
    return buf;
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
            } else if (opt == "--runs") {
                runs = std::max(1, std::stoi(value));
            } else if (opt == "--idle-seconds") {
                idleSeconds = std::max(0, std::stoi(value));
            } else if (opt == "--keys") {
                keys = std::max(1, std::stoi(value));
            } else if (opt == "--out") {
                outPath = value;
            } else if (opt == "--samples") {
                samplesPath = value;
            } else {
                Fail("unknown option " + opt);
            }
        }
        if (fendral.empty() || qt.empty() || xlib.empty()) {
            std::fprintf(stderr,
                         "usage: %s --fendral PATH --qt PATH --xlib PATH [--runs N] "
                         "[--idle-seconds S] [--keys N] [--out FILE] [--samples FILE]\n",
                         argv[0]);
            return 2;
        }
        std::vector<Program> programs = {{"fendral", AbsolutePath(fendral), true, {}, {}},
                                         {"qt_minimum", AbsolutePath(qt), false, {}, {}},
                                         {"xlib_floor", AbsolutePath(xlib), false, {}, {}}};
        const std::string dir =
            outPath.empty() ? std::string(".") : outPath.substr(0, outPath.rfind('/') + 1) + ".";
        const std::string logDir = dir + "/logs";
        ::mkdir(logDir.c_str(), 0755);
        std::signal(SIGPIPE, SIG_IGN);

        std::string startLoad = ReadFile("/proc/loadavg");
        startLoad = startLoad.substr(
            0, startLoad.find(' ', startLoad.find(' ', startLoad.find(' ') + 1) + 1));
        BenchScreen screen(logDir);
        Bench bench(screen, logDir);
        bench.idleSeconds = idleSeconds;
        bench.keys = keys;
        std::printf("# display %s; warming up\n", screen.name().c_str());
        std::fflush(stdout);
        for (Program& p : programs) {
            bench.WarmUp(p);
        }
        // Round-robin, each round starting with the next program, so that
        // no program always runs right after the same one.
        for (int run = 0; run < runs; ++run) {
            for (std::size_t k = 0; k < programs.size(); ++k) {
                Program& p = programs[(static_cast<std::size_t>(run) + k) % programs.size()];
                bench.Run(p);
            }
            std::printf("# run %d of %d done\n", run + 1, runs);
            std::fflush(stdout);
        }
        Report(stdout, programs, runs, idleSeconds, keys, dir, startLoad);
        if (!samplesPath.empty()) {
            if (std::FILE* out = std::fopen(samplesPath.c_str(), "w")) {
                for (const Program& p : programs) {
                    for (const auto& [figure, samples] : p.figures) {
                        std::fprintf(out, "%s %s", p.name.c_str(), figure.c_str());
                        for (const double v : samples.values) {
                            std::fprintf(out, " %.3f", v);
                        }
                        std::fprintf(out, "\n");
                    }
                }
                std::fclose(out);
            }
        }
        if (!outPath.empty()) {
            if (std::FILE* out = std::fopen(outPath.c_str(), "w")) {
                Report(out, programs, runs, idleSeconds, keys, dir, startLoad);
                std::fclose(out);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fendral_bench: %s\n", e.what());
        return 1;
    }
}
