/*
 * Takes an idle inhibitor for a window's Wayland surface and gives it back. Hold stores the window
 * and tries at once, and the manager's activeChanged tries again, so window and protocol may turn
 * up in either order. Both paths end in Inhibit, which does nothing until window, protocol and
 * surface are all there.
 */
#include "WaylandIdleInhibitor.h"

#include "qwayland-idle-inhibit-unstable-v1.h"

#include <QGuiApplication>
#include <QWaylandClientExtensionTemplate>
#include <QWindow>
#include <QtGui/qpa/qplatformnativeinterface.h>

class WaylandIdleInhibitor::Manager
    : public QWaylandClientExtensionTemplate<WaylandIdleInhibitor::Manager>,
      public QtWayland::zwp_idle_inhibit_manager_v1 {
public:
    // Bound once the event loop runs (the toolkit looks the compositor's
    // global up then); activeChanged tells.
    Manager() : QWaylandClientExtensionTemplate<Manager>(1) {}
    ~Manager() override
    {
        // Without a bound global there is no protocol object to send the request on.
        if (isInitialized()) {
            destroy();
        }
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

class WaylandIdleInhibitor::Inhibitor : public QtWayland::zwp_idle_inhibitor_v1 {
public:
    explicit Inhibitor(struct ::zwp_idle_inhibitor_v1* object)
        : QtWayland::zwp_idle_inhibitor_v1(object)
    {
    }
    ~Inhibitor() override { destroy(); }
    Inhibitor(const Inhibitor&) = delete;
    Inhibitor& operator=(const Inhibitor&) = delete;
};

WaylandIdleInhibitor::WaylandIdleInhibitor() : manager_(std::make_unique<Manager>())
{
    QObject::connect(manager_.get(), &QWaylandClientExtension::activeChanged, manager_.get(),
                     [this] { Inhibit(); });
}

WaylandIdleInhibitor::~WaylandIdleInhibitor()
{
    // The inhibitor goes first, while the manager that made it still exists.
    Release();
    manager_.reset();
}

void WaylandIdleInhibitor::Hold(QWindow* window)
{
    window_ = window;
    Inhibit();
}

void WaylandIdleInhibitor::Release()
{
    window_.clear();
    inhibitor_.reset();
}

void WaylandIdleInhibitor::Inhibit()
{
    // An inhibitor already held is kept, so a repeated activeChanged makes no second one.
    if (inhibitor_ || !window_ || !manager_->isActive()) {
        return;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface =
        native
            ? static_cast<struct ::wl_surface*>(native->nativeResourceForWindow("surface", window_))
            : nullptr;
    // Nothing waits for the surface: the next try is another Hold or activeChanged.
    if (!surface) {
        return;
    }
    inhibitor_ = std::make_unique<Inhibitor>(manager_->create_inhibitor(surface));
}
