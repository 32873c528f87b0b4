#!/usr/bin/env python3
"""Judges an editor snapshot with PIL.

Usage: snapshot_check.py SNAPSHOT.png FRAMES.zip LAYOUT.json EXPECTED.json
EXPECTED.json: {"frames": {control id: frame index}, "meters": [lit left, lit right]}
Every control's rectangle in the snapshot must be closest to the frame its
value calls for among all of that control's frames; each output meter must show
the given number of lit segments from the bottom. Prints one line per fault.
"""
import io
import json
import sys
import zipfile

from PIL import Image, ImageChops, ImageStat


def difference(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean)


def main():
    snapshot = Image.open(sys.argv[1]).convert("RGB")
    archive = zipfile.ZipFile(sys.argv[2])
    layout = json.load(open(sys.argv[3]))
    expected = json.load(open(sys.argv[4]))
    faults = []
    if snapshot.size != (layout["width"], layout["height"]):
        faults.append(f"snapshot is {snapshot.size}")

    rects = {}
    for group in ("knobs", "buttons", "pilots"):
        for item in layout[group]:
            rects[item["id"]] = item["rect"]
    names = archive.namelist()
    for control, want in expected["frames"].items():
        x, y, w, h = rects[control]
        crop = snapshot.crop((x, y, x + w, y + h))
        scores = {}
        for name in names:
            if name.startswith(control + "/"):
                frame = Image.open(io.BytesIO(archive.read(name))).convert("RGB")
                scores[int(name.split("/")[1][:-4])] = difference(crop, frame)
        best = min(scores, key=scores.get)
        if best != want:
            faults.append(f"{control}: shows frame {best}, expected {want}")

    for side, rect in enumerate(layout["meters"]):
        x, y, w, h = rect
        lit = 0
        pattern = []
        for i in range(16):
            cy = int(y + h - (i + 0.5) * h / 16 - 1)
            r, g, b = snapshot.getpixel((int(x + w / 2), cy))
            on = b > 150
            pattern.append("1" if on else "0")
            lit += on
        if lit != expected["meters"][side] or "01" in "".join(pattern):
            faults.append(f"meter {side}: lit pattern {''.join(pattern)} (bottom first), expected {expected['meters'][side]} lit")

    for fault in faults:
        print(fault)
    print(f"checked {len(expected['frames'])} controls and 2 meters")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
