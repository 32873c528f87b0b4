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
    "zenk6-panel.png": (512, 512), "zenk6-key.png": (280, 140),
    "zenk6-lamp-amber.png": (156, 156), "zenk6-lamp-white.png": (156, 156), "zenk6-lamp-off.png": (156, 156),
    "zenk6-knob.png": (192, 192), "zenk6-pointer.png": (192, 192),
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
    # The plate and the Zenk6 panel repeat: their opposite edges are as alike
    # as neighbouring columns and rows.
    for name in ("plate.png", "zenk6-panel.png"):
        for turned in (False, True):
            picture = Image.open(os.path.join(art, name)).convert("L")
            if turned:
                picture = picture.transpose(Image.Transpose.ROTATE_90)
            w, h = picture.size
            px = picture.load()

            def column_gap(a, b):
                return sum(abs(px[a, y] - px[b, y]) for y in range(h)) / h

            seam = column_gap(w - 1, 0)
            inner = sum(column_gap(x, x + 1) for x in range(0, w - 1, 37)) / len(range(0, w - 1, 37))
            if seam > 2.0 * inner + 1.0:
                fail(f"{name} has a seam: {seam:.2f} against {inner:.2f} inside")
    # The Zenk6 panel is dark (its labels are light), the lamps differ lit and dark.
    panel = Image.open(os.path.join(art, "zenk6-panel.png")).convert("L")
    mean = sum(panel.getdata()) / (panel.size[0] * panel.size[1])
    if not 15 <= mean <= 40:
        fail(f"the Zenk6 panel's mean grey is {mean:.1f}")
    def lens(name):
        lamp = Image.open(os.path.join(art, name)).convert("RGB")
        return lamp.getpixel((78, 78))
    amber, white, off = lens("zenk6-lamp-amber.png"), lens("zenk6-lamp-white.png"), lens("zenk6-lamp-off.png")
    if not (amber[0] > amber[2] + 60 and min(white) > 180 and max(off) < 90):
        fail(f"sheen lamp lenses: amber {amber}, white {white}, off {off}")
    # The knob body fills 68 % of its picture; the pointer points straight up.
    knob = Image.open(os.path.join(art, "zenk6-knob.png")).getchannel("A")
    row = [knob.getpixel((x, 96)) for x in range(192)]
    opaque = [x for x, a in enumerate(row) if a > 128]
    body = (opaque[-1] - opaque[0] + 1) / 192 if opaque else 0
    if abs(body - 0.68) > 0.02:
        fail(f"the Zenk6 knob body is {body:.3f} of its picture")
    pointer = Image.open(os.path.join(art, "zenk6-pointer.png")).getchannel("A")
    box = pointer.getbbox()
    if box is None or box[3] > 96 or abs((box[0] + box[2]) / 2 - 96) > 2:
        fail(f"the Zenk6 pointer does not point up from the centre: {box}")
    print("ok")


if __name__ == "__main__":
    main()
