// The floor for the benchmark: the least a program can do on raw Xlib to
// show a screen-sized grey 128 field and follow the Right arrow by one level.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// The position of the mask's lowest set bit: 0xFF0000 gives 16. The test for 0 keeps an empty mask
// from looping forever.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Puts the level into each channel unscaled, which suits masks eight bits wide: 128 becomes
// 0x808080 with the usual 24-bit masks.
unsigned long GreyPixel(const Visual* visual, unsigned long level)
{
    return (level << ShiftOf(visual->red_mask)) | (level << ShiftOf(visual->green_mask)) |
           (level << ShiftOf(visual->blue_mask));
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
    const auto height = static_cast<unsigned>(DisplayHeight(display, screen));
    unsigned long level = 128;

    XSetWindowAttributes attributes{};
    // The server itself fills newly exposed parts with this colour.
    attributes.background_pixel = GreyPixel(visual, level);
    attributes.event_mask = ExposureMask | KeyPressMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

    // Full screen and without a frame, through the window manager.
    Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    // Set before the window is mapped, when the window manager reads it; a mapped window would
    // have to ask by a client message. Format 32 data is passed as an array of longs, which an
    // Atom matches.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&fullScreen), 1);
    XWMHints hints{};
    hints.flags = InputHint;
    // Asks for the keyboard focus, without which no KeyPress arrives.
    hints.input = True;
    XSetWMHints(display, window, &hints);

    GC gc = XCreateGC(display, window, 0, nullptr);
    XMapWindow(display, window);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        bool paint = false;
        // Count tells how many Expose events still follow, so a series is painted once, at its
        // last.
        if (event.type == Expose && event.xexpose.count == 0) {
            paint = true;
        } else if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Right &&
                   level < 255) {
            // At 255 the key is ignored and nothing is painted.
            ++level;
            paint = true;
        }
        if (paint) {
            XSetForeground(display, gc, GreyPixel(visual, level));
            XFillRectangle(display, window, gc, 0, 0, width, height);
            // Sends the drawing at once, even when more events are already queued.
            XFlush(display);
        }
    }
}
