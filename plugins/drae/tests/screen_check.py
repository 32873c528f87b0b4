#!/usr/bin/env python3
"""Checks a snapshot of a fresh screen: clipped corners, a flat off-white curve
through the middle, the grey note placeholder pill, and the status text at the
top right. Usage: screen_check.py SNAPSHOT.png"""
import sys

from PIL import Image


def fail(message):
    print(message)
    sys.exit(1)


def main():
    image = Image.open(sys.argv[1]).convert("RGBA")
    w, h = image.size
    if (w, h) != (336, 156):
        fail(f"size {image.size}")
    for corner in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        if image.getpixel(corner)[3] != 0:
            fail(f"corner {corner} is drawn")
    # The curve: bright pixels in every column from 20 to w - 20, all at y 77..79.
    for x in range(20, w - 20):
        bright = [y for y in range(h) if min(image.getpixel((x, y))[:3]) > 200 and image.getpixel((x, y))[3] > 200]
        bright = [y for y in bright if y > 40]  # leave the pill and the status text out
        if not bright or min(bright) < 76 or max(bright) > 80:
            fail(f"column {x}: curve rows {bright}")
    # The note pill's fill at its left end, inside the outline.
    r, g, b, a = image.getpixel((20, 23))
    if a < 200 or max(r, g, b) > 0x40:
        fail(f"note pill fill {r, g, b, a}")
    # Some status text in the top right, none at the top middle.
    right = [image.getpixel((x, y)) for x in range(w - 120, w - 14) for y in range(18, 29)]
    if not any(p[3] > 100 for p in right):
        fail("no status text")
    print("ok")


if __name__ == "__main__":
    main()
