#include "ScreenFacts.h"

#include "NightLight.h"
#include "X11.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWindow>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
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

// The output and the CRTC that drive a screen.
struct Drive {
    xcb_randr_output_t output = XCB_NONE;
    xcb_randr_crtc_t crtc = XCB_NONE;
};

xcb_randr_crtc_t CrtcOfOutput(xcb_connection_t* c, xcb_randr_output_t output)
{
    auto info = x11::TakeReply(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
    return info ? info->crtc : XCB_NONE;
}

// What drives the screen: its RandR monitor's output, the output of its
// name, or the CRTC whose area holds the screen's (and that CRTC's first
// output).
Drive DriveOf(xcb_connection_t* c, xcb_window_t root, const QScreen& screen, bool monitors)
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
                const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(it.data)[0];
                return {output, CrtcOfOutput(c, output)};
            }
        }
    }
    auto resources = x11::TakeReply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources) {
        return {};
    }
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    for (int i = 0; i < resources->num_outputs; ++i) {
        auto info = x11::TakeReply(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        if (info && info->crtc != XCB_NONE &&
            std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                        static_cast<std::size_t>(info->name_len)) == name) {
            return {outputs[i], info->crtc};
        }
    }
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    for (int i = 0; i < resources->num_crtcs; ++i) {
        auto info = x11::TakeReply(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
        if (info && info->mode != XCB_NONE &&
            QRect(info->x, info->y, info->width, info->height).contains(area.center())) {
            Drive drive;
            drive.crtc = crtcs[i];
            if (xcb_randr_get_crtc_info_outputs_length(info.get()) > 0) {
                drive.output = xcb_randr_get_crtc_info_outputs(info.get())[0];
            }
            return drive;
        }
    }
    return {};
}

// RandR 1.2 and more on the connection, with whether it has monitors (1.5);
// nothing, with why, where it has not.
std::optional<bool> RandrMonitors(xcb_connection_t* c, std::string& why)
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
    return version->major_version > 1 || version->minor_version >= 5;
}

// Whether the X server puts a CRTC's ramp on the way to a panel. Xorg, the
// server that drives displays through its device drivers (the dummy
// driver's too), offers the XFree86-VidModeExtension, whose own gamma
// request goes to the same CRTC ramps. Xvfb draws into memory alone,
// offers no such extension and applies no ramp, though it answers for one:
// with zeros before any is set, later with whatever its memory held.
bool AppliesRamps() { return x11::HasExtension("XFree86-VidModeExtension"); }

std::optional<GammaRamp> GammaOf(xcb_connection_t* c, xcb_randr_crtc_t crtc, std::string& why)
{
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

// ---- the output's properties

xcb_atom_t ExistingAtom(xcb_connection_t* c, const char* name)
{
    auto reply = x11::TakeReply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::vector<std::uint8_t> bytes;
};

// The property `name` of `output`; nothing where it has none. An atom no
// client has made names no property.
std::optional<Property> OutputProperty(xcb_connection_t* c, xcb_randr_output_t output,
                                       const char* name)
{
    const xcb_atom_t atom = ExistingAtom(c, name);
    if (atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // Up to 32 KiB (an EDID of 256 blocks), in units of 4 bytes.
    auto reply = x11::TakeReply(xcb_randr_get_output_property_reply(
        c, xcb_randr_get_output_property(c, output, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 8192, 0, 0),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    Property out;
    out.type = reply->type;
    out.format = reply->format;
    const std::uint8_t* data = xcb_randr_get_output_property_data(reply.get());
    // The length xcb gives is in bytes: its items times their size.
    const int length = xcb_randr_get_output_property_data_length(reply.get());
    out.bytes.assign(data, data + std::max(length, 0));
    return out;
}

std::optional<std::uint32_t> FirstOf32(const Property& property)
{
    if (property.format != 32 || property.bytes.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, property.bytes.data(), sizeof value);
    return value;
}

// A property of named values: an atom, or a string.
std::optional<std::string> NamedProperty(xcb_connection_t* c, xcb_randr_output_t output,
                                         const char* name)
{
    const auto property = OutputProperty(c, output, name);
    if (!property) {
        return std::nullopt;
    }
    if (property->type == XCB_ATOM_ATOM) {
        const auto atom = FirstOf32(*property);
        std::string text = atom ? AtomName(c, *atom) : std::string();
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    if (property->type == XCB_ATOM_STRING && property->format == 8) {
        return std::string(property->bytes.begin(), property->bytes.end());
    }
    return std::nullopt;
}

std::optional<int> IntegerProperty(xcb_connection_t* c, xcb_randr_output_t output, const char* name)
{
    const auto property = OutputProperty(c, output, name);
    const auto value =
        property && property->type == XCB_ATOM_INTEGER ? FirstOf32(*property) : std::nullopt;
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int>(static_cast<std::int32_t>(*value));
}

// The size of the CRTC's mode, before any rotation.
std::optional<PixelSize> ModeSize(xcb_connection_t* c, xcb_window_t root, xcb_randr_crtc_t crtc)
{
    if (crtc == XCB_NONE) {
        return std::nullopt;
    }
    auto info = x11::TakeReply(xcb_randr_get_crtc_info_reply(
        c, xcb_randr_get_crtc_info(c, crtc, XCB_CURRENT_TIME), nullptr));
    auto resources = x11::TakeReply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!info || info->mode == XCB_NONE || !resources) {
        return std::nullopt;
    }
    const xcb_randr_mode_info_t* modes =
        xcb_randr_get_screen_resources_current_modes(resources.get());
    for (int i = 0; i < resources->num_modes; ++i) {
        if (modes[i].id == info->mode) {
            return PixelSize{modes[i].width, modes[i].height};
        }
    }
    return std::nullopt;
}

OutputFacts OutputFactsOf(xcb_connection_t* c, xcb_window_t root, const Drive& drive)
{
    OutputFacts facts;
    auto info = x11::TakeReply(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, drive.output, XCB_CURRENT_TIME), nullptr));
    if (info) {
        facts.output =
            std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                        static_cast<std::size_t>(info->name_len));
    }
    if (const auto edid = OutputProperty(c, drive.output, "EDID");
        edid && edid->type == XCB_ATOM_INTEGER && edid->format == 8) {
        facts.edid = edid->bytes;
    }
    facts.broadcastRgb = NamedProperty(c, drive.output, "Broadcast RGB");
    facts.maxBpc = IntegerProperty(c, drive.output, "max bpc");
    facts.scalingMode = NamedProperty(c, drive.output, "scaling mode");
    facts.mode = ModeSize(c, root, drive.crtc);
    return facts;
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
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            facts.nightLight = ReadNightLight();
        }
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
        if (const auto monitors = RandrMonitors(c, why.gamma)) {
            const Drive drive = DriveOf(c, root->root, screen, *monitors);
            facts.gamma = GammaOf(c, drive.crtc, why.gamma);
            if (drive.output != XCB_NONE) {
                facts.output = OutputFactsOf(c, root->root, drive);
            }
        }
    }
    if (unknown) {
        *unknown = why;
    }
    return facts;
}

} // namespace displaycheck
