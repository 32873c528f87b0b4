#!/usr/bin/env python3
"""Draws SULM II's front-panel pictures: knob body and pointer, button cap,
red lamp, three soft shadows, the panel texture and two dust overlays, each an
8-bit RGBA PNG at twice (or more) the size it normally appears at.

Usage: make_art.py OUTPUT_DIR

Deterministic: the same script gives the same bytes.
"""
import io
import math
import os
import sys

import cairo
from PIL import Image


class Random:
    """A small linear congruential generator, so the pictures never depend on
    the Python version's own generator."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def uniform(self, lo=0.0, hi=1.0):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return lo + (hi - lo) * (self.state / 4294967296.0)


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def radial(cx, cy, r, stops):
    g = cairo.RadialGradient(cx, cy, 0, cx, cy, r)
    for offset, rgba in stops:
        g.add_color_stop_rgba(offset, *rgba)
    return g


def knob_skirt():
    s, c = surface(640, 640)
    r = 0.34 * 640
    c.arc(320, 320, r, 0, 2 * math.pi)
    c.set_source(radial(300, 290, r * 1.1, [(0, (0.20, 0.20, 0.21, 1)), (0.7, (0.06, 0.06, 0.07, 1)),
                                            (1, (0.02, 0.02, 0.02, 1))]))
    c.fill()
    # Gloss: a soft highlight on the upper left and a thin rim.
    c.arc(320, 320, r * 0.82, 0, 2 * math.pi)
    c.set_source(radial(270, 250, r * 0.7, [(0, (1, 1, 1, 0.16)), (1, (1, 1, 1, 0))]))
    c.fill()
    c.arc(320, 320, r - 2, 0, 2 * math.pi)
    c.set_line_width(3)
    c.set_source_rgba(0.45, 0.45, 0.47, 0.6)
    c.stroke()
    return s


def knob_pointer():
    s, c = surface(640, 640)
    c.rectangle(316, 320 - 0.32 * 640, 8, 0.32 * 640 - 0.12 * 640)
    c.set_source_rgba(0.93, 0.92, 0.88, 1)
    c.fill()
    return s


def button_cap():
    s, c = surface(560, 280)
    # Chrome bezel, dark cap, unlit lamp slot near the top.
    bezel = cairo.LinearGradient(0, 0, 0, 280)
    bezel.add_color_stop_rgba(0, 0.85, 0.86, 0.88, 1)
    bezel.add_color_stop_rgba(0.5, 0.45, 0.46, 0.48, 1)
    bezel.add_color_stop_rgba(1, 0.75, 0.76, 0.78, 1)
    c.rectangle(0, 0, 560, 280)
    c.set_source(bezel)
    c.fill()
    cap = cairo.LinearGradient(0, 16, 0, 264)
    cap.add_color_stop_rgba(0, 0.16, 0.16, 0.17, 1)
    cap.add_color_stop_rgba(1, 0.07, 0.07, 0.08, 1)
    c.rectangle(16, 16, 528, 248)
    c.set_source(cap)
    c.fill()
    c.rectangle(200, 40, 160, 28)
    c.set_source_rgba(0.22, 0.13, 0.08, 1)
    c.fill()
    return s


def lamp_red():
    s, c = surface(520, 520)
    r = 0.235 * 520
    c.arc(260, 260, r, 0, 2 * math.pi)
    c.set_source(radial(240, 240, r, [(0, (0.85, 0.86, 0.88, 1)), (1, (0.40, 0.41, 0.43, 1))]))
    c.fill()
    c.arc(260, 260, r * 0.72, 0, 2 * math.pi)
    c.set_source(radial(250, 245, r * 0.72, [(0, (1, 0.62, 0.55, 1)), (0.5, (1, 0.29, 0.24, 1)),
                                             (1, (0.55, 0.08, 0.06, 1))]))
    c.fill()
    return s


def soft_shadow(w, h, rx, ry):
    s, c = surface(w, h)
    c.save()
    c.translate(w / 2, h / 2)
    c.scale(rx, ry)
    g = cairo.RadialGradient(0, 0, 0, 0, 0, 1)
    g.add_color_stop_rgba(0, 0, 0, 0, 0.6)
    g.add_color_stop_rgba(0.5, 0, 0, 0, 0.3)
    g.add_color_stop_rgba(1, 0, 0, 0, 0)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()
    c.restore()
    return s


def plate():
    s, c = surface(3520, 532)
    c.set_source_rgb(0x19 / 255, 0x18 / 255, 0x19 / 255)
    c.paint()
    # Fine horizontal brushing, a shade either side of the mean.
    rnd = Random(61)
    c.set_line_width(1)
    for _ in range(2400):
        y = rnd.uniform(0, 532)
        x = rnd.uniform(-200, 3520)
        shade = rnd.uniform(-0.012, 0.012)
        c.set_source_rgba(0.098 + shade, 0.094 + shade, 0.098 + shade, 1)
        c.move_to(x, y)
        c.line_to(x + rnd.uniform(80, 600), y)
        c.stroke()
    return s


def dust(w, h, count, seed):
    s, c = surface(w, h)
    rnd = Random(seed)
    for _ in range(count):
        c.arc(rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(0.5, 1.6), 0, 2 * math.pi)
        c.set_source_rgba(0.95, 0.94, 0.9, rnd.uniform(0.08, 0.35))
        c.fill()
    return s


PICTURES = {
    "knob_skirt.png": knob_skirt,
    "knob_pointer.png": knob_pointer,
    "btn_off.png": button_cap,
    "led_red.png": lamp_red,
    "knob_shadow.png": lambda: soft_shadow(560, 560, 250, 250),
    "btn_shadow.png": lambda: soft_shadow(360, 276, 170, 128),
    "led_shadow.png": lambda: soft_shadow(468, 468, 210, 210),
    "plate.png": plate,
    "dust_panel.png": lambda: dust(3520, 532, 700, 7),
    "dust_glass.png": lambda: dust(400, 280, 60, 11),
}


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in PICTURES.items():
        # Cairo writes opaque pictures as RGB; every picture is stored as RGBA.
        png = io.BytesIO()
        draw().write_to_png(png)
        png.seek(0)
        Image.open(png).convert("RGBA").save(os.path.join(out_dir, name), optimize=False)


if __name__ == "__main__":
    main()
