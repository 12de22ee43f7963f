/*
 * Measures the programs on a headless Wayland compositor by reading the protocol logs that
 * libwayland writes for them. MeasureWayland starts a Session, which owns the compositor, and
 * passes each program through RunOnce, first unmeasured and then in rounds. RunOnce follows the
 * program's log with a ProtocolLog, which rebuilds enough surface state to tell when a commit
 * shows the whole window. Key presses are timed from wtype's own log, so presses and commits are
 * on the same realtime clock and can be subtracted. WaylandReport prints the collected runs and
 * their targets.
 */
#include "wayland.h"

#include "proc_stats.h"
#include "processes.h"
#include "report.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

// The system account the compositor and clients run under when the driver is root; Account::Get
// creates it if it is not there.
constexpr const char* BenchUser = "fendral-bench";
// Between two keys: long enough for the slowest repaint here to have
// been committed well before the next press.
constexpr int KeyGapMs = 300;

// Microseconds of the realtime clock, the clock of libwayland's log.
std::int64_t RealtimeUs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    // Widened before the multiplication, so the product is 64 bits wide whatever time_t is. 2 s
    // and 345678901 ns give 2345678.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::string Name(Compositor c) { return c == Compositor::Sway ? "sway" : "weston"; }

// Who the compositor and its clients run as.
struct Account {
    // Set only when the driver is root; then Wrap switches to the ids below, and files meant for
    // the compositor are handed to them.
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;

    // An ordinary user gets its own ids and no switch. For root the bench account is looked up,
    // created if absent and looked up again; ids of 0 are never returned by the first branch.
    static Account Get()
    {
        Account a;
        if (::geteuid() != 0) {
            a.uid = ::geteuid();
            a.gid = ::getegid();
            return a;
        }
        if (::getpwnam(BenchUser) == nullptr) {
            const pid_t pid =
                Spawn({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir",
                       "/nonexistent", "--shell", "/usr/sbin/nologin", BenchUser},
                      ChildEnvironment(":0"));
            // useradd's status is not examined: the second lookup decides whether there is an
            // account to use. The wait must come first, or that lookup could run before the entry
            // is written.
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        const passwd* pw = ::getpwnam(BenchUser);
        if (pw == nullptr) {
            Fail(std::string("cannot make the user ") + BenchUser + " for the Wayland runs");
        }
        // The ids are copied out at once because getpwnam returns storage that a later call may
        // overwrite.
        a.drop = true;
        a.uid = pw->pw_uid;
        a.gid = pw->pw_gid;
        return a;
    }

    // Puts setpriv in front of the command when ids have to change. setpriv replaces itself with
    // the program, so the pid Spawn returns is the program's own and can be used for its memory
    // figure and for stopping it. The closing "--" keeps the program's options from being read as
    // setpriv's.
    [[nodiscard]] std::vector<std::string> Wrap(std::vector<std::string> argv) const
    {
        if (!drop) {
            return argv;
        }
        std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                            "--regid=" + std::to_string(gid), "--clear-groups",
                                            "--"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }
};

// Runs a command, usually with --version, and returns the first line it prints, or an empty string
// if nothing arrives within 5 s. The driver's pid in the file name keeps two drivers apart.
std::string FirstLine(const std::vector<std::string>& argv)
{
    const std::string out = "/tmp/fendral-bench-version." + std::to_string(::getpid());
    const pid_t pid = Spawn(argv, ChildEnvironment(":0"), -1, out);
    Reap(pid, Clock::now() + 5s);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    ::unlink(out.c_str());
    return line;
}

// A compositor at one size, headless, with its own runtime folder.
class Session {
public:
    // The order matters: the folder must exist and belong to the account before the compositor
    // makes its socket there, and the socket's name must be known before ClientEnvironment can be
    // used for the keyboard holder.
    Session(Compositor c, int width, int height, const std::string& logDir)
        : compositor_(c), width_(width), height_(height), account_(Account::Get())
    {
        // A writable array, as mkdtemp replaces the six X's in place with the name it has chosen.
        char dir[] = "/tmp/fendral-bench-XXXXXX";
        if (::mkdtemp(dir) == nullptr) {
            Fail("cannot make a runtime folder");
        }
        runtime_ = dir;
        if (account_.drop && ::chown(dir, account_.uid, account_.gid) != 0) {
            Fail("cannot give the runtime folder to " + std::string(BenchUser));
        }
        ::chmod(dir, 0700);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> argv;
        // BaseEnvironment puts runtime_ into the variables, so it can be called only once the
        // folder has been made.
        std::vector<std::string> env = BaseEnvironment();
        if (c == Compositor::Sway) {
            const std::string config = runtime_ + "/sway.config";
            {
                // The inner block closes the stream, and so writes the file out, before sway is
                // started and reads it. A 1920 by 1080 session gets "mode --custom
                // 1920x1080@60Hz".
                std::ofstream out(config);
                out << "output HEADLESS-1 mode --custom " << size << "@60Hz\n"
                    << "default_border none\nxwayland disable\n";
            }
            if (account_.drop && ::chown(config.c_str(), account_.uid, account_.gid) != 0) {
                Fail("cannot give sway's configuration to " + std::string(BenchUser));
            }
            argv = {"/usr/bin/sway", "-c", config};
            // No monitor, graphics card or input device is needed: the output is virtual and
            // pixman draws in software.
            env.emplace_back("WLR_BACKENDS=headless");
            env.emplace_back("WLR_RENDERER=pixman");
            env.emplace_back("WLR_LIBINPUT_NO_DEVICES=1");
            version_ = FirstLine({"/usr/bin/sway", "--version"});
        } else {
            // An idle time of 0 turns off weston's fade to black, which could otherwise come
            // during a long series. The socket's name keeps the "wayland-" prefix that
            // WaitForSocket looks for.
            argv = {"/usr/bin/weston",
                    "--backend=headless-backend.so",
                    "--use-pixman",
                    "--idle-time=0",
                    "--width=" + std::to_string(width),
                    "--height=" + std::to_string(height),
                    "--socket=wayland-bench"};
            version_ = FirstLine({"/usr/bin/weston", "--version"});
        }
        server_ = Spawn(account_.Wrap(argv), env, -1, logDir + "/" + Name(c) + "-" + size + ".log");
        socket_ = WaitForSocket();
        if (c == Compositor::Sway) {
            // The seat has a keyboard only while a keyboard device is
            // there: a virtual one held from before any program starts,
            // so that each program finds its keyboard at once.
            holder_ = Spawn(account_.Wrap({"/usr/bin/wtype", "-s", "86400000", "-k", "Shift_L"}),
                            ClientEnvironment(), -1, logDir + "/wtype-holder.log");
            // The holder gives no sign when its keyboard is registered, so a fixed pause stands in
            // for one.
            std::this_thread::sleep_for(200ms);
        }
    }

