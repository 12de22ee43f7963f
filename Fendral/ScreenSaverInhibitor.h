// Keeps the screen from blanking or dimming while the field is on it: the
// desktop's screen saver service is asked to hold off (org.freedesktop.
// ScreenSaver on the session bus) and, on X11, the X server's own screen
// saver and power saving are suspended. Nothing is changed for good: all of
// it ends with this object, or with the program. Where there is no bus, no
// service or no X server, that part does nothing, quietly.
#pragma once

#include <QObject>

#include <cstddef>
#include <optional>

class QDBusPendingCall;
class QDBusPendingCallWatcher;
class QWidget;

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

    QWidget& window_;
    bool started_ = false;
    bool held_ = false;
    // The service's object path that took the request, and its cookie.
    QString busPath_;
    std::optional<unsigned> cookie_;
    QDBusPendingCallWatcher* pending_ = nullptr;
    bool x11Suspended_ = false;
};
