#!/usr/bin/env python3
"""Checks the drawn brand pictures with PIL: each has its size and pixel
format, the logos are white (or dark ink) on clear, and the mark's three
renditions show the same picture.

usage: check_brand_art.py ART_DIR
"""
import os
import sys

from PIL import Image, ImageChops

PICTURES = {
    "splash-art.png": ((1280, 800), "RGB"),
    "about-art.png": ((1440, 900), "RGB"),
    "brask-logo.png": ((1261, 83), "RGBA"),
    "quist-logo.png": ((397, 128), "RGBA"),
    "quist-logo-ink.png": ((397, 128), "RGBA"),
    "mark-0.png": ((64, 64), "RGBA"),
    "mark-1.png": ((160, 160), "RGBA"),
    "mark-2.png": ((512, 512), "RGBA"),
}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    art = sys.argv[1]
    for name, (size, mode) in PICTURES.items():
        picture = Image.open(os.path.join(art, name))
        if picture.size != size:
            fail(f"{name} is {picture.size}, not {size}")
        if picture.mode != mode:
            fail(f"{name} is {picture.mode}, not {mode}")
    # Logos: the corners are clear and the drawn pixels are of one ink.
    for name, ink in (("brask-logo.png", 255), ("quist-logo.png", 255), ("quist-logo-ink.png", 24)):
        picture = Image.open(os.path.join(art, name))
        w, h = picture.size
        if picture.getpixel((0, 0))[3] != 0 or picture.getpixel((w - 1, h - 1))[3] != 0:
            fail(f"{name} is not clear in its corners")
        solid = [p for p in picture.getdata() if p[3] == 255]
        if len(solid) < w * h // 50:
            fail(f"{name} draws almost nothing")
        if any(abs(p[0] - ink) > 2 for p in solid):
            fail(f"{name} has solid pixels of another ink than {ink}")
    # The splash art stays dark at the left, where the card's texts go.
    splash = Image.open(os.path.join(art, "splash-art.png"))
    left = splash.crop((0, 0, 400, 800)).convert("L")
    if max(left.getdata()) > 40:
        fail("splash-art.png is not dark at its left")
    # The three marks agree once brought to one size.
    big = Image.open(os.path.join(art, "mark-2.png")).resize((64, 64), Image.LANCZOS)
    for name in ("mark-0.png", "mark-1.png"):
        small = Image.open(os.path.join(art, name)).resize((64, 64), Image.LANCZOS)
        diff = ImageChops.difference(small.getchannel("A"), big.getchannel("A"))
        if sum(diff.getdata()) / (64 * 64) > 12:
            fail(f"{name} does not match mark-2.png")
    print("brand pictures: ok")


if __name__ == "__main__":
    main()