    // The holder is a client, so it goes before its server. The folder is removed last, when the
    // compositor no longer uses the socket in it; a failure to remove it is ignored.
    ~Session()
    {
        Stop(holder_);
        Stop(server_);
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }

    // A session owns two processes and a folder; a copy's destructor would stop and delete them
    // under the original.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] const std::string& version() const { return version_; }
    [[nodiscard]] const Account& account() const { return account_; }
    // Keys are typed on sway alone, so runs on weston record neither key_ms nor readback_wrong.
    [[nodiscard]] bool hasKeys() const { return compositor_ == Compositor::Sway; }

    // The environment of a client: the driver's, with the runtime folder,
    // the home and the display the compositor's.
    [[nodiscard]] std::vector<std::string> ClientEnvironment() const
    {
        std::vector<std::string> env = BaseEnvironment();
        env.push_back("WAYLAND_DISPLAY=" + socket_);
        return env;
    }

private:
    // The driver's variables without those that tie a program to a display, a home or a running
    // session, and with the session's own folder for home and runtime. WAYLAND_DEBUG is dropped
    // too, so that only the processes RunOnce picks write a protocol log.
    [[nodiscard]] std::vector<std::string> BaseEnvironment() const
    {
        std::vector<std::string> env;
        for (const std::string& e : ChildEnvironment(":0")) {
            const std::string name = e.substr(0, e.find('='));
            // The prefix test drops the whole XDG_ group, among them XDG_RUNTIME_DIR, which is set
            // anew below. Dropping the old entry first matters, as a lookup would find the earlier
            // of two.
            if (name == "DISPLAY" || name == "QT_QPA_PLATFORM" || name == "HOME" ||
                name.rfind("XDG_", 0) == 0 || name == "SWAYSOCK" || name == "WAYLAND_DEBUG" ||
                name == "WAYLAND_SOCKET" || name == "I3SOCK") {
                continue;
            }
            env.push_back(e);
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        env.push_back("HOME=" + runtime_);
        return env;
    }

    // Looks into the runtime folder every 10 ms for up to 20 s and returns the socket's file name,
    // which is what WAYLAND_DISPLAY takes. The folder is new, so a socket found there is this
    // compositor's.
    std::string WaitForSocket()
    {
        const TimePoint deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(runtime_, error)) {
                const std::string name = entry.path().filename().string();
                // The compositor puts a lock file such as "wayland-1.lock" beside the socket; both
                // name and file type are tested so that it is not taken for the socket.
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos &&
                    entry.is_socket(error)) {
                    return name;
                }
            }
            // Ended has reaped the process, so its pid may be given to another one; server_ is
            // reset to keep it from being signalled later.
            if (Ended(server_)) {
                server_ = -1;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        Fail(Name(compositor_) + " did not come up (see its log)");
    }

