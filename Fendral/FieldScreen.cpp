#include "FieldScreen.h"

#include "DisplayCheck.h"
#include "PrintableText.h"
#include "ToolkitX11.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>

namespace {

// The window that _NET_SUPPORTING_WM_CHECK names on `on`, or none.
xcb_window_t SupportingWindow(xcb_connection_t* c, xcb_window_t on, xcb_atom_t check)
{
    const auto reply = TakeReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_WINDOW_NONE;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A window manager that says so (the EWMH check window, naming itself).
// One sizes a full-screen window to its monitor on its own; a second size
// asked for by the program while it does so can leave the window at the
// monitor's old size.
bool WindowManagerRunning()
{
    xcb_connection_t* c = ToolkitXcbConnection();
    if (!c) {
        return false;
    }
    static constexpr char name[] = "_NET_SUPPORTING_WM_CHECK";
    const auto atom =
        TakeReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr));
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!atom || atom->atom == XCB_ATOM_NONE || !root) {
        return false;
    }
    const xcb_window_t check = SupportingWindow(c, root->root, atom->atom);
    return check != XCB_WINDOW_NONE && SupportingWindow(c, check, atom->atom) == check;
}

} // namespace

FieldScreen::FieldScreen(QWidget& window, QString pinned)
    : QObject(&window), window_(window), pinned_(std::move(pinned)),
      primary_(QGuiApplication::primaryScreen())
{
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* primary) {
        // A window the window manager has put on another monitor stays there.
        const bool onPrimary = screen_ == nullptr || screen_ == primary_;
        primary_ = primary;
        if (pinned_.isEmpty() && onPrimary && primary) {
            MoveTo(primary);
        }
    });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        if (!pinned_.isEmpty() && screen->name() == pinned_) {
            MoveTo(screen);
        }
    });
    if (QWindow* handle = window_.windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, &FieldScreen::Follow);
        Follow(handle->screen());
    }
}

void FieldScreen::MoveTo(QScreen* screen)
{
    if (QWindow* handle = window_.windowHandle(); handle && handle->screen() != screen) {
        handle->setScreen(screen);
    }
    Follow(screen);
}

void FieldScreen::Follow(QScreen* screen)
{
    if (screen != screen_) {
        disconnect(geometry_);
        screen_ = screen;
        if (screen) {
            geometry_ = connect(screen, &QScreen::geometryChanged, this, [this] {
                Cover();
                Check();
            });
        }
    }
    Cover();
    Check();
}

void FieldScreen::Cover()
{
    // Minimised, or restored to its normal place, the window is left where
    // it is. A Wayland compositor, and a window manager on X11, size a
    // full-screen window to its output themselves.
    if (!screen_ || !window_.isFullScreen() || window_.isMinimized() || !OnX11()) {
        return;
    }
    if (WindowManagerRunning()) {
        return;
    }
    // Through the native window: the widget's own setGeometry() would take
    // it out of the full-screen state.
    QWindow* handle = window_.windowHandle();
    if (handle && handle->geometry() != screen_->geometry()) {
        handle->setGeometry(screen_->geometry());
    }
}

void FieldScreen::Check()
{
    if (!screen_) {
        return;
    }
    const std::vector<std::string> found =
        displaycheck::Findings(displaycheck::ReadScreenFacts(*screen_, window_.windowHandle()));
    for (const std::string& line : found) {
        if (std::find(told_.begin(), told_.end(), line) == told_.end()) {
            std::fprintf(stderr, "fendral: %s\n", PrintableText(line).c_str());
        }
    }
    std::fflush(stderr);
    told_ = found;
}
