/*
 * Answers questions about the X server over the connection Qt already has, and sends it a few
 * requests. Nearly all of it starts from Connection, which is null off X11, and that null becomes
 * the empty answer of each function. Screen questions go from a QScreen to an X screen number by
 * its root window, then to the xcb screen by counting through the setup's roots. Replies are owned
 * through TakeReply; a null reply means the server answered with an error or the connection
 * failed, and counts as no answer.
 */
#include "X11.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QtGui/qpa/qplatformnativeinterface.h>

#include <X11/Xlib.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace x11 {

namespace {

// Null without an application object or on another platform; Connection and XlibDisplay pass that
// null on, so their callers need no platform test of their own.
QNativeInterface::QX11Application* Native()
{
    if (!qGuiApp || !OnX11()) {
        return nullptr;
    }
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

// The window that _NET_SUPPORTING_WM_CHECK names on `on`, or none.
xcb_window_t SupportingWindow(xcb_connection_t* c, xcb_window_t on, xcb_atom_t check)
{
    // The length is counted in units of 32 bits, so 1 asks for the four bytes of a single window
    // id.
    const auto reply = TakeReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // Any client can write this property, so type, format and length are checked before the value
    // is read as a window id. A property that is not set comes back with type None and fails here
    // too.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_WINDOW_NONE;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_connection_t* Connection()
{
    const auto* native = Native();
    return native ? native->connection() : nullptr;
}

_XDisplay* XlibDisplay()
{
    const auto* native = Native();
    return native ? native->display() : nullptr;
}

int RootScreenNumber()
{
    // Qt connects to the display's default screen and opens its windows
    // there; Xlib keeps that number from the display's name.
    if (Display* display = XlibDisplay()) {
        return XDefaultScreen(display);
    }
    // With a null name xcb reads DISPLAY itself: ":1.2" gives screen 2, ":1" gives screen 0. The
    // host string is malloc'ed by xcb and belongs to the caller.
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &number, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    return screen;
}

const xcb_screen_t* RootScreen()
{
    xcb_connection_t* c = Connection();
    if (!c) {
        return nullptr;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The roots come in the order of their screen numbers, so number 2 is two steps from the
    // first. A number past the last root runs the iterator out, and the answer is null.
    for (int i = RootScreenNumber(); i > 0 && roots.rem > 0; --i) {
        xcb_screen_next(&roots);
    }
    return roots.rem > 0 ? roots.data : nullptr;
}

int ScreenNumberOf(const QScreen& screen)
{
    xcb_connection_t* c = Connection();
    QPlatformNativeInterface* native = qGuiApp ? qGuiApp->platformNativeInterface() : nullptr;
    if (!c || !native) {
        return RootScreenNumber();
    }
    // The xcb platform names each screen's root window.
    const auto root = static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(
        native->nativeResourceForScreen("rootwindow", const_cast<QScreen*>(&screen))));
    // The number is the position of the matching root in the setup. A null resource becomes window
    // 0, which is no screen's root, and ends in the fallback below.
    int number = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
         xcb_screen_next(&roots), ++number) {
        if (roots.data->root == root) {
            return number;
        }
    }
    return RootScreenNumber();
}

const xcb_screen_t* RootScreenOf(const QScreen& screen)
{
    xcb_connection_t* c = Connection();
    if (!c) {
        return nullptr;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = ScreenNumberOf(screen); i > 0 && roots.rem > 0; --i) {
        xcb_screen_next(&roots);
    }
    return roots.rem > 0 ? roots.data : nullptr;
}

QString ScreenName(const QScreen& screen)
{
    const int number = Connection() ? ScreenNumberOf(screen) : 0;
    return number > 0 ? screen.name() + QLatin1Char('.') + QString::number(number) : screen.name();
}

// Looks the screen up by name twice: first among the RandR monitors, then among the outputs, whose
// CRTC has the area. It uses the toolkit's plain name, not ScreenName's, because the server knows
// nothing of the ".S" ending.
std::optional<QRect> ServerGeometry(const QScreen& screen)
{
    xcb_connection_t* c = Connection();
    const xcb_screen_t* root = c ? RootScreenOf(screen) : nullptr;
    const xcb_query_extension_reply_t* randr =
        c ? xcb_get_extension_data(c, &xcb_randr_id) : nullptr;
    if (!root || !randr || !randr->present) {
        return std::nullopt;
    }
    const QByteArray name = screen.name().toUtf8();
    // Only looked up, not made (the 1): a monitor's name is an atom, so a name without an atom
    // cannot be a monitor's.
    const auto atom = TakeReply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr));
    // RandR 1.5's monitors, the toolkit's screens where the server has them
    // (an older server answers with an error, and no reply).
    if (atom && atom->atom != XCB_ATOM_NONE) {
        // The 1 asks for active monitors only. Without a reply the empty iterator has rem 0, and
        // the search moves on to the outputs.
        const auto monitors = TakeReply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root->root, 1), nullptr));
        for (auto it = monitors ? xcb_randr_get_monitors_monitors_iterator(monitors.get())
                                : xcb_randr_monitor_info_iterator_t{};
             it.rem; xcb_randr_monitor_info_next(&it)) {
            if (it.data->name == atom->atom) {
                return QRect(it.data->x, it.data->y, it.data->width, it.data->height);
            }
        }
    }
    // The "current" request returns what the server already knows, without the slow probing of the
    // outputs that the plain one can cause.
    const auto resources = TakeReply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root->root), nullptr));
    if (!resources) {
        return std::nullopt;
    }
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    for (int i = 0; i < resources->num_outputs; ++i) {
        const auto output = TakeReply(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        // An output without a CRTC is switched off and has no area. The name in the reply has no
        // terminating zero, so its length goes with it.
        if (!output || output->crtc == XCB_NONE ||
            QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                       output->name_len) != name) {
            continue;
        }
        const auto crtc = TakeReply(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, output->crtc, resources->config_timestamp), nullptr));
        // A CRTC without a mode shows nothing, so its rectangle would mean nothing.
        if (crtc && crtc->mode != XCB_NONE) {
            return QRect(crtc->x, crtc->y, crtc->width, crtc->height);
        }
    }
    return std::nullopt;
}

