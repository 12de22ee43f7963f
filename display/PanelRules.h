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
};

// ---- an output's properties (RandR)

struct OutputFacts {
    std::string output;             // the output's name, "HDMI-1"
    std::vector<std::uint8_t> edid; // `EDID`; empty: none
    std::optional<std::string>
        broadcastRgb;          // `Broadcast RGB`: "Automatic", "Full", "Limited 16:235"
    std::optional<int> maxBpc; // `max bpc`
    std::optional<std::string> scalingMode; // `scaling mode`: "None", "Full", "Center", ...
    std::optional<PixelSize> mode;          // the size of the CRTC's mode, before any rotation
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
    std::optional<bool> gnomeActive;
    std::optional<unsigned> gnomeTemperature;
    // KWin's night colour: its `running` and current temperature.
    std::optional<bool> kwinRunning;
    std::optional<unsigned> kwinTemperature;
};

// The colour temperature of an untinted screen, in kelvin.
inline constexpr unsigned NeutralTemperature = 6500;

CheckLines NightLightLines(const std::string& screen, const NightLightFacts& facts);

} // namespace displaycheck
