#!/usr/bin/env python3
"""Draws the chrome fader cap picture and writes it with a C++ file that
embeds its bytes.

The picture is 176 x 272 pixels (44 x 68 cap units at 4 pixels a unit):
the opaque brushed body covers columns 38..137 and rows 39..225, with a dark
grip line on rows 130..134, darkest on row 132; everything else is clear.

usage: make_fader_cap.py OUT_PNG OUT_CPP
"""
import io
import math
import sys

from PIL import Image

WIDTH, HEIGHT = 176, 272
LEFT, RIGHT, TOP, BOTTOM = 38, 137, 39, 225  # inclusive
GRIP = {130: 0.55, 131: 0.85, 132: 1.0, 133: 0.85, 134: 0.55}
CORNER = 10


def clamp(v):
    return max(0, min(255, int(round(v))))


def body_colour(x, y):
    # Chrome: bright bands near the top and bottom edges, a darker waist,
    # and a gentle highlight across the middle of the width.
    v = (y - TOP) / (BOTTOM - TOP)
    u = (x - LEFT) / (RIGHT - LEFT)
    base = 150 + 70 * math.cos(v * math.pi * 2.0) ** 2 - 25 * v
    ridge = 12 * math.sin(v * math.pi * 18.0)
    side = 1.0 - 0.28 * (2.0 * u - 1.0) ** 4
    g = (base + ridge) * side
    if y - TOP < 3 or BOTTOM - y < 3:
        g *= 0.72  # the bevel at the ends
    return clamp(g - 4), clamp(g - 1), clamp(g + 3)


def inside(x, y):
    if not (LEFT <= x <= RIGHT and TOP <= y <= BOTTOM):
        return False
    cx = min(max(x, LEFT + CORNER), RIGHT - CORNER)
    cy = min(max(y, TOP + CORNER), BOTTOM - CORNER)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER ** 2


def draw():
    picture = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    pixels = picture.load()
    grip_colour = (29, 30, 33)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if not inside(x, y):
                continue
            r, g, b = body_colour(x, y)
            depth = GRIP.get(y)
            if depth is not None:
                r = clamp(r + (grip_colour[0] - r) * depth)
                g = clamp(g + (grip_colour[1] - g) * depth)
                b = clamp(b + (grip_colour[2] - b) * depth)
            pixels[x, y] = (r, g, b, 255)
    return picture


def main():
    out_png, out_cpp = sys.argv[1], sys.argv[2]
    buffer = io.BytesIO()
    draw().save(buffer, format="PNG", optimize=True)
    data = buffer.getvalue()
    with open(out_png, "wb") as f:
        f.write(data)
    lines = []
    for i in range(0, len(data), 20):
        lines.append("  " + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    with open(out_cpp, "w") as f:
        f.write("// Drawn at build time by make_fader_cap.py.\n")
        f.write("#include \"davud/ui/widgets/painted.h\"\n\n")
        f.write("namespace davud_ui::widgets {\n\n")
        f.write("namespace fader_cap_bytes {\n")
        f.write(f"const unsigned char png[{len(data)}] = {{\n")
        f.write("\n".join(lines))
        f.write("\n};\n}  // namespace fader_cap_bytes\n\n")
        f.write("std::span<const unsigned char> fader_cap_png() { return fader_cap_bytes::png; }\n\n")
        f.write("}  // namespace davud_ui::widgets\n")


if __name__ == "__main__":
    main()