    Compositor compositor_;
    int width_;
    int height_;
    Account account_;
    std::string runtime_;
    std::string socket_;
    std::string version_;
    // These two hold -1 until their process is started; holder_ keeps it on weston.
    pid_t server_ = -1;
    pid_t holder_ = -1;
};

// A client's protocol log (WAYLAND_DEBUG=1), read as it grows. Each line
// starts with the time, "[%7u.%03u]": milliseconds and microseconds of the
// realtime clock's microseconds taken modulo 2^32.
class ProtocolLog {
public:
    // `base` is a RealtimeUs reading taken just before the client is started. Line uses it to
    // extend the log's 32-bit times, so it must not be later than the first line logged.
    ProtocolLog(std::string path, std::int64_t base, int width, int height)
        : path_(std::move(path)), base_(base), width_(width), height_(height)
    {
    }

    // Reads what has been added since the last call.
    void Update()
    {
        // The file is opened afresh on each call and read on from offset_. Until the file can be
        // opened, the call changes nothing.
        std::ifstream in(path_, std::ios::binary);
        if (!in) {
            return;
        }
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += chunk.size();
        // The client may be in the middle of a line when the file is read. The unfinished end
        // stays here until a later call brings its newline, so Line sees whole lines only.
        partial_ += chunk;
        std::size_t start = 0;
        for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // The view points into partial_, which is cut only after the loop; Line must not keep
            // it.
            Line(std::string_view(partial_).substr(start, end - start));
        }
        partial_.erase(0, start);
    }

    // The times of the commits that showed a whole screen's content: a
    // buffer of the screen's size, or one scaled to it by the viewporter,
    // on a surface that is on the screen (a subsurface only once its parent
    // is), with every surface scaled to the screen there too.
    [[nodiscard]] const std::vector<std::int64_t>& fullCommits() const { return fullCommits_; }
    // The times of the commits that brought a new level to the screen: those
    // of a surface scaled to the screen (a field of one pixel) where the
    // program has one, which leaves out the commits of the controls above
    // it; otherwise the full-size commits.
    [[nodiscard]] const std::vector<std::int64_t>& levelCommits() const
    {
        // The choice can change as the log grows, from the full-size list to the scaled one with
        // the first scaled commit, so callers should ask again after an Update.
        return scaledCommits_.empty() ? fullCommits_ : scaledCommits_;
    }
    // Counts every surface commit, including those of synced subsurfaces and small controls;
    // Settle takes any change in it as activity.
    [[nodiscard]] long commits() const { return commits_; }
    // The times of the virtual keyboard's presses.
    [[nodiscard]] const std::vector<std::int64_t>& presses() const { return presses_; }

private:
    struct Size {
        int w = 0;
        int h = 0;
    };

    struct Surface {
        // Ids come from the log, and an entry appears in surfaces_ with these defaults when its id
        // is first used.
        unsigned parent = 0; // 0 for a surface that is no subsurface
        bool synced = false; // a subsurface whose commits wait for its parent's
        bool buffered = false;
        bool full = false;   // its buffer covers the screen, or is scaled to it
        bool scaled = false; // by the viewporter
        bool cached = false; // a synced commit not yet applied
    };

    [[nodiscard]] bool OnScreen(unsigned id) const
    {
        // Follows the parents upwards; each surface on the way needs a buffer, and the top one has
        // parent 0. The limit of eight levels ends the walk even if reused ids formed a circle.
        for (int depth = 0; depth < 8; ++depth) {
            const auto it = surfaces_.find(id);
            if (it == surfaces_.end() || !it->second.buffered) {
                return false;
            }
            if (it->second.parent == 0) {
                return true;
            }
            id = it->second.parent;
        }
        return false;
    }

