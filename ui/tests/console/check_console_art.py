#!/usr/bin/env python3
"""Checks the console's drawn pictures with PIL: their sizes, RGBA mode, the
knob sheets' unused cells left clear, and the plate repeating without a seam.

usage: check_console_art.py ART_DIR
"""
import os
import sys

from PIL import Image

SIZES = {
    "knob_0.png": (488, 504), "knob_1.png": (488, 504), "knob_2.png": (488, 504), "knob_3.png": (624, 672),
    "key_0.png": (192, 192), "key_1.png": (192, 192), "key_2.png": (192, 192),
    "key_3_off.png": (192, 192), "key_3_on.png": (192, 192), "key_4_off.png": (192, 192), "key_4_on.png": (192, 192),
    "plate.png": (512, 1024), "emblem.png": (108, 48),
}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    art = sys.argv[1]
    for name, size in SIZES.items():
        picture = Image.open(os.path.join(art, name))
        if picture.size != size:
            fail(f"{name} is {picture.size}, not {size}")
        if picture.mode != "RGBA":
            fail(f"{name} is {picture.mode}, not RGBA")
    for name in ("knob_0.png", "knob_3.png"):
        sheet = Image.open(os.path.join(art, name))
        cw, ch = sheet.size[0] // 8, sheet.size[1] // 7
        # Cells 51 to 55 are never shown and stay clear; cells 0 and 50 differ.
        for k in range(51, 56):
            cell = sheet.crop(((k % 8) * cw, (k // 8) * ch, (k % 8 + 1) * cw, (k // 8 + 1) * ch))
            if cell.getchannel("A").getextrema()[1] != 0:
                fail(f"{name} cell {k} is not clear")
        first = sheet.crop((0, 0, cw, ch)).tobytes()
        last = sheet.crop((2 * cw, 6 * ch, 3 * cw, 7 * ch)).tobytes()
        if first == last:
            fail(f"{name}: the first and last cells are the same picture")
    # The plate repeats: its opposite edges are as alike as neighbouring columns.
    plate = Image.open(os.path.join(art, "plate.png")).convert("L")
    w, h = plate.size
    px = plate.load()

    def column_gap(a, b):
        return sum(abs(px[a, y] - px[b, y]) for y in range(h)) / h

    seam = column_gap(w - 1, 0)
    inner = sum(column_gap(x, x + 1) for x in range(0, w - 1, 37)) / len(range(0, w - 1, 37))
    if seam > 2.0 * inner + 1.0:
        fail(f"the plate has a seam: {seam:.2f} against {inner:.2f} inside")
    print("ok")


if __name__ == "__main__":
    main()
