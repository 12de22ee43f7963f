"""Texts to type and to paste, drawn from a random generator."""




JAPANESE = "あいうえおかきくけこ日本語整数値"
FULL_WIDTH = "０１２３４５６７８９＄＋－ｆＦ"
EMOJI = ["😀", "🎨", "👍🏽", "🇯🇵", "❤️", "1️⃣", "🦀"]
OTHER = "éüßñ€Ωж—"
JUNK = "0123456789$+- .,xXabcdefABCDEF"


def number_text(rng):
    kind = rng.randrange(10)
    if kind < 4:
        text = str(rng.randint(-300, 600))
    elif kind < 6:
        text = str(rng.randint(0, 255))
        if rng.random() < 0.5:
            text = "0" * rng.randint(1, 3) + text
    elif kind == 6:
        text = rng.choice(["2147483647", "2147483648", "-2147483648", "-2147483647",
                           "99999999999", "+0", "-0", "00000000000000000000007"])
    elif kind == 7:
        value = rng.choice([rng.randint(0, 300), rng.randint(0, 0x1FFFFFFFF), 0xFFFFFFFF,
                            0x80000000, 0xFFFFFF80])
        digits = f"{value:x}"
        text = "$" + (digits.upper() if rng.random() < 0.5 else digits)
    elif kind == 8:
        text = "+" + str(rng.randint(0, 300))
    else:
        text = rng.choice(["$", "+", "-", " ", "$-1", "0x2A", "4.2", "1e3", "12 ", "١٢"])
    if rng.random() < 0.2:
        text = " " * rng.randint(1, 3) + text
    return text


def non_ascii_text(rng):
    parts = []
    for _ in range(rng.randint(1, 4)):
        pick = rng.randrange(5)
        if pick == 0:
            parts.append("".join(rng.choice(JAPANESE) for _ in range(rng.randint(1, 3))))
        elif pick == 1:
            parts.append("".join(rng.choice(FULL_WIDTH) for _ in range(rng.randint(1, 3))))
        elif pick == 2:
            parts.append(rng.choice(EMOJI))
        elif pick == 3:
            parts.append(rng.choice(OTHER))
        else:
            parts.append(str(rng.randint(0, 255)))
    return "".join(parts)


def junk_text(rng, length=None):
    length = length or rng.randint(1, 8)
    return "".join(rng.choice(JUNK) for _ in range(length))


def typed_text(rng):
    pick = rng.random()
    if pick < 0.5:
        return number_text(rng)
    if pick < 0.8:
        return non_ascii_text(rng)
    return junk_text(rng)


def small_paste(rng):
    pick = rng.random()
    if pick < 0.3:
        return number_text(rng)
    if pick < 0.5:
        return non_ascii_text(rng)
    if pick < 0.65:
        return junk_text(rng, rng.randint(1, 40))
    if pick < 0.8:
        return rng.choice(["12\n", "\t7", "1\r\n2", "\n", "50\x01", "  \t 9", "a\u200bb",
                           "\u00a012", "1\u00002"])
    return str(rng.randint(0, 255)) * rng.randint(2, 50)


MEGABYTE = 1 << 20


def big_paste(rng):
    """Up to 1 MB of UTF-8, from 10 kB up."""
    size = rng.choice([10_000, 100_000, 500_000, MEGABYTE])
    kind = rng.randrange(7)
    if kind == 0:  # leading zeros: reads as the number at the end
        tail = str(rng.randint(0, 999))
        text = "0" * (size - len(tail)) + tail
    elif kind == 1:  # leading spaces
        tail = str(rng.randint(-50, 400))
        text = " " * (size - len(tail)) + tail
    elif kind == 2:  # hexadecimal with zeros
        text = "$" + "0" * (size - 3) + "80"
    elif kind == 3:  # too many digits
        text = "".join(rng.choice("0123456789") for _ in range(size))
    elif kind == 4:  # junk
        text = "".join(rng.choice(JUNK) for _ in range(size))
    elif kind == 5:  # Japanese, three bytes a character
        text = "".join(rng.choice(JAPANESE) for _ in range(size // 3))
    else:  # one line break somewhere
        cut = rng.randrange(size)
        text = "7" * cut + "\n" + "7" * (size - cut - 1)
    return text
