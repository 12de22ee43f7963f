#include "PanelRules.h"

#include <algorithm>
#include <array>

namespace displaycheck {

namespace {

// What limited range does to the levels, as a user sees it.
constexpr const char* LimitedRangeEffect =
    "levels 0 to 16 show as one, and 235 to 255 as one; where the panel stretches the range "
    "back, only 220 of the 256 levels stay distinct";

constexpr std::array<PixelSize, 14> TelevisionSizes = {{
    {720, 480},
    {720, 576},
    {1440, 480},
    {1440, 576},
    {2880, 480},
    {2880, 576},
    {1280, 720},
    {1680, 720},
    {1920, 1080},
    {2560, 1080},
    {3840, 2160},
    {4096, 2160},
    {5120, 2160},
    {7680, 4320},
}};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

struct Said {
    bool finding;
    std::string text;
};

// The `Broadcast RGB` values and what each says.
std::optional<Said> RangeLine(const OutputFacts& facts)
{
    if (!facts.broadcastRgb) {
        return std::nullopt;
    }
    const std::string& value = *facts.broadcastRgb;
    const std::string named = "Broadcast RGB is " + Quoted(value);
    if (value == "Full") {
        return Said{false, named + ": full range, every level goes out as it is"};
    }
    if (value == "Limited 16:235") {
        return Said{true, named + ", limited range (16 to 235): " + LimitedRangeEffect};
    }
    if (value == "Automatic") {
        const bool hdmi = IsHdmiSink(facts);
        if (hdmi && facts.mode && IsTelevisionSize(*facts.mode)) {
            return Said{true, named + ": at " + SizeText(*facts.mode) +
                                  ", a television mode, the driver sends limited range over "
                                  "HDMI (16 to 235): " +
                                  LimitedRangeEffect};
        }
        return Said{false, named +
                               ": the driver picks the range; on HDMI at a television mode "
                               "(1280x720, 1920x1080, 3840x2160, ...) it sends limited range "
                               "(16 to 235), where levels 0 to 16 show as one, and 235 to 255 "
                               "as one" +
                               std::string(hdmi ? "" : "; this output is not HDMI")};
    }
    return Said{false, named};
}

std::optional<Said> PanelDepthLine(const std::optional<Edid>& edid)
{
    if (!edid) {
        return std::nullopt;
    }
    if (!edid->digital) {
        return Said{false, "an analogue input: its EDID says nothing of the panel's bits per "
                           "colour"};
    }
    if (!edid->bitsPerColour) {
        return Said{false, "its EDID " + std::to_string(edid->version) + "." +
                               std::to_string(edid->revision) +
                               " does not say the panel's bits per colour"};
    }
    const int bits = *edid->bitsPerColour;
    if (bits < 8) {
        return Said{true, "a " + std::to_string(bits) + "-bit panel (its EDID says " +
                              std::to_string(bits) +
                              " bits per colour), it dithers: 62 and 63 may flicker or show as a "
                              "pattern"};
    }
    return Said{false, "the panel takes " + std::to_string(bits) +
                           " bits per colour (its EDID): every level reaches it as it is"};
}

std::optional<Said> LinkDepthLine(const OutputFacts& facts)
{
    if (!facts.maxBpc) {
        return std::nullopt;
    }
    const std::string bits = std::to_string(*facts.maxBpc);
    if (*facts.maxBpc < 8) {
        return Said{true, "max bpc is " + bits + ": the link carries at most " + bits +
                              " bits per colour, so the driver dithers or drops the low bits: 62 "
                              "and 63 may show the same, flicker or show as a pattern"};
    }
    return Said{false,
                "max bpc is " + bits + ": the link carries up to " + bits + " bits per colour"};
}

std::optional<Said> ScalingLine(const OutputFacts& facts, const std::optional<Edid>& edid)
{
    if (!edid || !edid->preferred) {
        return std::nullopt;
    }
    const PixelSize native = *edid->preferred;
    if (!facts.mode) {
        return Said{false, "the panel's native mode is " + SizeText(native)};
    }
    const PixelSize mode = *facts.mode;
    if (mode == native) {
        return Said{false, "the mode " + SizeText(mode) + " is the panel's native one"};
    }
    const std::string scaling =
        facts.scalingMode ? " (scaling mode " + Quoted(*facts.scalingMode) + ")" : std::string();
    if (facts.scalingMode == "Center" && mode.width <= native.width &&
        mode.height <= native.height) {
        return Said{false, "the mode " + SizeText(mode) +
                               " is shown unscaled in the middle of the panel's native " +
                               SizeText(native) + scaling};
    }
    return Said{true, "the mode " + SizeText(mode) + " is not the panel's native " +
                          SizeText(native) + scaling + ", so it is scaled: neighbouring pixels " +
                          "are blended"};
}

std::string MonitorLine(const Edid& edid)
{
    std::string out = edid.monitorName ? "the monitor is " + Quoted(*edid.monitorName)
                                       : std::string("the monitor's EDID gives no name");
    out += " (";
    if (!edid.manufacturer.empty()) {
        out += edid.manufacturer + ", ";
    }
    return out + "EDID " + std::to_string(edid.version) + "." + std::to_string(edid.revision) + ")";
}

void Add(CheckLines& lines, const std::string& prefix, const std::optional<Said>& said)
{
    if (said) {
        (said->finding ? lines.findings : lines.notes).push_back(prefix + said->text);
        lines.report.push_back(prefix + said->text);
    }
}

std::string Prefix(const std::string& screen) { return "screen '" + screen + "': "; }

} // namespace

bool IsTelevisionSize(PixelSize size)
{
    return std::find(TelevisionSizes.begin(), TelevisionSizes.end(), size) != TelevisionSizes.end();
}

bool IsHdmiSink(const OutputFacts& facts)
{
    if (const auto edid = ReadEdid(facts.edid)) {
        return edid->hdmi || edid->input == EdidInput::HdmiA || edid->input == EdidInput::HdmiB;
    }
    return facts.output.starts_with("HDMI");
}

CheckLines OutputLines(const std::string& screen, const OutputFacts& facts)
{
    CheckLines lines;
    const std::string prefix = Prefix(screen);
    const std::optional<Edid> edid = ReadEdid(facts.edid);
    if (edid) {
        Add(lines, prefix, Said{false, MonitorLine(*edid)});
    } else if (!facts.edid.empty()) {
        Add(lines, prefix,
            Said{false, "its EDID (" + std::to_string(facts.edid.size()) +
                            " bytes) cannot be read: nothing is known from it"});
    }
    Add(lines, prefix, RangeLine(facts));
    Add(lines, prefix, PanelDepthLine(edid));
    Add(lines, prefix, LinkDepthLine(facts));
    Add(lines, prefix, ScalingLine(facts, edid));
    return lines;
}

namespace {

std::optional<Said> TintLine(const std::string& desktop, const std::optional<bool>& on,
                             const std::optional<unsigned>& temperature)
{
    if (!on) {
        return std::nullopt;
    }
    if (!*on) {
        return Said{false, desktop + " is off"};
    }
    if (temperature && *temperature >= NeutralTemperature) {
        return Said{false,
                    desktop + " is on, at " + std::to_string(*temperature) + " K: no tint for now"};
    }
    const std::string at = temperature ? " (" + std::to_string(*temperature) + " K)" : "";
    return Said{true, desktop + " is on" + at +
                          ": the compositor lowers blue and green, so the levels do not reach "
                          "the panel as asked"};
}

} // namespace

CheckLines NightLightLines(const std::string& screen, const NightLightFacts& facts)
{
    CheckLines lines;
    const std::string prefix = Prefix(screen);
    Add(lines, prefix, TintLine("GNOME's night light", facts.gnomeActive, facts.gnomeTemperature));
    Add(lines, prefix, TintLine("KDE's night colour", facts.kwinRunning, facts.kwinTemperature));
    if (!facts.gnomeActive && !facts.kwinRunning) {
        Add(lines, prefix,
            Said{false, "the compositor's colour handling cannot be seen from a Wayland client"});
    }
    return lines;
}

} // namespace displaycheck
