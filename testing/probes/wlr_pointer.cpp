// Gives a wlroots compositor's seat a pointer, for the end-to-end cases on
// sway: a headless sway has no input devices, and a seat without a pointer
// offers its clients none, so that `swaymsg seat seat0 cursor ...` would move
// and press a pointer that no window hears.
//
//   wlr_pointer       makes a virtual pointer (wlr-virtual-pointer-unstable-v1)
//       on the compositor of WAYLAND_DISPLAY, prints "ready" once the
//       compositor has it, and holds it until standard input ends; every
//       motion and press then comes through the compositor's own IPC.
//
// The protocol is not among wayland-protocols: its two interfaces are
// written out here (requests only; neither has events).
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

extern "C" {
extern const wl_interface zwlr_virtual_pointer_v1_interface;
}

namespace {

const wl_interface* NoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* CreateTypes[] = {&wl_seat_interface, &zwlr_virtual_pointer_v1_interface};

const wl_message ManagerRequests[] = {
    {"create_virtual_pointer", "?on", CreateTypes},
    {"destroy", "", NoTypes},
};

const wl_message PointerRequests[] = {
    {"motion", "uff", NoTypes},   {"motion_absolute", "uuuuu", NoTypes},
    {"button", "uuu", NoTypes},   {"axis", "uuf", NoTypes},
    {"frame", "", NoTypes},       {"axis_source", "u", NoTypes},
    {"axis_stop", "uu", NoTypes}, {"axis_discrete", "uufi", NoTypes},
    {"destroy", "", NoTypes},
};

const wl_interface ManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, ManagerRequests, 0, nullptr};

constexpr unsigned CreateVirtualPointer = 0;
constexpr unsigned PointerDestroy = 8;

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t /*version*/)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ManagerInterface.name) == 0) {
        globals->manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &ManagerInterface, 1));
    }
}

void GlobalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener RegistryListener = {Global, GlobalRemove};

} // namespace

extern "C" {
const wl_interface zwlr_virtual_pointer_v1_interface = {"zwlr_virtual_pointer_v1", 1, 9,
                                                        PointerRequests,           0, nullptr};
}

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wlr_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.manager == nullptr) {
        std::fprintf(stderr, "wlr_pointer: the compositor offers no %s\n",
                     globals.seat == nullptr ? "seat" : "virtual pointers");
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_constructor(
        globals.manager, CreateVirtualPointer, &zwlr_virtual_pointer_v1_interface,
        reinterpret_cast<wl_proxy*>(globals.seat), nullptr);
    if (pointer == nullptr || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "wlr_pointer: the virtual pointer was refused\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Held until standard input ends, answering the compositor meanwhile.
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    for (;;) {
        wl_display_flush(display);
        if (::poll(fds, 2, -1) < 0) {
            break;
        }
        if (fds[0].revents != 0) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                break;
            }
        }
        if (fds[1].revents != 0 && wl_display_dispatch(display) < 0) {
            std::fprintf(stderr, "wlr_pointer: the compositor went away\n");
            return 1;
        }
    }
    wl_proxy_marshal(pointer, PointerDestroy);
    wl_proxy_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
