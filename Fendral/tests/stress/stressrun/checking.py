"""The state read after an action, checked against the model."""

from realdisplay.checks import Failure, check
from realdisplay.expected import CHECK_BOXES, PRESETS, hexc, rgb_of_level, shown_typed

from .model import Model, clamp, parse_level, refused, short
from .actions import CHANNEL_INDEX


class Checking:
    """The driver's checks; a part of Driver."""

    # ---- checking

    def verify(self, action, effect, before):
        """Reads the state and checks it; returns the new model."""
        self.barrier()
        picture = self.session.grab()
        channels = tuple(self.checked(picture, name) for name in CHECK_BOXES)
        field = picture.pixel(self.width - 1, self.height - 1)
        total, wrong = self.app.field_mismatches(picture, field)
        shown = ", ".join(f"({x},{y})={hexc(c)}" for x, y, c in wrong)
        check(total == 0, f"the field is not one colour: {total} pixels differ from the "
                          f"bottom right corner's {hexc(field)}, e.g. {shown}")
        thumb = self.thumb_left(picture)
        check(thumb is not None, "the slider's thumb is not found")
        self.last_thumb = thumb
        focus = self.model.focus
        text = self.read_text()
        self.figures["longest text read (chars)"] = max(
            self.figures["longest text read (chars)"], len(text))

        value = parse_level(text)
        edits = effect.get("edits", 0)
        if value is not None:
            level = clamp(value)
        elif edits <= 1:
            level = before.level
        else:
            level = None
        if level is None and any(channels):
            on = [(field >> shift) & 0xFF for shift, c in zip((16, 8, 0), channels) if c]
            level = on[0]
        record = {"text": short(text), "channels": "".join("RGB"[i] if c else "-"
                                                           for i, c in enumerate(channels)),
                  "field": hexc(field), "level": level, "thumb": thumb,
                  "boxes": self.current.get("boxes", 0)}
        self.current["after"] = record

        want = rgb_of_level(level, *channels) if level is not None else 0
        check(field == want,
              f"the field is {hexc(field)}, but level {level} on channels "
              f"{record['channels']} make {hexc(want)} (text {short(text)!r})")
        if level is not None:
            check(thumb == self.thumb_for(level),
                  f"the slider's thumb starts at x={thumb}, level {level} puts it at "
                  f"x={self.thumb_for(level)}")

        # Known effects of the action.
        kind = action["kind"]
        target = effect.get("target")
        if effect.get("restart"):
            pass
        elif kind == "click" and target in PRESETS:
            check(text == str(PRESETS[target]) and level == PRESETS[target],
                  f"a click on {target} left text {short(text)!r}, level {level}")
        elif kind == "edge_pair" and [t for t in effect["targets"] if t][-1] in PRESETS:
            last = [t for t in effect["targets"] if t][-1]
            check(text == str(PRESETS[last]) and level == PRESETS[last],
                  f"presses on {effect['targets']} left text {short(text)!r}, level {level}")
        if not effect.get("restart"):
            flips = [False, False, False]
            if kind in ("click", "double_click") and target in CHANNEL_INDEX:
                flips[CHANNEL_INDEX[target]] = effect["clicks"] % 2 == 1
            for pressed in effect.get("targets", []):
                if pressed in CHANNEL_INDEX:
                    flips[CHANNEL_INDEX[pressed]] = not flips[CHANNEL_INDEX[pressed]]
            expected = tuple(c != f for c, f in zip(before.channels, flips))
            if not effect.get("space"):
                check(channels == expected,
                      f"the channels are {record['channels']}, expected "
                      f"{''.join('RGB'[i] if c else '-' for i, c in enumerate(expected))}")
            if edits == 0 and level is not None and before.level is not None:
                if level != before.level:
                    check(text == str(level),
                          f"the level went from {before.level} to {level} without an edit, "
                          f"but the text is {short(text)!r}")
                else:
                    check(text in (before.text, str(level)),
                          f"the text changed from {short(before.text)!r} to {short(text)!r} "
                          f"with the level staying {level}")
            if edits == 1 and value is not None and text != str(clamp(value)):
                check(level == before.level,
                      f"the text {short(text)!r} reads as level {level} but stays as "
                      f"typed although the level moved from {before.level}")

        refusals = self.current.get("refused", [])
        if refused(text) and not effect.get("answers boxes"):
            if refusals:
                check(refusals[-1] == shown_typed(text),
                      f"the last error box named {short(refusals[-1])!r}, the text box shows "
                      f"{short(text)!r}")
            if text != before.text and not effect.get("restart"):
                check(refusals, f"the refused text {short(text)!r} raised no error box")
        elif edits <= 1 and refusals:
            raise Failure(f"an error box ({short(refusals[0])!r}) for an action that left "
                          f"the accepted text {short(text)!r}")
        if edits <= 1:
            check(len(refusals) <= 1, f"{len(refusals)} error boxes for one edit")

        model = Model()
        model.level, model.text, model.channels, model.focus = level, text, channels, focus
        return model
