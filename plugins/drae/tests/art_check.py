#!/usr/bin/env python3
"""Checks the drawn pictures: sizes, an opaque panel, and wordmarks that are
light text on transparency. Usage: art_check.py ART_DIR"""
import os
import sys

from PIL import Image

EXPECTED = {"bg@2x.png": (2360, 1160), "logo.png": (472, 104), "brask-audio.png": (1270, 142)}


def fail(message):
    print(message)
    sys.exit(1)


def main():
    art = sys.argv[1]
    for name, size in EXPECTED.items():
        with Image.open(os.path.join(art, name)) as image:
            if image.size != size:
                fail(f"{name}: {image.size}, expected {size}")
    with Image.open(os.path.join(art, "bg@2x.png")) as bg:
        rgba = bg.convert("RGBA")
        if rgba.getextrema()[3][0] != 255:
            fail("the panel background has transparent pixels")
        # A dark panel: its mean brightness stays low so the controls stand out.
        mean = sum(rgba.convert("L").resize((118, 58)).getdata()) / (118 * 58)
        if not 5 <= mean <= 60:
            fail(f"the panel's mean brightness {mean:.1f} is not that of a dark panel")
    for name in ("logo.png", "brask-audio.png"):
        with Image.open(os.path.join(art, name)) as mark:
            rgba = mark.convert("RGBA")
            w, h = rgba.size
            for corner in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
                if rgba.getpixel(corner)[3] != 0:
                    fail(f"{name}: corner {corner} is not transparent")
            solid = [p for p in rgba.getdata() if p[3] == 255]
            if len(solid) < w * h // 50:
                fail(f"{name}: almost no text ({len(solid)} opaque pixels)")
            if min(min(p[:3]) for p in solid) < 200:
                fail(f"{name}: the text is not light")
    print("ok")


if __name__ == "__main__":
    main()
