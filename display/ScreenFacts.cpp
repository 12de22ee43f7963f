#include "ScreenFacts.h"

#include "X11.h"

#include <QRect>
#include <QScreen>
#include <QWindow>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <string>

namespace displaycheck {

namespace {

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom)
{
    auto reply = x11::TakeReply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply) {
        return {};
    }
    return {xcb_get_atom_name_name(reply.get()),
            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))};
}

xcb_randr_crtc_t CrtcOfOutput(xcb_connection_t* c, xcb_randr_output_t output)
{
    auto info = x11::TakeReply(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
    return info ? info->crtc : XCB_NONE;
}

// The CRTC that drives the screen: its RandR monitor's, its output's, or
// the one whose area holds the screen's.
xcb_randr_crtc_t CrtcOf(xcb_connection_t* c, xcb_window_t root, const QScreen& screen,
                        bool monitors)
{
    const std::string name = screen.name().toStdString();
    QRect area = screen.geometry();
    if (monitors) {
        auto reply = x11::TakeReply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        for (auto it = reply ? xcb_randr_get_monitors_monitors_iterator(reply.get())
                             : xcb_randr_monitor_info_iterator_t{};
             it.rem; xcb_randr_monitor_info_next(&it)) {
            if (AtomName(c, it.data->name) != name) {
                continue;
            }
            area = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
            if (xcb_randr_monitor_info_outputs_length(it.data) > 0) {
                return CrtcOfOutput(c, xcb_randr_monitor_info_outputs(it.data)[0]);
            }
        }
    }
    auto resources = x11::TakeReply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources) {
        return XCB_NONE;
    }
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    for (int i = 0; i < resources->num_outputs; ++i) {
        auto info = x11::TakeReply(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        if (info && info->crtc != XCB_NONE &&
            std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                        static_cast<std::size_t>(info->name_len)) == name) {
            return info->crtc;
        }
    }
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    for (int i = 0; i < resources->num_crtcs; ++i) {
        auto info = x11::TakeReply(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
        if (info && info->mode != XCB_NONE &&
            QRect(info->x, info->y, info->width, info->height).contains(area.center())) {
            return crtcs[i];
        }
    }
    return XCB_NONE;
}

// Whether the X server puts a CRTC's ramp on the way to a panel. Xorg, the
// server that drives displays through its device drivers (the dummy
// driver's too), offers the XFree86-VidModeExtension, whose own gamma
// request goes to the same CRTC ramps. Xvfb draws into memory alone,
// offers no such extension and applies no ramp, though it answers for one:
// with zeros before any is set, later with whatever its memory held.
bool AppliesRamps() { return x11::HasExtension("XFree86-VidModeExtension"); }

std::optional<GammaRamp> GammaOf(xcb_connection_t* c, xcb_window_t root, const QScreen& screen,
                                 std::string& why)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (!extension || !extension->present) {
        why = "the X server has no RandR";
        return std::nullopt;
    }
    auto version = x11::TakeReply(xcb_randr_query_version_reply(
        c, xcb_randr_query_version(c, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 2)) {
        why = "the X server has no RandR 1.2";
        return std::nullopt;
    }
    const bool monitors = version->major_version > 1 || version->minor_version >= 5;
    const xcb_randr_crtc_t crtc = CrtcOf(c, root, screen, monitors);
    if (crtc == XCB_NONE) {
        why = "no CRTC of the X server drives this screen";
        return std::nullopt;
    }
    auto reply = x11::TakeReply(
        xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, crtc), nullptr));
    if (!reply) {
        why = "the X server does not tell the CRTC's ramp";
        return std::nullopt;
    }
    const auto channel = [](const std::uint16_t* data, int length) {
        return std::vector<std::uint16_t>(data, data + std::max(length, 0));
    };
    return GammaRamp{channel(xcb_randr_get_crtc_gamma_red(reply.get()),
                             xcb_randr_get_crtc_gamma_red_length(reply.get())),
                     channel(xcb_randr_get_crtc_gamma_green(reply.get()),
                             xcb_randr_get_crtc_gamma_green_length(reply.get())),
                     channel(xcb_randr_get_crtc_gamma_blue(reply.get()),
                             xcb_randr_get_crtc_gamma_blue_length(reply.get())),
                     AppliesRamps()};
}

} // namespace

ScreenFacts ReadScreenFacts(const QScreen& screen, const QWindow* window, Unknown* unknown)
{
    ScreenFacts facts;
    facts.name = x11::ScreenName(screen).toStdString();
    Unknown why;
    xcb_connection_t* c = x11::Connection();
    const xcb_screen_t* root = x11::RootScreenOf(screen);
    if (!c || !root) {
        why.visual = why.gamma = "off X11 (a compositor may manage colour on its own)";
    } else {
        // Each X screen has visuals of its own: the root's of the X screen
        // the screen is on, where the window does not tell.
        if (window && window->handle()) {
            facts.visual = x11::VisualOfWindow(static_cast<std::uint32_t>(window->winId()));
        }
        if (!facts.visual) {
            facts.visual = x11::VisualOf(root->root_visual);
        }
        if (!facts.visual) {
            why.visual = "the X server does not describe the visual";
        }
        facts.gamma = GammaOf(c, root->root, screen, why.gamma);
    }
    if (unknown) {
        *unknown = why;
    }
    return facts;
}

} // namespace displaycheck
