#!/usr/bin/env python3
"""Runs the toolbar picture program under X and checks its pixels where the
strip's geometry and colours are fixed (both themes). At 1600 points the
gaps are 18 and the output meter box 170 wide, so the boxes start at x =
10, 132, 424, 562, 856, 1064, 1232 and 1420, from y = 4 to 68.

usage: check_toolbar.py PROGRAM OUT_DIR
"""
import subprocess
import sys

import numpy as np
from PIL import Image

THEMES = {
    # light, dark
    "background": ((194, 196, 200), (17, 18, 22)),
    "bottom_line": ((100, 103, 109), (9, 10, 12)),
    "panel_fill": ((208, 210, 214), (25, 27, 32)),
    "display": ((224, 226, 228), (11, 12, 15)),
    "accent": ((75, 158, 88), (64, 52, 160)),
    "alarm": ((195, 42, 35), (255, 64, 64)),
    "meter_start": ((43, 180, 147), (52, 214, 192)),
    "track": ((227, 229, 231), (35, 36, 39)),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def near(pixel, want, tolerance=6):
    return all(abs(int(a) - int(b)) <= tolerance for a, b in zip(pixel, want))


def distance(pixel, want):
    return sum(abs(int(a) - int(b)) for a, b in zip(pixel, want))


def check_theme(img, theme):
    k = 0 if theme == "light" else 1
    c = {name: pair[k] for name, pair in THEMES.items()}
    tag = f"[{theme}]"

    check(near(img[2, 5], c["background"]), f"{tag} toolbar background {img[2, 5]}")
    check(near(img[40, 123], c["background"]), f"{tag} gap between boxes 1 and 2 {img[40, 123]}")
    check(near(img[40, 1411], c["background"]), f"{tag} gap between boxes 7 and 8 {img[40, 1411]}")
    line_rows = [y for y in range(70, 100) if near(img[y, 800], c["bottom_line"], 4) and
                 not near(img[y, 800], c["background"], 2)]
    check(len(line_rows) == 1, f"{tag} one bottom line row below the boxes, got {line_rows}")

    # Panel look (boxes 1 to 4), display look (boxes 5 to 8).
    check(near(img[63, 60], c["panel_fill"]), f"{tag} edit-mode panel fill {img[63, 60]}")
    check(near(img[40, 415], c["background"]), f"{tag} gap after the tools box {img[40, 415]}")
    check(near(img[62, 900], c["display"]), f"{tag} main counter display {img[62, 900]}")
    check(near(img[62, 1140], c["display"]), f"{tag} count-in box display {img[62, 1140]}")
    # Boxes end where the width rule puts them.
    check(near(img[40, 1048], c["background"]) and near(img[40, 1062], c["background"]),
          f"{tag} gap between boxes 5 and 6 {img[40, 1048]} {img[40, 1062]}")

    # The mode button's face is the accent colour, not the panel.
    face = img[45, 20]
    check(distance(face, c["accent"]) < distance(face, c["panel_fill"]), f"{tag} mode button face {face}")
    # The Grid switch is on: accent face.
    grid = img[20, 1242]
    check(distance(grid, c["accent"]) < distance(grid, c["display"]), f"{tag} grid switch face {grid}")

    # Output meter: the left bar (-6 dB) starts in the gradient's first colour,
    # the right one (-20 dB) ends near 0.3 of the track.
    check(near(img[30, 1445], c["meter_start"], 12), f"{tag} left bar start {img[30, 1445]}")
    check(not near(img[30, 1540], c["track"], 10), f"{tag} left bar at 0.71 {img[30, 1540]}")
    check(near(img[30, 1570], c["track"], 4), f"{tag} left track past the bar {img[30, 1570]}")
    check(not near(img[41, 1475], c["track"], 10), f"{tag} right bar at 0.24 {img[41, 1475]}")
    check(near(img[41, 1500], c["track"], 4), f"{tag} right track past the bar {img[41, 1500]}")
    # The clipped output's peak number is red.
    number = img[9:23, 1520:1581].reshape(-1, 3).astype(int)
    red = int(((number[:, 0] - number[:, 1]) > 60).sum())
    check(red >= 8, f"{tag} red pixels in the peak number: {red}")

    # Transport keys: Play (4th key, centre 753, 36) wears the loop ring;
    # Record (centre 806, 36) does not.
    ring = img[34:39, 737:742].reshape(-1, 3).astype(int).sum(axis=1).min()
    check(ring < 200, f"{tag} loop ring on Play, darkest {ring}")
    plain = img[34:39, 788:793].reshape(-1, 3).astype(int).sum(axis=1).min()
    check(plain > 250, f"{tag} no ring on Record, darkest {plain}")


def main():
    program, out_dir = sys.argv[1], sys.argv[2]
    subprocess.run([program, out_dir], check=True, timeout=100)
    pictures = {}
    for theme in ("light", "dark"):
        img = np.asarray(Image.open(f"{out_dir}/toolbar-{theme}.ppm").convert("RGB"))
        pictures[theme] = img
        check(img.shape[:2] == (120, 1600), f"[{theme}] picture size {img.shape}")
        if img.shape[:2] == (120, 1600):
            check_theme(img, theme)
    for f in failures:
        print("FAIL", f)
    if failures:
        sys.exit(1)
    print("toolbar pixels as expected")


if __name__ == "__main__":
    main()
