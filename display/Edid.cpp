/*
 * Turns the raw bytes of a monitor's EDID into an Edid record. ReadEdid() is the way in: it vets
 * the base block by length, header, checksum and version, and only then hands pieces of it to the
 * small decoders in the unnamed namespace. The extension blocks are visited last, just to learn
 * whether one of them carries HDMI's vendor block. No state is kept between calls, and a field
 * that cannot be decoded stays empty or at its default without failing the whole read.
 */
#include "Edid.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace displaycheck {

namespace {

constexpr std::array<std::uint8_t, 8> Header = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Where the base block keeps what is read here.
constexpr std::size_t ManufacturerAt = 8;
constexpr std::size_t ProductAt = 10;
constexpr std::size_t VersionAt = 18;
constexpr std::size_t RevisionAt = 19;
constexpr std::size_t InputAt = 20;
// Four descriptors of 18 bytes fill 54 to 125, right up to the extension count at 126.
constexpr std::size_t DescriptorsAt = 54;
constexpr std::size_t DescriptorSize = 18;
constexpr std::size_t DescriptorCount = 4;
constexpr std::size_t ExtensionCountAt = 126;

constexpr std::uint8_t MonitorNameTag = 0xFC;
constexpr std::uint8_t CtaTag = 0x02;
constexpr std::uint8_t CtaVendorBlock = 3;
constexpr std::array<std::uint8_t, 3> HdmiOui = {0x03, 0x0C, 0x00}; // 00-0C-03, low byte first

using Block = std::span<const std::uint8_t, EdidBlockSize>;

// The sum takes in the block's own checksum byte, which is chosen to bring the total to a multiple
// of 256.
bool ChecksumHolds(Block block)
{
    return std::accumulate(block.begin(), block.end(), 0u) % 256 == 0;
}

// Three letters of five bits each, 1 for 'A'; nothing where one is not a
// letter.
std::string Manufacturer(Block block)
{
    // High byte first, unlike the product code. Bytes 0x10 0xAC give 0x10AC, whose five-bit groups
    // are 4, 5 and 12: "DEL". The top bit is ignored.
    const unsigned word =
        static_cast<unsigned>(block[ManufacturerAt] << 8) | block[ManufacturerAt + 1];
    std::string out;
    for (const unsigned shift : {10u, 5u, 0u}) {
        const unsigned letter = (word >> shift) & 0x1F;
        if (letter < 1 || letter > 26) {
            return {};
        }
        out += static_cast<char>('A' + letter - 1);
    }
    return out;
}

// A display descriptor's text: up to 13 characters, ended by a line feed,
// padded with spaces. What is not printable ASCII shows as '?'.
std::optional<std::string> DescriptorText(std::span<const std::uint8_t> descriptor)
{
    std::string out;
    // The text starts after five bytes of prefix, the tag among them, which leaves 13 of the 18.
    for (const std::uint8_t byte : descriptor.subspan(5)) {
        if (byte == 0x0A || byte == 0x00) {
            break;
        }
        out += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

// A detailed timing starts with its pixel clock, which is never zero, so two zero bytes mark the
// other kind of descriptor.
bool IsDisplayDescriptor(std::span<const std::uint8_t> descriptor)
{
    return descriptor[0] == 0 && descriptor[1] == 0;
}

// The active area of a detailed timing; an interlaced one counts both
// fields.
std::optional<PixelSize> TimingSize(std::span<const std::uint8_t> descriptor)
{
    if (IsDisplayDescriptor(descriptor)) {
        return std::nullopt;
    }
    // Each size has its low eight bits in one byte and its top four in the high half of another:
    // 0x80 with 0x70 gives 0x780, 1920.
    PixelSize size{descriptor[2] | ((descriptor[4] & 0xF0) << 4),
                   descriptor[5] | ((descriptor[7] & 0xF0) << 4)};
    if ((descriptor[17] & 0x80) != 0) {
        size.height *= 2;
    }
    if (size.width == 0 || size.height == 0) {
        return std::nullopt;
    }
    return size;
}

// Bits 4 to 6 hold the depth and InputOf() reads the low four: 0xA5 means 8 bits a colour over
// DisplayPort.
std::optional<int> BitsPerColour(std::uint8_t input)
{
    switch ((input >> 4) & 0x07) {
    case 1:
        return 6;
    case 2:
        return 8;
    case 3:
        return 10;
    case 4:
        return 12;
    case 5:
        return 14;
    case 6:
        return 16;
    default: // undefined, or reserved
        return std::nullopt;
    }
}

EdidInput InputOf(std::uint8_t input)
{
    switch (input & 0x0F) {
    case 1:
        return EdidInput::Dvi;
    case 2:
        return EdidInput::HdmiA;
    case 3:
        return EdidInput::HdmiB;
    case 4:
        return EdidInput::Mddi;
    case 5:
        return EdidInput::DisplayPort;
    default:
        return EdidInput::Undefined;
    }
}

// A CTA-861 extension's data blocks (from revision 3 on) lie between its
// fourth byte and the offset of its detailed timings; HDMI's vendor block
// carries the IEEE identifier 00-0C-03.
bool HasHdmiBlock(Block block)
{
    if (block[0] != CtaTag || block[1] < 3) {
        return false;
    }
    // Capped at 127 so that the walk stays inside the block and off its checksum byte. An offset
    // of 4 or less leaves nothing to walk.
    const std::size_t end = std::min<std::size_t>(block[2], EdidBlockSize - 1);
    for (std::size_t at = 4; at < end;) {
        const unsigned tag = block[at] >> 5;
        const std::size_t length = block[at] & 0x1Fu;
        // A data block that claims to run past the end stops the walk, so the comparison below
        // reads only bytes before it.
        if (at + 1 + length > end) {
            break;
        }
        if (tag == CtaVendorBlock && length >= 3 &&
            std::equal(HdmiOui.begin(), HdmiOui.end(), block.begin() + static_cast<long>(at) + 1)) {
            return true;
        }
        // The header byte counts too, so even an empty data block moves the walk on and the loop
        // ends.
        at += 1 + length;
    }
    return false;
}

} // namespace

std::string SizeText(PixelSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::optional<Edid> ReadEdid(std::span<const std::uint8_t> blob)
{
    if (blob.size() < EdidBlockSize) {
        return std::nullopt;
    }
    const Block base = blob.first<EdidBlockSize>();
    if (!std::equal(Header.begin(), Header.end(), base.begin()) || !ChecksumHolds(base) ||
        base[VersionAt] != 1) {
        return std::nullopt;
    }

    Edid edid;
    edid.version = base[VersionAt];
    edid.revision = base[RevisionAt];
    edid.manufacturer = Manufacturer(base);
    edid.product = static_cast<std::uint16_t>(base[ProductAt] | (base[ProductAt + 1] << 8));
    edid.digital = (base[InputAt] & 0x80) != 0;
    // Before revision 4 these bits of the input byte do not state depth or interface, so both
    // fields keep their defaults.
    if (edid.digital && edid.revision >= 4) {
        edid.bitsPerColour = BitsPerColour(base[InputAt]);
        edid.input = InputOf(base[InputAt]);
    }
    for (std::size_t i = 0; i < DescriptorCount; ++i) {
        const auto descriptor = base.subspan(DescriptorsAt + i * DescriptorSize, DescriptorSize);
        // Only the first descriptor can give the preferred mode; if it is not a timing, the mode
        // stays empty.
        if (i == 0) {
            edid.preferred = TimingSize(descriptor);
        }
        // The first name with any text wins; a blank one leaves the field empty for a later
        // descriptor to fill.
        if (IsDisplayDescriptor(descriptor) && descriptor[3] == MonitorNameTag &&
            !edid.monitorName) {
            edid.monitorName = DescriptorText(descriptor);
        }
    }
    edid.extensions = base[ExtensionCountAt];

    // The extensions that are there in full and hold together.
    const std::size_t present = blob.size() / EdidBlockSize - 1;
    // Bounded by both the announced count and the whole blocks received: 300 bytes hold one full
    // extension, and the 44 left over are ignored.
    for (std::size_t i = 1; i <= std::min(present, static_cast<std::size_t>(edid.extensions));
         ++i) {
        const Block block = blob.subspan(i * EdidBlockSize).first<EdidBlockSize>();
        if (ChecksumHolds(block) && HasHdmiBlock(block)) {
            edid.hdmi = true;
        }
    }
    return edid;
}

} // namespace displaycheck
