#!/usr/bin/env python3
"""Judges a screenshot of DRAE's editor in the host's window: the colours of
the pills and of the OUTPUT fader where the page draws them.

Usage: our_host_screen_check.py SCREEN.png X Y W H, with (X, Y, W, H) the
plug-in view on the screen. The page is 1180 x 580 design units scaled to W.
Prints "ok" or one line per fault, then exits 1.
"""
import sys

from PIL import Image

shot = Image.open(sys.argv[1]).convert("RGB")
vx, vy, vw, vh = map(int, sys.argv[2:6])
s = vw / 1180.0


def box(x0, y0, x1, y1):
    """The screen pixels of a design-unit rectangle."""
    return shot.crop((round(vx + x0 * s), round(vy + y0 * s), round(vx + x1 * s), round(vy + y1 * s))).getdata()


def near(p, colour, tolerance=18):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def count(x0, y0, x1, y1, colour, tolerance=18):
    return sum(1 for p in box(x0, y0, x1, y1) if near(p, colour, tolerance))


ORANGE = (0xFF, 0x6A, 0x24)
ORANGE_LIGHT = (0xFF, 0x96, 0x46)
RED = (0xFF, 0x4A, 0x2A)
LIT_CAPTION = (0xE6, 0xE6, 0xE8)
MUTED = (0x80, 0x82, 0x88)
DARK_LAMP = (0x3A, 0x2A, 0x22)
INDEX = (0xEE, 0xEC, 0xE8)

faults = []


def expect(ok, message):
    if not ok:
        faults.append(message)


# Character pills, 60.8 x 32 from x = 788 + 68.8 i at y = 340; their captions
# centred on each. The default character MODERN (i = 2) is on: its caption in
# the light orange; the others are off: muted grey, no orange.
for i, name in enumerate(["DEEP", "ROUND", "MODERN", "GRIT", "VINTAGE"]):
    x = 788 + 68.8 * i
    caption = (x + 6, 348, x + 54.8, 364)
    lit = count(*caption, ORANGE_LIGHT)
    grey = count(*caption, MUTED, 10)
    if i == 2:
        expect(lit >= 15, f"{name}: on, but {lit} light-orange caption pixels")
        expect(grey == 0, f"{name}: on, but {grey} muted caption pixels")
    else:
        expect(lit == 0, f"{name}: off, but {lit} light-orange caption pixels")
        expect(grey >= 10, f"{name}: off, but only {grey} muted caption pixels")

# BYPASS and AUTO, 104 x 36 at (298, 486) and (448, 486): the lamp 22 units in
# from the left, lit orange on AUTO (on by default), dark on BYPASS; the lit
# pill's caption light grey, the unlit one's muted.
auto_lamp = count(466, 500, 474, 508, ORANGE)
bypass_lamp_lit = count(316, 500, 324, 508, ORANGE, 40)
bypass_lamp_dark = count(317, 501, 323, 507, DARK_LAMP, 10)
expect(auto_lamp >= 8, f"AUTO lamp: {auto_lamp} orange pixels")
expect(bypass_lamp_lit == 0, f"BYPASS lamp: {bypass_lamp_lit} orange pixels")
expect(bypass_lamp_dark >= 4, f"BYPASS lamp: {bypass_lamp_dark} dark-lamp pixels")
auto_caption = count(476, 497, 536, 511, LIT_CAPTION, 12)
bypass_caption = count(326, 497, 386, 511, MUTED, 10)
expect(auto_caption >= 15, f"AUTO caption: {auto_caption} light pixels")
expect(bypass_caption >= 15, f"BYPASS caption: {bypass_caption} muted pixels")
expect(count(326, 497, 386, 511, LIT_CAPTION, 12) == 0, "BYPASS caption lit")

# The fader's cap at the top of its travel (OUTPUT +12 dB): its index line,
# 26 x 2.2 units at y = 132, in off-white.
index = count(703, 130.5, 725, 133.5, INDEX, 14)
expect(index >= 20, f"fader index line: {index} off-white pixels")
# The cap's body, a grey gradient from #3A3C42 to #222327, opaque over the meters.
body = list(box(696, 136, 702, 141))
expect(all(0x20 <= p[0] <= 0x44 and abs(p[0] - p[2]) <= 10 for p in body), f"fader cap body: {body[:4]}")

# Level bars at x 709.5 and 718.5, 9 wide, from y 136 to 452 under a note at
# full scale: orange segments, red ones in the top 14 % (down to y 180).
for name, x in (("left", 709.5), ("right", 718.5)):
    orange = count(x - 2, 200, x + 2, 445, ORANGE, 24)
    red = count(x - 2, 146, x + 2, 178, RED, 24)
    red_low = count(x - 2, 200, x + 2, 445, RED, 8)
    expect(orange >= 60, f"{name} level bar: {orange} orange pixels")
    expect(red >= 10, f"{name} level bar: {red} red pixels at the top")
    expect(red_low == 0, f"{name} level bar: {red_low} red pixels below the top")

# The gain-reduction bar at x 678, 8 wide from y 153 to 437, grows from the
# top: the note is compressed by several dB, so its upper part is lit.
reduction = count(676, 158, 680, 220, ORANGE, 24)
expect(reduction >= 30, f"gain-reduction bar: {reduction} orange pixels at the top")

if faults:
    print("\n".join(faults))
    sys.exit(1)
print("ok")
