#include "FullScreenGuard.h"

#include "X11.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

FullScreenGuard::FullScreenGuard(QWidget& window, std::FILE* say)
    : QObject(&window), window_(window), say_(say)
{
    if (x11::OnX11()) {
        return;
    }
    look_.setObjectName(QStringLiteral("FullScreenLook"));
    look_.setParent(this);
    look_.setSingleShot(true);
    look_.setInterval(SettleMilliseconds);
    connect(&look_, &QTimer::timeout, this, &FullScreenGuard::Look);
    kept_.setObjectName(QStringLiteral("FullScreenKept"));
    kept_.setParent(this);
    kept_.setSingleShot(true);
    kept_.setInterval(KeptMilliseconds);
    connect(&kept_, &QTimer::timeout, this, [this] { asks_ = 0; });
    window_.installEventFilter(this);
    Attach();
}

void FullScreenGuard::Attach()
{
    // The platform's reports reach the window's QWindow, each of them; the
    // widget hears only of those that change its own state, and not of a
    // platform that keeps what was asked.
    QWindow* handle = window_.windowHandle();
    if (!handle || handle == handle_) {
        return;
    }
    if (handle_) {
        handle_->removeEventFilter(this);
    }
    handle_ = handle;
    handle_->installEventFilter(this);
}

bool FullScreenGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Show:
            Attach();
            break;
        case QEvent::WindowActivate:
            look_.start();
            break;
        default:
            break;
        }
    } else if (watched == handle_ && event->type() == QEvent::WindowStateChange &&
               event->spontaneous()) {
        // The state is already the one reported.
        Reported(handle_->windowStates());
    }
    return false;
}

void FullScreenGuard::Reported(Qt::WindowStates states)
{
    if (states & Qt::WindowFullScreen) {
        kept_.start();
        return;
    }
    kept_.stop();
    if (!(states & Qt::WindowMinimized)) {
        look_.start();
    }
}

void FullScreenGuard::Look()
{
    // While another window has the focus, or the box is up, the platform
    // is left to do as it does for them: asking then would take the focus
    // from the window the user went to. The window is looked at again when
    // it is active.
    if (gaveUp_ || !handle_ || !window_.isVisible() || !window_.isActiveWindow() ||
        QApplication::activeModalWidget() != nullptr) {
        return;
    }
    const Qt::WindowStates states = handle_->windowStates();
    if (states & (Qt::WindowFullScreen | Qt::WindowMinimized)) {
        return;
    }
    if (asks_ >= MostAsks) {
        gaveUp_ = true;
        std::fprintf(say_,
                     "fendral: the compositor does not keep the window full screen "
                     "(asked %d times): the field may not cover the screen\n",
                     MostAsks);
        std::fflush(say_);
        return;
    }
    ++asks_;
    window_.showFullScreen();
}
