#include "ScreenFollower.h"

#include "DisplayRules.h"
#include "PrintableText.h"
#include "ScreenFacts.h"
#include "X11.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>

ScreenFollower::ScreenFollower(QWidget& window, QString pinned)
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
        if (!pinned_.isEmpty() && x11::ScreenName(*screen) == pinned_) {
            MoveTo(screen);
        }
    });
    if (QWindow* handle = window_.windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
            // Not the toolkit's guess from the place the window is put at.
            if (!placing_) {
                Follow(screen);
            }
        });
        Follow(handle->screen());
    }
    if (x11::OnX11()) {
        qGuiApp->installNativeEventFilter(this);
    }
}

ScreenFollower::~ScreenFollower()
{
    if (qGuiApp) {
        qGuiApp->removeNativeEventFilter(this);
    }
}

bool ScreenFollower::nativeEventFilter(const QByteArray& eventType, void* message,
                                       qintptr* /*result*/)
{
    // Once the toolkit has taken in what changed, and once for a burst of
    // changes: the window is put where the server has its screen now.
    if (!coverQueued_ && eventType == "xcb_generic_event_t" && x11::IsScreenChange(message)) {
        coverQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                coverQueued_ = false;
                Cover();
            },
            Qt::QueuedConnection);
    }
    return false;
}

void ScreenFollower::MoveTo(QScreen* screen)
{
    QWindow* handle = window_.windowHandle();
    if (handle && handle->screen() != screen) {
        handle->setScreen(screen);
    }
    Follow(screen);
    // A window manager keeps a full-screen window on the monitor it is on:
    // the window is taken out of the full-screen state, put on the new
    // screen and asked into the state again, which the window manager
    // grants on the monitor the window is on now.
    if (!handle || !screen || !x11::OnX11() || !window_.isFullScreen() || window_.isMinimized() ||
        !x11::WindowManagerRunning(screen)) {
        return;
    }
    const auto window = static_cast<std::uint32_t>(window_.winId());
    x11::AskFullScreenState(window, false, screen);
    placing_ = true;
    handle->setGeometry(screen->geometry());
    placing_ = false;
    x11::AskFullScreenState(window, true, screen);
}

void ScreenFollower::Follow(QScreen* screen)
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

void ScreenFollower::Cover()
{
    // Minimised, or restored to its normal place, the window is left where
    // it is. A Wayland compositor, and a window manager on X11, size a
    // full-screen window to its output themselves.
    if (!screen_ || !window_.isFullScreen() || window_.isMinimized() || !x11::OnX11()) {
        return;
    }
    // A window manager sizes a full-screen window to its monitor on its own;
    // a second size asked for by the program while it does so can leave the
    // window at the monitor's old size.
    if (x11::WindowManagerRunning(screen_)) {
        return;
    }
    // Where the server has the screen, in the toolkit's pixels where they
    // are the server's; the toolkit's own place for it where the server
    // tells of none.
    QRect area = screen_->geometry();
    if (const auto server = x11::ServerGeometry(*screen_);
        server && !server->isEmpty() && screen_->devicePixelRatio() == 1.0) {
        area = *server;
    }
    // Through the native window: the widget's own setGeometry() would take
    // it out of the full-screen state.
    QWindow* handle = window_.windowHandle();
    if (!handle || handle->geometry() == area) {
        return;
    }
    // The toolkit gives the window the screen whose place, as it last knew
    // it, holds the new one's middle: where that place is out of date (two
    // outputs that change places), it would be another screen, whose own
    // place would be taken for the window, and so on back and forth. The
    // window stays on the screen it follows.
    placing_ = true;
    handle->setGeometry(area);
    if (handle->screen() != screen_) {
        handle->setScreen(screen_);
    }
    placing_ = false;
}

void ScreenFollower::Check()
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
