/*
 * Checks the reader of level texts against a table of accepted and refused forms, then the exact
 * bytes of the refusal message and very long inputs. The clamp and the colour composition follow
 * with values at and beyond their limits. The functions under test keep no state between these
 * calls, so the cases can run in any order.
 */
#include "LevelRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace levelrules;

namespace {

// One text and its expected outcome. The text is a std::string so that a row can hold a NUL
// character.
struct ParseCase {
    const char* name;
    std::string text;
    std::optional<std::int32_t> value; // empty: refused
};

// Found by GoogleTest through the argument's namespace; reports then show the row's name instead
// of its raw contents.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// The lowest value is reachable only in hexadecimal: "$80000000" gives it, while "-2147483648" is
// refused. Leading zeros don't count towards the size, so "$000000000000FF" is 255. Some literals
// are split because an escape would otherwise swallow the digits after it: "\xA0" would run on
// into "42", and "\0" into "2". The explicit length 3 keeps the NUL and what follows it.
const ParseCase ParseCases[] = {
    // Accepted decimal forms.
    {"Zero", "0", 0},
    {"Plain", "128", 128},
    {"LeadingSpaces", "  42", 42},
    {"LeadingZeros", "0128", 128},
    {"ManyLeadingZeros", "000000000000000000000000255", 255},
    {"PlusSign", "+7", 7},
    {"MinusSign", "-7", -7},
    {"MinusZero", "-0", 0},
    {"SpacesThenSign", "   -12", -12},
    {"DecimalMax", "2147483647", 2147483647},
    {"DecimalMaxPlus", "+2147483647", 2147483647},
    {"DecimalMinAccepted", "-2147483647", -2147483647},
    {"DecimalMaxZeroPadded", "00002147483647", 2147483647},
    // Accepted hexadecimal forms.
    {"Hex80", "$80", 128},
    {"HexLower", "$ff", 255},
    {"HexMixedCase", "$aB", 171},
    {"Hex100", "$100", 256},
    {"HexZeroPadded", "$000000000000FF", 255},
    {"HexSpacesBefore", "  $10", 16},
    {"HexAllOnes", "$FFFFFFFF", -1},
    {"HexSignBit", "$80000000", -2147483647 - 1},
    {"HexMaxPositive", "$7FFFFFFF", 2147483647},
    // Refused: out of range.
    {"DecimalOverMax", "2147483648", std::nullopt},
    {"DecimalMinRefused", "-2147483648", std::nullopt},
    {"DecimalHuge", "99999999999999999999", std::nullopt},
    {"HexOver32Bits", "$100000000", std::nullopt},
    {"HexZeroPaddedOver32Bits", "$0100000000", std::nullopt},
    // Refused: syntax.
    {"Empty", "", std::nullopt},
    {"OneSpace", " ", std::nullopt},
    {"SpacesOnly", "    ", std::nullopt},
    {"TrailingSpace", "42 ", std::nullopt},
    {"DecimalPoint", "4.2", std::nullopt},
    {"Exponent", "4e2", std::nullopt},
    {"CStyleHex", "0x2A", std::nullopt},
    {"LoneMinus", "-", std::nullopt},
    {"LonePlus", "+", std::nullopt},
    {"LoneDollar", "$", std::nullopt},
    {"SecondSign", "--7", std::nullopt},
    {"MixedSigns", "+-7", std::nullopt},
    {"SpaceAfterSign", "- 7", std::nullopt},
    {"SpaceAfterDollar", "$ 80", std::nullopt},
    {"SignBeforeDollar", "-$80", std::nullopt},
    {"SignAfterDollar", "$-80", std::nullopt},
    {"HexDigitOutOfForm", "12AB", std::nullopt},
    {"HexBadDigit", "$FG", std::nullopt},
    {"LeadingTab", "\t42", std::nullopt},
    {"LeadingNoBreakSpace",
     "\xC2\xA0"
     "42",
     std::nullopt},
    {"FullWidthDigits", "\xEF\xBC\x94\xEF\xBC\x92", std::nullopt},
    {"EmbeddedNul",
     std::string("4\0"
                 "2",
                 3),
     std::nullopt},
    {"Words", "Edit1", std::nullopt},
};

class ParseLevelTextTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLevelTextTest, AcceptsExactlyTheLevelForms)
{
    const ParseCase& c = GetParam();
    // Asks whether a value is present, not whether it is nonzero, so the rows expecting 0 are
    // still checked as accepted.
    if (c.value) {
        EXPECT_EQ(ParseLevelText(c.text), *c.value);
        return;
    }
    try {
        ParseLevelText(c.text);
        FAIL() << "accepted";
    } catch (const EConvertError& e) {
        // Uses message() rather than what(), which would end at the NUL in the EmbeddedNul row and
        // hide the rest.
        EXPECT_EQ(e.message(), "'" + c.text + "' は整数ではありません");
    }
}

