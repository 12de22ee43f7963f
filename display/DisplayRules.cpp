/*
 * Turns measured facts about a screen into yes-or-no decisions and into English sentences. For a
 * visual, the bit counts of the channel masks go through UseOf(), whose flags then decide what
 * StartRefusal(), ExactPixel() and VisualFinding() return. For a gamma ramp, Classify() picks the
 * case and Through() simulates the 8-bit output from which the wording is built. An empty optional
 * means there is nothing to complain of, and the two summary functions fill that gap with a
 * sentence for the good case. Findings() gathers the complaints of one screen. The functions keep
 * no state between calls.
 */
#include "DisplayRules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

namespace displaycheck {

namespace {

// The levels a finding names: the presets and the start level.
constexpr std::array<int, 5> SampleLevels = {62, 63, 128, 192, 193};
// Two levels next to each other that a finding names when they show alike.
constexpr std::array<std::array<int, 2>, 2> PresetPairs = {{{62, 63}, {192, 193}}};

// Indexed in step with ChannelBits() and Channels(), so all three must keep the order red, green,
// blue.
const std::array<const char*, 3> ChannelNames = {"red", "green", "blue"};

// "a", "a and b", "a, b and c".
std::string JoinedList(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // The last item is joined by "and", the earlier ones by a comma; a single item gets
            // neither, and an empty list gives an empty string.
            out += i + 1 == items.size() ? " and " : ", ";
        }
        out += items[i];
    }
    return out;
}

// "5 bits of red, 6 of green and 5 of blue", "8 bits of each of red, green and blue".
std::string PerChannel(const std::array<int, 3>& values, const std::string& unit)
{
    if (values[0] == values[1] && values[1] == values[2]) {
        return std::to_string(values[0]) + unit + " per channel";
    }
    std::vector<std::string> items;
    for (std::size_t i = 0; i < 3; ++i) {
        // Only the first item carries the unit, so an empty unit still reads well: 32, 64 and 32
        // become "32 of red, 64 of green and 32 of blue".
        items.push_back(std::to_string(values[i]) + (i == 0 ? unit + " of " : " of ") +
                        ChannelNames[i]);
    }
    return JoinedList(items);
}

std::array<int, 3> ChannelBits(const Visual& visual)
{
    return {BitsOf(visual.red), BitsOf(visual.green), BitsOf(visual.blue)};
}

// The pointers refer into the ramp passed in, so it must outlive the array.
std::array<const std::vector<std::uint16_t>*, 3> Channels(const GammaRamp& ramp)
{
    return {&ramp.red, &ramp.green, &ramp.blue};
}

// Entry i of an identity ramp of n entries lies in the i-th of n equal
// parts of the full scale: drivers and tools write it as i * 65535 / (n - 1)
// and as i << (16 - log2 n), and both keep each entry's top bits at i.
bool ChannelIsIdentity(std::span<const std::uint16_t> channel)
{
    const std::size_t n = channel.size();
    for (std::size_t i = 0; i < n; ++i) {
        // With 256 entries, entry 128 may be 32896 or 32768: times 256 and shifted right by 16,
        // both give 128. A value of 33024 gives 129 and fails. An empty channel would pass, which
        // is why Classify() looks for empty ones first.
        if ((static_cast<std::size_t>(channel[i]) * n) >> 16 != i) {
            return false;
        }
    }
    return true;
}

