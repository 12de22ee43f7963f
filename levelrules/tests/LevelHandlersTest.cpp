/*
 * Drives the event handlers through an in-memory window and checks the level, text and field
 * colour they leave, and often the order in which they ran. Slider and text feed each other: a
 * change to one runs a handler that may write the other, and the chain ends when a setter is given
 * the value already held. A test builds a fresh window, plays user actions on it and compares the
 * result with values worked out beforehand.
 */
#include "LevelHandlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace levelrules;

namespace {

// An in-memory window that keeps the two notification rules and records
// every handler it runs, with its nesting depth, e.g. "1:Edit1Change".
class RecordingView : public LevelView {
public:
    Level level() const override { return level_; }
    void setLevel(Level value) override
    {
        // Clamping comes before the comparison, so at level 255 a request for 300 counts as no
        // change and runs no handler.
        const Level clamped = ClampLevel(value);
        if (clamped == level_) {
            return;
        }
        // Stored before the handler runs, because the chain can come back here with the same
        // level; the comparison above then ends it.
        level_ = clamped;
        ++levelWrites;
        run("ScrollBar1Change", ScrollBar1Change);
    }

    std::string levelText() const override { return text_; }
    void setLevelText(const std::string& text) override
    {
        // Compares characters, not numbers: replacing "0128" by "128" is a change and runs
        // Edit1Change, although both mean level 128.
        if (text == text_) {
            return;
        }
        text_ = text;
        ++textWrites;
        run("Edit1Change", Edit1Change);
    }

    ChannelSet channels() const override { return channels_; }
    FieldColour fieldColour() const override { return colour_; }
    void setFieldColour(FieldColour colour) override
    {
        // Handlers in one chain may set the same colour several times; only a real change counts
        // as a repaint.
        if (colour != colour_) {
            colour_ = colour;
            ++repaints;
        }
    }

    // The user's side: start an event as the window would.
    void user(const char* name, void (*handler)(LevelView&))
    {
        log.clear();
        run(name, handler);
    }
    void userTypes(const std::string& text)
    {
        log.clear();
        // Bypasses setLevelText, so the handler runs even if the same text is typed again,
        // textWrites stays as it was, and a refused text remains in place.
        text_ = text;
        run("Edit1Change", Edit1Change);
    }
    void userMovesSlider(Level value)
    {
        log.clear();
        // Goes through setLevel, so moving to the current position leaves the log empty.
        setLevel(value);
    }
    void userToggles(bool ChannelSet::*channel)
    {
        // Flipped first, so that the handler already sees the new channel set.
        channels_.*channel = !(channels_.*channel);
        user("CheckBox1Click", CheckBox1Click);
    }

    // Put the view in a state without running any handler.
    void preset(Level level, std::string text, FieldColour colour)
    {
        // The channels and maxDepth are not reset; only the three values given, the log and the
        // counters are.
        level_ = level;
        text_ = std::move(text);
        colour_ = colour;
        log.clear();
        levelWrites = textWrites = repaints = 0;
    }

    std::vector<std::string> log;
    int maxDepth = 0;
    int levelWrites = 0;
    int textWrites = 0;
    int repaints = 0;

private:
    void run(const char* name, void (*handler)(LevelView&))
    {
        log.push_back(std::to_string(depth_) + ":" + name);
        maxDepth = std::max(maxDepth, depth_);
        ++depth_;
        // Restores the depth even when the handler throws EConvertError, so the next event on the
        // same view is again logged at depth 0.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        handler(*this);
    }