// The row name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseLevelTextTest, testing::ValuesIn(ParseCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ParseLevelText, MessageBytesAreExact)
{
    try {
        ParseLevelText("  -2147483648");
        FAIL();
    } catch (const EConvertError& e) {
        // Spelled as UTF-8 bytes, so the expectation doesn't depend on how the compiler encodes
        // Japanese literals. The two leading spaces must appear inside the quotes.
        EXPECT_STREQ(e.what(), "'  -2147483648' \xE3\x81\xAF\xE6\x95\xB4\xE6\x95\xB0\xE3\x81\xA7"
                               "\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B"
                               "\xE3\x82\x93");
    }
}

// Length alone must not cause a refusal: a million zeros followed by 7 is still 7. The last line
// puts the fault at the very end, so a reader that stopped early would wrongly accept it.
TEST(ParseLevelText, ReadsAMillionZerosInFull)
{
    EXPECT_EQ(ParseLevelText(std::string(1'000'000, '0')), 0);
    EXPECT_EQ(ParseLevelText(std::string(1'000'000, '0') + "7"), 7);
    EXPECT_EQ(ParseLevelText("$" + std::string(1'000'000, '0') + "ff"), 255);
    EXPECT_THROW(ParseLevelText(std::string(1'000'000, '0') + " "), EConvertError);
}

TEST(ClampLevel, BringsAnyValueIntoRange)
{
    // Written as a subtraction because 2147483648 doesn't fit a 32-bit int, so negating it would
    // not give an int constant.
    EXPECT_EQ(ClampLevel(-2147483647 - 1), 0);
    EXPECT_EQ(ClampLevel(-1), 0);
    EXPECT_EQ(ClampLevel(0), 0);
    EXPECT_EQ(ClampLevel(200), 200);
    EXPECT_EQ(ClampLevel(255), 255);
    EXPECT_EQ(ClampLevel(256), 255);
    EXPECT_EQ(ClampLevel(2147483647), 255);
}

TEST(ComposeFieldColour, PlacesTheLevelOnTheChosenChannels)
{
    EXPECT_EQ(ComposeFieldColour(128, {true, true, true}), 0x808080u);
    EXPECT_EQ(ComposeFieldColour(62, {false, true, false}), 0x003E00u);
    // 200 is 0xC8, and red is the lowest byte; the same level on blue alone lands sixteen bits
    // higher.
    EXPECT_EQ(ComposeFieldColour(200, {true, false, false}), 0x0000C8u);
    EXPECT_EQ(ComposeFieldColour(200, {false, false, true}), 0xC80000u);
    EXPECT_EQ(ComposeFieldColour(255, {true, false, true}), 0xFF00FFu);
    EXPECT_EQ(ComposeFieldColour(255, {false, false, false}), 0u);
    // Only the low 8 bits of the level count; the top byte stays clear.
    EXPECT_EQ(ComposeFieldColour(0x1FF, {true, true, true}), 0xFFFFFFu);
    // As unsigned, -1 is 0xFFFFFFFF, whose low byte is 0xFF. The result is full intensity, whereas
    // ClampLevel turns -1 into 0, so a caller that wants the clamped colour must clamp first.
    EXPECT_EQ(ComposeFieldColour(-1, {true, true, true}), 0xFFFFFFu);
}

} // namespace
