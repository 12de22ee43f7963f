// Whether a screen can show every level exactly, as far as the X server
// tells: the pixel format of the field's visual, and the gamma ramp of the
// CRTC that drives the screen. What the server cannot tell (a compositor's
// colour management on Wayland, the panel's own processing) is not guessed.
//
// The rules are plain functions over what was read; ReadScreenFacts() reads
// it from the X server through the toolkit's own connection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QScreen;
class QWindow;

namespace displaycheck {

// ---- the pixel format

struct Visual {
    bool trueColour = true; // TrueColor or DirectColor: a pixel holds the levels
    int depth = 24;
    std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
};

// The bits a channel mask holds.
int BitsOf(std::uint32_t mask);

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
};

enum class RampKind {
    Unset,    // none applied: empty, all zeros, or not a ramp at all
    Identity, // every entry where the identity puts it
    Altered,
};
// Compares every entry of all three channels by its top bits, as many as
// index the ramp (8 of a 256-entry ramp: what an 8-bit output keeps), with
// the entry's index; what lies below them makes no finding. A channel that is empty, has
// a zero at its top, or goes up and down is taken as no ramp: Xvfb, which
// applies none, answers with zeros or with what its memory held until a
// ramp is set.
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
};

// One line each, "screen NAME: ...", without the program's name.
std::vector<std::string> Findings(const ScreenFacts& facts);

// What the X server tells about `screen`: the visual of `window` (or of the
// root window where there is none), the gamma ramp of the CRTC under the
// screen. Off X11, or without RandR, the parts that cannot be known are left
// empty.
ScreenFacts ReadScreenFacts(const QScreen& screen, const QWindow* window);

} // namespace displaycheck
