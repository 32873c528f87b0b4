#!/usr/bin/env python3
"""Compares the editor area of a screenshot with VEK's own picture of itself.

Arguments: screenshot.png snapshot.png top width height
The snapshot (the editor's full-size picture) is scaled to width x height and
compared with the screenshot's pixels from row `top` on, as far as the screen
reaches. Prints "difference=<mean absolute difference> spread=<standard
deviation of the screenshot's area>", both over all three channels (0..255).
"""
import sys

from PIL import Image, ImageChops, ImageStat


def main() -> int:
    shot_path, snap_path, top, width, height = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])
    shot = Image.open(shot_path).convert("RGB")
    snap = Image.open(snap_path).convert("RGB").resize((width, height), Image.BILINEAR)
    visible_w = min(width, shot.width)
    visible_h = min(height, shot.height - top)
    if visible_w <= 0 or visible_h <= 0:
        print("difference=255 spread=0")
        return 0
    area = shot.crop((0, top, visible_w, top + visible_h))
    expected = snap.crop((0, 0, visible_w, visible_h))
    difference = sum(ImageStat.Stat(ImageChops.difference(area, expected)).mean) / 3.0
    spread = sum(ImageStat.Stat(area).stddev) / 3.0
    print(f"difference={difference:.3f} spread={spread:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
