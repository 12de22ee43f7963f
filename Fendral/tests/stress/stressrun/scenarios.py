"""Fixed action lists run in place of the random one."""

from .texts import MEGABYTE


def huge_unbroken_paste():
    """1 MB of digits and nothing else, pasted: refused, so the error box
    holds it all, as one run with no place to break a line. The box must come
    and go while the program keeps answering (within the barrier's minute),
    and a preset must work after it."""
    return [
        {"i": 0, "kind": "paste", "seed": 0, "before": "click", "key": "ctrl+v",
         "content": "9" * MEGABYTE},
        {"i": 1, "kind": "click", "seed": 0, "target": "Button1", "at": (0.5, 0.5)},
    ]


SCENARIOS = {"huge-unbroken-paste": huge_unbroken_paste}
