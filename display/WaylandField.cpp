/*
 * Shows one flat colour over a whole window on Wayland, as a subsurface beneath the window's own
 * surface, stretched by the compositor from a single pixel. Make() binds what that needs on an
 * event queue of its own, and the event filter then attaches the field when the window is exposed
 * and detaches it before the surface goes. A new size or colour ends in Fill(), which paints a
 * free slot of a shared memory pool and commits it. A slot is written again only after Dispatch()
 * has seen its buffer released.
 */
#include "WaylandField.h"

#include "wayland-viewporter-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <QtGui/qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The field's pixel is the centre of a buffer of 3 x 3 in its colour: the
// compositor scales that one pixel (the viewport's source), and where it
// samples a little past it at the far edges, as wlroots' software renderer
// does, it finds the same colour, never nothing.
constexpr int BufferSide = 3;
constexpr int BufferPixels = BufferSide * BufferSide;
// 9 pixels of 4 bytes are 36 bytes a buffer, so the pool of 256 takes 9216 bytes.
constexpr int BufferBytes = BufferPixels * 4;
// Buffers in flight at once.
constexpr int PoolBuffers = 256;

} // namespace

// The proxies here descend from the wrapper and so deliver their events to `queue`, apart from the
// toolkit's. The display belongs to Qt: it is flushed, never disconnected.
struct WaylandField::Globals {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    std::uint32_t compositorVersion = 0;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wp_viewporter* viewporter = nullptr;
    // The shared memory the buffers are cut from.
    wl_shm_pool* pool = nullptr;
    std::uint32_t* pixels = nullptr;
    // True from the moment Fill() takes a slot until its buffer is destroyed. The compositor may
    // read the slot's memory in between.
    std::array<bool, PoolBuffers> slotBusy{};

    ~Globals()
    {
        if (pool) {
            wl_shm_pool_destroy(pool);
        }
        if (pixels) {
            munmap(pixels, PoolBuffers * BufferBytes);
        }
        if (viewporter) {
            wp_viewporter_destroy(viewporter);
        }
        if (shm) {
            wl_shm_destroy(shm);
        }
        if (subcompositor) {
            wl_subcompositor_destroy(subcompositor);
        }
        if (compositor) {
            wl_compositor_destroy(compositor);
        }
        if (registry) {
            wl_registry_destroy(registry);
        }
        if (wrapper) {
            wl_proxy_wrapper_destroy(wrapper);
        }
        // Sends the destroy requests queued above, as nothing else here would do so.
        if (display) {
            wl_display_flush(display);
        }
        // Last, since the proxies destroyed above were assigned to this queue.
        if (queue) {
            wl_event_queue_destroy(queue);
        }
    }

    // Runs inside Make()'s round trip, once for each global announced. The first of a kind is
    // bound and a later one of the same kind is passed over.
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* self = static_cast<Globals*>(data);
        // Binding above the version the server offers is a protocol error, hence the lower of the
        // two.
        const auto bind = [&](const wl_interface* type, std::uint32_t wanted) {
            return wl_registry_bind(registry, name, type, std::min(version, wanted));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !self->compositor) {
            // Version 4 brings wl_surface_damage_buffer, and nothing later is used. A server
            // offering 6 is bound at 4, one offering 3 at 3, and Fill() chooses its damage request
            // by this number.
            self->compositorVersion = std::min<std::uint32_t>(version, 4);
            self->compositor = static_cast<wl_compositor*>(
                bind(&wl_compositor_interface, self->compositorVersion));
        } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 &&
                   !self->subcompositor) {
            self->subcompositor =
                static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->shm) {
            self->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !self->viewporter) {
            self->viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
        }
    }
    // Nothing to do, but the entry must exist: libwayland aborts on an event whose handler is
    // null.
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener RegistryListener = {&Global, &GlobalRemove};

    // The pool of the field's buffers (wl_shm).
    bool MakePool()
    {
        const int fd = memfd_create("fendral-field", MFD_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        constexpr int bytes = PoolBuffers * BufferBytes;
        // A new memfd is empty, and touching a mapping beyond the file's end would raise SIGBUS.
        if (ftruncate(fd, bytes) != 0) {
            close(fd);
            return false;
        }
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            return false;
        }
        pixels = static_cast<std::uint32_t*>(memory);
        pool = wl_shm_create_pool(shm, fd, bytes);
        // The mapping keeps the memory alive, and libwayland has duplicated the descriptor for the
        // request it sends.
        close(fd);
        return true;
    }
};

// A buffer of the field's pixel, destroyed once the compositor lets go of
// it.
struct WaylandField::Pixel {
    wl_buffer* buffer = nullptr;
    // Its place in the pool.
    int slot = -1;
    bool released = false;

    // Only marks the buffer. Dispatch() destroys it afterwards, together with the slot's release.
    static void Release(void* data, wl_buffer*) { static_cast<Pixel*>(data)->released = true; }
    static constexpr wl_buffer_listener Listener = {&Release};
};

