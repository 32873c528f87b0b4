#!/usr/bin/env python3
"""Draws the brand's screens in both themes and checks them, read back by
PIL: the splash card's place and progress bar at 1.2 and at 5 seconds, the
header bar's colours, current segment, vents and their absence in a narrow
window, and the Software Update window's buttons; then every picture against
the one checked in under golden/ (a pixel counts as changed when a channel
moves by more than FUZZ; a small share may change). With DAVUD_REGOLD=1 the
pictures under golden/ are written anew instead; look at them before
committing them."""

import json
import os
import subprocess
import sys
from pathlib import Path

from PIL import Image

sys.dont_write_bytecode = True  # keep the source tree clean of caches
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
import goldens  # noqa: E402

FUZZ = 24
CHANGED_SHARE = 0.004
GOLDEN = Path(__file__).resolve().parent.parent / "golden"
BAR = {"light": (204, 206, 210), "dark": (12, 13, 16)}
SLOT = {"light": (118, 119, 122), "dark": (7, 8, 9)}
FACE = {"light": (75, 158, 88), "dark": (64, 52, 160)}
NAMES = ["splash-1.2", "splash-5", "launch-card", "header-timeline", "header-console", "header-editor",
         "header-narrow", "update-newer", "update-same"]

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def near(got, want, tolerance=3):
    return all(abs(g - w) <= tolerance for g, w in zip(got[:3], want))


def blue_dominant(pixel):
    r, g, b = pixel[:3]
    return b > 200 and b > r + 40


def check_splash(image, theme, at):
    # A 1000 x 640 window: the card is 640 x 400, centred at (180, 120).
    x0, y0, x1, y1 = 180, 120, 820, 520
    corner = image.getpixel((x0 - 60, y0 - 60))
    check(corner[0] < 80, f"splash-{at}-{theme}: the room around the card is not dark {corner}")
    bar_y = y1 - 2
    half = image.getpixel((x0 + 320, bar_y))
    check(blue_dominant(half), f"splash-{at}-{theme}: the bar is not filled at its middle {half}")
    late = image.getpixel((x0 + 620, bar_y))
    if at == "5":
        check(blue_dominant(late), f"splash-5-{theme}: the bar is not full {late}")
    else:
        # At 1.2 s the bar is at about 81 %.
        check(not blue_dominant(late), f"splash-1.2-{theme}: the bar is full already {late}")
        check(blue_dominant(image.getpixel((x0 + 480, bar_y))), f"splash-1.2-{theme}: the bar stops short of 75 %")


def check_header(image, theme, name, place):
    check(near(image.getpixel((4, 4)), BAR[theme]), f"{name}-{theme}: bar fill {image.getpixel((4, 4))}")
    report = place["report"]
    width = place["width"]
    if name == "header-editor":
        check(report is None, f"{name}-{theme}: the switch shows with the audio editor open")
    else:
        check(report is not None, f"{name}-{theme}: no switch")
        if report is None:
            return
        current = report["current"]
        check(current == ("Console" if name == "header-console" else "Timeline"), f"{name}-{theme}: current {current}")
        x, y, w, h = report[current]
        face = image.getpixel((round(x + w / 2), round(y + 3)))
        check(near(face, FACE[theme], 40), f"{name}-{theme}: current face {face}, expected near {FACE[theme]}")
        other = "Console" if current == "Timeline" else "Timeline"
        ox, oy, ow, oh = report[other]
        plain = image.getpixel((round(ox + 4), round(oy + 3)))
        check(not near(plain, FACE[theme], 40), f"{name}-{theme}: the other segment has a face {plain}")
    # The first right slot starts 17 right of the centre.
    slot = image.getpixel((round(width / 2 + 18), 20))
    if name == "header-narrow":
        check(near(slot, BAR[theme]), f"{name}-{theme}: vents in a narrow window {slot}")
    else:
        check(near(slot, SLOT[theme], 6), f"{name}-{theme}: no vent slot at the centre {slot}")


def check_update(image, theme, name, place):
    report = place["report"]
    if name == "update-same":
        check(report is None, f"{name}-{theme}: the window shows for the running version")
        return
    check(report is not None, f"{name}-{theme}: no Software Update window")
    if report is None:
        return
    check(report["version"] == "1.3.0", f"{name}-{theme}: version {report['version']}")
    wx, wy, ww, wh = report["window"]
    check(ww >= 640 and wh >= 540, f"{name}-{theme}: window {ww} x {wh}")
    x, y, w, h = report["install"]
    check((round(w), round(h)) == (150, 32), f"{name}-{theme}: Install Update is {w} x {h}")
    fill = image.getpixel((round(x + 6), round(y + h / 2)))
    check(near(fill, FACE[theme], 4), f"{name}-{theme}: Install Update fill {fill}, expected {FACE[theme]}")
    lx, ly, lw, lh = report["later"]
    check(round(x - (lx + lw)) == 12 and round(lw) == 160, f"{name}-{theme}: Remind Me Later at {report['later']}")


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=110)
    geometry = json.loads((out / "geometry.json").read_text())
    regold = os.environ.get("DAVUD_REGOLD") is not None
    for theme in ("light", "dark"):
        for name in NAMES:
            image = Image.open(out / f"{name}-{theme}.ppm").convert("RGB")
            place = geometry[theme].get(name, {})
            if name.startswith("splash-"):
                check(place.get("showing"), f"{name}-{theme}: the frozen splash went away")
                check_splash(image, theme, name.split("-", 1)[1])
            elif name.startswith("header-"):
                image = image.crop((0, 0, image.size[0], 40))
                check_header(image, theme, name, place)
            elif name.startswith("update-"):
                check_update(image, theme, name, place)
            failure = goldens.against_golden(image, f"{name}-{theme}", GOLDEN, out, regold, FUZZ, CHANGED_SHARE)
            if failure:
                failures.append(failure)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
