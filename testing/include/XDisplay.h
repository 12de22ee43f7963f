// The tests' one X helper, shared by the platform tests and the probes: the
// connection, the screen's pixels, its modes (RandR), the window manager's
// presence, the X clients of a process. Plain Xlib, no Qt; with the process
// harness (Harness.h, included before it) also an X server of the test's
// own. Included after Qt's headers: Xlib's macros would clash with theirs.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xrandr.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harness {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

namespace detail {

inline XErrorEvent& LastError()
{
    static XErrorEvent error{};
    return error;
}

inline bool& ErrorSeen()
{
    static bool seen = false;
    return seen;
}

inline int NoteError(Display* /*display*/, XErrorEvent* error)
{
    LastError() = *error;
    ErrorSeen() = true;
    return 0;
}

// Position of the lowest set bit and the width of a channel mask, so that any
// TrueColor layout (24 or 32 bits, RGB or BGR order) reads back as 8-bit RGB.
struct Channel {
    int shift = 0;
    unsigned long max = 0;
    explicit Channel(unsigned long mask)
    {
        while (mask != 0 && (mask & 1UL) == 0) {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }
    [[nodiscard]] unsigned char Read(unsigned long pixel) const
    {
        if (max == 0) {
            return 0;
        }
        const unsigned long raw = (pixel >> shift) & max;
        if (max == 255) {
            return static_cast<unsigned char>(raw);
        }
        return static_cast<unsigned char>((raw * 255UL + max / 2) / max);
    }
};

inline int HostByteOrder()
{
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? LSBFirst : MSBFirst;
}

} // namespace detail

// Millimetres of `pixels` at 96 dpi, for the sizes RandR is told.
inline int Millimetres(int pixels) { return pixels * 254 / 960; }

// Runs the requests `send` makes and tells whether the server took them all.
// An X error is noted (LastErrorText) rather than ending the process, as
// Xlib's own handler would.
template <typename Send> bool Took(Display* display, Send send)
{
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(detail::NoteError);
    detail::ErrorSeen() = false;
    const bool sent = send();
    XSync(display, False);
    XSetErrorHandler(previous);
    return sent && !detail::ErrorSeen();
}

// The error the last Took noted, e.g. "X error 8 (request 140.21)".
inline std::string LastErrorText()
{
    if (!detail::ErrorSeen()) {
        return "no X error";
    }
    const XErrorEvent& error = detail::LastError();
    return "X error " + std::to_string(error.error_code) + " (request " +
           std::to_string(error.request_code) + "." + std::to_string(error.minor_code) + ")";
}

// Reads a property of 32-bit items; an empty vector when it is missing.
inline std::vector<unsigned long> Property32(Display* display, Window window, const char* name,
                                             Atom type)
{
    std::vector<unsigned long> items;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual, &format, &count,
                           &left, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count > 0) {
            // Xlib hands out 32-bit items as longs.
            items.resize(count);
            std::memcpy(items.data(), data, count * sizeof(unsigned long));
        }
        XFree(data);
    }
    return items;
}

// ---- the screen's pixels

// The pixels of the rectangle as 8-bit R, G, B each, row by row, read from
// the root window with XGetImage: exactly what the server holds, whatever
// drew it (there is no compositing under Xvfb). Empty when the read failed.
inline std::vector<unsigned char> ReadPixels(Display* display, int x, int y, int width, int height)
{
    std::vector<unsigned char> rgb;
    XImage* image =
        XGetImage(display, XDefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return rgb;
    }
    const detail::Channel red(image->red_mask);
    const detail::Channel green(image->green_mask);
    const detail::Channel blue(image->blue_mask);
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    unsigned char* out = rgb.data();
    // 32 bits per pixel in the machine's byte order is what Xvfb and most
    // servers hand out at depth 24; read those words directly, anything else
    // through XGetPixel.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == detail::HostByteOrder();
    for (int row = 0; row < height; ++row) {
        const char* line = image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
        for (int col = 0; col < width; ++col) {
            unsigned long pixel = 0;
            if (direct) {
                std::uint32_t word = 0;
                std::memcpy(&word, line + static_cast<std::ptrdiff_t>(col) * 4, sizeof word);
                pixel = word;
            } else {
                pixel = XGetPixel(image, col, row);
            }
            *out++ = red.Read(pixel);
            *out++ = green.Read(pixel);
            *out++ = blue.Read(pixel);
        }
    }
    XDestroyImage(image);
    return rgb;
}

// One pixel of the screen as it shows, 0xRRGGBB.
inline std::optional<unsigned> ScreenPixel(Display* display, int x, int y)
{
    const std::vector<unsigned char> rgb = ReadPixels(display, x, y, 1, 1);
    if (rgb.size() != 3) {
        return std::nullopt;
    }
    return (unsigned{rgb[0]} << 16) | (unsigned{rgb[1]} << 8) | unsigned{rgb[2]};
}

