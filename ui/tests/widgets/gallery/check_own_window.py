#!/usr/bin/env python3
"""Opens a tool window in an OS window of its own (the widget gallery's "own"
mode) and asks the X server, through xwininfo, for the windows: the tool
window must be a second top-level window of 480 x 360 whose centre is the
main window's centre.

usage: check_own_window.py GALLERY_PROGRAM OUT_DIR
"""
import os
import re
import shutil
import subprocess
import sys

GEOMETRY = re.compile(r'^\s*(0x[0-9a-f]+) "([^"]*)":.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


def top_level_windows():
    if shutil.which("xwininfo") is None:
        sys.exit("xwininfo is missing (x11-utils)")
    text = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True).stdout
    windows = []
    for line in text.splitlines():
        m = GEOMETRY.match(line)
        if m:
            wid, name, w, h, _, _, x, y = m.groups()
            windows.append({"id": wid, "name": name, "w": int(w), "h": int(h), "x": int(x), "y": int(y)})
    return windows


def main():
    program, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    done = os.path.join(out_dir, "done")
    if os.path.exists(done):
        os.remove(done)
    gallery = subprocess.Popen([program, "own", out_dir], stdout=subprocess.PIPE, text=True)
    try:
        line = gallery.stdout.readline()
        if not line.startswith("ready"):
            sys.exit(f"the gallery did not come up: {line!r}")
        print(line.strip())
        windows = top_level_windows()
    finally:
        open(done, "w").close()
        gallery.wait(timeout=60)
    for w in windows:
        print(w)
    main = [w for w in windows if w["name"] == "widget gallery"]
    tool = [w for w in windows if w["name"] == "Loudness"]
    failures = []
    if len(main) != 1 or len(tool) != 1:
        sys.exit(f"wanted one main and one tool window, got {len(main)} and {len(tool)}")
    main, tool = main[0], tool[0]
    if (main["w"], main["h"]) != (1000, 700):
        failures.append(f"main window {main['w']}x{main['h']}")
    if (tool["w"], tool["h"]) != (480, 360):
        failures.append(f"tool window {tool['w']}x{tool['h']}, wanted 480x360")
    main_centre = (main["x"] + main["w"] / 2, main["y"] + main["h"] / 2)
    tool_centre = (tool["x"] + tool["w"] / 2, tool["y"] + tool["h"] / 2)
    if abs(main_centre[0] - tool_centre[0]) > 1 or abs(main_centre[1] - tool_centre[1]) > 1:
        failures.append(f"tool window centred at {tool_centre}, main window at {main_centre}")
    if gallery.returncode != 0:
        failures.append(f"gallery exit status {gallery.returncode}")
    for f in failures:
        print("FAIL", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
