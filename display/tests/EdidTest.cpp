// The EDID reader on monitors' EDIDs: what each tells, and that a broken
// one tells nothing.
#include "Edid.h"
#include "EdidSamples.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

using namespace displaycheck;
using samples::Bytes;
using samples::With;

namespace {

struct Told {
    int version, revision;
    std::string manufacturer;
    std::uint16_t product;
    std::optional<std::string> monitorName;
    bool digital;
    std::optional<int> bitsPerColour;
    EdidInput input;
    std::optional<PixelSize> preferred;
    int extensions;
    bool hdmi;
};

struct ReadCase {
    std::string name;
    Bytes blob;
    std::optional<Told> told; // nothing: the blob tells nothing
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

Bytes Cut(const Bytes& blob, std::size_t size)
{
    return Bytes(blob.begin(), blob.begin() + static_cast<long>(size));
}

Bytes Base(const Bytes& blob) { return Cut(blob, 128); }

const Told Digital14Told{
    1, 4,    "GSM", 0x7707, "LG HDR 4K", true, 10, EdidInput::DisplayPort, PixelSize{3840, 2160},
    0, false};
const Told TelevisionTold{1,
                          3,
                          "SNY",
                          0xC801,
                          "SONY TV",
                          true,
                          std::nullopt,
                          EdidInput::Undefined,
                          PixelSize{1920, 1080},
                          1,
                          true};

std::vector<ReadCase> ReadCases()
{
    std::vector<ReadCase> cases = {
        {"analogue 1.3", samples::Analogue13,
         Told{1, 3, "SAM", 0x013E, "SyncMaster", false, std::nullopt, EdidInput::Undefined,
              PixelSize{1280, 1024}, 0, false}},
        {"digital 1.3: no depth", samples::Digital13,
         Told{1, 3, "DEL", 0xA06B, "DELL U2412M", true, std::nullopt, EdidInput::Undefined,
              PixelSize{1920, 1200}, 0, false}},
        {"digital 1.4", samples::Digital14, Digital14Told},
        {"with a CTA extension", samples::Television, TelevisionTold},
    };

    // Each depth code of EDID 1.4 (bits 6 to 4 of the input byte), with the
    // interface codes beside them.
    const struct {
        std::uint8_t input;
        std::optional<int> bits;
        EdidInput interface;
    } depths[] = {
        {0x80, std::nullopt, EdidInput::Undefined},
        {0x91, 6, EdidInput::Dvi},
        {0xA2, 8, EdidInput::HdmiA},
        {0xB5, 10, EdidInput::DisplayPort},
        {0xC3, 12, EdidInput::HdmiB},
        {0xD4, 14, EdidInput::Mddi},
        {0xE5, 16, EdidInput::DisplayPort},
        {0xF5, std::nullopt, EdidInput::DisplayPort},
        {0xA6, 8, EdidInput::Undefined},
    };
    for (const auto& depth : depths) {
        Told told = Digital14Told;
        told.bitsPerColour = depth.bits;
        told.input = depth.interface;
        cases.push_back({"1.4, input byte " + std::to_string(depth.input),
                         With(samples::Digital14, 20, depth.input), told});
    }
    // An analogue input whose other bits would read as a depth code.
    {
        Told told = Digital14Told;
        told.digital = false;
        told.bitsPerColour = std::nullopt;
        told.input = EdidInput::Undefined;
        cases.push_back({"1.4 analogue", With(samples::Digital14, 20, 0x68), told});
    }
    // A digital 1.3 input whose reserved bits would read as a depth code.
    {
        Told told = TelevisionTold;
        told.extensions = 0;
        told.hdmi = false;
        cases.push_back({"1.3 with reserved bits",
                         With(With(Base(samples::Television), 126, 0), 20, 0xB5), told});
    }

    // The extension: announced but missing, cut short, broken, not CTA.
    {
        Told told = TelevisionTold;
        told.hdmi = false;
        cases.push_back({"extension announced, missing", Base(samples::Television), told});
        cases.push_back({"extension cut short", Cut(samples::Television, 200), told});
        Bytes broken = samples::Television;
        broken[255] ^= 0x01;
        cases.push_back({"extension's checksum wrong", broken, told});
        cases.push_back(
            {"extension not CTA", With(samples::Television, 128, 0x70), told}); // DisplayID
        cases.push_back(
            {"CTA revision 1: no data blocks", With(samples::Television, 129, 1), told});
        cases.push_back(
            {"vendor block of another OUI", With(samples::Television, 146, 0xD8), told});
        cases.push_back({"data blocks past their end", With(samples::Television, 130, 20), told});
        told.extensions = 0;
        cases.push_back({"extension not announced", With(samples::Television, 126, 0), told});
    }
    {
        // A blob longer than the blocks it announces, as a driver may pad it.
        Bytes padded = samples::Digital14;
        padded.resize(256, 0);
        cases.push_back({"padded to 256 bytes", padded, Digital14Told});
    }

    // What is left out where it is not there.
    {
        Told told = Digital14Told;
        told.monitorName = std::nullopt;
        cases.push_back({"no name descriptor", With(samples::Digital14, 93, 0x10), told});
        // A name of spaces only is none.
        Bytes spaces = samples::Digital14;
        for (std::size_t at = 95; at < 108; ++at) {
            spaces = With(spaces, at, 0x20);
        }
        cases.push_back({"a name of spaces", spaces, told});
        told.monitorName = "LG?HDR 4K";
        cases.push_back(
            {"a byte past ASCII in the name", With(samples::Digital14, 97, 0xE9), told});
    }
    {
        // The first descriptor a display descriptor: no preferred timing.
        Told told = Digital14Told;
        told.preferred = std::nullopt;
        Bytes blob = samples::Digital14;
        for (std::size_t at = 54; at < 56; ++at) {
            blob = With(blob, at, 0);
        }
        cases.push_back({"first descriptor no timing", blob, told});
        // An active area of zero (the width's top bits gone, its low byte 0).
        cases.push_back({"timing of no width", With(samples::Digital14, 58, 0x00), told});
    }
    {
        // 1920x1080 interlaced: 540 lines a field.
        Told told = TelevisionTold;
        told.preferred = PixelSize{1920, 1080};
        Bytes interlaced = With(samples::Television, 59, 0x1C); // 540 = 0x21C
        interlaced = With(interlaced, 61, 0x20);
        interlaced = With(interlaced, 71, 0x9E);
        cases.push_back({"interlaced first timing", interlaced, told});
    }
    {
        Told told = Digital14Told;
        told.manufacturer = "";
        cases.push_back({"manufacturer not letters", With(samples::Digital14, 9, 0x60), told});
    }

    // Nothing known.
    Bytes wrongSum = samples::Digital13;
    wrongSum[50] ^= 0x04;
    cases.push_back({"wrong checksum", wrongSum, std::nullopt});
    cases.push_back({"wrong checksum of a CTA blob",
                     [] {
                         Bytes b = samples::Television;
                         b[127] ^= 0x80;
                         return b;
                     }(),
                     std::nullopt});
    cases.push_back({"short by one byte", Cut(samples::Digital14, 127), std::nullopt});
    cases.push_back({"half a block", Cut(samples::Digital14, 64), std::nullopt});
    cases.push_back({"empty", Bytes{}, std::nullopt});
    cases.push_back({"all zeros", Bytes(128, 0), std::nullopt});
    cases.push_back({"header broken", With(samples::Digital14, 3, 0x00), std::nullopt});
    cases.push_back({"EDID 2.0", With(samples::Digital14, 18, 2), std::nullopt});
    cases.push_back({"the extension alone",
                     Bytes(samples::Television.begin() + 128, samples::Television.end()),
                     std::nullopt});
    return cases;
}

class ReadEdidTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadEdidTest, TellsWhatTheBlobSays)
{
    const ReadCase& c = GetParam();
    const std::optional<Edid> edid = ReadEdid(c.blob);
    ASSERT_EQ(edid.has_value(), c.told.has_value());
    if (!edid) {
        return;
    }
    const Told& told = *c.told;
    EXPECT_EQ(edid->version, told.version);
    EXPECT_EQ(edid->revision, told.revision);
    EXPECT_EQ(edid->manufacturer, told.manufacturer);
    EXPECT_EQ(edid->product, told.product);
    EXPECT_EQ(edid->monitorName, told.monitorName);
    EXPECT_EQ(edid->digital, told.digital);
    EXPECT_EQ(edid->bitsPerColour, told.bitsPerColour);
    EXPECT_EQ(edid->input, told.input);
    EXPECT_EQ(edid->preferred, told.preferred);
    EXPECT_EQ(edid->extensions, told.extensions);
    EXPECT_EQ(edid->hdmi, told.hdmi);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReadEdidTest, testing::ValuesIn(ReadCases()));

// Every byte of a two-block EDID set to values that steer the reader down
// other paths, with both checksums made to hold so that the reader goes on
// past them, and every length from empty to both blocks: whatever it reads
// stays inside the blob and within what the fields can hold. (The sanitizer
// build checks the first half of that.)
TEST(ReadEdidBytes, AnyByteAnyLength)
{
    const auto sane = [](const std::optional<Edid>& edid) {
        if (!edid) {
            return true;
        }
        const bool sizeOk =
            !edid->preferred || (edid->preferred->width > 0 && edid->preferred->width < 4096 &&
                                 edid->preferred->height > 0 && edid->preferred->height < 8192);
        const bool bitsOk =
            !edid->bitsPerColour || (*edid->bitsPerColour >= 6 && *edid->bitsPerColour <= 16 &&
                                     *edid->bitsPerColour % 2 == 0);
        const bool nameOk =
            !edid->monitorName || (!edid->monitorName->empty() && edid->monitorName->size() <= 13);
        return sizeOk && bitsOk && nameOk && edid->manufacturer.size() % 3 == 0 &&
               edid->extensions >= 0 && edid->extensions <= 255;
    };
    for (std::size_t at = 0; at < samples::Television.size(); ++at) {
        for (const std::uint8_t value :
             std::array<std::uint8_t, 8>{0x00, 0x01, 0x1F, 0x20, 0x7F, 0x80, 0xFC, 0xFF}) {
            Bytes blob = With(samples::Television, at, value);
            if (at % 128 == 127) {
                blob[at] = value; // the checksum itself: wrong unless it was right
            }
            EXPECT_TRUE(sane(ReadEdid(blob))) << "byte " << at << " = " << int(value);
        }
    }
    for (std::size_t size = 0; size <= samples::Television.size(); ++size) {
        const std::optional<Edid> edid = ReadEdid(Cut(samples::Television, size));
        EXPECT_EQ(edid.has_value(), size >= 128) << size;
        EXPECT_TRUE(sane(edid)) << size;
        if (edid) {
            EXPECT_EQ(edid->hdmi, size == 256) << size;
        }
    }
}

} // namespace