// ---- the screen's size and modes

struct ScreenSize {
    int width = 0;
    int height = 0;
};

inline ScreenSize RootSize(Display* display)
{
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display, XDefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                 &depth);
    return {static_cast<int>(width), static_cast<int>(height)};
}

// A mode of width x height for the screen's first output, made (named
// "WxH") where the server has none: Xvfb offers only the size it started
// with. A mode made lives as long as the connection that made it. None when
// the screen has no output or the server refused.
inline RRMode AddMode(Display* display, int width, int height)
{
    const Window root = XDefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (!resources || resources->noutput < 1 || resources->ncrtc < 1) {
        if (resources) {
            XRRFreeScreenResources(resources);
        }
        return None;
    }
    RRMode mode = None;
    for (int i = 0; i < resources->nmode; ++i) {
        if (static_cast<int>(resources->modes[i].width) == width &&
            static_cast<int>(resources->modes[i].height) == height) {
            mode = resources->modes[i].id;
        }
    }
    if (mode == None) {
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        XRRModeInfo info{};
        info.width = static_cast<unsigned>(width);
        info.height = static_cast<unsigned>(height);
        info.dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
        info.hTotal = info.width;
        info.vTotal = info.height;
        info.name = name.data();
        info.nameLength = static_cast<unsigned>(name.size());
        const RROutput output = resources->outputs[0];
        const bool made = Took(display, [&] {
            mode = XRRCreateMode(display, root, &info);
            return mode != None;
        });
        if (!made || !Took(display, [&] {
                XRRAddOutputMode(display, output, mode);
                return true;
            })) {
            mode = None;
        }
    }
    XRRFreeScreenResources(resources);
    return mode;
}

// Sets the screen's first output to a mode of width x height (AddMode) and
// the screen to that size, as `xrandr --output ... --mode` does: growing,
// the screen first, then the output; shrinking, the other way round.
inline bool SetMode(Display* display, int width, int height)
{
    const RRMode mode = AddMode(display, width, height);
    if (mode == None) {
        return false;
    }
    const Window root = XDefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (!resources) {
        return false;
    }
    const ScreenSize shown = RootSize(display);
    const auto setSize = [&] {
        return Took(display, [&] {
            XRRSetScreenSize(display, root, width, height, Millimetres(width), Millimetres(height));
            return true;
        });
    };
    const bool grows = width > shown.width || height > shown.height;
    bool ok = !grows || setSize();
    RROutput outputs[] = {resources->outputs[0]};
    ok = ok && Took(display, [&] {
             return XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, 0, 0,
                                     mode, RR_Rotate_0, outputs, 1) == RRSetConfigSuccess;
         });
    ok = ok && (grows || setSize());
    XRRFreeScreenResources(resources);
    return ok;
}

// ---- the window manager and the clients

// A window manager runs, by the desktop's convention: the root's
// _NET_SUPPORTING_WM_CHECK names a window whose own _NET_SUPPORTING_WM_CHECK
// names that same window. A manager that died leaves the root's property
// behind, naming a window that is gone.
inline bool WindowManagerRunning(Display* display)
{
    const std::vector<unsigned long> named =
        Property32(display, XDefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (named.size() != 1) {
        return false;
    }
    const Window check = named[0];
    std::vector<unsigned long> own;
    const bool read = Took(display, [&] {
        own = Property32(display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return true;
    });
    return read && own.size() == 1 && own[0] == check;
}

// The X server's clients of process `pid`; every client when `pid` is 0.
inline std::vector<XID> ClientsOf(Display* display, std::int64_t pid)
{
    XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    std::vector<XID> clients;
    if (XResQueryClientIds(display, 1, &all, &count, &ids) != Success) {
        return clients;
    }
    for (long i = 0; i < count; ++i) {
        if (pid == 0 || XResGetClientPid(&ids[i]) == pid) {
            clients.push_back(ids[i].spec.client);
        }
    }
    XResClientIdsDestroy(count, ids);
    return clients;
}

#ifdef FENDRAL_TEST_HARNESS_H

// ---- an X server of the test's own (with Harness.h)

struct XServer {
    Child server;
    QString name;
    DisplayPtr display;
};

// Starts `x` with one screen of `screen` (width x height x depth).
inline void StartX(XServer& x, const RuntimeDir& runtime,
                   const QString& screen = QStringLiteral("1024x768x24"))
{
    x.name = StartXvfb(x.server, runtime, screen);
    QVERIFY2(!x.name.isEmpty(), "Xvfb did not start");
    x.display.reset(XOpenDisplay(qPrintable(x.name)));
    QVERIFY(x.display);
}

#endif

} // namespace harness
