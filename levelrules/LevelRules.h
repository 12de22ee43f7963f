// The level rules: which texts are levels, how a level is brought into range
// and how the level and the channels make the colour of the test field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace levelrules {

// The slider's position: always 0 to 255 once stored.
using Level = std::int32_t;

// 0x00BBGGRR: red in bits 0-7, green 8-15, blue 16-23, bits 24-31 zero.
using FieldColour = std::uint32_t;

// Which of red, green and blue carry the level.
struct ChannelSet {
    bool red = true;
    bool green = true;
    bool blue = true;

    friend bool operator==(const ChannelSet&, const ChannelSet&) = default;
};

// A level text that is not a number. The message names the whole text as
// typed, leading spaces included. message() is the whole message, even
// where the text holds a NUL character (what() stops at the first one).
class EConvertError : public std::exception {
public:
    explicit EConvertError(std::string_view text);

    [[nodiscard]] const char* what() const noexcept override { return message_->c_str(); }
    [[nodiscard]] const std::string& message() const noexcept { return *message_; }
    // The text as typed, where it stands in the message.
    [[nodiscard]] std::size_t typedStart() const noexcept { return typedStart_; }
    [[nodiscard]] std::size_t typedLength() const noexcept { return typedLength_; }

private:
    std::shared_ptr<const std::string> message_; // shared: copies never throw
    std::size_t typedStart_ = 0;
    std::size_t typedLength_ = 0;
};

inline constexpr Level MinLevel = 0;
inline constexpr Level MaxLevel = 255;

// Reads a typed level: spaces (code 32 only) may lead; then either decimal
// ([+-]digits, magnitude at most 2147483647) or hexadecimal ("$" and hex
// digits, fitting 32 bits unsigned, taken as two's complement), running to
// the end of the text. Anything else throws EConvertError.
std::int32_t ParseLevelText(std::string_view text);

constexpr Level ClampLevel(std::int32_t value) noexcept
{
    return value < MinLevel ? MinLevel : (value > MaxLevel ? MaxLevel : value);
}

constexpr FieldColour ComposeFieldColour(Level level, ChannelSet channels) noexcept
{
    const auto l = static_cast<FieldColour>(level) & 0xFFu;
    FieldColour colour = 0;
    if (channels.red) {
        colour = l;
    }
    if (channels.green) {
        colour += l << 8;
    }
    if (channels.blue) {
        colour += l << 16;
    }
    return colour;
}

// The same colour split into its bytes, for the view.
constexpr int RedOf(FieldColour c) noexcept { return static_cast<int>(c & 0xFFu); }
constexpr int GreenOf(FieldColour c) noexcept { return static_cast<int>((c >> 8) & 0xFFu); }
constexpr int BlueOf(FieldColour c) noexcept { return static_cast<int>((c >> 16) & 0xFFu); }

} // namespace levelrules
