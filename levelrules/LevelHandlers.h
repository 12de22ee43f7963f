// The window's event handlers, written over the four pieces of view state the
// window keeps in its controls, so that they run without any window toolkit.
#pragma once

#include "LevelRules.h"

#include <string>

namespace levelrules {

// What the handlers see of the window. The controls are the state: the
// handlers keep none of their own.
//
// Every implementation keeps two notification rules, on which the handler
// chains rely (they are what ends every chain):
//
//  1. setLevelText(t) with t different from levelText() (byte for byte,
//     case counting) stores t and then runs Edit1Change exactly once,
//     synchronously, before setLevelText returns. With t equal to the
//     current text it does nothing at all: no notification, no redraw, no
//     caret or selection change.
//  2. setLevel(v) clamps v with ClampLevel; if the result differs from
//     level() it is stored and ScrollBar1Change runs exactly once,
//     synchronously, before setLevel returns. A value that clamps to the
//     current level does nothing at all.
//
// setFieldColour(c) repaints the field (and whatever follows its colour)
// when c differs from fieldColour(); an equal colour does nothing.
class LevelView {
public:
    virtual ~LevelView() = default;

    [[nodiscard]] virtual Level level() const = 0;
    virtual void setLevel(Level value) = 0;

    [[nodiscard]] virtual std::string levelText() const = 0;
    virtual void setLevelText(const std::string& text) = 0;

    [[nodiscard]] virtual ChannelSet channels() const = 0;

    [[nodiscard]] virtual FieldColour fieldColour() const = 0;
    virtual void setFieldColour(FieldColour colour) = 0;

protected:
    LevelView() = default;
    LevelView(const LevelView&) = default;
    LevelView& operator=(const LevelView&) = default;
};

// The start state: text "128", level 128, grey 128.
void FormCreate(LevelView& view);

// The level changed: show it in plain decimal.
void ScrollBar1Change(LevelView& view);

// The text changed: take the level from it and recompute the field.
// Throws EConvertError for a text that is not a number, changing nothing.
void Edit1Change(LevelView& view);

// The presets.
void Button1Click(LevelView& view); // "62"
void Button2Click(LevelView& view); // "63"
void Button3Click(LevelView& view); // "192"
void Button4Click(LevelView& view); // "193"

// Any channel box, after it has toggled: recompute the field only.
void CheckBox1Click(LevelView& view);

} // namespace levelrules
