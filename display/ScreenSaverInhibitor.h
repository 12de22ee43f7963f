// Keeps the screen from blanking or dimming while the field is on it: the
// desktop's screen saver service is asked to hold off (org.freedesktop.
// ScreenSaver on the session bus); on X11 the X server's own screen saver
// and power saving are suspended, and on Wayland the compositor's idle is
// held off on the window's surface. Nothing is changed for good: all of
// it ends with this object, or with the program. Where there is no bus, no
// service, no X server or no idle-inhibit protocol, that part does nothing,
// quietly.
#pragma once

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>

class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QWidget;
class WaylandIdleInhibitor;

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    // Holds the screen on whenever `window` is shown and not minimised.
    explicit ScreenSaverInhibitor(QWidget& window);
    ~ScreenSaverInhibitor() override;

    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();
    void Hold();
    void Release();
    void HoldOnBus();
    void AskService(std::size_t pathIndex);
    void Answered(std::size_t pathIndex, const QDBusPendingCall& call);
    void ReleaseOnBus();
    void HoldOnX11();
    void ReleaseOnX11();
    void HoldOnWayland();
    void ReleaseOnWayland();

    QWidget& window_;
    bool started_ = false;
    bool held_ = false;
    // The service's object path that took the request, and its cookie.
    QString busPath_;
    std::optional<unsigned> cookie_;
    QDBusPendingCallWatcher* pending_ = nullptr;
    bool x11Suspended_ = false;
    std::unique_ptr<WaylandIdleInhibitor> wayland_;
};
