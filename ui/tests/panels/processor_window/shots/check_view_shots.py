#!/usr/bin/env python3
"""Draws one processor window per picture kind in both themes and checks
each view, read back by PIL: the panel in the theme's background, the
accent where the view's curve, bars, dots or meter must be, and the whole
view against the picture checked in under golden/ (a pixel counts as
changed when a channel moves by more than FUZZ; a small share may change).
With DAVUD_REGOLD=1 in the environment the pictures under golden/ are
written anew instead; look at them before committing them."""

import json
import os
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageChops

FUZZ = 24
CHANGED_SHARE = 0.004
PANEL = {"light": (224, 226, 228), "dark": (11, 12, 15)}
GOLDEN = Path(__file__).resolve().parent.parent / "golden"

failures = []


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a[:3], b[:3]))


def blend(colour, weight, under):
    """The accent scaled by `weight` (alpha too, stored premultiplied as the
    toolkit keeps it) laid over `under` by the renderer's alpha blending."""
    alpha = int(255 * weight + 0.5) / 255
    return tuple(round(int(c * weight + 0.5) * alpha + u * (1 - alpha)) for c, u in zip(colour, under))


def nearest(image, x, y, want, reach):
    """The pixel within `reach` of (x, y) closest to `want`."""
    best = None
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            got = image.getpixel((round(x) + dx, round(y) + dy))
            if best is None or distance(got, want) < distance(best, want):
                best = got
    return best


def changed_pixels(a, b):
    diff = ImageChops.difference(a, b).split()
    mask = None
    for channel in diff:
        over = channel.point(lambda v: 255 if v > FUZZ else 0)
        mask = over if mask is None else ImageChops.lighter(mask, over)
    return sum(1 for v in mask.getdata() if v)


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=90)
    geometry = json.loads((out / "geometry.json").read_text())
    accent = tuple(geometry["accent"])
    regold = os.environ.get("DAVUD_REGOLD") is not None
    for theme in ("light", "dark"):
        for kind, place in geometry[theme].items():
            name = f"{kind}-{theme}"
            image = Image.open(out / f"{name}.ppm").convert("RGB")
            left, top, right, bottom = (round(v) for v in place["rect"])
            panel = image.getpixel((left + 14, bottom - 4))
            if distance(panel, PANEL[theme]) > 4:
                failures.append(f"{name}: panel {panel}, expected {PANEL[theme]}")
            for probe in place["probes"]:
                if probe["area"]:
                    want = blend(accent, probe["weight"], PANEL[theme])
                    got = image.getpixel((round(probe["x"]), round(probe["y"])))
                    tolerance = 6
                else:
                    want = accent
                    got = nearest(image, probe["x"], probe["y"], want, 2)
                    tolerance = 40
                if distance(got, want) > tolerance:
                    failures.append(f"{name}: {probe['what']} at ({probe['x']:.1f}, {probe['y']:.1f}) "
                                    f"is {got}, expected {want}")
            shot = image.crop((left, top, right, bottom))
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
                continue
            differ = changed_pixels(shot, expected)
            allowed = int(CHANGED_SHARE * shot.size[0] * shot.size[1])
            if differ > allowed:
                seen = out / f"seen-{name}.png"
                shot.save(seen)
                failures.append(f"{name}: {differ} pixels differ (allowed {allowed}); this run's picture: {seen}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