// What a ramp that is not the identity does to the levels of one channel
// (or of several that share it).
std::string RampEffect(std::span<const std::uint16_t> channel)
{
    std::vector<std::string> samples;
    for (const int level : SampleLevels) {
        samples.push_back(std::to_string(level) + " as " + std::to_string(Through(channel, level)));
    }
    std::set<int> shown;
    std::optional<int> firstAlike;
    for (int level = 0; level < 256; ++level) {
        // The set counts the distinct outputs, while firstAlike keeps the lower level of the first
        // neighbouring pair that comes out equal.
        shown.insert(Through(channel, level));
        if (!firstAlike && level > 0 && Through(channel, level) == Through(channel, level - 1)) {
            firstAlike = level - 1;
        }
    }
    // A flat ramp is answered here, since listing samples and pairs would only repeat one number.
    if (shown.size() == 1) {
        const int only = *shown.begin();
        return "every level shows as " + std::to_string(only) + (only == 0 ? ": all black" : "");
    }
    std::string out = "level " + JoinedList(samples);
    // The presets' pairs are named first where they show alike.
    for (const auto& pair : PresetPairs) {
        if (Through(channel, pair[0]) == Through(channel, pair[1])) {
            firstAlike = pair[0];
            break;
        }
    }
    if (firstAlike) {
        out += "; levels " + std::to_string(*firstAlike) + " and " +
               std::to_string(*firstAlike + 1) + " show the same, and only " +
               std::to_string(shown.size()) + " of the 256 levels stay distinct";
    } else {
        bool moved = false;
        for (int level = 0; level < 256; ++level) {
            moved = moved || Through(channel, level) != level;
        }
        // Reached by ramps with more than 256 entries, where entries between those that the 256
        // levels pick can be off. With exactly 256 entries, a ramp that moves no level already
        // counts as the identity.
        if (!moved) {
            out += "; it changes no level at 8 bits, only the finer steps that a panel of more "
                   "than 8 bits shows";
        }
    }
    return out;
}

// The bits of a level, and the fewest a visual may have to be opened on.
constexpr int LevelBits = 8;
constexpr int FewestStartBits = 15;

// A pixel holds the levels themselves, not an index into a colour map.
bool HoldsLevels(const Visual& visual)
{
    return visual.kind == VisualClass::TrueColour || visual.kind == VisualClass::DirectColour;
}

// A mask of 8 bits side by side: a level goes in as it is.
bool HoldsALevelExactly(std::uint32_t mask)
{
    // The zero test must come first: countr_zero(0) is 32, and shifting a 32-bit value that far is
    // undefined. A mask of 0xFF0000 shifts down to 0xFF and passes; a 10-bit mask leaves 0x3FF and
    // fails.
    return mask != 0 && mask >> std::countr_zero(mask) == (1u << LevelBits) - 1;
}

} // namespace

int BitsOf(std::uint32_t mask) { return std::popcount(mask); }

// The flags are separate questions. A 16-bit true-colour visual with 5, 6 and 5 bits is accepted
// at the start but warned about; one of 30 bits with 10 per channel is neither refused nor warned
// about, yet is not serverFilled, as its masks are wider than a level.
VisualUse UseOf(const Visual& visual)
{
    const std::array<int, 3> bits = ChannelBits(visual);
    const int fewest = *std::min_element(bits.begin(), bits.end());
    const bool trueColour = visual.kind == VisualClass::TrueColour;
    VisualUse use;
    use.refusedAtStart = !trueColour || visual.depth < FewestStartBits;
    // The narrowest channel decides, so one channel below 8 bits is enough for a warning.
    use.warned = !HoldsLevels(visual) || fewest < LevelBits;
    use.serverFilled = trueColour && !use.refusedAtStart && HoldsALevelExactly(visual.red) &&
                       HoldsALevelExactly(visual.green) && HoldsALevelExactly(visual.blue);
    return use;
}

std::optional<std::string> StartRefusal(const Visual& visual)
{
    if (!UseOf(visual).refusedAtStart) {
        return std::nullopt;
    }
    // Indexed by the numeric value of VisualClass, so the names must stay in the order of that
    // enum; a value past the end reads as "unknown".
    static const char* const Classes[] = {"static grey",   "grey-scale",  "static colour",
                                          "pseudo-colour", "true-colour", "direct-colour"};
    const auto kind = static_cast<std::size_t>(visual.kind);
    return "the X display's visual is " + std::to_string(visual.depth) + "-bit " +
           (kind < std::size(Classes) ? Classes[kind] : "unknown") + ", not true colour of " +
           std::to_string(FewestStartBits) + " bits or more";
}

// Gives a pixel value only where each level fits its mask unchanged. With masks 0xFF0000, 0xFF00
// and 0xFF, level 62 in each channel gives 0x3E3E3E. Levels are cut to their low 8 bits, so 256
// would become 0, and bits outside the masks stay zero.
std::optional<std::uint32_t> ExactPixel(const Visual& visual, int red, int green, int blue)
{
    if (!UseOf(visual).serverFilled) {
        return std::nullopt;
    }
    std::uint32_t pixel = 0;
    for (const auto& [mask, level] :
         {std::pair{visual.red, red}, {visual.green, green}, {visual.blue, blue}}) {
        pixel |= static_cast<std::uint32_t>(level & 0xFF) << std::countr_zero(mask);
    }
    return pixel;
}