    // The design values, before FormCreate.
    Level level_ = 0;
    // Differs from "128", as level 0 differs from 128, so both notifications fire when FormCreate
    // runs on a new view.
    std::string text_ = "Edit1";
    ChannelSet channels_{};
    FieldColour colour_ = 0xF0F0F0u; // button face
    int depth_ = 0;
};

using Log = std::vector<std::string>;

TEST(FormCreate, ReachesTheStartStateFromTheDesignValues)
{
    RecordingView view;
    view.user("FormCreate", FormCreate);
    EXPECT_EQ(view.level(), 128);
    EXPECT_EQ(view.levelText(), "128");
    EXPECT_EQ(view.fieldColour(), 0x808080u);
    EXPECT_EQ(view.log, (Log{"0:FormCreate", "1:Edit1Change", "2:ScrollBar1Change"}));
    EXPECT_LE(view.maxDepth, 2);
}

// With red and green off, level 128 would compose to 0x800000; the expected 0x808080 shows that
// the start colour ignores the channels.
TEST(FormCreate, SetsGreyWhateverTheChannels)
{
    RecordingView view;
    view.userToggles(&ChannelSet::red);
    view.userToggles(&ChannelSet::green);
    view.user("FormCreate", FormCreate);
    EXPECT_EQ(view.fieldColour(), 0x808080u);
}

TEST(ScrollBar1Change, SliderStepRunsTheChainOnceAndRepaintsOnce)
{
    RecordingView view;
    view.user("FormCreate", FormCreate);
    view.userMovesSlider(129);
    // The nested Edit1Change asks for 129, which the slider already holds, so no third entry
    // follows.
    EXPECT_EQ(view.log, (Log{"0:ScrollBar1Change", "1:Edit1Change"}));
    EXPECT_EQ(view.levelText(), "129");
    EXPECT_EQ(view.fieldColour(), 0x818181u);
}

// One row: the level before, the text typed, then the level, text and handler log expected
// afterwards.
struct TypedCase {
    const char* name;
    Level levelBefore;
    std::string typed;
    Level level;
    std::string text;
    Log chain;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

// The typed number clamps to the level already set, so the slider handler never runs and the text
// stays as typed, such as "300" at 255.
const Log EqualLevel{"0:Edit1Change"};
// The slider handler writes back the very text that was typed, so there is no second Edit1Change.
const Log NewLevelSameText{"0:Edit1Change", "1:ScrollBar1Change"};
// The slider handler rewrites the text, for example "  42" to "42"; the second Edit1Change finds
// the level already at 42 and the chain stops.
const Log NewLevelNewText{"0:Edit1Change", "1:ScrollBar1Change", "2:Edit1Change"};

// Must stand after the three logs above, which its rows copy during initialisation. Hexadecimal
// texts with the top bit set are negative: "$FFFFFFFF" reads as -1 and clamps to 0.
const TypedCase TypedCases[] = {
    {"SpacesBefore42", 100, "  42", 42, "42", NewLevelNewText},
    {"Plain42", 100, "42", 42, "42", NewLevelSameText},
    {"Over255Below", 100, "300", 255, "255", NewLevelNewText},
    {"Over255AtMax", 255, "300", 255, "300", EqualLevel},
    {"LeadingZeroAtLevel", 128, "0128", 128, "0128", EqualLevel},
    {"LeadingZeroBelow", 127, "0128", 128, "128", NewLevelNewText},
    {"NegativeFromHundred", 100, "-7", 0, "0", NewLevelNewText},
    {"NegativeAtZero", 0, "-7", 0, "-7", EqualLevel},
    {"PlusSeven", 100, "+7", 7, "7", NewLevelNewText},
    {"Hex100Clamps", 100, "$100", 255, "255", NewLevelNewText},
    {"HexAllOnes", 100, "$FFFFFFFF", 0, "0", NewLevelNewText},
    {"DecimalMax", 100, "2147483647", 255, "255", NewLevelNewText},
    {"HexSignBit", 100, "$80000000", 0, "0", NewLevelNewText},
};

class TypedText : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedText, SetsLevelTextAndField)
{
    const TypedCase& c = GetParam();
    RecordingView view;
    // Text and colour match the starting level, so any repaint counted later comes from the
    // typing. The empty braces mean all three channels on.
    view.preset(c.levelBefore, std::to_string(c.levelBefore),
                ComposeFieldColour(c.levelBefore, {}));
    view.userTypes(c.typed);
    EXPECT_EQ(view.level(), c.level);
    EXPECT_EQ(view.levelText(), c.text);
    EXPECT_EQ(view.fieldColour(), ComposeFieldColour(c.level, {}));
    EXPECT_EQ(view.log, c.chain);
    EXPECT_LE(view.repaints, 1);
    EXPECT_LE(view.maxDepth, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedText, testing::ValuesIn(TypedCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Edit1Change, EmptyTextKeepsTheLevelAndRecomputesTheField)
{
    RecordingView view;
    // A field out of step with the level shows the recompute.
    view.preset(100, "100", 0x123456u);
    // ParseLevelText refuses an empty text, yet no exception may leave the handler here. Level 100
    // is 0x64, hence 0x646464.
    view.userTypes("");
    EXPECT_EQ(view.level(), 100);
    EXPECT_EQ(view.levelText(), "");
    EXPECT_EQ(view.fieldColour(), 0x646464u);
    EXPECT_EQ(view.levelWrites, 0);
}

TEST(Edit1Change, RefusedTextChangesNothingAndNamesTheText)
{
    // "-2147483648" is refused although it fits 32 bits, because the decimal magnitude may not
    // exceed 2147483647.
    for (const std::string typed : {"-", "$", " ", "42 ", "4.2", "-2147483648", "'<b>x</b>'"}) {
        RecordingView view;
        view.preset(100, "100", 0x646464u);
        try {
            view.userTypes(typed);
            ADD_FAILURE() << typed << " accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), "'" + typed + "' は整数ではありません");
        }
        EXPECT_EQ(view.level(), 100) << typed;
        // The refused text is not rolled back; only level and colour keep their old values.
        EXPECT_EQ(view.levelText(), typed);
        EXPECT_EQ(view.fieldColour(), 0x646464u);
        EXPECT_EQ(view.levelWrites + view.repaints, 0);
    }
}

TEST(Presets, EachWritesItsNumberAndTheChainFollows)
{
    // None of these numbers is 128, the level after FormCreate, so each press runs the full chain.
    const std::pair<void (*)(LevelView&), Level> presets[] = {
        {Button1Click, 62}, {Button2Click, 63}, {Button3Click, 192}, {Button4Click, 193}};
    for (const auto& [click, level] : presets) {
        RecordingView view;
        view.user("FormCreate", FormCreate);
        view.user("ButtonClick", click);
        EXPECT_EQ(view.level(), level);
        EXPECT_EQ(view.levelText(), std::to_string(level));
        EXPECT_EQ(view.fieldColour(), ComposeFieldColour(level, {}));
        EXPECT_EQ(view.log, (Log{"0:ButtonClick", "1:Edit1Change", "2:ScrollBar1Change"}));
    }
}

TEST(Presets, PressingTheNumberAlreadyShownChangesNothing)
{
    RecordingView view;
    view.user("FormCreate", FormCreate);
    view.user("Button1Click", Button1Click);
    // Writes the view's own values back, just to zero the counters raised by the first press.
    view.preset(view.level(), view.levelText(), view.fieldColour());
    view.user("Button1Click", Button1Click);
    EXPECT_EQ(view.log, (Log{"0:Button1Click"}));
    EXPECT_EQ(view.textWrites + view.levelWrites + view.repaints, 0);
}

TEST(CheckBox1Click, RecomputesOnlyTheField)
{
    RecordingView view;
    view.user("FormCreate", FormCreate);
    view.userMovesSlider(62);
    view.userToggles(&ChannelSet::red);
    view.userToggles(&ChannelSet::blue);
    // Level 62 is 0x3E; with red and blue off only the middle byte is left.
    EXPECT_EQ(view.fieldColour(), 0x003E00u);
    // Holds one entry because each toggle clears the log first.
    EXPECT_EQ(view.log, (Log{"0:CheckBox1Click"}));
    view.userToggles(&ChannelSet::green);
    EXPECT_EQ(view.fieldColour(), 0u);
    EXPECT_EQ(view.level(), 62);
    EXPECT_EQ(view.levelText(), "62");
}

TEST(CheckBox1Click, LeavesARefusedTextAlone)
{
    RecordingView view;
    view.user("FormCreate", FormCreate);
    EXPECT_THROW(view.userTypes("4.2"), EConvertError);
    // Parsing the text "4.2" here would throw, so the click has to work from the stored level: 128
    // without green gives 0x800080.
    view.userToggles(&ChannelSet::green);
    EXPECT_EQ(view.levelText(), "4.2");
    EXPECT_EQ(view.level(), 128);
    EXPECT_EQ(view.fieldColour(), 0x800080u);
}

} // namespace