    // The state a commit of `id` applies, and that of the synced
    // subsurfaces below it, which only now takes effect.
    void Apply(unsigned id, bool& full, bool& scaled)
    {
        // The reference stays good through the recursion below, since inserting into a std::map
        // does not move its elements.
        Surface& s = surfaces_[id];
        const auto it = pending_.find(id);
        // Without an attach since the last commit the surface keeps its buffer and flags, and
        // `full` and `scaled` are not raised. So a commit that changes no content is not counted
        // as new content.
        if (it != pending_.end()) {
            // Buffer id 0 is an attach of nil, which takes the surface off the screen.
            s.buffered = it->second != 0;
            const Size b = s.buffered ? buffers_[it->second] : Size{};
            const Size d = destinations_[id];
            // A field of one pixel counts as covering the screen if its viewport stretches it to
            // exactly width_ by height_; an unscaled buffer must have that size itself.
            s.scaled = s.buffered && d.w == width_ && d.h == height_;
            s.full = s.scaled || (b.w == width_ && b.h == height_);
            full = full || s.full;
            scaled = scaled || s.scaled;
            pending_.erase(it);
        }
        // Children whose synced commits were waiting take effect with this one, and their content
        // counts towards the same commit. The flag is cleared first, so each waiting commit is
        // applied once.
        for (auto& [child, c] : surfaces_) {
            if (c.parent == id && c.cached) {
                c.cached = false;
                Apply(child, full, scaled);
            }
        }
    }

    void Commit(unsigned id, std::int64_t time)
    {
        Surface& s = surfaces_[id];
        // A synced subsurface shows nothing new by its own commit. Only a flag is set; the attach
        // stays in pending_ until Apply reaches it through the parent.
        if (s.parent != 0 && s.synced) {
            s.cached = true;
            return;
        }
        const bool wasShown = shown_;
        bool full = false;
        bool scaled = false;
        Apply(id, full, scaled);
        bool any = false;
        bool all = true;
        // `any` asks for a surface on the screen that covers it; `all` asks that no surface
        // stretched to the screen is still hidden, so a window whose field has yet to appear does
        // not count as shown.
        for (const auto& [sid, one] : surfaces_) {
            const bool on = OnScreen(sid);
            const Size d = destinations_[sid];
            any = any || (on && one.full);
            all = all && (on || d.w != width_ || d.h != height_);
        }
        shown_ = any && all;
        // The second case catches a window completed by a small commit. If a full-size child is
        // committed while its parent has no buffer, nothing is shown; the parent's first buffer
        // then brings both up, and that commit's time is recorded.
        if (shown_ && (full || !wasShown)) {
            fullCommits_.push_back(time);
        }
        if (shown_ && scaled) {
            scaledCommits_.push_back(time);
        }
    }

    // "name@N" at the start of `s` (after `prefix`): N, or 0.
    static unsigned Id(std::string_view s, std::string_view prefix)
    {
        const std::size_t at = s.find(prefix);
        if (at == std::string_view::npos) {
            return 0;
        }
        // The view has no terminating zero, but strtoul stops at the first character that is not a
        // digit, and the view lies in partial_, where a newline follows the line.
        return static_cast<unsigned>(std::strtoul(s.data() + at + prefix.size(), nullptr, 10));
    }

    // The integers among a request's arguments, in order.
    static std::vector<long> Numbers(std::string_view args)
    {
        // Splits at commas and keeps what starts with an integer, leaving out object arguments.
        // "new id wl_buffer@7, 0, 1920, 1080, 7680, 1" gives 0, 1920, 1080, 7680, 1, so width and
        // height are at 1 and 2.
        std::vector<long> out;
        std::size_t at = 0;
        while (at < args.size()) {
            const std::size_t comma = std::min(args.find(',', at), args.size());
            const std::string one(args.substr(at, comma - at));
            char* end = nullptr;
            const long v = std::strtol(one.c_str(), &end, 10);
            if (end != one.c_str() && one.find('@') == std::string::npos) {
                out.push_back(v);
            }
            at = comma + 1;
        }
        return out;
    }

