// Reads pixels back from the X screen for the end-to-end tests.
//
//   screen_probe grab X Y W H   writes W*H*3 bytes of RGB, row by row, to stdout
//   screen_probe windows        prints one line per top-level client window:
//       id viewable wm-state pid x y w h net-wm-states title   (tab-separated)
//     wm-state is the window manager's WM_STATE (0 none, 1 normal, 3 iconic),
//     x y w h the client's area in root coordinates, net-wm-states the
//     _NET_WM_STATE atoms joined by commas ("-" for none).
//   screen_probe managed MS     maps a small window of its own and waits up to MS
//       milliseconds for a window manager to manage it (exit 0 when it did), so
//       that a manager which has only just started is known to handle new windows.
//
// The picture comes from the root window with XGetImage, so it is exactly what
// the server holds, whatever draws it (no compositing under Xvfb).
#include "XDisplay.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int Usage()
{
    std::fputs("usage: screen_probe grab X Y W H | windows | managed MS\n", stderr);
    return 2;
}

bool ParseInt(const char* text, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1 << 16) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

int Grab(Display* display, int x, int y, int w, int h)
{
    const std::vector<unsigned char> rgb = harness::ReadPixels(display, x, y, w, h);
    if (rgb.empty()) {
        std::fputs("screen_probe: XGetImage failed\n", stderr);
        return 1;
    }
    const std::size_t written = std::fwrite(rgb.data(), 1, rgb.size(), stdout);
    return written == rgb.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

std::string Title(Display* display, Window window)
{
    std::string title;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &actual, &format,
                           &count, &left, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    for (char& c : title) {
        if (c == '\t' || c == '\n') {
            c = ' ';
        }
    }
    return title;
}

bool HasWmState(Display* display, Window window)
{
    return !harness::Property32(display, window, "WM_STATE", AnyPropertyType).empty();
}

// The client inside a window manager's frame: the first window at or below
// `top` that carries WM_STATE, or `top` itself where no manager runs.
Window ClientOf(Display* display, Window top)
{
    if (HasWmState(display, top)) {
        return top;
    }
    std::vector<Window> pending{top};
    while (!pending.empty()) {
        const Window current = pending.back();
        pending.pop_back();
        for (const Window child : harness::Children(display, current)) {
            if (HasWmState(display, child)) {
                return child;
            }
            pending.push_back(child);
        }
    }
    return top;
}

// Windows come and go while they are listed; a request on one that has just
// gone fails, and the listing goes on without it.
int IgnoreError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

int ListWindows(Display* display)
{
    XSetErrorHandler(IgnoreError);
    const Window root = XDefaultRootWindow(display);
    Window root_back = None;
    Window parent = None;
    Window* tops = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_back, &parent, &tops, &count) == 0) {
        return 1;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes top_attributes;
        if (XGetWindowAttributes(display, tops[i], &top_attributes) == 0 ||
            top_attributes.c_class == InputOnly) {
            continue;
        }
        const Window client = ClientOf(display, tops[i]);
        // Menus and tooltips are override-redirect; so are the frames of
        // some window managers (evilwm), which hold a managed client.
        if (top_attributes.override_redirect != 0 && !HasWmState(display, client)) {
            continue;
        }
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, client, &attributes) == 0) {
            continue;
        }
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(display, client, root, 0, 0, &x, &y, &child);
        const auto wm_state = harness::Property32(display, client, "WM_STATE", AnyPropertyType);
        const auto pid = harness::Property32(display, client, "_NET_WM_PID", XA_CARDINAL);
        std::string states;
        for (const unsigned long atom :
             harness::Property32(display, client, "_NET_WM_STATE", XA_ATOM)) {
            char* name = XGetAtomName(display, atom);
            if (name != nullptr) {
                states += (states.empty() ? "" : ",");
                states += name;
                XFree(name);
            }
        }
        const bool viewable =
            top_attributes.map_state == IsViewable && attributes.map_state == IsViewable;
        std::printf("0x%lx\t%d\t%lu\t%lu\t%d\t%d\t%d\t%d\t%s\t%s\n", client, viewable ? 1 : 0,
                    wm_state.empty() ? 0UL : wm_state[0], pid.empty() ? 0UL : pid[0], x, y,
                    attributes.width, attributes.height, states.empty() ? "-" : states.c_str(),
                    Title(display, client).c_str());
    }
    if (tops != nullptr) {
        XFree(tops);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int WaitUntilManaged(Display* display, int timeout_ms)
{
    const Window root = XDefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 8, 8, 0, 0, 0);
    XMapWindow(display, probe);
    XFlush(display);
    bool managed = false;
    for (int waited = 0; !managed && waited <= timeout_ms; waited += 10) {
        managed = HasWmState(display, probe);
        if (!managed) {
            usleep(10 * 1000);
        }
        // A map request that reaches openbox while it is still starting up is
        // dropped; ask again now and then.
        if (!managed && waited % 250 == 240) {
            XUnmapWindow(display, probe);
            XMapWindow(display, probe);
            XFlush(display);
        }
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    if (!managed) {
        std::fputs("screen_probe: no window manager took the probe window\n", stderr);
    }
    return managed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("screen_probe: cannot open the display\n", stderr);
        return 1;
    }
    int status = 0;
    if (command == "windows" && argc == 2) {
        status = ListWindows(display);
    } else if (command == "managed" && argc == 3) {
        int timeout_ms = 0;
        status = ParseInt(argv[2], timeout_ms) ? WaitUntilManaged(display, timeout_ms) : Usage();
    } else if (command == "grab" && argc == 6) {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        if (!ParseInt(argv[2], x) || !ParseInt(argv[3], y) || !ParseInt(argv[4], w) ||
            !ParseInt(argv[5], h) || w == 0 || h == 0) {
            status = Usage();
        } else {
            status = Grab(display, x, y, w, h);
        }
    } else {
        status = Usage();
    }
    XCloseDisplay(display);
    return status;
}
