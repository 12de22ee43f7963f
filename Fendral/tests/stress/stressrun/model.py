"""The model of what the program should show: the typed-level rules, written
here from their description and not from the program, and the state after
the last action."""

import hashlib
import re



# The typed-level rules, from their description: spaces (code 32) may lead;
# then decimal ([+-]digits, magnitude at most 2147483647) or "$" and hex
# digits (fitting 32 bits, read as two's complement), to the end of the text.

HEX_TEXT = re.compile(r"\$([0-9A-Fa-f]+)")
DEC_TEXT = re.compile(r"([+-]?)([0-9]+)")


def parse_level(text):
    """The number a text reads as, or None where it is refused."""
    body = text.lstrip(" ")
    match = HEX_TEXT.fullmatch(body)
    if match:
        digits = match.group(1).lstrip("0") or "0"
        if len(digits) > 8:
            return None
        value = int(digits, 16)
        return value - (1 << 32) if value >= 1 << 31 else value
    match = DEC_TEXT.fullmatch(body)
    if match:
        digits = match.group(2).lstrip("0") or "0"
        if len(digits) > 10 or int(digits) > 2147483647:
            return None
        return -int(digits) if match.group(1) == "-" else int(digits)
    return None


def clamp(value):
    return max(0, min(255, value))


def refused(text):
    return text != "" and parse_level(text) is None



def short(text, limit=60):
    """A text for the log: itself when short, else its length, head and digest."""
    if text is None or len(text) <= limit:
        return text
    digest = hashlib.sha1(text.encode("utf-8", "surrogatepass")).hexdigest()[:12]
    return f"<{len(text)} chars sha1 {digest}: {text[:limit]!r}...>"



class Model:
    """What the screen showed after the last action, and the focus."""

    def __init__(self):
        self.level = 128
        self.text = "128"
        self.channels = (True, True, True)
        self.focus = "ScrollBar1"