    // Takes in one log line and updates the tables for the few requests that matter. Lines of
    // other output, events from the compositor and unknown requests fall through without effect.
    void Line(std::string_view line)
    {
        unsigned ms = 0;
        unsigned us = 0;
        // sscanf needs a terminated string, so the start of the line is copied; 24 characters are
        // enough for the time in brackets.
        const std::string head(line.substr(0, std::min<std::size_t>(line.size(), 24)));
        if (std::sscanf(head.c_str(), "[%u.%u]", &ms, &us) != 2) {
            return;
        }
        const std::size_t arrow = line.find("] ");
        const std::size_t sent = line.find(" -> ");
        // A request has its arrow directly after the bracketed time, while an event has none. The
        // position test keeps an arrow inside some argument from passing for it.
        if (arrow == std::string_view::npos || sent == std::string_view::npos || sent > arrow + 2) {
            return;
        }
        const auto stamp = static_cast<std::uint32_t>(ms * 1000u + us);
        // Unsigned subtraction gives the time since base_ even when the log's 32-bit counter has
        // wrapped: low bits of 4294967000 in base_ and a stamp of 500 give 796 µs. This holds for
        // about 71 minutes after base_.
        const std::uint32_t delta = stamp - static_cast<std::uint32_t>(base_);
        const std::int64_t time = base_ + static_cast<std::int64_t>(delta);
        const std::string_view request = line.substr(sent + 4);
        const std::size_t open = request.find('(');
        const std::string_view args = open == std::string_view::npos
                                          ? std::string_view()
                                          : request.substr(open + 1, request.size() - open - 2);
        if (request.find(".create_buffer(") != std::string_view::npos) {
            const std::vector<long> n = Numbers(args);
            if (n.size() >= 3) {
                // Ids are reused after a buffer is destroyed; the newer creation simply overwrites
                // the older size.
                buffers_[Id(args, "wl_buffer@")] = {static_cast<int>(n[1]), static_cast<int>(n[2])};
            }
        } else if (request.rfind("wl_surface@", 0) == 0) {
            const unsigned surface = Id(request, "wl_surface@");
            if (request.find(".attach(") != std::string_view::npos) {
                // Only noted here, as an attach takes effect with a commit; a second attach before
                // it replaces the first.
                pending_[surface] = Id(args, "wl_buffer@");
            } else if (request.find(".commit(") != std::string_view::npos) {
                ++commits_;
                Commit(surface, time);
            }
        } else if (request.find(".get_subsurface(") != std::string_view::npos) {
            // (new id wl_subsurface@N, wl_surface@child, wl_surface@parent)
            const unsigned child = Id(args, "wl_surface@");
            // The first "wl_surface@" is the child and the second the parent. "wl_subsurface@"
            // does not contain that text, so the new object's id is not mistaken for either.
            const std::size_t second = args.find("wl_surface@", args.find("wl_surface@") + 1);
            if (second != std::string_view::npos) {
                Surface& s = surfaces_[child];
                s.parent = Id(args.substr(second), "wl_surface@");
                // The protocol starts a subsurface in synced mode, until set_desync is sent.
                s.synced = true;
                subsurfaces_[Id(args, "wl_subsurface@")] = child;
            }
        } else if (request.rfind("wl_subsurface@", 0) == 0 &&
                   (request.find(".set_desync(") != std::string_view::npos ||
                    request.find(".set_sync(") != std::string_view::npos)) {
            surfaces_[subsurfaces_[Id(request, "wl_subsurface@")]].synced =
                request.find(".set_sync(") != std::string_view::npos;
        } else if (request.find(".get_viewport(") != std::string_view::npos) {
            // set_destination names only the viewport, so the surface it belongs to is remembered
            // here.
            viewports_[Id(args, "wp_viewport@")] = Id(args, "wl_surface@");
        } else if (request.rfind("wp_viewport@", 0) == 0 &&
                   request.find(".set_destination(") != std::string_view::npos) {
            const std::vector<long> n = Numbers(args);
            if (n.size() == 2) {
                destinations_[viewports_[Id(request, "wp_viewport@")]] = {static_cast<int>(n[0]),
                                                                          static_cast<int>(n[1])};
            }
        } else if (request.rfind("zwp_virtual_keyboard_v1@", 0) == 0 &&
                   request.find(".key(") != std::string_view::npos) {
            const std::vector<long> n = Numbers(args);
            // The arguments are time, key and state, and state 1 is a press; releases are left
            // out. These requests come from wtype, so presses_ fills only for its log.
            if (n.size() == 3 && n[2] == 1) {
                presses_.push_back(time);
            }
        }
    }

    std::string path_;
    std::int64_t base_;
    int width_;
    int height_;
    std::size_t offset_ = 0;
    std::string partial_;
    std::map<unsigned, Size> buffers_;
    // Surface id to the buffer attached since its last applied commit, with 0 for nil. No entry
    // means no attach, which is a different case.
    std::map<unsigned, unsigned> pending_;
    std::map<unsigned, unsigned> viewports_;
    std::map<unsigned, Size> destinations_;
    std::map<unsigned, Surface> surfaces_;
    std::map<unsigned, unsigned> subsurfaces_;
    bool shown_ = false;
    std::vector<std::int64_t> fullCommits_;
    std::vector<std::int64_t> scaledCommits_;
    std::vector<std::int64_t> presses_;
    long commits_ = 0;
};

