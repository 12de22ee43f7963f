#include "FullScreenKeeper.h"

#include "X11.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>

namespace {

// The window manager needs a moment for what it does after a window came,
// went or the screen changed; what it does then is looked at once.
constexpr int SettleMilliseconds = 250;
// And a little longer for an ask of ours.
constexpr int AnswerMilliseconds = 500;

constexpr std::uint32_t StateRemove = 0;
constexpr std::uint32_t StateAdd = 1;
// The request comes from an application.
constexpr std::uint32_t SourceApplication = 1;

} // namespace

FullScreenKeeper::FullScreenKeeper(QWidget& window) : QObject(&window), window_(window)
{
    if (!x11::OnX11() || !x11::WindowManagerRunning(window_.screen())) {
        return;
    }
    look_.setSingleShot(true);
    connect(&look_, &QTimer::timeout, this, &FullScreenKeeper::Look);
    window_.installEventFilter(this);
    if (QWindow* handle = window_.windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, &FullScreenKeeper::Follow);
        Follow(handle->screen());
    }
    LookSoon(SettleMilliseconds);
}

bool FullScreenKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange:
        case QEvent::Resize:
        case QEvent::Move:
            if (!look_.isActive()) {
                LookSoon(SettleMilliseconds);
            }
            break;
        default:
            break;
        }
    }
    return false;
}

void FullScreenKeeper::Follow(QScreen* screen)
{
    disconnect(geometry_);
    if (screen) {
        geometry_ = connect(screen, &QScreen::geometryChanged, this,
                            [this] { LookSoon(SettleMilliseconds); });
    }
    LookSoon(SettleMilliseconds);
}

void FullScreenKeeper::LookSoon(int milliseconds) { look_.start(milliseconds); }

void FullScreenKeeper::Look()
{
    // Minimised it stays so; while another window is active, or the box is
    // up, a window manager that takes the window out of full screen for it
    // (i3) is left to do so: the window is looked at when it is active again.
    const QWindow* handle = window_.windowHandle();
    if (gaveUp_ || !handle || !window_.isVisible() || window_.isMinimized() ||
        !window_.isActiveWindow() || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    const QScreen* screen = handle->screen();
    // Without a window manager (one that has gone, or none on this screen's
    // X screen) the screen follower places and sizes the window itself.
    if (!screen || !x11::WindowManagerRunning(screen)) {
        return;
    }
    const bool covers = screen && handle->geometry() == screen->geometry();
    const bool inState = InFullScreenState();
    if (covers && inState) {
        asks_ = 0;
        return;
    }
    if (asks_ >= MostAsks) {
        gaveUp_ = true;
        std::fprintf(stderr,
                     "fendral: the window manager does not keep the window full screen "
                     "(asked %d times): the field may not cover the screen\n",
                     MostAsks);
        std::fflush(stderr);
        return;
    }
    ++asks_;
    // In the state but not covering the screen (left at the screen's old
    // size): out of it and back in, so that the window manager sizes it anew.
    AskFullScreen(inState);
    LookSoon(AnswerMilliseconds);
}

bool FullScreenKeeper::InFullScreenState() const
{
    xcb_connection_t* c = x11::Connection();
    const xcb_atom_t state = x11::InternAtom("_NET_WM_STATE");
    const xcb_atom_t fullScreen = x11::InternAtom("_NET_WM_STATE_FULLSCREEN");
    if (!c || state == XCB_ATOM_NONE) {
        return false;
    }
    const auto window = static_cast<xcb_window_t>(window_.winId());
    const auto reply = x11::TakeReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == fullScreen) {
            return true;
        }
    }
    return false;
}

void FullScreenKeeper::AskFullScreen(bool again)
{
    xcb_connection_t* c = x11::Connection();
    const QScreen* on = window_.screen();
    const xcb_screen_t* root = on ? x11::RootScreenOf(*on) : x11::RootScreen();
    const xcb_atom_t state = x11::InternAtom("_NET_WM_STATE");
    const xcb_atom_t fullScreen = x11::InternAtom("_NET_WM_STATE_FULLSCREEN");
    if (!c || !root || state == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE) {
        return;
    }
    const auto send = [&](std::uint32_t action) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window_.winId());
        message.type = state;
        message.data.data32[0] = action;
        message.data.data32[1] = fullScreen;
        message.data.data32[3] = SourceApplication;
        xcb_send_event(c, 0, root->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    if (again) {
        send(StateRemove);
    }
    send(StateAdd);
    xcb_flush(c);
}