// The field: a subsurface scaled from one pixel.
struct WaylandField::Surface {
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wp_viewport* viewport = nullptr;
    QSize size;

    // The viewport and the subsurface extend the surface, so they go before it.
    ~Surface()
    {
        wp_viewport_destroy(viewport);
        wl_subsurface_destroy(subsurface);
        wl_surface_destroy(surface);
    }
};

// Gives null where the field cannot be had: another platform, no display, a failed round trip, a
// missing global or no shared memory. The window's attributes are untouched in those cases.
std::unique_ptr<WaylandField> WaylandField::Make(QWidget* window, QColor colour)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return nullptr;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration(
                                 QByteArrayLiteral("wl_display")))
                           : nullptr;
    if (!display) {
        return nullptr;
    }
    auto globals = std::make_unique<Globals>();
    globals->display = display;
    globals->queue = wl_display_create_queue(display);
    globals->wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    // Set before the registry is made, as a new proxy inherits the queue of the one it is made
    // from. Setting it on Qt's display itself would divert the toolkit's events.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(globals->wrapper), globals->queue);
    globals->registry = wl_display_get_registry(globals->wrapper);
    wl_registry_add_listener(globals->registry, &Globals::RegistryListener, globals.get());
    if (wl_display_roundtrip_queue(display, globals->queue) < 0) {
        return nullptr;
    }
    // MakePool() comes last because it needs `shm` to be bound.
    if (!globals->compositor || !globals->subcompositor || !globals->viewporter || !globals->shm ||
        !globals->MakePool()) {
        return nullptr;
    }
    // The window's pixels are transparent where it does not paint, and the
    // compositor shows the field through them.
    window->setAttribute(Qt::WA_TranslucentBackground);
    return std::unique_ptr<WaylandField>(new WaylandField(window, colour, std::move(globals)));
}

WaylandField::WaylandField(QWidget* window, QColor colour, std::unique_ptr<Globals> globals)
    : window_(window), colour_(colour), globals_(std::move(globals))
{
    // The widget tells of resizing, hiding and a new native window; exposure and the surface's end
    // are told to the QWindow. Where there is no QWindow yet, WinIdChange brings it in later.
    window->installEventFilter(this);
    if (window->windowHandle()) {
        watchedWindow_ = window->windowHandle();
        watchedWindow_->installEventFilter(this);
    }
}

// The field goes first, then the buffers, whether released or not, and the globals with their
// queue only after this body.
WaylandField::~WaylandField()
{
    Detach();
    for (const auto& pixel : pixels_) {
        wl_buffer_destroy(pixel->buffer);
    }
    pixels_.clear();
}

bool WaylandField::Attached() const { return parentSurface_ != nullptr; }

// Children at (10,10) sized 100x30 and at (10,50) sized 60x30 give a box at (10,10) sized 100x70.
// With no child showing, the box is empty.
QRect WaylandField::ControlsBox() const
{
    QRect box;
    for (const QWidget* control :
         window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!control->isHidden()) {
            box |= control->geometry();
        }
    }
    return box & window_->rect();
}

bool WaylandField::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WinIdChange:
        if (watched == window_ && window_->windowHandle() != watchedWindow_) {
            if (watchedWindow_) {
                watchedWindow_->removeEventFilter(this);
            }
            watchedWindow_ = window_->windowHandle();
            if (watchedWindow_) {
                watchedWindow_->installEventFilter(this);
            }
        }
        break;
    case QEvent::Expose:
        // Qt's surface is there and the window is about to be painted.
        if (watched == watchedWindow_ && watchedWindow_->isExposed()) {
            AttachToWindowSurface();
        }
        break;
    case QEvent::PlatformSurface:
        // The last moment at which the parent surface still exists for the subsurface to be taken
        // off it.
        if (watched == watchedWindow_ &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            Detach();
        }
        break;
    case QEvent::Hide:
        // Qt lets go of the window's surface with the window.
        if (watched == window_) {
            Detach();
        }
        break;
    case QEvent::Resize:
        if (watched == window_ && Attached()) {
            FitToWindow();
        }
        break;
    default:
        break;
    }
    return false;
}

void WaylandField::AttachToWindowSurface()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* surface =
        native ? native->nativeResourceForWindow(QByteArrayLiteral("surface"), watchedWindow_)
               : nullptr;
    // Exposures repeat, and an unchanged surface keeps its field.
    if (surface == parentSurface_) {
        return;
    }
    Detach();
    // The field's size is the window's in its own units, which are the
    // surface's only where Qt scales nothing itself.
    if (!surface || QHighDpiScaling::factor(watchedWindow_) != 1.0) {
        // parentSurface_ is still null here, so Attached() stays false and the next exposure tries
        // again.
        return;
    }
    parentSurface_ = surface;
    auto* parent = static_cast<wl_surface*>(surface);
    field_ = std::make_unique<Surface>();
    field_->surface = wl_compositor_create_surface(globals_->compositor);
    field_->subsurface =
        wl_subcompositor_get_subsurface(globals_->subcompositor, field_->surface, parent);
    field_->viewport = wp_viewporter_get_viewport(globals_->viewporter, field_->surface);
    // The centre pixel of the buffer.
    const wl_fixed_t one = wl_fixed_from_int(1);
    // The source starts at (1,1) and is 1x1, which leaves a border of one pixel on each side in
    // the 3x3 buffer.
    wp_viewport_set_source(field_->viewport, one, one, one, one);
    // Beneath the window, which keeps all the input as before.
    wl_region* noInput = wl_compositor_create_region(globals_->compositor);
    wl_surface_set_input_region(field_->surface, noInput);
    wl_region_destroy(noInput);
    wl_subsurface_place_below(field_->subsurface, parent);
    // Lets a commit in Fill() show at once. In the default synchronised mode a new colour would
    // wait for the window's own next commit.
    wl_subsurface_set_desync(field_->subsurface);
    FitToWindow();
}

