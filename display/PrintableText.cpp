#include "PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace {

void AppendHexByte(std::string& out, unsigned char byte)
{
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
    out += buffer;
}

// The escapes that C and the shell's $'...' know by name.
const char* NamedEscape(unsigned char byte)
{
    switch (byte) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    case 0x1B:
        return "\\e";
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

// Code points past ASCII that are shown escaped: the C1 controls, and the
// characters that break a line or turn the order of what follows.
bool Hidden(std::uint32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The length of the valid UTF-8 sequence at the start of `text` and its code
// point, or 0 where the first byte starts none (a stray continuation byte,
// a sequence cut short, an overlong form, a surrogate, or past U+10FFFF).
std::size_t Utf8Sequence(std::string_view text, std::uint32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte >= 0x80) {
            std::uint32_t code = 0;
            const std::size_t length = Utf8Sequence(text, code);
            if (length == 0) {
                AppendHexByte(out, byte);
                text.remove_prefix(1);
                continue;
            }
            if (Hidden(code)) {
                char buffer[9];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(code));
                out += buffer;
            } else {
                out += text.substr(0, length);
            }
            text.remove_prefix(length);
            continue;
        }
        if (const char* name = NamedEscape(byte)) {
            out += name;
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendHexByte(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
        text.remove_prefix(1);
    }
    return out;
}
