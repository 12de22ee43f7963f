// What a screen does to the levels, as far as the X server tells: the pixel
// format of the field's visual, and the gamma ramp of the CRTC that drives
// the screen. What the server cannot tell (a compositor's colour management
// on Wayland, the panel's own processing) is not guessed.
//
// Plain functions over what was read, with neither the toolkit nor X:
// ReadScreenFacts() (ScreenFacts.h) reads it from the X server.
#pragma once

#include "PanelRules.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace displaycheck {

// ---- the pixel format

// The classes of X visual, numbered as the X protocol numbers them.
enum class VisualClass {
    StaticGrey = 0,
    GreyScale = 1,
    StaticColour = 2,
    PseudoColour = 3,
    TrueColour = 4,
    DirectColour = 5,
};

struct Visual {
    VisualClass kind = VisualClass::TrueColour;
    int depth = 24;
    std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
};

// The bits a channel mask holds.
int BitsOf(std::uint32_t mask);

// What the program makes of a visual, the one table that start-up, the
// display check and the field's surface each read:
//
//   visual                            refused at start  warned  server-filled
//   TrueColor, 8 bits each channel    no                no      yes
//   TrueColor, more than 8 each       no                no      no (painted)
//   TrueColor of 15 bits or more,
//     fewer than 8 in a channel       no                yes     no (painted)
//   TrueColor below 15 bits           yes               yes     -
//   DirectColor                       yes               below 8 bits a channel
//   a colour map (PseudoColor, ...)   yes               yes     -
//
// Refused: the field is not opened on it (StartRefusal says why); the
// options that only report on the screens still run. Warned: the check
// names what it does to the levels (VisualFinding). Server-filled: the X
// server fills the field from the window's background pixel (ExactPixel);
// elsewhere the window paints it.
struct VisualUse {
    bool refusedAtStart = false;
    bool warned = false;
    bool serverFilled = false;
    friend bool operator==(const VisualUse&, const VisualUse&) = default;
};
VisualUse UseOf(const Visual& visual);

// Why the field is not opened on the display's default visual, or nothing
// where it is.
std::optional<std::string> StartRefusal(const Visual& visual);

// The pixel that shows the levels exactly on a server-filled visual, or
// nothing where the visual is not one.
std::optional<std::uint32_t> ExactPixel(const Visual& visual, int red, int green, int blue);

// The first and last level that show the same as `level` on a channel of
// `bits` bits: the toolkit keeps a level's top bits. At 8 bits and more
// every level is its own.
struct LevelRange {
    int first, last;
    friend bool operator==(const LevelRange&, const LevelRange&) = default;
};
LevelRange ShownAlike(int level, int bits);

// One line on what the visual does to the levels, or nothing where every
// level of every channel stays distinct.
std::optional<std::string> VisualFinding(const Visual& visual);
// What is right about it (for the check's report).
std::string VisualSummary(const Visual& visual);

// ---- the CRTC's gamma ramp

struct GammaRamp {
    std::vector<std::uint16_t> red, green, blue;
    // Whether the X server puts a CRTC's ramp on what it sends to the
    // panel. A server with no display behind it (Xvfb) keeps none: what it
    // answers is zeros, or whatever its memory held, and stands for nothing.
    bool applied = true;
};

enum class RampKind {
    Unset,    // none applied: the server applies none, or the CRTC has none
    Identity, // every entry where the identity puts it
    Altered,
};
// Compares every entry of all three channels by its top bits, as many as
// index the ramp (8 of a 256-entry ramp: what an 8-bit output keeps), with
// the entry's index; what lies below them makes no finding. A ramp the
// server does not apply, or with an empty channel, is none. Any other ramp
// is taken as it is, all zeros too: every level then shows black.
RampKind Classify(const GammaRamp& ramp);

// The 8-bit level that `level` leaves the ramp as.
int Through(std::span<const std::uint16_t> ramp, int level);

std::optional<std::string> GammaFinding(const GammaRamp& ramp);
std::string GammaSummary(const GammaRamp& ramp);

// ---- a screen

struct ScreenFacts {
    std::string name;
    std::optional<Visual> visual;   // nothing: cannot be known here
    std::optional<GammaRamp> gamma; // nothing: cannot be known here
    // The RandR output under the screen and its properties (PanelRules.h).
    std::optional<OutputFacts> output = std::nullopt;
    // On Wayland, what the desktop's night light services said.
    std::optional<NightLightFacts> nightLight = std::nullopt;
};

// One line each, "screen NAME: ...", without the program's name.
std::vector<std::string> Findings(const ScreenFacts& facts);

// What the output and the night light tell, findings and notes: the lines
// past the pixel format and the ramp in the check's report.
CheckLines PanelLines(const ScreenFacts& facts);

} // namespace displaycheck
