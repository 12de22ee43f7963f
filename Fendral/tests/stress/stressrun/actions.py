"""The action list, and the controls the actions aim at."""

import random

from realdisplay.expected import PRESETS
from .texts import typed_text


TAB_ORDER = ["ScrollBar1", "Edit1", "Button1", "Button2", "Button3", "Button4",
             "CheckBox1", "CheckBox2", "CheckBox3"]
BUTTONS = list(PRESETS)
CHANNEL_INDEX = {"CheckBox1": 0, "CheckBox2": 1, "CheckBox3": 2}



# The action list: drawn in full from the seed before the run, so that the
# same seed gives the same list whatever the program does. Where an action
# lands (the thumb, a caret) is worked out when it runs.

WEIGHTS = [
    ("key", 28), ("type", 12), ("paste", 8), ("middle_paste", 4), ("middle_click", 2),
    ("click", 12), ("double_click", 5), ("right_click", 3), ("field_click", 3),
    ("wheel", 4), ("drag", 4), ("hold", 1), ("tab_walk", 3), ("restart", 0.1),
    ("edge_pair", 4),
]

SINGLE_KEYS = (
    ["Tab"] * 6 + ["shift+Tab"] * 3 + ["ISO_Left_Tab"] +
    ["Left", "Right", "Up", "Down"] * 4 +
    ["shift+Left", "shift+Right", "ctrl+Left", "ctrl+Right", "shift+Up", "shift+Down"] +
    ["Home", "End", "Prior", "Next", "shift+Home", "shift+End", "KP_Home", "KP_End"] * 2 +
    ["space"] * 4 + ["Return"] * 3 + ["KP_Enter", "Escape", "Insert", "Menu", "F1", "F10"] +
    ["BackSpace"] * 4 + ["Delete"] * 2 + ["ctrl+BackSpace", "ctrl+Delete", "shift+Delete"] +
    list("0123456789") + ["KP_0", "KP_5", "KP_9", "KP_Add", "KP_Subtract", "minus", "plus",
                          "dollar", "period", "comma", "x", "a", "f", "F", "shift+4"] +
    ["ctrl+a"] * 3 + ["ctrl+c", "ctrl+x", "ctrl+v", "ctrl+z", "ctrl+z", "ctrl+shift+z",
                      "ctrl+y", "ctrl+Insert", "shift+Insert"]
)

# Keys that change nothing but the caret, the selection or the focus, when
# they change anything. Every other key may edit the text (and a space may
# press a focused button or check box).
NON_EDITING_KEYS = {
    "Tab", "shift+Tab", "ISO_Left_Tab", "Left", "Right", "Up", "Down", "shift+Left",
    "shift+Right", "ctrl+Left", "ctrl+Right", "shift+Up", "shift+Down", "Home", "End",
    "Prior", "Next", "shift+Home", "shift+End", "KP_Home", "KP_End", "Escape", "Insert",
    "F1", "F10", "ctrl+a", "ctrl+c", "ctrl+Insert",
}


def draw_actions(seed, count):
    rng = random.Random(seed)
    kinds, weights = zip(*WEIGHTS)
    actions = []
    for index in range(count):
        kind = rng.choices(kinds, weights)[0]
        action = {"i": index, "kind": kind, "seed": rng.getrandbits(32)}
        if kind == "key":
            action["keys"] = [rng.choice(SINGLE_KEYS)]
        elif kind == "type":
            action["text"] = typed_text(rng)
            action["before"] = rng.choice([None, None, "Home", "End", "ctrl+a", "click"])
        elif kind == "paste":
            action["big"] = rng.random() < 0.08
            action["before"] = rng.choice([None, "ctrl+a", "click", "click", "End"])
            action["key"] = rng.choice(["ctrl+v"] * 4 + ["shift+Insert"])
        elif kind == "middle_paste":
            action["set"] = rng.random() < 0.8
            action["big"] = rng.random() < 0.05
        elif kind == "right_click":
            # The text box and the slider have menus of their own.
            action["target"] = rng.choice(TAB_ORDER + ["Edit1"] * 4 + ["ScrollBar1"] * 2)
            action["at"] = (rng.random(), rng.random())
            action["menu"] = [rng.randint(0, 8), rng.choice(["Return", "Escape"])]
        elif kind in ("click", "double_click", "middle_click"):
            action["target"] = rng.choice(TAB_ORDER)
            action["at"] = (rng.random(), rng.random())
        elif kind == "field_click":
            action["button"] = rng.choice([1, 1, 2, 3, "double3", "double2"])
            action["at"] = (rng.random(), rng.random())
        elif kind == "wheel":
            action["target"] = rng.choice(["ScrollBar1"] * 3 + ["Edit1", "Button2", "field"])
            action["button"] = rng.choice([4, 5])
            action["repeat"] = rng.randint(1, 5)
        elif kind == "drag":
            action["moves"] = [(rng.uniform(-0.3, 1.3), rng.uniform(-2, 4))
                               for _ in range(rng.randint(1, 4))]
        elif kind == "hold":
            action["end"] = rng.choice(["left", "right"])
            action["seconds"] = rng.uniform(0.05, 0.9)
        elif kind == "edge_pair":
            # Two left presses a few pixels and milliseconds apart across a
            # control's edge, in either order: two single presses.
            action["target"] = rng.choice(TAB_ORDER)
            action["side"] = rng.choice(["left", "right", "top", "bottom"])
            action["along"] = rng.random()
            action["apart"] = (rng.randint(1, 2), rng.randint(1, 2))
            action["inside_first"] = rng.random() < 0.5
        elif kind == "tab_walk":
            action["keys"] = [rng.choice(["Tab", "shift+Tab"])] * rng.randint(1, 9)
            action["keys"].append(rng.choice(["space", "Return", "Right", "Left", "Home", "End"]))
        actions.append(action)
    return actions