// Pixels of the screen read back by grim (PPM) outside the top left
// quarter, where Fendral's controls are, that are not `colour`; -1 if
// nothing could be read.
long WrongPixels(const Session& session, const std::string& logDir, int width, int height,
                 std::uint32_t colour)
{
    const std::string shot = logDir + "/grim.ppm";
    // The picture goes to grim's standard output, which Spawn directs into the file, so the bench
    // account needs no right to write in logDir.
    const pid_t pid = Spawn(session.account().Wrap({"/usr/bin/grim", "-t", "ppm", "-"}),
                            session.ClientEnvironment(), -1, logDir + "/grim.log", shot);
    if (!Reap(pid, Clock::now() + 60s)) {
        Stop(pid);
        return -1;
    }
    std::ifstream in(shot, std::ios::binary);
    std::string magic;
    int w = 0;
    int h = 0;
    int max = 0;
    in >> magic >> w >> h >> max;
    // One whitespace byte separates the PPM header from the pixels. Exactly that one is taken, as
    // a pixel's byte may itself look like whitespace.
    in.get();
    if (magic != "P6" || w != width || h != height || max != 255) {
        return -1;
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    long wrong = 0;
    for (int y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
        if (!in) {
            return -1;
        }
        // Rows in the upper half start at the middle, the others at the left edge. At 1920 by 1080
        // that checks 960 x 540 + 1920 x 540 = 1555200 pixels.
        for (int x = y < h / 2 ? w / 2 : 0; x < w; ++x) {
            const auto* p = &row[static_cast<std::size_t>(x) * 3];
            const std::uint32_t v = static_cast<std::uint32_t>(p[0]) << 16 |
                                    static_cast<std::uint32_t>(p[1]) << 8 | p[2];
            if (v != colour) {
                ++wrong;
            }
        }
    }
    in.close();
    ::unlink(shot.c_str());
    return wrong;
}

// Reads the log until `done` holds or the deadline passes; false then.
template <typename Done> bool Follow(ProtocolLog& log, pid_t pid, TimePoint deadline, Done done)
{
    // The condition is tested before the deadline, so data already in the log counts even if the
    // time is up.
    for (;;) {
        log.Update();
        if (done()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        // The program may have written more between the last read and its end, so the log is read
        // once again before the answer is given. Ended has reaped the process by then.
        if (pid > 0 && Ended(pid)) {
            log.Update();
            return done();
        }
        std::this_thread::sleep_for(1ms);
    }
}

// Until the program has committed nothing for `quiet`.
void Settle(ProtocolLog& log, pid_t pid, Clock::duration quiet, TimePoint deadline)
{
    // Follow also returns at the deadline or when the program ends; the caller is not told which,
    // and goes on with what the log holds.
    long seen = log.commits();
    TimePoint since = Clock::now();
    Follow(log, pid, deadline, [&] {
        if (log.commits() != seen) {
            seen = log.commits();
            since = Clock::now();
        }
        return Clock::now() - since >= quiet;
    });
}

// One start of one program: wait for its first full frame, let it settle, type the keys, read the
// screen back, note its memory and stop it. The unmeasured pass goes through the same steps but
// records nothing.
void RunOnce(Session& session, Program& p, int width, int height, int keys, bool measured,
             const std::string& logDir)
{
    auto& f = p.figures;
    const std::string logPath = logDir + "/wayland-" + p.name + ".log";
    ::unlink(logPath.c_str());
    std::vector<std::string> env = session.ClientEnvironment();
    env.emplace_back("QT_QPA_PLATFORM=wayland");
    env.emplace_back("WAYLAND_DEBUG=1");
    // Read before Spawn, so start-up time includes the exec, and setpriv's short run where the
    // account is switched.
    const std::int64_t launched = RealtimeUs();
    const pid_t pid = Spawn(session.account().Wrap({p.path}), env, -1, logPath);
    ProtocolLog log(logPath, launched, width, height);

    const bool shown =
        Follow(log, pid, Clock::now() + 30s, [&] { return !log.fullCommits().empty(); });
    // A program that shows nothing in the warm-up ends the benchmark with a message, as the later
    // runs would hardly differ. In a measured run it counts as one failed sample, and the other
    // figures get none.
    if (!shown) {
        const std::optional<std::string> ended = Ended(pid);
        Stop(pid);
        if (!measured) {
            Fail(p.name + " never committed a full-size frame on " + session.version() + " (" +
                 ended.value_or("still running") + "; see " + logPath + ")");
        }
        f["startup_ms"].add(std::nullopt);
        return;
    }
    if (measured) {
        f["startup_ms"].add(static_cast<double>(log.fullCommits().front() - launched) / 1000);
    }
    // Start-up may go on committing after the first full frame; waiting for quiet keeps those
    // commits from being taken for answers to a key.
    Settle(log, pid, SettleQuiet, Clock::now() + 10s);

    if (session.hasKeys()) {
        // The first key, a Shift, makes this virtual keyboard the seat's
        // (the program gets its keymap); the Rights are timed.
        std::vector<std::string> argv = {"/usr/bin/wtype", "-k", "Shift_L"};
        for (int k = 0; k < keys; ++k) {
            argv.insert(argv.end(), {"-s", std::to_string(KeyGapMs), "-k", "Right"});
        }
        const std::string keyLog = logDir + "/wtype.log";
        ::unlink(keyLog.c_str());
        std::vector<std::string> keyEnv = session.ClientEnvironment();
        keyEnv.emplace_back("WAYLAND_DEBUG=1");
        const std::int64_t typed = RealtimeUs();
        const pid_t typer = Spawn(session.account().Wrap(argv), keyEnv, -1, keyLog);
        // The pauses alone take 300 ms a key, so this deadline has room for fewer than 100 keys.
        if (!Reap(typer, Clock::now() + 30s)) {
            Stop(typer);
        }
        Settle(log, pid, SettleQuiet, Clock::now() + 10s);
        ProtocolLog presses(keyLog, typed, width, height);
        presses.Update();
        const std::vector<std::int64_t>& at = presses.presses();
        // Press 0 is the Shift, so the k-th Right is at index k and the loop starts at 1.
        for (int k = 1; k <= keys; ++k) {
            const auto i = static_cast<std::size_t>(k);
            std::optional<double> ms;
            if (i < at.size()) {
                // A commit counts for a press only before the next one. With presses at 1000000
                // and 1300000 µs, a commit at 1008400 gives 8.4 ms, while one at 1301000 belongs
                // to the second press and leaves the first without a figure.
                const std::int64_t next =
                    i + 1 < at.size() ? at[i + 1] : std::numeric_limits<std::int64_t>::max();
                for (const std::int64_t c : log.levelCommits()) {
                    if (c > at[i] && c < next) {
                        ms = static_cast<double>(c - at[i]) / 1000;
                        break;
                    }
                }
            }
            if (measured) {
                f["key_ms"].add(ms);
            }
        }
        if (measured) {
            // The field starts at level 128 and rises by one per Right, so 20 keys should leave
            // grey 148. A missed key therefore shows up as wrong pixels, while an unreadable
            // picture is recorded as a failure.
            const long wrong = WrongPixels(session, logDir, width, height, Grey(128 + keys));
            f["readback_wrong"].add(wrong < 0 ? std::nullopt
                                              : std::optional(static_cast<double>(wrong)));
        }
    }
    if (measured) {
        // Must come before Stop, as /proc has no memory figures for a process that is gone.
        f["peak_rss_kib"].add(static_cast<double>(PeakRssKiB(pid)));
    }
    Stop(pid);
}

} // namespace

// Splits the list at commas, keeping order and repeats. Empty items and "none" add nothing, so
// "none" alone yields an empty list; an unknown name ends in Fail.
std::vector<Compositor> ParseCompositors(const std::string& list)
{
    std::vector<Compositor> out;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string one = list.substr(at, end - at);
        if (one == "sway") {
            out.push_back(Compositor::Sway);
        } else if (one == "weston") {
            out.push_back(Compositor::Weston);
        } else if (one != "none" && !one.empty()) {
            Fail("not a compositor the bench knows: " + one + " (sway, weston or none)");
        }
        at = end + 1;
    }
    return out;
}

