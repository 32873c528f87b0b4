#!/usr/bin/env python3
"""Draws the Automation, MIDI Keyboard and Spatial Renderer windows in both
themes and checks, read back by PIL, their width, the theme's colours of the
marked mode row, an active chip and the keyboard's well, the key faces, and
on the renderer's canvas its backdrop, the lit speakers and the object dot."""

import json
import subprocess
import sys
from pathlib import Path

from PIL import Image

WELL = {"light": (224, 226, 228), "dark": (11, 12, 15)}
SELECTED_ROW = {"light": (224, 232, 244), "dark": (54, 57, 104)}
CARD = {"light": (204, 206, 210), "dark": (20, 21, 25)}
ACCENT = {"light": (62, 116, 180), "dark": (120, 126, 255)}
WHITE_FACE = (250, 250, 252)
CANVAS = (16, 19, 23)
OBJECT = (240, 180, 60)

failures = []


def pixel(image, x, y):
    return image.getpixel((round(x), round(y)))[:3]


def expect(image, name, x, y, want, tolerance=3):
    got = pixel(image, x, y)
    if any(abs(g - w) > tolerance for g, w in zip(got, want)):
        failures.append(f"{name} at ({round(x)}, {round(y)}): {got}, expected {tuple(want)}")


def check(condition, text):
    if not condition:
        failures.append(text)


def control(place, prefix):
    found = [c for c in place.get("controls", []) if c["label"].startswith(prefix)]
    check(found, f"no control {prefix!r}")
    return found[0] if found else None


def count(image, box, want, tolerance=3):
    region = image.crop(box)
    return sum(1 for p in region.getdata() if all(abs(a - b) <= tolerance for a, b in zip(p[:3], want)))


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=90)
    geometry = json.loads((out / "geometry.json").read_text())
    for theme in ("light", "dark"):
        places = geometry[theme]
        # Automation: 330 points of content, the Read row marked, Volume recording.
        auto = places.get("Automation", {})
        image = Image.open(out / f"Automation-{theme}.ppm").convert("RGB")
        window = auto.get("window")
        check(window and 330 <= window[2] <= 360, f"{theme}: Automation width {window}")
        read = control(auto, "Read: ")
        off = control(auto, "Off: ")
        if read and off:
            check(read["selected"] and not off["selected"], f"{theme}: the Read row is the marked one")
            r = read["rect"]
            check(abs((r[2] - r[0]) - 330) < 1, f"{theme}: mode row width {r[2] - r[0]}")
            expect(image, f"{theme} marked row", r[2] - 50, r[1] + 5, SELECTED_ROW[theme])
            o = off["rect"]
            expect(image, f"{theme} unmarked row", o[2] - 50, o[1] + 5, CARD[theme])
        volume = control(auto, "Volume")
        if volume:
            v = volume["rect"]
            expect(image, f"{theme} Volume chip", v[0] + 6, (v[1] + v[3]) / 2, ACCENT[theme])

        # MIDI Keyboard: the well around 22 white keys, C2 white, C#2 dark.
        keys_place = places.get("MIDI Keyboard", {})
        image = Image.open(out / f"MIDI Keyboard-{theme}.ppm").convert("RGB")
        window = keys_place.get("window")
        check(window and window[2] >= 836, f"{theme}: MIDI Keyboard width {window}")
        keys = control(keys_place, "Keyboard keys")
        if keys:
            left, top, right, bottom = keys["rect"]
            check(abs((right - left) - 836) < 1 and abs((bottom - top) - 178) < 1, f"{theme}: keys area {keys['rect']}")
            expect(image, f"{theme} keyboard well", left + 2, (top + bottom) / 2, WELL[theme])
            w = (right - left - 8) / 22
            for i in range(22):
                expect(image, f"{theme} white key {i}", left + 4 + w * (i + 0.5), bottom - 5 - 25, WHITE_FACE)
            black = pixel(image, left + 4 + w, top + 5 + 40)
            check(sum(black) / 3 < 70, f"{theme}: C#2 is dark, got {black}")
        check(control(keys_place, "Keyboard sound: ") is not None, f"{theme}: sound button")
        check(control(keys_place, "Octave up") is not None, f"{theme}: octave stepper")

        # Spatial Renderer: the canvas, six speakers of 5.1 and one object.
        place = places.get("Spatial Renderer", {})
        image = Image.open(out / f"Spatial Renderer-{theme}.ppm").convert("RGB")
        window = place.get("window")
        check(window is not None, f"{theme}: no Spatial Renderer window")
        if window:
            box = tuple(round(v) for v in (window[0], window[1], window[0] + window[2], window[1] + window[3]))
            check(count(image, box, CANVAS, 1) > 40000, f"{theme}: canvas backdrop too small")
            check(count(image, box, OBJECT, 2) > 60, f"{theme}: no object dot")
            # Unlit speakers: discs of radius 9 in 40, 90, 70.
            check(count(image, box, (40, 90, 70), 2) > 6 * 120, f"{theme}: fewer than six speakers")
    if failures:
        print("\n".join(failures))
        return 1
    print("studio windows: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
