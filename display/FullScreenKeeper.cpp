#include "FullScreenKeeper.h"

#include "X11.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdio>

namespace {

// The window manager needs a moment for what it does after a window came,
// went or the screen changed; what it does then is looked at once.
constexpr int SettleMilliseconds = 250;
// And a little longer for an ask of ours.
constexpr int AnswerMilliseconds = 500;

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
    return x11::InFullScreenState(static_cast<std::uint32_t>(window_.winId()));
}

void FullScreenKeeper::AskFullScreen(bool again)
{
    const auto window = static_cast<std::uint32_t>(window_.winId());
    if (again) {
        x11::AskFullScreenState(window, false, window_.screen());
    }
    x11::AskFullScreenState(window, true, window_.screen());
}
