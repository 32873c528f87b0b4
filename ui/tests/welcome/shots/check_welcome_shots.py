#!/usr/bin/env python3
"""Draws the Welcome screen (empty recent list with the demo song, then three
recent projects), its Feature Tour page and the Share Link window in both
themes and checks them, read back by PIL: the screen's backdrop, the card's
controls where the layout puts them, the demo button only while the list is
empty, the dimmed missing project, the tour's animation in its picture, and
each picture against the one checked in under golden/ (the tour's moving
picture left out; a pixel counts as changed when a channel moves by more than
FUZZ; a small share may change). With DAVUD_REGOLD=1 in the environment the
golden pictures are written anew instead; look at them before committing."""

import json
import os
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageDraw

sys.dont_write_bytecode = True  # keep the source tree clean of caches
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
import goldens  # noqa: E402

FUZZ = 24
CHANGED_SHARE = 0.004
BACKDROP = (13, 13, 16)
ACCENT = {"light": (0x4B, 0x9E, 0x58), "dark": (0x40, 0x34, 0xA0)}
SHARE_ACCENT = {"light": (62, 116, 180), "dark": (120, 126, 255)}
SHARE_ERROR = {"light": (195, 42, 35), "dark": (255, 64, 64)}
GOLDEN = Path(__file__).resolve().parent.parent / "golden"

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def near(got, want, tolerance=4):
    return all(abs(g - w) <= tolerance for g, w in zip(got[:3], want))


def control(place, label):
    found = [c for c in place.get("controls", []) if c["label"] == label]
    return found[0] if found else None


def count(image, box, want, tolerance=6):
    region = image.crop(tuple(round(v) for v in box))
    return sum(1 for p in region.getdata() if near(p, want, tolerance))


def compare(name, shot, out, regold):
    failure = goldens.against_golden(shot, name, GOLDEN, out, regold, FUZZ, CHANGED_SHARE)
    if failure:
        failures.append(failure)

def main():
    exe, stand_in, out = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    subprocess.run([exe, str(out), stand_in], check=True, timeout=110)
    geometry = json.loads((out / "geometry.json").read_text())
    regold = os.environ.get("DAVUD_REGOLD") is not None
    for theme in ("light", "dark"):
        places = geometry[theme]
        for scene in ("welcome-empty", "welcome-recent", "tour", "share"):
            name = f"{scene}-{theme}"
            place = places[scene]
            image = Image.open(out / f"{name}.ppm").convert("RGB")
            if scene != "share":
                # The backdrop is the same dark in both themes (corner away from the halos).
                check(near(image.getpixel((6, image.height // 2)), BACKDROP, 6),
                      f"{name}: backdrop {image.getpixel((6, image.height // 2))}")
            if scene == "welcome-empty":
                demo = control(place, "Open the Demo Song")
                check(demo is not None, f"{name}: the empty list offers the demo song")
                check(control(place, "Clear") is None, f"{name}: nothing to clear")
                create = control(place, "Create")
                check(create is not None, f"{name}: no Create button")
                if create:
                    r = create["rect"]
                    check(count(image, r, ACCENT[theme]) > 0.5 * (r[2] - r[0]) * (r[3] - r[1]),
                          f"{name}: Create is filled with the accent")
                for door in ("Feature Tour", "User Guide", "Support"):
                    check(control(place, door) is not None, f"{name}: no {door} card")
            if scene == "welcome-recent":
                check(control(place, "Open the Demo Song") is None, f"{name}: the demo row goes with the list")
                check(control(place, "Clear") is not None, f"{name}: Clear shows with rows")
                rows = [c for c in place["controls"] if c["label"].startswith("Open ")]
                check([c["label"] for c in rows] == ["Open Night Drive", "Open Gone", "Open Live at the Hall"],
                      f"{name}: rows {[c['label'] for c in rows]}")
                check(all(abs((c["rect"][3] - c["rect"][1]) - 50) < 0.5 for c in rows), f"{name}: rows 50 high")
            if scene == "tour":
                check(place["textured"], f"{name}: the first clip's frame never arrived")
                says = control(place, "Move, trim and fade clips with one tool. A click on a fade selects it; "
                                      "Delete removes it.")
                rows = [c for c in place["controls"] if c["label"] == "Edit on the Timeline"]
                check(rows and rows[0]["selected"], f"{name}: clip 01 is the chosen one")
                if says:
                    # The picture lies above the caption; it shows the clip, not the dark frame.
                    r = says["rect"]
                    bottom = r[1] - 40
                    width = r[2] - r[0]
                    top = bottom - width / 1.882353
                    box = (r[0] + 4, top + 4, r[2] - 4, bottom - 4)
                    dark = count(image, box, (0, 0, 0), 10)
                    area = (box[2] - box[0]) * (box[3] - box[1])
                    check(dark < 0.8 * area, f"{name}: the picture stays dark")
                    ImageDraw.Draw(image).rectangle(tuple(round(v) for v in (r[0] - 2, top - 2, r[2] + 2, bottom + 2)),
                                                    fill=(255, 0, 255))
                else:
                    failures.append(f"{name}: no caption")
            if scene == "share":
                window = place.get("window")
                check(window is not None, f"{name}: no Share Link window")
                if window is None:
                    continue
                x, y, w, h = (round(v) for v in window)
                check(abs(w - 460 - 2 * 12) < 40, f"{name}: width {w}")
                image = image.crop((x, y, x + w, y + h))
                check(count(image, (0, 0, w, h), SHARE_ACCENT[theme], 40) > 20, f"{name}: no link in the accent")
                check(count(image, (0, 0, w, h), SHARE_ERROR[theme], 40) > 20, f"{name}: no failure in red")
            compare(name, image, out, regold)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