void WaylandField::Detach()
{
    field_.reset();
    parentSurface_ = nullptr;
    wl_display_flush(globals_->display);
}

// Needs an attached field. The destination is pending state that takes effect with the commit in
// Fill().
void WaylandField::FitToWindow()
{
    field_->size = window_->size();
    if (field_->size.isEmpty()) {
        // Zero is not a valid destination size; -1 by -1 unsets it.
        wp_viewport_set_destination(field_->viewport, -1, -1);
    } else {
        wp_viewport_set_destination(field_->viewport, field_->size.width(), field_->size.height());
    }
    Fill();
}

// While detached the colour is only remembered, and attaching paints it.
void WaylandField::SetColour(QColor colour)
{
    colour_ = colour;
    if (Attached()) {
        Fill();
    }
}

// Handles events already read from the connection, without blocking. The predicate also cleans up,
// which works because remove_if calls it exactly once per element.
void WaylandField::Dispatch()
{
    wl_display_dispatch_queue_pending(globals_->display, globals_->queue);
    const auto released = std::remove_if(pixels_.begin(), pixels_.end(), [this](const auto& p) {
        if (!p->released) {
            return false;
        }
        wl_buffer_destroy(p->buffer);
        globals_->slotBusy[static_cast<std::size_t>(p->slot)] = false;
        return true;
    });
    pixels_.erase(released, pixels_.end());
}

void WaylandField::Fill()
{
    Dispatch();
    auto pixel = std::make_unique<Pixel>();
    auto free = std::find(globals_->slotBusy.begin(), globals_->slotBusy.end(), false);
    // At most ten blocking round trips. If no slot comes free, nothing is committed and the
    // surface stays as it was.
    for (int round = 0; free == globals_->slotBusy.end() && round < 10; ++round) {
        // Every buffer still in use: wait for the compositor to let go.
        wl_display_roundtrip_queue(globals_->display, globals_->queue);
        Dispatch();
        free = std::find(globals_->slotBusy.begin(), globals_->slotBusy.end(), false);
    }
    if (free == globals_->slotBusy.end()) {
        return;
    }
    *free = true;
    pixel->slot = static_cast<int>(free - globals_->slotBusy.begin());
    // Opaque: alpha 255 where the format has none.
    const std::uint32_t value = 0xFF000000u | static_cast<std::uint32_t>(colour_.red()) << 16 |
                                static_cast<std::uint32_t>(colour_.green()) << 8 |
                                static_cast<std::uint32_t>(colour_.blue());
    // Slot 2 starts at pixel 18, byte 72. Red 255, green 128, blue 0 is written as 0xFFFF8000.
    std::uint32_t* first = globals_->pixels + pixel->slot * BufferPixels;
    std::fill(first, first + BufferPixels, value);
    pixel->buffer = wl_shm_pool_create_buffer(globals_->pool, pixel->slot * BufferBytes, BufferSide,
                                              BufferSide, BufferSide * 4, WL_SHM_FORMAT_XRGB8888);
    // The listener holds the bare pointer, which stays valid when the owner moves into pixels_, as
    // the Pixel itself does not move.
    wl_buffer_add_listener(pixel->buffer, &Pixel::Listener, pixel.get());
    if (field_->size.isEmpty()) {
        // Nothing to show it on: the compositor never has it.
        wl_buffer_destroy(pixel->buffer);
        globals_->slotBusy[static_cast<std::size_t>(pixel->slot)] = false;
        wl_surface_attach(field_->surface, nullptr, 0, 0);
    } else {
        wl_surface_attach(field_->surface, pixel->buffer, 0, 0);
        // Buffer damage is counted in buffer pixels, the older request in surface units, hence 3x3
        // against the window's size.
        if (globals_->compositorVersion >= 4) {
            wl_surface_damage_buffer(field_->surface, 0, 0, BufferSide, BufferSide);
        } else {
            wl_surface_damage(field_->surface, 0, 0, field_->size.width(), field_->size.height());
        }
        pixels_.push_back(std::move(pixel));
    }
    // Applies the buffer, the damage and any new destination together.
    wl_surface_commit(field_->surface);
    wl_display_flush(globals_->display);
}
