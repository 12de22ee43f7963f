/*
 * Each handler reads the view and writes back to it, and the setters' notifications carry a change
 * onward. A preset sets the text, which runs Edit1Change, which sets the level and then the
 * colour.
 */
#include "LevelHandlers.h"

namespace levelrules {

namespace {

void RecomputeFieldColour(LevelView& view)
{
    view.setFieldColour(ComposeFieldColour(view.level(), view.channels()));
}

constexpr Level StartLevel = 128;
constexpr FieldColour StartColour = 0x808080u;

} // namespace

void FormCreate(LevelView& view)
{
    view.setLevelText("128");
    view.setLevel(StartLevel);
    view.setFieldColour(StartColour);
}

void ScrollBar1Change(LevelView& view) { view.setLevelText(std::to_string(view.level())); }

// "007" sets level 7, whose notification rewrites the text as "7"; the nested call finds level 7
// and stops. Empty text keeps the level.
void Edit1Change(LevelView& view)
{
    if (!view.levelText().empty()) {
        const std::int32_t value = ParseLevelText(view.levelText());
        view.setLevel(ClampLevel(value));
    }
    RecomputeFieldColour(view);
}

void Button1Click(LevelView& view) { view.setLevelText("62"); }
void Button2Click(LevelView& view) { view.setLevelText("63"); }
void Button3Click(LevelView& view) { view.setLevelText("192"); }
void Button4Click(LevelView& view) { view.setLevelText("193"); }

void CheckBox1Click(LevelView& view) { RecomputeFieldColour(view); }

} // namespace levelrules