// The range of levels that share the same top bits. At 5 bits the low three are dropped, so 62
// gives 56 to 63, and 63 gives the same range. A count of zero or less gives the whole range, 0 to
// 255.
LevelRange ShownAlike(int level, int bits)
{
    if (bits >= 8) {
        return {level, level};
    }
    const int dropped = (1 << (8 - std::max(bits, 0))) - 1;
    return {level & ~dropped & 0xFF, (level | dropped) & 0xFF};
}

std::optional<std::string> VisualFinding(const Visual& visual)
{
    if (!UseOf(visual).warned) {
        return std::nullopt;
    }
    // Must precede the bit counts: with a colour map the masks do not tell which levels are shown.
    if (!HoldsLevels(visual)) {
        return std::to_string(visual.depth) +
               "-bit colour through a colour map: the levels shown are whatever the map holds";
    }
    const std::array<int, 3> bits = ChannelBits(visual);
    const int fewest = *std::min_element(bits.begin(), bits.end());
    std::vector<std::string> pairs;
    for (const auto& pair : PresetPairs) {
        if (ShownAlike(pair[0], fewest) == ShownAlike(pair[1], fewest)) {
            pairs.push_back(std::to_string(pair[0]) + " and " + std::to_string(pair[1]));
        }
    }
    // pairs.front() is valid because a visual that gets here has a channel of fewer than 8 bits,
    // and both preset pairs differ only in their lowest bit, so both are in the list.
    std::string out = std::to_string(visual.depth) + "-bit colour keeps " +
                      PerChannel(bits, " bits") + ": levels " + pairs.front() + " show the same";
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        out += ", as do " + pairs[i];
    }
    std::array<int, 3> distinct{};
    // A channel of 5 bits keeps 32 levels and one of 6 keeps 64; the count is capped at 256
    // because no more levels than that are sent.
    std::transform(bits.begin(), bits.end(), distinct.begin(),
                   [](int b) { return b >= 8 ? 256 : 1 << b; });
    out += "; of the 256 levels only " + PerChannel(distinct, "") + " are distinct";
    // Channels of unequal width round the same grey level differently, which gives it a colour
    // cast.
    if (bits[0] != bits[1] || bits[1] != bits[2]) {
        out += ", and greys are tinted";
    }
    return out;
}

std::string VisualSummary(const Visual& visual)
{
    if (const auto finding = VisualFinding(visual)) {
        return *finding;
    }
    // Without a finding, each channel has at least 8 bits, so what remains is either exactly 8
    // everywhere or something wider.
    const std::array<int, 3> bits = ChannelBits(visual);
    std::string out = std::to_string(visual.depth) + "-bit colour, " + PerChannel(bits, " bits");
    if (bits == std::array<int, 3>{8, 8, 8}) {
        return out + ": every level is shown as it is";
    }
    return out + ": each level is rescaled and every level stays distinct";
}

RampKind Classify(const GammaRamp& ramp)
{
    if (!ramp.applied) {
        return RampKind::Unset;
    }
    bool identity = true;
    for (const auto* channel : Channels(ramp)) {
        if (channel->empty()) {
            return RampKind::Unset;
        }
        // The result is accumulated instead of returned at the first altered channel, so that an
        // empty channel later in the loop still makes the whole ramp Unset.
        identity = identity && ChannelIsIdentity(*channel);
    }
    return identity ? RampKind::Identity : RampKind::Altered;
}

int Through(std::span<const std::uint16_t> ramp, int level)
{
    if (ramp.empty()) {
        return level;
    }
    // The level picks the nearest entry; an 8-bit output keeps its top bits.
    const std::size_t last = ramp.size() - 1;
    // Adding 127 before dividing by 255 rounds to the nearest entry. With 256 entries the index is
    // the level itself; with 1024, level 128 picks entry 514. The min() below holds levels above
    // 255 at the last entry.
    const std::size_t index = (static_cast<std::size_t>(level) * last + 127) / 255;
    return ramp[std::min(index, last)] >> 8;
}

