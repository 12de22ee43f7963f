// What a monitor's EDID tells about its panel: who made it, its name, its
// input, how many bits per colour it takes and its native size. Plain C++
// over the bytes the X server hands out (the RandR output property `EDID`).
//
// A blob that is not an EDID, or is cut short, or whose base block's
// checksum is wrong, tells nothing: ReadEdid() gives no answer rather than a
// guess. Extension blocks (CTA-861 on HDMI monitors and televisions) may
// follow the base block; a broken one is passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace displaycheck {

struct PixelSize {
    int width = 0, height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// "1920x1080".
std::string SizeText(PixelSize size);

// The digital interface an EDID 1.4 names in its video input byte.
enum class EdidInput {
    Undefined,
    Dvi,
    HdmiA,
    HdmiB,
    Mddi,
    DisplayPort,
};

struct Edid {
    int version = 0, revision = 0; // 1 and 3 for EDID 1.3
    std::string manufacturer;      // the three-letter PNP code, "DEL"
    std::uint16_t product = 0;
    std::optional<std::string> monitorName; // the 0xFC descriptor
    bool digital = false;
    // The bits per colour of a digital input, where an EDID 1.4 says it
    // (6, 8, 10, 12, 14 or 16).
    std::optional<int> bitsPerColour;
    EdidInput input = EdidInput::Undefined; // digital, EDID 1.4
    // The first detailed timing: the panel's preferred, native, mode.
    std::optional<PixelSize> preferred;
    int extensions = 0; // the blocks the base block announces
    // A CTA-861 extension with HDMI's vendor block: an HDMI sink.
    bool hdmi = false;
};

inline constexpr std::size_t EdidBlockSize = 128;

// The EDID in `blob`, or nothing where the blob cannot be read as one.
std::optional<Edid> ReadEdid(std::span<const std::uint8_t> blob);

} // namespace displaycheck
