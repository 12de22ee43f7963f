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
//         set PROPERTY=VALUE          sets the first output's property:
//                                     EDID=HEX its bytes, a number an
//                                     integer ("max bpc=6"), anything else
//                                     an atom ("Broadcast RGB=Full")
//         unset PROPERTY              deletes it
//   randr_probe cursor       prints "hidden" when the pointer's image is
//       fully transparent, else "visible".
#include "XDisplay.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

RROutput FirstOutput(Display* display, Window root)
{
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    const RROutput output = resources && resources->noutput > 0 ? resources->outputs[0] : None;
    XRRFreeScreenResources(resources);
    if (output == None) {
        std::fputs("randr_probe: no RandR output\n", stderr);
    }
    return output;
}

// The server keeps a property a client makes on an output only while that
// client is connected.
bool SetOutputProperty(Display* display, Window root, const std::string& name,
                       const std::string& value)
{
    const RROutput output = FirstOutput(display, root);
    if (output == None) {
        return false;
    }
    const Atom property = XInternAtom(display, name.c_str(), False);
    if (name == "EDID") {
        std::vector<unsigned char> bytes;
        for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
            bytes.push_back(
                static_cast<unsigned char>(std::stoul(value.substr(i, 2), nullptr, 16)));
        }
        return harness::Took(display, [&] {
            XRRChangeOutputProperty(display, output, property, XA_INTEGER, 8, PropModeReplace,
                                    bytes.data(), static_cast<int>(bytes.size()));
            return true;
        });
    }
    // Format 32 travels as longs in Xlib.
    long item = 0;
    Atom type = XA_ATOM;
    if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0]))) {
        item = std::atol(value.c_str());
        type = XA_INTEGER;
    } else {
        item = static_cast<long>(XInternAtom(display, value.c_str(), False));
    }
    return harness::Took(display, [&] {
        XRRChangeOutputProperty(display, output, property, type, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&item), 1);
        return true;
    });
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
    if (verb == "set" || verb == "unset") {
        // The property's name may hold spaces: the rest of the line.
        const std::string rest = line.substr(std::min(line.size(), verb.size() + 1));
        const std::size_t equals = rest.find('=');
        if (verb == "set" && equals == std::string::npos) {
            return "error: set PROPERTY=VALUE";
        }
        if (verb == "set") {
            ok = SetOutputProperty(display, root, rest.substr(0, equals), rest.substr(equals + 1));
        } else {
            const RROutput output = FirstOutput(display, root);
            ok = output != None && harness::Took(display, [&] {
                     XRRDeleteOutputProperty(display, output,
                                             XInternAtom(display, rest.c_str(), False));
                     return true;
                 });
        }
    } else if (verb == "mode") {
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
