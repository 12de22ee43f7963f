// Sets up the X server's screens for the end-to-end tests, and reads the
// pointer's shape.
//
//   randr_probe hold         reads commands from stdin, one a line, answers
//       "ok" or "error ..." to each on stdout, and ends at EOF. The server
//       drops the modes and monitors a client made when it goes, so this one
//       stays for as long as they are needed.
//         mode W H                    gives the first output a mode of W x H
//                                     (made where the server has none) and
//                                     the screen that size; Xvfb offers only
//                                     the size it started with
//         add NAME WxH+X+Y [primary] [output]
//                                     a RandR monitor; "output": on the first
//                                     output, whose own monitor it replaces
//         delete NAME
//         primary NAME
//   randr_probe cursor       prints "hidden" when the pointer's image is
//       fully transparent, else "visible".
#include "XDisplay.h"

#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int Usage()
{
    std::fputs("usage: randr_probe hold | cursor\n", stderr);
    return 2;
}

bool SetMonitor(Display* display, Window root, const std::string& name, int x, int y, int w, int h,
                bool primary, bool onOutput)
{
    XRRMonitorInfo* info = XRRAllocateMonitor(display, onOutput ? 1 : 0);
    if (onOutput) {
        XRRScreenResources* resources = XRRGetScreenResources(display, root);
        info->outputs[0] = resources && resources->noutput > 0 ? resources->outputs[0] : None;
        XRRFreeScreenResources(resources);
    }
    info->name = XInternAtom(display, name.c_str(), False);
    info->primary = primary;
    info->automatic = False;
    info->x = x;
    info->y = y;
    info->width = w;
    info->height = h;
    info->mwidth = harness::Millimetres(w);
    info->mheight = harness::Millimetres(h);
    const bool ok = harness::Took(display, [&] {
        XRRSetMonitor(display, root, info);
        return true;
    });
    XRRFreeMonitors(info);
    return ok;
}

std::string Command(Display* display, const std::string& line)
{
    const Window root = DefaultRootWindow(display);
    std::istringstream words(line);
    std::string verb, first, second, flag;
    words >> verb >> first >> second;
    bool primary = false, onOutput = false;
    while (words >> flag) {
        primary = primary || flag == "primary";
        onOutput = onOutput || flag == "output";
    }
    bool ok = false;
    if (verb == "mode") {
        ok = harness::SetMode(display, std::atoi(first.c_str()), std::atoi(second.c_str()));
    } else if (verb == "add") {
        int w = 0, h = 0, x = 0, y = 0;
        if (std::sscanf(second.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4) {
            return "error: geometry WxH+X+Y";
        }
        ok = SetMonitor(display, root, first, x, y, w, h, primary, onOutput);
    } else if (verb == "delete") {
        ok = harness::Took(display, [&] {
            XRRDeleteMonitor(display, root, XInternAtom(display, first.c_str(), False));
            return true;
        });
    } else if (verb == "primary") {
        // A monitor is made primary by making it again with the flag.
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, False, &count);
        const Atom wanted = XInternAtom(display, first.c_str(), False);
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            if (m.name == wanted) {
                ok = harness::Took(display, [&] {
                    XRRDeleteMonitor(display, root, wanted);
                    return true;
                });
                ok = ok && SetMonitor(display, root, first, m.x, m.y, m.width, m.height, true,
                                      m.noutput > 0);
            }
        }
        XRRFreeMonitors(monitors);
    } else {
        return "error: unknown command";
    }
    if (!ok) {
        std::fprintf(stderr, "randr_probe: %s failed (%s)\n", line.c_str(),
                     harness::LastErrorText().c_str());
    }
    return ok ? "ok" : "error";
}

int Hold()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("randr_probe: cannot open the display\n", stderr);
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty()) {
            std::cout << Command(display, line) << std::endl;
        }
    }
    XCloseDisplay(display);
    return 0;
}

int PointerShape()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("randr_probe: cannot open the display\n", stderr);
        return 1;
    }
    int event = 0, error = 0;
    if (!XFixesQueryExtension(display, &event, &error)) {
        std::fputs("randr_probe: no XFIXES\n", stderr);
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) {
        return 1;
    }
    bool visible = false;
    for (int i = 0; i < image->width * image->height; ++i) {
        visible = visible || (image->pixels[i] >> 24) != 0;
    }
    std::puts(visible ? "visible" : "hidden");
    XFree(image);
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    if (command == "hold" && argc == 2) {
        return Hold();
    }
    if (command == "cursor" && argc == 2) {
        return PointerShape();
    }
    return Usage();
}
