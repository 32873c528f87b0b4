#!/usr/bin/env python3
"""Draws every built-in processor's window (and the small EQ) in both themes
and checks each picture, read back by PIL: the face lies in its window, knob
arcs at their value's angle and section titles in the face's accent colour,
switch thumbs at the end their state puts them with an accent track when
on, the selected segment filled with the accent, switched-off sections under
their dim; then the window, its views blanked (they are judged elsewhere),
at half size in grey against the picture checked in under golden/ (a pixel
counts as changed when it moves by more than FUZZ; a small share may
change). With DAVUD_REGOLD=1 in the environment the golden pictures are
written anew instead; look at them before committing them."""

import json
import math
import os
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw

FUZZ = 12
CHANGED_SHARE = 0.0002
GOLDEN = Path(__file__).resolve().parent.parent / "golden"
THUMB = (244, 244, 248)
DIM = {"light": ((134, 135, 138), 158), "dark": ((16, 17, 20), 158)}
CHECKBOX = 9
BUTTON = 0

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def near(got, want, tolerance):
    return all(abs(g - w) <= tolerance for g, w in zip(got[:3], want))


def inside(point, r):
    return r[0] <= point[0] <= r[2] and r[1] <= point[1] <= r[3]


def pixel(image, x, y):
    return image.getpixel((round(x), round(y)))


def nearest(image, x, y, colour):
    """Of the 3 x 3 pixels around (x, y), the one nearest `colour`: a thin stroke's middle, not its smoothed edge."""
    around = [pixel(image, x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    return min(around, key=lambda p: sum(abs(a - b) for a, b in zip(p[:3], colour)))


def dimmed(place, point):
    return any(s["off"] and inside(point, s["rect"]) for s in place.get("sections", []))


def check_face(name, theme, image, place):
    accent = tuple(place["accent"])
    face = place.get("face")
    window = place.get("window")
    check(window is not None, f"{name}: no window was drawn")
    check(face is not None, f"{name}: no face in the window")
    if face is None or window is None:
        return
    wx, wy, ww, wh = window
    check(wx - 1 <= face[0] and face[2] <= wx + ww + 1, f"{name}: the face {face} runs out of its window {window}")
    check(face[2] - face[0] >= 400 - 0.01, f"{name}: the face is narrower than 400")
    arcs = 0
    for c in place.get("controls", []):
        r = c["rect"]
        cx, cy = (r[0] + r[2]) / 2, (r[1] + r[3]) / 2
        if dimmed(place, (cx, cy)):
            continue
        if "n" in c and abs(c["n"] - c["from"]) >= 0.12:
            radius = (r[2] - r[0] - 4) / 2
            angle = 3 * math.pi / 4 + 1.5 * math.pi * (c["n"] + c["from"]) / 2
            got = nearest(image, cx + radius * math.cos(angle), cy + radius * math.sin(angle), accent)
            check(near(got, accent, 40), f"{name}: knob {c['label']}'s arc is {got}, expected the accent {accent}")
            arcs += 1
        if c["role"] == CHECKBOX and c["label"] != "Bypass":
            h = r[3] - r[1]
            thumb_x = r[2] - h / 2 if c["checked"] else r[0] + h / 2
            got = pixel(image, thumb_x, cy)
            check(near(got, THUMB, 20), f"{name}: switch {c['label']} thumb {got} at its {'right' if c['checked'] else 'left'}")
            if c["checked"]:
                track = pixel(image, r[0] + 2.5, cy)
                check(near(track, accent, 40), f"{name}: switch {c['label']} is on but its track is {track}")
        if c["role"] == BUTTON and c["selected"] and ": " in c["label"]:
            got = pixel(image, r[0] + 4, cy)
            check(near(got, accent, 30), f"{name}: selected segment {c['label']} is {got}, expected the accent")
    for s in place.get("sections", []):
        left, top, right, bottom = s["rect"]
        if s["title"]:
            box = image.crop((round(left + 11), round(top + 7), round(min(right - 40, left + 91)), round(top + 19)))
            hits = sum(1 for p in box.getdata() if near(p, accent, 40))
            check(hits >= 4, f"{name}: section {s['title']}'s title shows no accent ({hits} pixels)")
        if s["off"]:
            under = pixel(image, left + 4, bottom - 8)
            colour, alpha = DIM[theme]
            # The toolkit's renderer blends by the colour's alpha over what lies under it.
            want = tuple(round(c * alpha / 255 + u * (1 - alpha / 255)) for c, u in zip(colour, under))
            probes = [pixel(image, x, bottom - 8) for x in (left + 16, left + 24, right - 12)]
            check(any(near(p, want, 6) for p in probes), f"{name}: section {s['title'] or '(untitled)'} is off but not dimmed: {probes} against {want}")
    return arcs


def golden_view(image, place):
    """The window at half size in grey, its views blanked."""
    x, y, w, h = (round(v) for v in place["window"])
    shot = image.copy()
    draw = ImageDraw.Draw(shot)
    for v in place.get("views", []):
        draw.rectangle([round(v[0]), round(v[1]), round(v[2]), round(v[3])], fill=(0, 0, 0))
    shot = shot.crop((x, y, x + w, y + h)).convert("L")
    return shot.resize((max(w // 2, 1), max(h // 2, 1)), Image.BOX)


def changed_pixels(a, b):
    over = ImageChops.difference(a, b).point(lambda v: 255 if v > FUZZ else 0)
    return sum(1 for v in over.getdata() if v)


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=170)
    geometry = json.loads((out / "geometry.json").read_text())
    regold = os.environ.get("DAVUD_REGOLD") is not None
    for theme in ("light", "dark"):
        shown = geometry[theme]
        check(len(shown) == 33, f"{theme}: {len(shown)} faces drawn, expected 33")
        arcs = 0
        for name, place in shown.items():
            label = f"{name}-{theme}"
            image = Image.open(out / f"{label}.ppm").convert("RGB")
            arcs += check_face(label, theme, image, place) or 0
            if place.get("window") is None:
                continue
            seen = golden_view(image, place)
            golden = GOLDEN / f"{label}.png"
            if regold:
                GOLDEN.mkdir(parents=True, exist_ok=True)
                seen.save(golden, optimize=True)
                continue
            if not golden.exists():
                failures.append(f"{golden} is missing: run once with DAVUD_REGOLD=1")
                continue
            expected = Image.open(golden).convert("L")
            if expected.size != seen.size:
                failures.append(f"{label}: {seen.size} against the golden {expected.size}: the layout moved")
                seen.save(out / f"seen-{label}.png")
                continue
            differ = changed_pixels(seen, expected)
            allowed = max(8, int(CHANGED_SHARE * seen.size[0] * seen.size[1]))
            if differ > allowed:
                seen.save(out / f"seen-{label}.png")
                failures.append(f"{label}: {differ} pixels differ (allowed {allowed}); this run's picture: seen-{label}.png")
        check(arcs >= 60, f"{theme}: only {arcs} knob arcs could be judged")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