WaylandRun MeasureWayland(Compositor compositor, int width, int height, int runs, int keys,
                          const std::vector<Program>& programs, const std::string& logDir)
{
    // `programs` is copied, so each run collects figures of its own. The starting load is read
    // before the compositor adds to it.
    WaylandRun result{compositor, {}, width, height, programs, LoadAverage(), {}};
    Session session(compositor, width, height, logDir);
    result.version = session.version();
    std::printf("# %s headless at %dx%d; warming up\n", result.version.c_str(), width, height);
    std::fflush(stdout);
    for (Program& p : result.programs) {
        RunOnce(session, p, width, height, keys, false, logDir);
    }
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < result.programs.size(); ++k) {
            // Each round starts one program further on: with two programs, round 0 runs 0 then 1
            // and round 1 runs 1 then 0. A slow drift of the machine thus does not always hit the
            // same one.
            Program& p =
                result.programs[(static_cast<std::size_t>(run) + k) % result.programs.size()];
            RunOnce(session, p, width, height, keys, true, logDir);
        }
        std::printf("# %s %dx%d: run %d of %d done\n", Name(compositor).c_str(), width, height,
                    run + 1, runs);
        std::fflush(stdout);
    }
    result.endLoad = LoadAverage();
    return result;
}

// Reads programs 0 and 1 of each run, Fendral and the Qt program, so both must be present.
void WaylandReport(std::FILE* out, const std::vector<WaylandRun>& runs, int runCount, int keys)
{
    if (runs.empty()) {
        return;
    }
    std::fprintf(
        out,
        "Wayland, headless, software rendering (medians [min-max] of %d runs; %d keys a "
        "run): first = exec to the first commit that has the whole window on the screen, ms; "
        "key = wtype's press of Right to the program's next commit of the new level (its "
        "field's, where a surface is scaled to the screen), ms; rss = peak RSS, MiB; "
        "wrong = pixels read back by grim after the keys, off the expected grey, outside "
        "the top left quarter\n\n",
        runCount, keys);
    for (const WaylandRun& r : runs) {
        std::fprintf(out, "# %s at %dx%d: load average at the start %s, at the end %s\n",
                     r.version.c_str(), r.width, r.height, r.startLoad.c_str(), r.endLoad.c_str());
    }
    std::fprintf(out, "\n| %-10s | %-9s | %-20s | %-20s | %-20s | %-20s | %-20s | %-20s | %-7s |\n",
                 "compositor", "screen", "first F", "first qt", "key F", "key qt", "rss F",
                 "rss qt", "wrong");
    std::fprintf(out, "|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(12, '-').c_str(),
                 std::string(11, '-').c_str(), std::string(22, '-').c_str(),
                 std::string(22, '-').c_str(), std::string(22, '-').c_str(),
                 std::string(22, '-').c_str(), std::string(22, '-').c_str(),
                 std::string(22, '-').c_str(), std::string(9, '-').c_str());
    for (const WaylandRun& r : runs) {
        const Program& f = r.programs[0];
        const Program& q = r.programs[1];
        const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
        // The worst run is shown, not the median, so one wrong picture is enough to be seen; "-"
        // means no readback was recorded.
        const auto wrong = [](const Program& p) {
            const auto it = p.figures.find("readback_wrong");
            return it == p.figures.end() || it->second.empty() ? std::string("-")
                                                               : Format(it->second.max(), 0);
        };
        std::fprintf(
            out, "| %-10s | %-9s | %-20s | %-20s | %-20s | %-20s | %-20s | %-20s | %-7s |\n",
            Name(r.compositor).c_str(), size.c_str(), Cell(f, "startup_ms", 1, 1, "failed").c_str(),
            Cell(q, "startup_ms", 1, 1, "failed").c_str(),
            Cell(f, "key_ms", 2, 1, "failed").c_str(), Cell(q, "key_ms", 2, 1, "failed").c_str(),
            Cell(f, "peak_rss_kib", 1, 1.0 / 1024, "failed").c_str(),
            Cell(q, "peak_rss_kib", 1, 1.0 / 1024, "failed").c_str(),
            (wrong(f) + "/" + wrong(q)).c_str());
    }

    auto verdict = [](bool ok) { return ok ? "met" : "NOT met"; };
    std::fprintf(out, "\ntargets on Wayland:\n");
    for (const WaylandRun& r : runs) {
        const Program& f = r.programs[0];
        const Program& q = r.programs[1];
        const std::string where =
            Name(r.compositor) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
        const double key = Median(f, "key_ms");
        // Without keys there is no median, and the target is left out rather than called missed.
        if (!std::isnan(key)) {
            std::fprintf(out, "  %s: key within one 60 Hz frame (16.7 ms): %s (%.2f ms)\n",
                         where.c_str(), verdict(key <= 16.7), key);
        }
        const double first = Median(f, "startup_ms") / Median(q, "startup_ms");
        std::fprintf(out,
                     "  %s: first full frame no slower than the bare Qt window's: %s (%.2fx)\n",
                     where.c_str(), verdict(first <= 1.0), first);
    }
    // Memory is compared within one compositor, so a difference between the two is not taken for
    // growth with the screen.
    for (const Compositor c : {Compositor::Sway, Compositor::Weston}) {
        const WaylandRun* smallest = nullptr;
        const WaylandRun* largest = nullptr;
        for (const WaylandRun& r : runs) {
            if (r.compositor != c) {
                continue;
            }
            const long area = static_cast<long>(r.width) * r.height;
            if (smallest == nullptr ||
                area < static_cast<long>(smallest->width) * smallest->height) {
                smallest = &r;
            }
            if (largest == nullptr || area > static_cast<long>(largest->width) * largest->height) {
                largest = &r;
            }
        }
        // Strict comparisons keep the first run for equal areas, so one run, or several of the
        // same area, leave both pointers on the same element and there is no growth to judge.
        if (smallest == nullptr || smallest == largest) {
            continue;
        }
        const double grows = Median(largest->programs[0], "peak_rss_kib") /
                             Median(smallest->programs[0], "peak_rss_kib");
        std::fprintf(out, "  %s: peak RSS at %dx%d <= 1.3x Fendral's at %dx%d: %s (%.2fx)\n",
                     Name(c).c_str(), largest->width, largest->height, smallest->width,
                     smallest->height, verdict(grows <= 1.3), grows);
    }
}

} // namespace bench
