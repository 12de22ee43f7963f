#include "ScreenFollower.h"

#include "DisplayRules.h"
#include "PrintableText.h"
#include "ScreenFacts.h"
#include "X11.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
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
        connect(handle, &QWindow::screenChanged, this, &ScreenFollower::Follow);
        Follow(handle->screen());
    }
}

void ScreenFollower::MoveTo(QScreen* screen)
{
    if (QWindow* handle = window_.windowHandle(); handle && handle->screen() != screen) {
        handle->setScreen(screen);
    }
    Follow(screen);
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
    if (x11::WindowManagerRunning()) {
        return;
    }
    // Through the native window: the widget's own setGeometry() would take
    // it out of the full-screen state.
    QWindow* handle = window_.windowHandle();
    if (handle && handle->geometry() != screen_->geometry()) {
        handle->setGeometry(screen_->geometry());
    }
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