std::optional<std::string> GammaFinding(const GammaRamp& ramp)
{
    if (Classify(ramp) != RampKind::Altered) {
        return std::nullopt;
    }
    // Channels that share a ramp are described once.
    const auto channels = Channels(ramp);
    std::vector<std::string> parts;
    std::array<bool, 3> told{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Channels already named with an earlier one are skipped. If red and blue match but green
        // differs, the parts are red and blue together, then green.
        if (told[i]) {
            continue;
        }
        std::vector<std::string> names;
        for (std::size_t j = i; j < 3; ++j) {
            if (!told[j] && *channels[j] == *channels[i]) {
                told[j] = true;
                names.emplace_back(ChannelNames[j]);
            }
        }
        // One altered channel is enough to make the ramp Altered, so others may still be the
        // identity and are reported as unchanged.
        if (ChannelIsIdentity(*channels[i])) {
            parts.push_back(JoinedList(names) + " unchanged");
        } else {
            parts.push_back("on " + JoinedList(names) + " " + RampEffect(*channels[i]));
        }
    }
    std::string out = "the CRTC's gamma ramp is not the identity: ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i > 0 ? "; " : "") + parts[i];
    }
    return out;
}

std::string GammaSummary(const GammaRamp& ramp)
{
    switch (Classify(ramp)) {
    case RampKind::Unset:
        // Unset has two causes, told apart here: no ramp is applied at all, or one of the channels
        // is empty.
        if (!ramp.applied) {
            return "the X server drives no display, and applies no gamma ramp";
        }
        return "the CRTC reports no gamma ramp: none is applied";
    case RampKind::Identity: {
        // What ChannelIsIdentity() compares: each entry's top bits, as many
        // as index the ramp.
        const std::size_t n = ramp.red.size();
        const std::string entries = " (" + std::to_string(n) + " entries per channel)";
        // For a power of two the identity test compares whole bits: 256 entries check the top 8
        // bits, 1024 the top 10. Other sizes have no such bit count and get the wording with
        // fractions.
        if (std::has_single_bit(n)) {
            const std::string bits = std::to_string(std::countr_zero(n));
            return "the CRTC's gamma ramp is the identity to " + bits + " bits: each entry's top " +
                   bits + " bits are its index" + entries;
        }
        return "the CRTC's gamma ramp is the identity: each entry lies in its own " +
               std::to_string(n) + "th of the scale" + entries;
    }
    case RampKind::Altered:
        break;
    }
    // The dereference relies on GammaFinding() making the same Classify() test: it returns a value
    // exactly when the ramp is Altered, the one case that leaves the switch.
    return *GammaFinding(ramp);
}

std::vector<std::string> Findings(const ScreenFacts& facts)
{
    std::vector<std::string> out;
    const std::string prefix = "screen '" + facts.name + "': ";
    // Facts that were not obtained are skipped without a message, so an empty result does not
    // prove that each check ran.
    if (facts.visual) {
        if (auto finding = VisualFinding(*facts.visual)) {
            out.push_back(prefix + *finding);
        }
    }
    if (facts.gamma) {
        if (auto finding = GammaFinding(*facts.gamma)) {
            out.push_back(prefix + *finding);
        }
    }
    // Only the findings are taken over; a caller that wants the notes and report lines must call
    // PanelLines() itself.
    const CheckLines panel = PanelLines(facts);
    out.insert(out.end(), panel.findings.begin(), panel.findings.end());
    return out;
}

CheckLines PanelLines(const ScreenFacts& facts)
{
    CheckLines lines;
    const auto append = [&lines](const CheckLines& more) {
        // The pairs hold pointers, so the inserts reach the lists in `lines` itself and not
        // copies. In each list the output's lines come before those of the night light.
        for (auto [to, from] :
             {std::pair{&lines.findings, &more.findings}, std::pair{&lines.notes, &more.notes},
              std::pair{&lines.report, &more.report}}) {
            to->insert(to->end(), from->begin(), from->end());
        }
    };
    if (facts.output) {
        append(OutputLines(facts.name, *facts.output));
    }
    if (facts.nightLight) {
        append(NightLightLines(facts.name, *facts.nightLight));
    }
    return lines;
}

} // namespace displaycheck
