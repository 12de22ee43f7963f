// libFuzzer target for ParseLevelText, checked against a reference reader.
//
// The reference reads the same forms by a different route: a table-driven
// state machine over character classes decides the shape of the text and
// marks where the digits are, the range is settled on the digit string itself
// (leading zeros dropped, then length and lexicographic order against the
// largest allowed digits) and only then std::from_chars gives the value. No
// running accumulator, so an overflow slip in the reader cannot be mirrored
// here.
//
// Every input is given to both. The verdicts must match: the same value, or a
// refusal with the exact message. For accepted values the clamp and the colour
// rules are checked too. Any difference is printed and aborts the run, so that
// libFuzzer keeps the input as a crash artifact.

#include "LevelRules.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using levelrules::ChannelSet;
using levelrules::EConvertError;

// ---- Reference reader -------------------------------------------------------

enum class CharClass : std::uint8_t { Space, Sign, Dollar, Digit, HexLetter, Other };
constexpr std::size_t ClassCount = 6;

enum State : std::uint8_t {
    Lead,        // spaces so far (or nothing)
    AfterSign,   // "+" or "-" read, a digit must follow
    Decimal,     // in the decimal digits
    AfterDollar, // "$" read, a hex digit must follow
    Hex,         // in the hex digits
    Refused,     // no way back
};
constexpr std::size_t StateCount = 6;

constexpr CharClass ClassOf(unsigned char c) noexcept
{
    if (c == 0x20) {
        return CharClass::Space;
    }
    if (c == 0x2B || c == 0x2D) {
        return CharClass::Sign;
    }
    if (c == 0x24) {
        return CharClass::Dollar;
    }
    if (c >= 0x30 && c <= 0x39) {
        return CharClass::Digit;
    }
    if ((c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66)) {
        return CharClass::HexLetter;
    }
    return CharClass::Other;
}

// Next state by [state][class]; columns: Space Sign Dollar Digit HexLetter Other.
constexpr std::array<std::array<State, ClassCount>, StateCount> Next{{
    /* Lead        */ {Lead, AfterSign, AfterDollar, Decimal, Refused, Refused},
    /* AfterSign   */ {Refused, Refused, Refused, Decimal, Refused, Refused},
    /* Decimal     */ {Refused, Refused, Refused, Decimal, Refused, Refused},
    /* AfterDollar */ {Refused, Refused, Refused, Hex, Hex, Refused},
    /* Hex         */ {Refused, Refused, Refused, Hex, Hex, Refused},
    /* Refused     */ {Refused, Refused, Refused, Refused, Refused, Refused},
}};

// True when the digit string (no leading zeros) is at most `limit`, both
// written in the same base with the same case of letters.
bool DigitsAtMost(std::string_view digits, std::string_view limit)
{
    if (digits.size() != limit.size()) {
        return digits.size() < limit.size();
    }
    return digits <= limit;
}

std::string UpperHex(std::string_view digits)
{
    std::string out(digits);
    for (char& c : out) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string_view DropLeadingZeros(std::string_view digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

std::optional<std::int32_t> ReferenceParse(std::string_view text)
{
    State state = Lead;
    std::size_t digitsFrom = text.size();
    bool negative = false;
    for (std::size_t i = 0; i < text.size() && state != Refused; ++i) {
        const State next =
            Next[state][static_cast<std::size_t>(ClassOf(static_cast<unsigned char>(text[i])))];
        if ((next == Decimal && state != Decimal) || (next == Hex && state != Hex)) {
            digitsFrom = i;
        }
        if (next == AfterSign) {
            negative = text[i] == '-';
        }
        state = next;
    }
    if (state != Decimal && state != Hex) {
        return std::nullopt;
    }

    const std::string_view digits = DropLeadingZeros(text.substr(digitsFrom));
    if (state == Decimal) {
        if (!DigitsAtMost(digits, "2147483647")) {
            return std::nullopt;
        }
        std::int64_t magnitude = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 10);
        if (ec != std::errc{} || end != digits.data() + digits.size()) {
            std::fputs("reference: from_chars failed on decimal digits\n", stderr);
            std::abort();
        }
        return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    }

    const std::string upper = UpperHex(digits);
    if (!DigitsAtMost(upper, "FFFFFFFF")) {
        return std::nullopt;
    }
    std::uint32_t bits = 0;
    const auto [end, ec] = std::from_chars(upper.data(), upper.data() + upper.size(), bits, 16);
    if (ec != std::errc{} || end != upper.data() + upper.size()) {
        std::fputs("reference: from_chars failed on hex digits\n", stderr);
        std::abort();
    }
    // Two's complement, written out: values from 2^31 on are bits - 2^32.
    const std::int64_t value = bits >= 0x80000000u ? static_cast<std::int64_t>(bits) - 0x100000000
                                                   : static_cast<std::int64_t>(bits);
    return static_cast<std::int32_t>(value);
}

// ---- Reporting --------------------------------------------------------------

std::string Escaped(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += ch;
        } else {
            std::array<char, 5> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", c);
            out += hex.data();
        }
    }
    return out + "\" (" + std::to_string(text.size()) + " bytes)";
}

