#!/usr/bin/env python3
"""Runs the widget gallery under X and checks its pixels where the widgets'
geometry and colours are fixed (both themes).

usage: check_gallery.py GALLERY_PROGRAM OUT_DIR
"""
import subprocess
import sys

import numpy as np
from PIL import Image

THEMES = {
    # light, dark
    "meter_red": ((195, 42, 35), (255, 64, 64)),
    "clip_off": ((92, 54, 54), (52, 18, 20)),
    "meter_well": ((52, 54, 58), (8, 9, 11)),
    "fader_slot": ((120, 123, 129), (6, 7, 9)),
    "form_face": ((218, 220, 224), (37, 39, 44)),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def near(pixel, want, tolerance=6):
    return all(abs(int(a) - int(b)) <= tolerance for a, b in zip(pixel, want))


def darkest_row(img, x, y0, y1):
    column = img[y0:y1, x, :].astype(int).sum(axis=1)
    return y0 + int(np.argmin(column))


def check_theme(img, theme):
    k = 0 if theme == "light" else 1
    colour = {name: pair[k] for name, pair in THEMES.items()}
    tag = f"[{theme}]"

    # Wide fader at 0 dB: cap centre at 96, the picture's grip line half a
    # cap unit (0.45 point) below it; the slot shows under the cap.
    row = darkest_row(img, 32, 80, 112)
    check(abs(row - 96) <= 1, f"{tag} 0 dB grip line at row {row}, wanted 96")
    check(near(img[200, 32], colour["fader_slot"]), f"{tag} fader slot colour {img[200, 32]}")
    # Narrow fader at -20 dB: a third of the travel up, at 179.3.
    row = darkest_row(img, 80, 166, 194)
    check(abs(row - 179.7) <= 1.2, f"{tag} -20 dB grip line at row {row}, wanted 179-180")

    # Meter at full scale with the clip light lit.
    check(near(img[21, 116], colour["meter_red"]), f"{tag} lit clip light {img[21, 116]}")
    check(near(img[30, 116], colour["meter_red"], 10), f"{tag} top of a full bar {img[30, 116]}")
    bottom = img[268, 116].astype(int)
    check(near(bottom, (22, 150, 110), 12), f"{tag} foot of the bar {bottom}")
    # Meter at -20 dBFS: the bar ends at 197.2; above it the well shows.
    check(near(img[185, 136], colour["meter_well"]), f"{tag} meter well above a -20 dB bar {img[185, 136]}")
    check(not near(img[205, 136], colour["meter_well"], 20), f"{tag} bar below its peak {img[205, 136]}")
    top_of_bar = None
    for y in range(185, 215):
        if not near(img[y, 136], colour["meter_well"], 20):
            top_of_bar = y
            break
    check(top_of_bar is not None and abs(top_of_bar - 197.2) <= 1.5, f"{tag} -20 dB bar top at {top_of_bar}")
    check(near(img[21, 136], colour["clip_off"]), f"{tag} clip light off {img[21, 136]}")
    # Its hold line at -6 dB: 0.789 of the scale, 76.8.
    hold_rows = [y for y in range(60, 95) if img[y, 136].astype(int).sum() > 300]
    check(hold_rows and all(abs(y - 76.8) <= 1.5 for y in hold_rows), f"{tag} hold line rows {hold_rows}")

    # Surround panner: ground, the cross and the front mark.
    check(near(img[100, 520], (14, 18, 22)), f"{tag} panner ground {img[100, 520]}")
    check(near(img[70, 520], (38, 44, 50), 8), f"{tag} panner cross {img[70, 520]}")
    check(near(img[22, 548], (90, 110, 130), 10), f"{tag} panner front mark {img[22, 548]}")

    # Square vertical gradient, red at the top to blue at the bottom.
    mid = img[135, 445].astype(int)
    check(near(mid, (127, 0, 127), 10), f"{tag} gradient middle {mid}")
    check(img[121, 445][0] > 240 and img[149, 445][2] > 240, f"{tag} gradient ends {img[121, 445]} {img[149, 445]}")

    # The form card's face fills much of the form region.
    region = img[330:570, 20:420].reshape(-1, 3).astype(int)
    face = np.array(colour["form_face"])
    count = int((np.abs(region - face).max(axis=1) <= 1).sum())
    check(count > 8000, f"{tag} form face pixels {count}")


def main():
    program, out_dir = sys.argv[1], sys.argv[2]
    subprocess.run([program, "shots", out_dir], check=True, timeout=100)
    for theme in ("light", "dark"):
        img = np.asarray(Image.open(f"{out_dir}/gallery-{theme}.ppm").convert("RGB"))
        check(img.shape[:2] == (580, 720), f"[{theme}] picture size {img.shape}")
        check_theme(img, theme)
    for f in failures:
        print("FAIL", f)
    if failures:
        sys.exit(1)
    print("gallery pixels as expected")


if __name__ == "__main__":
    main()
