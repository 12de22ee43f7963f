// The rules over an output's properties and the desktop's night light: the
// lines each set of facts gives, findings apart from notes.
#include "PanelRules.h"
#include "EdidSamples.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace displaycheck;
using samples::Bytes;
using samples::With;

namespace {

using Lines = std::vector<std::string>;

// One row of the table. The name serves only to label the row; findings and notes are compared as
// whole vectors, so a missing line, an extra line or a changed order fails the row.
struct OutputCase {
    std::string name;
    OutputFacts facts;
    Lines findings;
    Lines notes;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// OutputCase. Without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

// An empty EDID or an empty mode means the fact is not known. The Broadcast RGB value, max bpc and
// scaling mode keep their defaults here; rows that need them go through the overload below.
OutputFacts Facts(std::string output, Bytes edid = {}, std::optional<PixelSize> mode = {})
{
    OutputFacts facts;
    facts.output = std::move(output);
    facts.edid = std::move(edid);
    facts.mode = mode;
    return facts;
}

// Takes the facts by value, so a row that changes tvFacts or lgFacts changes a copy and the next
// row starts from the same base. A call whose first argument is a string goes to the function
// above instead.
template <typename F> OutputFacts Facts(OutputFacts facts, F change)
{
    change(facts);
    return facts;
}

// The shared end of the two limited range findings, the explicit one and the automatic one on
// HDMI. The count is inclusive: 235 - 16 + 1 = 220 levels.
const std::string Limited = "levels 0 to 16 show as one, and 235 to 255 as one; where the panel "
                            "stretches the range back, only 220 of the 256 levels stay distinct";
// The note given when "Automatic" is not known to lead to limited range, because the mode is not a
// television's or the output is not HDMI. It ends without a stop, as the second case appends ";
// this output is not HDMI".
const std::string AutomaticMeans =
    "Broadcast RGB is \"Automatic\": the driver picks the range; on HDMI at a television mode "
    "(1280x720, 1920x1080, 3840x2160, ...) it sends limited range (16 to 235), where levels 0 to "
    "16 show as one, and 235 to 255 as one";

// The Dell over DVI with its 1.3 EDID, but taken to be 1.4 with a depth.
Bytes Dell14(std::uint8_t input) { return With(With(samples::Digital13, 19, 4), 20, input); }

// The expected texts are put together from a prefix that names the output and a tail for the rule.
// Within a row the lines follow the order of the rules: monitor, range, panel depth, link depth,
// mode. A new expectation has to be put at its rule's place, or the vectors differ.
std::vector<OutputCase> OutputCases()
{
    // The first three are the native sizes of the samples: 3840x2160 for the LG, 1920x1080 for the
    // Sony, 1920x1200 for the Dell. 1280x720 is native to none of them, so with a readable EDID it
    // brings out the rule on scaling.
    const PixelSize uhd{3840, 2160}, fullHd{1920, 1080}, wuxga{1920, 1200}, hd{1280, 720};
    const std::string tv = "screen 'HDMI-1': ";
    const std::string dell = "screen 'DVI-I-1': ";
    const std::string lg = "screen 'DP-1': ";
    const std::string tvName = tv + "the monitor is \"SONY TV\" (SNY, EDID 1.3)";
    const std::string tvNative = tv + "the mode 1920x1080 is the panel's native one";
    // An EDID of 1.3 has no field for the depth of a digital input, so the rule can give only this
    // note. Rows that need a depth first raise the revision in byte 19 to 4 and then set byte 20.
    const std::string tvDepth = tv + "its EDID 1.3 does not say the panel's bits per colour";
    const std::string dellName = dell + "the monitor is \"DELL U2412M\" (DEL, EDID 1.4)";
    const std::string dellNative = dell + "the mode 1920x1200 is the panel's native one";
    const std::string lgName = lg + "the monitor is \"LG HDR 4K\" (GSM, EDID 1.4)";
    const std::string lgDepth =
        lg + "the panel takes 10 bits per colour (its EDID): every level reaches it as it is";
    const std::string lgNative = lg + "the mode 3840x2160 is the panel's native one";
    // The base of the television rows. It sets no Broadcast RGB, max bpc or scaling mode, so what
    // a row expects beyond the name, depth and native mode notes comes from its own change.
    const auto tvFacts = Facts("HDMI-1", samples::Television, fullHd);
    const auto lgFacts = Facts("DP-1", samples::Digital14, uhd);

    // A mode without an EDID gives no line, as there is no native size to hold it against.
    // "Center" counts as unscaled only where the mode fits in the panel: 1280x720 on 3840x2160 is
    // a note, but 3840x2160 on 1920x1200 is a finding like other scaling. Both dimensions count,
    // so 1920x1080 on 1920x1200 is scaled although the widths agree.
    return {
        // What Xvfb and most servers have: nothing to say.
        {"nothing known", Facts("screen"), {}, {}},
        {"mode alone", Facts("VGA-1", {}, hd), {}, {}},

        // The range.
        {"limited range",
         Facts(tvFacts, [](auto& f) { f.broadcastRgb = "Limited 16:235"; }),
         {tv + "Broadcast RGB is \"Limited 16:235\", limited range (16 to 235): " + Limited},
         {tvName, tvDepth, tvNative}},
        {"full range",
         Facts(tvFacts, [](auto& f) { f.broadcastRgb = "Full"; }),
         {},
         {tvName, tv + "Broadcast RGB is \"Full\": full range, every level goes out as it is",
          tvDepth, tvNative}},
        {"automatic on HDMI at a television mode",
         Facts(tvFacts, [](auto& f) { f.broadcastRgb = "Automatic"; }),
         {tv +
          "Broadcast RGB is \"Automatic\": at 1920x1080, a television mode, the driver sends "
          "limited range over HDMI (16 to 235): " +
          Limited},
         {tvName, tvDepth, tvNative}},
        {"automatic on HDMI at a computer mode",
         Facts(tvFacts,
               [&](auto& f) {
                   f.broadcastRgb = "Automatic";
                   // 1920x1200 is not a television size, so "Automatic" drops from a finding to a
                   // note. The same change makes the mode differ from the native 1920x1080, which
                   // is why the row still has one finding, for the scaling.
                   f.mode = wuxga;
               }),
         {tv + "the mode 1920x1200 is not the panel's native 1920x1080, so it is scaled: "
               "neighbouring pixels are blended"},
         {tvName, tv + AutomaticMeans, tvDepth}},
        {"automatic on DisplayPort",
         Facts(lgFacts, [](auto& f) { f.broadcastRgb = "Automatic"; }),
         {},
         {lgName, lg + AutomaticMeans + "; this output is not HDMI", lgDepth, lgNative}},
        {"automatic, an HDMI output without EDID",
         Facts(Facts("HDMI-2", {}, fullHd), [](auto& f) { f.broadcastRgb = "Automatic"; }),
         {"screen 'HDMI-2': Broadcast RGB is \"Automatic\": at 1920x1080, a television mode, the "
          "driver sends limited range over HDMI (16 to 235): " +
          Limited},
         {}},
        {"automatic, a DVI monitor on an HDMI port",
         Facts(Facts("HDMI-1", samples::Digital13, fullHd),
               [](auto& f) { f.broadcastRgb = "Automatic"; }),
         {tv + "the mode 1920x1080 is not the panel's native 1920x1200, so it is scaled: "
               "neighbouring pixels are blended"},
         {tv + "the monitor is \"DELL U2412M\" (DEL, EDID 1.3)",
          tv + AutomaticMeans + "; this output is not HDMI",
          tv + "its EDID 1.3 does not say the panel's bits per colour"}},
        {"another driver's value",
         Facts(Facts("HDMI-1"), [](auto& f) { f.broadcastRgb = "Limited 16:235 (YCbCr)"; }),
         {},
         {tv + "Broadcast RGB is \"Limited 16:235 (YCbCr)\""}},

        // The panel's depth, from the EDID.
        {"a 6-bit panel",
         Facts("DVI-I-1", Dell14(0x91), wuxga),
         {dell + "a 6-bit panel (its EDID says 6 bits per colour), it dithers: 62 and 63 may "
                 "flicker or show as a pattern"},
         {dellName, dellNative}},
        {"an 8-bit panel",
         Facts("DVI-I-1", Dell14(0xA1), wuxga),
         {},
         {dellName,
          dell + "the panel takes 8 bits per colour (its EDID): every level reaches it as it is",
          dellNative}},
        {"a 12-bit panel",
         Facts("DVI-I-1", Dell14(0xC1), wuxga),
         {},
         {dellName,
          dell + "the panel takes 12 bits per colour (its EDID): every level reaches it as it is",
          dellNative}},
        {"depth undefined",
         Facts("DVI-I-1", Dell14(0x81), wuxga),
         {},
         {dellName, dell + "its EDID 1.4 does not say the panel's bits per colour", dellNative}},
        {"analogue",
         Facts("VGA-1", samples::Analogue13, PixelSize{1280, 1024}),
         {},
         {"screen 'VGA-1': the monitor is \"SyncMaster\" (SAM, EDID 1.3)",
          "screen 'VGA-1': an analogue input: its EDID says nothing of the panel's bits per "
          "colour",
          "screen 'VGA-1': the mode 1280x1024 is the panel's native one"}},

        // The link's depth.
        {"max bpc 6",
         Facts(lgFacts, [](auto& f) { f.maxBpc = 6; }),
         {lg + "max bpc is 6: the link carries at most 6 bits per colour, so the driver dithers "
               "or drops the low bits: 62 and 63 may show the same, flicker or show as a "
               "pattern"},
         {lgName, lgDepth, lgNative}},
        {"max bpc 8",
         Facts(lgFacts, [](auto& f) { f.maxBpc = 8; }),
         {},
         {lgName, lgDepth, lg + "max bpc is 8: the link carries up to 8 bits per colour",
          lgNative}},
        {"max bpc without EDID",
         Facts(Facts("eDP-1"), [](auto& f) { f.maxBpc = 12; }),
         {},
         {"screen 'eDP-1': max bpc is 12: the link carries up to 12 bits per colour"}},

        // The mode against the native one.
        {"scaled up",
         Facts("DP-1", samples::Digital14, fullHd),
         {lg + "the mode 1920x1080 is not the panel's native 3840x2160, so it is scaled: "
               "neighbouring pixels are blended"},
         {lgName, lgDepth}},
        {"scaled, with the scaling mode",
         Facts(Facts("DP-1", samples::Digital14, hd),
               [](auto& f) { f.scalingMode = "Full aspect"; }),
         {lg + "the mode 1280x720 is not the panel's native 3840x2160 (scaling mode \"Full "
               "aspect\"), so it is scaled: neighbouring pixels are blended"},
         {lgName, lgDepth}},
        {"centred, not scaled",
         Facts(Facts("DP-1", samples::Digital14, hd), [](auto& f) { f.scalingMode = "Center"; }),
         {},
         {lgName, lgDepth,
          lg + "the mode 1280x720 is shown unscaled in the middle of the panel's native "
               "3840x2160 (scaling mode \"Center\")"}},
        {"centred but larger than the panel",
         Facts(Facts("DVI-I-1", Dell14(0xA1), uhd), [](auto& f) { f.scalingMode = "Center"; }),
         {dell + "the mode 3840x2160 is not the panel's native 1920x1200 (scaling mode "
                 "\"Center\"), so it is scaled: neighbouring pixels are blended"},
         {dellName,
          dell + "the panel takes 8 bits per colour (its EDID): every level reaches it as it is"}},
        {"same width, other height",
         Facts("DVI-I-1", Dell14(0xA1), fullHd),
         {dell + "the mode 1920x1080 is not the panel's native 1920x1200, so it is scaled: "
                 "neighbouring pixels are blended"},
         {dellName,
          dell + "the panel takes 8 bits per colour (its EDID): every level reaches it as it is"}},
        {"mode not known",
         Facts("DP-1", samples::Digital14),
         {},
         {lgName, lgDepth, lg + "the panel's native mode is 3840x2160"}},

        // An EDID that cannot be read: no finding.
        {"a broken EDID",
         Facts(Facts(
                   "DP-1",
                   [] {
                       // Written straight into a copy, not through With(), whose results the other
                       // rows expect to be readable. Neither the 6 bits nor the native size may be
                       // used from such a block: the mode is 1280x720, yet no scaling is reported.
                       // Broadcast RGB does not come from the EDID and is still told.
                       Bytes b = samples::Digital14;
                       b[20] = 0x91; // 6 bits, but the checksum no longer holds
                       return b;
                   }(),
                   hd),
               [](auto& f) { f.broadcastRgb = "Full"; }),
         {},
         {lg + "its EDID (128 bytes) cannot be read: nothing is known from it",
          lg + "Broadcast RGB is \"Full\": full range, every level goes out as it is"}},
        {"a short EDID",
         Facts("DP-1", Bytes(samples::Digital14.begin(), samples::Digital14.begin() + 100), hd),
         {},
         {lg + "its EDID (100 bytes) cannot be read: nothing is known from it"}},

        // Everything at once, in its order.
        {"a television at its worst",
         Facts(tvFacts,
               [&](auto& f) {
                   // The revision has to become 4 for the depth in byte 20 to count. In 0x92 bits
                   // 6 to 4 are 001, which is 6 bits per colour, and the low four bits are 2,
                   // HDMI-a, so the sink is still HDMI. The note that EDID 1.3 gives no depth goes
                   // away, and the monitor's name now says EDID 1.4.
                   f.edid = With(With(samples::Television, 19, 4), 20, 0x92);
                   f.broadcastRgb = "Limited 16:235";
                   f.maxBpc = 6;
                   f.mode = hd;
                   // Unlike "Center", this value does not stop the scaling finding; it is only
                   // quoted in it.
                   f.scalingMode = "Full";
               }),
         {tv + "Broadcast RGB is \"Limited 16:235\", limited range (16 to 235): " + Limited,
          tv + "a 6-bit panel (its EDID says 6 bits per colour), it dithers: 62 and 63 may "
               "flicker or show as a pattern",
          tv + "max bpc is 6: the link carries at most 6 bits per colour, so the driver dithers "
               "or drops the low bits: 62 and 63 may show the same, flicker or show as a "
               "pattern",
          tv + "the mode 1280x720 is not the panel's native 1920x1080 (scaling mode \"Full\"), "
               "so it is scaled: neighbouring pixels are blended"},
         {tv + "the monitor is \"SONY TV\" (SNY, EDID 1.4)"}},
        {"a nameless monitor of an unknown maker",
         Facts("DP-1", With(With(samples::Digital14, 93, 0x10), 9, 0x60), uhd),
         {},
         {lg + "the monitor's EDID gives no name (EDID 1.4)", lgDepth, lgNative}},
    };
}

// The report is the findings and the notes, each in its own order.
bool ReportHoldsBoth(const CheckLines& lines)
{
    // Two cursors walk the lists while the report is read once, so the report has to be an
    // interleaving of both. With findings {F} and notes {N1, N2}, the report {N1, F, N2} passes,
    // while {N2, F, N1} fails at its first line.
    std::size_t finding = 0, note = 0;
    for (const std::string& line : lines.report) {
        if (finding < lines.findings.size() && line == lines.findings[finding]) {
            ++finding;
        } else if (note < lines.notes.size() && line == lines.notes[note]) {
            ++note;
        } else {
            // The line is in neither list, is repeated, or comes before one that should precede
            // it.
            return false;
        }
    }
    // The loop shows only that no line is foreign or out of order. Without this check an empty
    // report would pass whatever the lists hold.
    return finding == lines.findings.size() && note == lines.notes.size();
}

// Holds no state; it exists to carry the row type to the TEST_P below.
class OutputLinesTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputLinesTest, SaysWhatTheFactsMean)
{
    const OutputCase& c = GetParam();
    const CheckLines lines = OutputLines(c.facts.output, c.facts);
    EXPECT_EQ(lines.findings, c.findings);
    EXPECT_EQ(lines.notes, c.notes);
    // Compares the result with itself, not with the row: it does not tell how findings and notes
    // are interleaved. The test after this one pins that order.
    EXPECT_TRUE(ReportHoldsBoth(lines));
}

// The report tells the monitor first, then each rule's line where the rule
// stands, finding or note.
TEST(OutputLines, ReportInTheRulesOrder)
{
    // Chosen so that five rules speak at once: 1280x720 is not the sample's native 1920x1080, and
    // its EDID 1.3 gives no depth.
    OutputFacts facts = Facts("HDMI-1", samples::Television, PixelSize{1280, 720});
    facts.broadcastRgb = "Full";
    facts.maxBpc = 6;
    const CheckLines lines = OutputLines("HDMI-1", facts);
    // An assertion that ends the test, since the lines below index up to report[4] and would read
    // past the end of a shorter report.
    ASSERT_EQ(lines.report.size(), 5u);
    EXPECT_TRUE(lines.report[0].starts_with("screen 'HDMI-1': the monitor is")) << lines.report[0];
    EXPECT_TRUE(lines.report[1].starts_with("screen 'HDMI-1': Broadcast RGB")) << lines.report[1];
    EXPECT_TRUE(lines.report[2].starts_with("screen 'HDMI-1': its EDID 1.3")) << lines.report[2];
    // From here on the lines are findings, while the three above are notes. Only the beginnings
    // are compared; the full wording is held by the table.
    EXPECT_TRUE(lines.report[3].starts_with("screen 'HDMI-1': max bpc is 6")) << lines.report[3];
    EXPECT_TRUE(lines.report[4].starts_with("screen 'HDMI-1': the mode 1280x720"))
        << lines.report[4];
}

// Makes a test of each row, numbered by its position, so a row put in the middle shifts the
// numbers of those after it. The row's name appears as the printed parameter.
INSTANTIATE_TEST_SUITE_P(Properties, OutputLinesTest, testing::ValuesIn(OutputCases()));

// A readable EDID decides even against the output's name, in both directions; the name counts only
// where there is no EDID or it cannot be read.
TEST(HdmiSink, FromTheEdidFirst)
{
    EXPECT_TRUE(IsHdmiSink(Facts("DP-2", samples::Television)));                // CTA's HDMI block
    EXPECT_TRUE(IsHdmiSink(Facts("DP-2", With(samples::Digital14, 20, 0xA2)))); // HDMI-a
    EXPECT_TRUE(IsHdmiSink(Facts("DP-2", With(samples::Digital14, 20, 0xA3)))); // HDMI-b
    EXPECT_FALSE(IsHdmiSink(Facts("HDMI-A-1", samples::Digital13)));            // a DVI monitor
    EXPECT_TRUE(IsHdmiSink(Facts("HDMI-A-1")));
    // The length is that of a whole block and zeros sum to zero, so neither length nor checksum
    // rules it out; it has to be refused on its content.
    EXPECT_TRUE(IsHdmiSink(Facts("HDMI-A-1", Bytes(128, 0)))); // unreadable: its name
    EXPECT_FALSE(IsHdmiSink(Facts("DP-1")));
}

TEST(TelevisionSizes, AllButVga)
{
    for (const PixelSize size : {PixelSize{1920, 1080}, PixelSize{1280, 720}, PixelSize{3840, 2160},
                                 PixelSize{720, 576}}) {
        EXPECT_TRUE(IsTelevisionSize(size)) << SizeText(size);
    }
    // 1920x1200 shares its width with a television size, and 1080x1920 is one turned on its side,
    // so width and height have to match together and in order.
    for (const PixelSize size : {PixelSize{640, 480}, PixelSize{1920, 1200}, PixelSize{2560, 1440},
                                 PixelSize{1080, 1920}}) {
        EXPECT_FALSE(IsTelevisionSize(size)) << SizeText(size);
    }
}

// ---- the night light

struct NightLightCase {
    std::string name;
    // The rows fill this by position: GNOME's state and temperature, then KDE's state and
    // temperature. An empty value means that the desktop did not tell it.
    NightLightFacts facts;
    Lines findings;
    Lines notes;
};

void PrintTo(const NightLightCase& c, std::ostream* out) { *out << c.name; }

std::vector<NightLightCase> NightLightCases()
{
    const std::string at = "screen 'eDP-1': ";
    // Begins with a colon because it follows either the state alone or the temperature in
    // brackets.
    const std::string tints =
        ": the compositor lowers blue and green, so the levels do not reach the panel as asked";
    // Expected only where neither service answers. One answer is enough to drop it, even an answer
    // of "off".
    const std::string unseen =
        at + "the compositor's colour handling cannot be seen from a Wayland client";
    // 6500 K is neutral: a light that is on at that value is a note, at 4000 K a finding. With no
    // temperature told, a light that is on is taken to tint. When both desktops answer, each is
    // judged by itself, so one can give a finding and the other a note.
    return {
        {"no service answers", {}, {}, {unseen}},
        {"GNOME, on",
         {true, 4000u, {}, {}},
         {at + "GNOME's night light is on (4000 K)" + tints},
         {}},
        {"GNOME, on, no temperature",
         {true, {}, {}, {}},
         {at + "GNOME's night light is on" + tints},
         {}},
        {"GNOME, on at neutral",
         {true, 6500u, {}, {}},
         {},
         {at + "GNOME's night light is on, at 6500 K: no tint for now"}},
        {"GNOME, off", {false, 6500u, {}, {}}, {}, {at + "GNOME's night light is off"}},
        {"KDE, running",
         {{}, {}, true, 3400u},
         {at + "KDE's night colour is on (3400 K)" + tints},
         {}},
        {"KDE, running at neutral",
         {{}, {}, true, 6500u},
         {},
         {at + "KDE's night colour is on, at 6500 K: no tint for now"}},
        {"KDE, not running", {{}, {}, false, 6500u}, {}, {at + "KDE's night colour is off"}},
        {"both answer",
         {false, {}, true, 4500u},
         {at + "KDE's night colour is on (4500 K)" + tints},
         {at + "GNOME's night light is off"}},
    };
}

class NightLightLinesTest : public testing::TestWithParam<NightLightCase> {};

TEST_P(NightLightLinesTest, SaysWhatTheDesktopTold)
{
    const NightLightCase& c = GetParam();
    // The output's name is passed in because NightLightFacts does not carry it; it has to be the
    // one in the expected prefix.
    const CheckLines lines = NightLightLines("eDP-1", c.facts);
    EXPECT_EQ(lines.findings, c.findings);
    EXPECT_EQ(lines.notes, c.notes);
    EXPECT_TRUE(ReportHoldsBoth(lines));
}

INSTANTIATE_TEST_SUITE_P(Desktops, NightLightLinesTest, testing::ValuesIn(NightLightCases()));

} // namespace
