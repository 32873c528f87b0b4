#!/usr/bin/env python3
"""Draws every dialog kind in both themes and checks each window, read back
by PIL: its frame in the theme's window colour, the Cancel button's fill,
and the whole picture against the one checked in under golden/ (a pixel
counts as changed when a channel moves by more than FUZZ; a small share may
change). With DAVUD_REGOLD=1 in the environment the pictures under golden/
are written anew instead; look at them before committing them."""

import json
import os
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageChops

FUZZ = 24
CHANGED_SHARE = 0.004
WINDOW = {"light": (216, 218, 222), "dark": (26, 28, 33)}
# The window colour moved 5 % toward white.
CANCEL = {"light": (218, 220, 224), "dark": (37, 39, 44)}
GOLDEN = Path(__file__).resolve().parent.parent / "golden"

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def near(got, want, tolerance=3):
    return all(abs(g - w) <= tolerance for g, w in zip(got[:3], want))


def changed_pixels(a, b):
    diff = ImageChops.difference(a, b).split()
    mask = None
    for channel in diff:
        over = channel.point(lambda v: 255 if v > FUZZ else 0)
        mask = over if mask is None else ImageChops.lighter(mask, over)
    return sum(1 for v in mask.getdata() if v)


# Kinds whose forms carry their own buttons in place of the dialog's button row.
OWN_ROWS = {"remove_silence"}


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=110)
    geometry = json.loads((out / "geometry.json").read_text())
    regold = os.environ.get("DAVUD_REGOLD") is not None
    for theme in ("light", "dark"):
        for kind, place in geometry[theme].items():
            name = f"{kind}-{theme}"
            window = place.get("window")
            check(window is not None, f"{name}: no dialog window was drawn")
            if window is None:
                continue
            check(place.get("pending") is not None, f"{name}: the dialog closed by itself")
            x, y, w, h = (round(v) for v in window)
            image = Image.open(out / f"{name}.ppm").convert("RGB")
            shot = image.crop((x, y, x + w, y + h))
            # The frame's fill left of the content, below the title bar.
            fill = shot.getpixel((5, round(place["title_bar"]) + 6))
            check(near(fill, WINDOW[theme]), f"{name}: window fill {fill}, expected {WINDOW[theme]}")
            # The Cancel button left of the action button at the bottom right;
            # Remove Silence lays out its own action rows instead of the row.
            if kind not in OWN_ROWS:
                pad_x, pad_y = place["padding"]
                cancel_left = w - pad_x - 88 - 8 - 88
                cancel = shot.getpixel((round(cancel_left + 6), round(h - pad_y - 5)))
                check(near(cancel, CANCEL[theme]), f"{name}: Cancel fill {cancel}, expected {CANCEL[theme]}")
            golden = GOLDEN / f"{name}.png"
            if regold:
                GOLDEN.mkdir(parents=True, exist_ok=True)
                shot.save(golden)
                continue
            if not golden.exists():
                failures.append(f"{golden} is missing: run once with DAVUD_REGOLD=1")
                continue
            expected = Image.open(golden).convert("RGB")
            if expected.size != shot.size:
                failures.append(f"{name}: {shot.size} against the golden {expected.size}: the layout moved")
                shot.save(out / f"seen-{name}.png")
                continue
            differ = changed_pixels(shot, expected)
            allowed = int(CHANGED_SHARE * w * h)
            if differ > allowed:
                seen = out / f"seen-{name}.png"
                shot.save(seen)
                failures.append(f"{name}: {differ} pixels differ (allowed {allowed}); this run's picture: {seen}")
        # The click form's dimmed rows follow their switches.
        click = geometry[theme]["click_count_in"].get("controls", [])
        only = [c for c in click if c["label"] == "Only while recording"]
        check(only and only[0]["enabled"], f"{theme}: with the click on, its recording switch takes input")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
