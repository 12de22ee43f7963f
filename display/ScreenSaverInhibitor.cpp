#include "ScreenSaverInhibitor.h"

#include "WaylandIdleInhibitor.h"
#include "X11.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
// Desktops register the service's object under one path or the other, or
// both.
const QString ServicePaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"),
                                QStringLiteral("/ScreenSaver")};
const QString Reason = QStringLiteral("Showing a full-screen test field");
// A service that does not answer within this time is taken as absent.
constexpr int CallTimeout = 2000;

QDBusMessage ServiceCall(const QString& path, const QString& method)
{
    return QDBusMessage::createMethodCall(Service, path, Service, method);
}

bool WrongPath(const QDBusError& error)
{
    return error.type() == QDBusError::UnknownObject || error.type() == QDBusError::UnknownMethod ||
           error.type() == QDBusError::UnknownInterface;
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QWidget& window) : window_(window)
{
    // Nothing here may delay the first frame: the session bus and the X
    // server are asked once the window has painted.
    window_.installEventFilter(this);
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    window_.removeEventFilter(this);
    Release();
}

bool ScreenSaverInhibitor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (!started_) {
            started_ = true;
            QTimer::singleShot(0, this, &ScreenSaverInhibitor::Follow);
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (started_) {
            Follow();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ScreenSaverInhibitor::Follow()
{
    if (window_.isVisible() && !window_.isMinimized()) {
        Hold();
    } else {
        Release();
    }
}

void ScreenSaverInhibitor::Hold()
{
    if (held_) {
        return;
    }
    held_ = true;
    HoldOnBus();
    HoldOnX11();
    HoldOnWayland();
}

void ScreenSaverInhibitor::Release()
{
    if (!held_) {
        return;
    }
    held_ = false;
    ReleaseOnBus();
    ReleaseOnX11();
    ReleaseOnWayland();
}

void ScreenSaverInhibitor::HoldOnBus()
{
    if (QDBusConnection::sessionBus().isConnected()) {
        AskService(0);
    }
}

void ScreenSaverInhibitor::AskService(std::size_t pathIndex)
{
    // Asked without waiting; the cookie is kept when the answer comes.
    QDBusMessage call = ServiceCall(ServicePaths[pathIndex], QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << Reason;
    pending_ = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, CallTimeout), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this,
            [this, pathIndex](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                if (pending_ == watcher) {
                    pending_ = nullptr;
                }
                Answered(pathIndex, *watcher);
            });
}

void ScreenSaverInhibitor::Answered(std::size_t pathIndex, const QDBusPendingCall& call)
{
    const QDBusPendingReply<unsigned> reply = call;
    if (reply.isError()) {
        // No service, or none there: nothing to hold. Another path is
        // tried only while the screen is still to be held.
        if (held_ && WrongPath(reply.error()) && pathIndex + 1 < std::size(ServicePaths)) {
            AskService(pathIndex + 1);
        }
        return;
    }
    busPath_ = ServicePaths[pathIndex];
    cookie_ = reply.value();
    if (!held_) {
        ReleaseOnBus(); // let go while the answer was on its way
    }
}

void ScreenSaverInhibitor::ReleaseOnBus()
{
    // The answer still due is waited for (at most the call's time-out), so
    // that the request it took is withdrawn before the program ends.
    while (pending_) {
        pending_->waitForFinished();
    }
    if (!cookie_) {
        return;
    }
    QDBusMessage call = ServiceCall(busPath_, QStringLiteral("UnInhibit"));
    call << *cookie_;
    cookie_.reset();
    QDBusConnection::sessionBus().call(call, QDBus::Block, CallTimeout);
}

void ScreenSaverInhibitor::HoldOnX11()
{
    Display* display = x11::XlibDisplay();
    if (!display) {
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Suspending came with version 1.1 of the extension.
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase) ||
        !XScreenSaverQueryVersion(display, &major, &minor) || (major == 1 && minor < 1) ||
        major < 1) {
        return;
    }
    XScreenSaverSuspend(display, True);
    XFlush(display);
    x11Suspended_ = true;
}

void ScreenSaverInhibitor::ReleaseOnX11()
{
    if (!x11Suspended_) {
        return;
    }
    x11Suspended_ = false;
    if (Display* display = x11::XlibDisplay()) {
        XScreenSaverSuspend(display, False);
        XFlush(display);
    }
}

void ScreenSaverInhibitor::HoldOnWayland()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return;
    }
    if (!wayland_) {
        wayland_ = std::make_unique<WaylandIdleInhibitor>();
    }
    wayland_->Hold(window_.windowHandle());
}

void ScreenSaverInhibitor::ReleaseOnWayland()
{
    if (wayland_) {
        wayland_->Release();
    }
}
