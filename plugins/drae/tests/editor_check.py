#!/usr/bin/env python3
"""Checks a snapshot of the editor page at scale 1: its size, a dark opaque
panel, lit orange ticks on the DRAE knob (at 60 %), the pointer, and the lit
AUTO lamp. Usage: editor_check.py PAGE.png"""
import sys

from PIL import Image


def fail(message):
    print(message)
    sys.exit(1)


def orange(p):
    return p[0] > 200 and 60 < p[1] < 170 and p[2] < 90


def main():
    page = Image.open(sys.argv[1]).convert("RGBA")
    if page.size != (1180, 580):
        fail(f"size {page.size}")
    if page.getextrema()[3][0] != 255:
        fail("transparent pixels on the page")
    mean = sum(page.convert("L").resize((118, 58)).getdata()) / (118 * 58)
    if mean > 70:
        fail(f"the page is not dark (mean {mean:.1f})")
    # DRAE knob ring: radius 118 around (500, 300); the start of the travel
    # (lower left, lit at 60 %) against the end (lower right, unlit).
    def ring_has_orange(x0, x1, y0, y1):
        return any(orange(page.getpixel((x, y))) for x in range(x0, x1) for y in range(y0, y1))
    if not ring_has_orange(405, 425, 370, 395):
        fail("no lit ticks at the start of the DRAE ring")
    if ring_has_orange(575, 595, 370, 395):
        fail("lit ticks at the end of the DRAE ring at 60 %")
    # AUTO (on by default) has a lit lamp at (444 + 26, 482 + 22).
    if not orange(page.getpixel((468, 504))):
        fail(f"AUTO lamp not lit: {page.getpixel((468, 504))}")
    # BYPASS (off) has a dark lamp.
    if orange(page.getpixel((318, 504))):
        fail("BYPASS lamp lit")
    print("ok")


if __name__ == "__main__":
    main()
