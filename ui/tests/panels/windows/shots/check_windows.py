#!/usr/bin/env python3
"""Draws every tool window in both themes and checks, read back by PIL, that
each stands where and how large the window set puts it, in the theme's
colours, with its controls announced; the Color Palette's swatches, mark and
target switch by their colours."""

import json
import subprocess
import sys
from pathlib import Path

from PIL import Image

SIZES = {
    "Project Audio Health": (620, 360), "Color Palette": (332, 250), "Performance": (320, 140),
    "Background Tasks": (320, 120), "Metadata Inspector": (380, 260), "MIDI Event List": (420, 360),
    "Browser": (460, 420), "Layouts": (320, 240), "Audio Interface": (460, 360), "Clip Chain": (560, 420),
}
# The switch's segment that is not chosen, brightened once from the base grey.
SEGMENT = {"light": (218, 220, 224), "dark": (37, 39, 44)}

failures = []


def luminance(rgb):
    r, g, b = rgb[:3]
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def pixel(image, x, y):
    return image.getpixel((round(x), round(y)))[:3]


def expect(image, name, x, y, want, tolerance=3):
    got = pixel(image, x, y)
    if any(abs(g - w) > tolerance for g, w in zip(got, want)):
        failures.append(f"{name} at ({round(x)}, {round(y)}): {got}, expected {tuple(want)}")


def check(condition, text):
    if not condition:
        failures.append(text)


def controls(place, label):
    return [c for c in place.get("controls", []) if c["label"] == label]


def centre(rect):
    return ((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=90)
    geometry = json.loads((out / "geometry.json").read_text())
    for theme in ("light", "dark"):
        for title, size in SIZES.items():
            place = geometry[theme].get(title, {})
            window = place.get("window")
            check(window is not None, f"{theme} {title}: not drawn")
            if window is None:
                continue
            x, y, w, h = window
            check((round(w), round(h)) == size, f"{theme} {title}: size {(w, h)}, expected {size}")
            image = Image.open(out / f"{title}-{theme}.ppm").convert("RGB")
            # The window's frame near its lower left corner, inside the border.
            body = luminance(pixel(image, x + 8, y + h - 8))
            if theme == "light":
                check(body > 150, f"light {title}: body too dark ({body:.0f})")
            else:
                check(body < 90, f"dark {title}: body too light ({body:.0f})")
            # Outside the window the backdrop stays black.
            expect(image, f"{theme} {title} outside", x - 20, y + h / 2, (0, 0, 0))

        events = geometry[theme]["MIDI Event List"]
        check(len(controls(events, "Note velocity")) == 3, f"{theme}: the event list shows 3 velocity fields")
        check(len(controls(events, "Delete note")) == 3, f"{theme}: the event list shows 3 delete buttons")
        audio = geometry[theme]["Audio Interface"]
        for label in ("Audio system", "Output device", "Input device", "Sample rate", "Buffer size"):
            check(len(controls(audio, label)) == 1, f"{theme}: the Audio Interface has no {label} control")

        palette = geometry[theme]["Color Palette"]
        image = Image.open(out / f"Color Palette-{theme}.ppm").convert("RGB")
        swatches = [controls(palette, f"Color {i + 1}") for i in range(16)]
        check(all(len(s) == 1 for s in swatches), f"{theme}: 16 swatches announced")
        if all(len(s) == 1 for s in swatches):
            marked = [i for i, s in enumerate(swatches) if s[0]["selected"]]
            # The first selected track has palette colour 7.
            check(marked == [7], f"{theme}: marked swatches {marked}, expected [7]")
            hues = {0: "b", 5: "rg", 8: "r", 3: "g"}
            for index, strong in hues.items():
                r, g, b = pixel(image, *centre(swatches[index][0]["rect"]))
                channels = {"r": r, "g": g, "b": b}
                weak = [c for c in "rgb" if c not in strong]
                check(all(channels[s] > channels[w_] + 30 for s in strong for w_ in weak),
                      f"{theme}: swatch {index} is {(r, g, b)}")
            # The mark's white ring left of swatch 7, if the swatch is in view.
            left, top, right, bottom = swatches[7][0]["rect"]
            if right < palette["window"][0] + palette["window"][2] - 14:
                expect(image, f"{theme} mark ring", left - 2.5, (top + bottom) / 2, (255, 255, 255), 60)
        tracks = controls(palette, "Tracks")
        clips = controls(palette, "Clips")
        check(len(tracks) == 1 and len(clips) == 1, f"{theme}: both target segments announced")
        if tracks and clips:
            check(tracks[0]["selected"] and not clips[0]["selected"], f"{theme}: tracks chosen by default")
            left, top, right, bottom = clips[0]["rect"]
            expect(image, f"{theme} clips segment", left + 4, (top + bottom) / 2, SEGMENT[theme])
    if failures:
        print("\n".join(failures))
        return 1
    print("tool windows: all drawn where and as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
