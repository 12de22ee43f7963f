#!/usr/bin/env python3
"""Draws the program icon: a small monitor showing a mid-grey test field with
red, green and blue bars. Writes data/icons/MAINICON.png (32x32, 4-bit palette)
and data/icons/fendral.svg from the same shapes, using only the standard
library, so the output is byte-for-byte the same on every run.

    scripts/make-icons.py [OUTDIR]      (default: data/icons beside this script)
"""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32

# Palette: index 0 is fully transparent, the rest are opaque.
PALETTE = [
    None,       # 0 transparent
    "1b1d21",   # 1 outline
    "3a3f47",   # 2 bezel
    "5b626d",   # 3 bezel highlight
    "808080",   # 4 test field, the exact mid grey
    "e0281e",   # 5 red bar
    "22b03c",   # 6 green bar
    "2a5ce0",   # 7 blue bar
    "2b2f35",   # 8 stand
    "9aa0a8",   # 9 glint on the field's top edge
]

# Shapes drawn in order, later ones on top: (palette index, x, y, width, height).
SHAPES = [
    (8, 13, 24, 6, 3),    # neck
    (1, 7, 27, 18, 3),    # base outline
    (2, 8, 28, 16, 1),    # base
    (1, 1, 3, 30, 22),    # bezel outline
    (2, 2, 4, 28, 20),    # bezel
    (3, 2, 4, 28, 1),     # top light on the bezel
    (1, 3, 5, 26, 17),    # screen frame
    (4, 4, 6, 24, 15),    # grey field
    (9, 4, 6, 24, 1),     # glint
    (5, 4, 16, 8, 4),     # red bar
    (6, 12, 16, 8, 4),    # green bar
    (7, 20, 16, 8, 4),    # blue bar
]

# Corners left open so the outlines read as rounded: (x, y).
CUT = [(1, 3), (30, 3), (1, 24), (30, 24), (7, 27), (24, 27), (7, 29), (24, 29)]


def raster():
    px = [[0] * SIZE for _ in range(SIZE)]
    for colour, x, y, w, h in SHAPES:
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                px[yy][xx] = colour
    for x, y in CUT:
        px[y][x] = 0
    return px


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(px):
    assert len(PALETTE) <= 16
    plte = b"".join(bytes.fromhex(c or "000000") for c in PALETTE)
    trns = bytes(0 if c is None else 255 for c in PALETTE)
    rows = b""
    for row in px:
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        rows += b"\x00" + packed
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", plte)
            + chunk(b"tRNS", trns)
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def svg():
    # The same shapes with rounded corners; the stand and bezel scale cleanly.
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
           f'viewBox="0 0 {SIZE} {SIZE}">',
           '  <title>Fendral</title>']
    rounded = {(1, 1, 3): 1.5, (2, 2, 4): 1, (1, 7, 27): 1, (2, 8, 28): 0.5}
    for colour, x, y, w, h in SHAPES:
        r = rounded.get((colour, x, y), 0)
        corner = f' rx="{r}"' if r else ""
        out.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}"{corner} '
                   f'fill="#{PALETTE[colour]}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    outdir = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "data" / "icons"
    outdir.mkdir(parents=True, exist_ok=True)
    (outdir / "MAINICON.png").write_bytes(png(raster()))
    (outdir / "fendral.svg").write_text(svg(), encoding="utf-8")


if __name__ == "__main__":
    main()
