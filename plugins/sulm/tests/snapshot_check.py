"""Reads an editor snapshot with PIL and reports what the LED meter shows.

argv: png scale meter_x meter_y. Prints "<width>x<height> ppm=<lit> gr=<lit> lamps=<bits>
ordered=<bool> power=<bool> plate=<bool>", power telling whether the power lamp at
(86, 285) shows red and plate whether the panel at (40, 187) shows the dark
plate texture (about #191819) rather than the lighter fallback gradient;
judging each PPM and gain-reduction segment and each lamp lit when the pixel at
its centre (a segment: near its foot, below the highlight) is bright and saturated.
"""
import sys

from PIL import Image

im = Image.open(sys.argv[1]).convert("RGBA")
scale = float(sys.argv[2])
mx, my = float(sys.argv[3]), float(sys.argv[4])
ih = 110 - 3


def lit(x, y):
    r, g, b, a = im.getpixel((int(round((mx + x) * scale)), int(round((my + y) * scale))))
    return max(r, g, b) > 150 and max(r, g, b) - min(r, g, b) > 80


ppm = sum(1 for i in range(10) if lit(53.5 + 12 * i + 4.8, 25.5 + 21))
ppm_from_left = all(lit(53.5 + 12 * i + 4.8, 25.5 + 21) == (i < ppm) for i in range(10))
gr = sum(1 for i in range(10) if lit(53.5 + 12 * i + 4.8, ih - 44.5 + 21))
gr_from_right = all(lit(53.5 + 12 * i + 4.8, ih - 44.5 + 21) == (9 - i < gr) for i in range(10))
rows = [27.5, ih / 2 + 1.5, ih - 24.5]
lamps = sum(1 << i for i, y in enumerate(rows) if lit(13.5, y))
r, g, b, a = im.getpixel((int(round(86 * scale)), int(round(285 * scale))))
power = r > 180 and r > g + 60
r, g, b, a = im.getpixel((int(round(40 * scale)), int(round(187 * scale))))
plate = 0x12 < r < 0x20 and abs(r - g) < 6 and abs(r - b) < 6
print(f"{im.size[0]}x{im.size[1]} ppm={ppm} gr={gr} lamps={lamps} ordered={ppm_from_left and gr_from_right} "
      f"power={power} plate={plate}")
