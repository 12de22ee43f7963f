/*
 * Reads a typed level as a 32-bit integer, decimal or hexadecimal after a dollar sign. Text that
 * does not fit the form or the range is thrown back inside an EConvertError, whose message quotes
 * it.
 */
#include "LevelRules.h"

namespace levelrules {

namespace {

constexpr std::string_view MessageHead = "'";
constexpr std::string_view MessageTail = "' は整数ではありません";

std::string ConvertMessage(std::string_view text)
{
    std::string message;
    message.reserve(MessageHead.size() + text.size() + MessageTail.size());
    message.append(MessageHead).append(text).append(MessageTail);
    return message;
}

int HexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// Copies of the exception share one message. The offsets count bytes: for "12x" the typed part
// starts at 1 and has length 3.
EConvertError::EConvertError(std::string_view text)
    : message_(std::make_shared<const std::string>(ConvertMessage(text))),
      typedStart_(MessageHead.size()), typedLength_(text.size())
{
}

// Leading blanks are skipped, trailing ones refused.
std::int32_t ParseLevelText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (i == text.size()) {
        throw EConvertError(text);
    }

    if (text[i] == '$') {
        ++i;
        if (i == text.size()) {
            throw EConvertError(text);
        }
        std::uint64_t value = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0) {
                throw EConvertError(text);
            }
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // Checked after each digit, so the 64-bit value cannot overflow however long the text
            // is.
            if (value > 0xFFFFFFFFull) {
                throw EConvertError(text);
            }
        }
        // Two's complement: $80000000 and up are negative.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        throw EConvertError(text);
    }
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            throw EConvertError(text);
        }
        magnitude = magnitude * 10 + (c - '0');
        // The limit applies before the sign, so decimal input spans -2147483647 to 2147483647.
        if (magnitude > 2147483647) {
            throw EConvertError(text);
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace levelrules