[[noreturn]] void Mismatch(std::string_view text, const std::string& what)
{
    std::fprintf(stderr, "\n==== ParseLevelText mismatch: %s\n==== input: %s\n", what.c_str(),
                 Escaped(text).c_str());
    std::abort();
}

// ---- Checks -----------------------------------------------------------------

std::string ExpectedMessage(std::string_view text)
{
    // "' は整数ではありません" in UTF-8.
    constexpr std::string_view Tail = "' \xE3\x81\xAF\xE6\x95\xB4\xE6\x95\xB0\xE3\x81\xA7"
                                      "\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE"
                                      "\xE3\x81\x9B\xE3\x82\x93";
    std::string message = "'";
    message.append(text);
    message.append(Tail);
    return message;
}

void CheckRefusal(std::string_view text, const EConvertError& error)
{
    const std::string expected = ExpectedMessage(text);
    if (error.message() != expected) {
        Mismatch(text, "refusal message is " + Escaped(error.message()));
    }
    // what() is the same message, cut at the first NUL.
    if (std::string_view(error.what()) !=
        std::string_view(expected).substr(0, expected.find('\0'))) {
        Mismatch(text, "what() is " + Escaped(error.what()));
    }
    const EConvertError copy = error;
    if (copy.message() != expected) {
        Mismatch(text, "a copy of the error says " + Escaped(copy.message()));
    }
}

void CheckLevelRules(std::string_view text, std::int32_t value)
{
    const levelrules::Level level = levelrules::ClampLevel(value);
    if (level < levelrules::MinLevel || level > levelrules::MaxLevel) {
        Mismatch(text, "ClampLevel gave " + std::to_string(level));
    }
    const bool inRange = value >= 0 && value <= 255;
    if (inRange != (level == value)) {
        Mismatch(text,
                 "ClampLevel turned " + std::to_string(value) + " into " + std::to_string(level));
    }
    for (unsigned mask = 0; mask < 8; ++mask) {
        const ChannelSet channels{(mask & 1u) != 0, (mask & 2u) != 0, (mask & 4u) != 0};
        const levelrules::FieldColour colour = levelrules::ComposeFieldColour(level, channels);
        const int red = channels.red ? level : 0;
        const int green = channels.green ? level : 0;
        const int blue = channels.blue ? level : 0;
        if ((colour >> 24) != 0 || levelrules::RedOf(colour) != red ||
            levelrules::GreenOf(colour) != green || levelrules::BlueOf(colour) != blue) {
            Mismatch(text, "colour " + std::to_string(colour) + " for level " +
                               std::to_string(level) + ", channel mask " + std::to_string(mask));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = ReferenceParse(text);

    std::int32_t got = 0;
    try {
        got = levelrules::ParseLevelText(text);
    } catch (const EConvertError& error) {
        if (expected) {
            Mismatch(text, "refused, expected " + std::to_string(*expected));
        }
        CheckRefusal(text, error);
        return 0;
    } catch (const std::exception& error) {
        Mismatch(text, std::string("threw another exception: ") + error.what());
    } catch (...) {
        Mismatch(text, "threw something that is not a std::exception");
    }

    if (!expected) {
        Mismatch(text, "accepted as " + std::to_string(got) + ", expected a refusal");
    }
    if (got != *expected) {
        Mismatch(text, "gave " + std::to_string(got) + ", expected " + std::to_string(*expected));
    }
    CheckLevelRules(text, got);
    return 0;
}
