// What keeps a level from reaching the panel as asked, past the pixel format
// and the gamma ramp: the range the output sends, the panel's and the link's
// bits per colour, a mode the panel has to scale, and on Wayland the
// desktop's night light. Plain functions over what the X server's output
// properties and the session bus tell; reading them is done elsewhere.
#pragma once

#include "Edid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace displaycheck {

// The lines a check prints, each "screen 'NAME': ...". A finding keeps some
// level from being shown exactly; a note tells what is right, or what cannot
// be known, and belongs in the check's report only.
struct CheckLines {
    std::vector<std::string> findings;
    std::vector<std::string> notes;
    std::vector<std::string> report; // both, in the order the check prints them
};

// ---- an output's properties (RandR)

struct OutputFacts {
    std::string output = {}; // the output's name, "HDMI-1"
    // `EDID`; empty: none.
    std::vector<std::uint8_t> edid = {};
    // `Broadcast RGB`: "Automatic", "Full", "Limited 16:235".
    std::optional<std::string> broadcastRgb = std::nullopt;
    // `max bpc`.
    std::optional<int> maxBpc = std::nullopt;
    // `scaling mode`: "None", "Full", "Center", "Full aspect".
    std::optional<std::string> scalingMode = std::nullopt;
    // The size of the CRTC's mode, before any rotation.
    std::optional<PixelSize> mode = std::nullopt;
};

// The screen sizes of the television modes of CTA-861 (all but 640x480):
// those that `Broadcast RGB` "Automatic" sends in limited range on HDMI.
bool IsTelevisionSize(PixelSize size);

// Whether the output leads to an HDMI sink: as its EDID says where it has
// one, else as its name does.
bool IsHdmiSink(const OutputFacts& facts);

CheckLines OutputLines(const std::string& screen, const OutputFacts& facts);

// ---- the desktop's night light on Wayland (session bus)

struct NightLightFacts {
    // GNOME's colour plug-in, org.gnome.SettingsDaemon.Color: its
    // `NightLightActive` and `Temperature`. Nothing: it did not answer.
    std::optional<bool> gnomeActive = std::nullopt;
    std::optional<unsigned> gnomeTemperature = std::nullopt;
    // KWin's night colour: its `running` and current temperature.
    std::optional<bool> kwinRunning = std::nullopt;
    std::optional<unsigned> kwinTemperature = std::nullopt;
};

// The colour temperature of an untinted screen, in kelvin.
inline constexpr unsigned NeutralTemperature = 6500;

CheckLines NightLightLines(const std::string& screen, const NightLightFacts& facts);

} // namespace displaycheck