bool IsScreenChange(const void* xcbEvent)
{
    xcb_connection_t* c = Connection();
    const xcb_query_extension_reply_t* randr =
        c ? xcb_get_extension_data(c, &xcb_randr_id) : nullptr;
    if (!xcbEvent || !randr || !randr->present) {
        return false;
    }
    // The top bit marks an event that a client sent with SendEvent. Masking it lets both kinds
    // match: 150 becomes 22, a configure notify.
    const int type = static_cast<const xcb_generic_event_t*>(xcbEvent)->response_type & 0x7F;
    if (type == XCB_CONFIGURE_NOTIFY) {
        // A RandR monitor made or deleted is told by a configure notify of
        // the root window alone.
        const xcb_window_t window =
            static_cast<const xcb_configure_notify_event_t*>(xcbEvent)->window;
        for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
             xcb_screen_next(&roots)) {
            if (roots.data->root == window) {
                return true;
            }
        }
        return false;
    }
    // The server assigns extension events their numbers at run time, so RandR's are offsets from
    // first_event: with a base of 89 they are 89 and 90.
    return type == randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
           type == randr->first_event + XCB_RANDR_NOTIFY;
}

bool HasExtension(const std::string& name)
{
    xcb_connection_t* c = Connection();
    if (!c) {
        return false;
    }
    // Asks the server by name, a round trip at each call, so it also works for extensions that
    // have no xcb binding here.
    const auto reply = TakeReply(xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply && reply->present;
}

std::optional<displaycheck::Visual> VisualOf(std::uint32_t visualId)
{
    xcb_connection_t* c = Connection();
    if (!c) {
        return std::nullopt;
    }
    // The setup nests visuals in depths and depths in screens, and a visual's id is unique on the
    // whole server, so the first match is the answer. The data is already on the client's side: no
    // request is sent.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem;
         xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t& v = *visuals.data;
                if (v.visual_id == visualId) {
                    // The depth comes from the enclosing list, as the visual's own record does not
                    // hold it. The cast relies on VisualClass having the X protocol's class
                    // numbers.
                    return displaycheck::Visual{static_cast<displaycheck::VisualClass>(v._class),
                                                depths.data->depth, v.red_mask, v.green_mask,
                                                v.blue_mask};
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<displaycheck::Visual> RootVisual(const QScreen* on)
{
    const xcb_screen_t* root = on ? RootScreenOf(*on) : RootScreen();
    return root ? VisualOf(root->root_visual) : std::nullopt;
}

std::optional<displaycheck::Visual> VisualOfWindow(std::uint32_t window)
{
    xcb_connection_t* c = Connection();
    if (!c) {
        return std::nullopt;
    }
    const auto attributes = TakeReply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A window that no longer exists gives an error and no reply, hence no visual.
    return attributes ? VisualOf(attributes->visual) : std::nullopt;
}

bool WindowManagerRunning(const QScreen* on)
{
    xcb_connection_t* c = Connection();
    const xcb_screen_t* root = on && c ? RootScreenOf(*on) : RootScreen();
    if (!c || !root) {
        return false;
    }
    static constexpr char name[] = "_NET_SUPPORTING_WM_CHECK";
    // Looked up without being made: if no client has ever named this atom, no window manager can
    // have set the property. The array's size counts the final zero, which is not part of the
    // name.
    const auto atom =
        TakeReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const xcb_window_t check = SupportingWindow(c, root->root, atom->atom);
    // The second read rules out a property left on the root by a window manager that has ended:
    // its window is gone, or the id now belongs to a window that does not name itself.
    return check != XCB_WINDOW_NONE && SupportingWindow(c, check, atom->atom) == check;
}

std::uint32_t InternAtom(const char* name)
{
    xcb_connection_t* c = Connection();
    if (!c) {
        return XCB_ATOM_NONE;
    }
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    // The 0 has the server make the atom if it is missing, so XCB_ATOM_NONE here means a failed
    // request. Each call is a round trip.
    const auto reply =
        TakeReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, length, name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void AskCompositorsToLeaveAlone(std::uint32_t window)
{
    xcb_connection_t* c = Connection();
    if (!c || window == XCB_WINDOW_NONE) {
        return;
    }
    for (const auto& [name, value] : {std::pair{"_NET_WM_BYPASS_COMPOSITOR", std::uint32_t{1}},
                                      {"_NET_WM_WINDOW_OPACITY", std::uint32_t{0xFFFFFFFF}}}) {
        if (const xcb_atom_t atom = InternAtom(name); atom != XCB_ATOM_NONE) {
            // Format 32 with a count of 1 sends four bytes from `value`, which is why both values
            // are spelled as 32-bit integers. Replacing makes repeated calls harmless.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_CARDINAL, 32, 1,
                                &value);
        }
    }
    // Property changes have no reply to wait for; without the flush they could stay in xcb's
    // buffer.
    xcb_flush(c);
}

bool InFullScreenState(std::uint32_t window)
{
    xcb_connection_t* c = Connection();
    const xcb_atom_t state = InternAtom("_NET_WM_STATE");
    const xcb_atom_t fullScreen = InternAtom("_NET_WM_STATE_FULLSCREEN");
    if (!c || state == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE) {
        return false;
    }
    // Reads up to 64 atoms; states beyond that would not be seen.
    const auto reply = TakeReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    // A property that is not set has format 0, so a window without states ends here.
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom has four: 12 bytes are three states.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, fullScreen) != atoms + count;
}

void AskFullScreenState(std::uint32_t window, bool fullScreen, const QScreen* on)
{
    xcb_connection_t* c = Connection();
    const xcb_screen_t* root = on && c ? RootScreenOf(*on) : RootScreen();
    const xcb_atom_t state = InternAtom("_NET_WM_STATE");
    const xcb_atom_t full = InternAtom("_NET_WM_STATE_FULLSCREEN");
    if (!c || !root || state == XCB_ATOM_NONE || full == XCB_ATOM_NONE) {
        return;
    }
    // _NET_WM_STATE_REMOVE 0, _NET_WM_STATE_ADD 1; the request comes from an
    // application (1).
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = state;
    message.data.data32[0] = fullScreen ? 1 : 0;
    message.data.data32[1] = full;
    message.data.data32[3] = 1;
    // The message names the window but goes to the root, with the masks a window manager listens
    // with there. It is only a request: whether it was granted shows later in InFullScreenState.
    xcb_send_event(c, 0, root->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

bool GiveInputFocus(std::uint32_t window)
{
    xcb_connection_t* c = Connection();
    if (!c || window == XCB_WINDOW_NONE) {
        return false;
    }
    // Checked: a refusal comes back here rather than to the toolkit's
    // error handler.
    const xcb_void_cookie_t cookie =
        xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // Waiting for the check makes this a round trip, so the server has dealt with the request when
    // the function returns.
    const auto error = TakeReply(xcb_request_check(c, cookie));
    return !error;
}

bool HoldKeyboard(std::uint32_t window)
{
    xcb_connection_t* c = Connection();
    if (!c || window == XCB_WINDOW_NONE) {
        return false;
    }
    // With owner events off (the 0), keys are reported to `window` even when another window of
    // this client would have had them. The asynchronous modes keep keyboard and pointer events
    // flowing during the grab.
    const auto reply = TakeReply(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    // A refused grab is still a reply and no error, so the status has to be read as well.
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void ReleaseKeyboard()
{
    if (xcb_connection_t* c = Connection()) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        // Without the flush the keyboard would stay grabbed until something else sent the buffer
        // out.
        xcb_flush(c);
    }
}

} // namespace x11
