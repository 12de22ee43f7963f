// Keeps a Wayland compositor from going idle (dimming, blanking, locking)
// while a window is on the screen: the compositor's idle-inhibit protocol
// (zwp_idle_inhibit_manager_v1) on the window's surface. The hold lasts while
// the surface is visible and ends with Release or this object. Where the
// compositor does not offer the protocol, nothing is held, quietly.
#pragma once

#include <QPointer>

#include <memory>

class QWindow;

class WaylandIdleInhibitor {
public:
    WaylandIdleInhibitor();
    ~WaylandIdleInhibitor();

    WaylandIdleInhibitor(const WaylandIdleInhibitor&) = delete;
    WaylandIdleInhibitor& operator=(const WaylandIdleInhibitor&) = delete;

    // Holds the compositor's idle off while `window`'s surface is shown; the
    // hold is taken as soon as the compositor's protocol is bound.
    void Hold(QWindow* window);
    void Release();

private:
    class Manager;
    class Inhibitor;

    void Inhibit();

    std::unique_ptr<Manager> manager_;
    std::unique_ptr<Inhibitor> inhibitor_;
    QPointer<QWindow> window_;
};
