#!/usr/bin/env python3
"""Draws DRAE's images: the panel background at twice the 1180x580 design size
(bg@2x.png), the product name (logo.png) and the maker's name
(brask-audio.png), both light text on transparency.

Usage: make_art.py FONT_DIR OUTPUT_DIR

Everything is deterministic: the same inputs give the same bytes.
"""
import math
import os
import random
import sys

import cairo
from PIL import Image, ImageDraw, ImageFont

SCALE = 2
DESIGN_W, DESIGN_H = 1180, 580

# Knob wells at design coordinates: centre and diameter of each knob.
KNOBS = [
    ((500, 300), 178),
    ((146, 232), 92),
    ((314, 136), 40),
    ((832, 452), 50),
    ((956, 452), 50),
    ((1080, 452), 50),
]


def background(path):
    w, h = DESIGN_W * SCALE, DESIGN_H * SCALE
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    cr = cairo.Context(surface)
    cr.scale(SCALE, SCALE)

    # A dark brushed panel, a touch lighter at the top.
    gradient = cairo.LinearGradient(0, 0, 0, DESIGN_H)
    gradient.add_color_stop_rgb(0.0, 0x1A / 255, 0x1C / 255, 0x20 / 255)
    gradient.add_color_stop_rgb(1.0, 0x0C / 255, 0x0D / 255, 0x0F / 255)
    cr.rectangle(0, 0, DESIGN_W, DESIGN_H)
    cr.set_source(gradient)
    cr.fill()

    # Fine horizontal brushing, seeded so the image is always the same.
    rng = random.Random(62)
    cr.set_line_width(0.5)
    for _ in range(900):
        y = rng.uniform(0, DESIGN_H)
        x = rng.uniform(-200, DESIGN_W)
        length = rng.uniform(60, 400)
        shade = rng.uniform(0.0, 0.035)
        cr.set_source_rgba(1, 1, 1, shade)
        cr.move_to(x, y)
        cr.line_to(x + length, y)
        cr.stroke()

    # The header strip and its rule.
    cr.rectangle(0, 0, DESIGN_W, 56)
    cr.set_source_rgba(0, 0, 0, 0.28)
    cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.06)
    cr.move_to(0, 56.25)
    cr.line_to(DESIGN_W, 56.25)
    cr.set_line_width(0.5)
    cr.stroke()

    # Recessed wells under the knobs: a dark bowl with a lit lower lip.
    for (cx, cy), diameter in KNOBS:
        r = diameter / 2 + max(4.0, diameter * 0.08)
        bowl = cairo.RadialGradient(cx, cy - r * 0.2, r * 0.2, cx, cy, r)
        bowl.add_color_stop_rgba(0.0, 0, 0, 0, 0.55)
        bowl.add_color_stop_rgba(1.0, 0, 0, 0, 0.25)
        cr.arc(cx, cy, r, 0, 2 * math.pi)
        cr.set_source(bowl)
        cr.fill()
        cr.arc(cx, cy, r, 0.15 * math.pi, 0.85 * math.pi)
        cr.set_source_rgba(1, 1, 1, 0.07)
        cr.set_line_width(1.0)
        cr.stroke()

    # A soft vignette towards the edges.
    vignette = cairo.RadialGradient(DESIGN_W / 2, DESIGN_H / 2, DESIGN_H * 0.35, DESIGN_W / 2, DESIGN_H / 2,
                                    DESIGN_W * 0.75)
    vignette.add_color_stop_rgba(0.0, 0, 0, 0, 0.0)
    vignette.add_color_stop_rgba(1.0, 0, 0, 0, 0.45)
    cr.rectangle(0, 0, DESIGN_W, DESIGN_H)
    cr.set_source(vignette)
    cr.fill()

    surface.flush()
    image = Image.frombuffer("RGBA", (w, h), bytes(surface.get_data()), "raw", "BGRA", 0, 1).convert("RGB")
    image.save(path, optimize=False, compress_level=6)


def wordmark(path, text, font_path, size, canvas, tracking):
    """Light text centred on a transparent canvas of the given pixel size."""
    width, height = canvas
    font = ImageFont.truetype(font_path, size)
    advances = [font.getlength(c) for c in text]
    total = sum(advances) + tracking * (len(text) - 1)
    ascent, descent = font.getmetrics()
    image = Image.new("RGBA", canvas, (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    x = (width - total) / 2
    y = (height - (ascent + descent)) / 2
    for c, a in zip(text, advances):
        draw.text((x, y), c, font=font, fill=(0xEE, 0xEC, 0xE8, 255))
        x += a + tracking
    image.save(path, optimize=False, compress_level=9)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    font_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    bold = os.path.join(font_dir, "Inter-Bold.otf")
    semi_bold = os.path.join(font_dir, "Inter-SemiBold.otf")
    for face in (bold, semi_bold):
        if not os.path.exists(face):
            sys.exit(f"{face} is missing; run scripts/setup (fonts-inter)")
    background(os.path.join(out_dir, "bg@2x.png"))
    wordmark(os.path.join(out_dir, "logo.png"), "DRAE", bold, 84, (472, 104), 18)
    wordmark(os.path.join(out_dir, "brask-audio.png"), "BRASK AUDIO", semi_bold, 104, (1270, 142), 22)


if __name__ == "__main__":
    main()
