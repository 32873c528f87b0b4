#!/usr/bin/env python3
"""Compares the plug-in view in a screenshot of the host's editor window with
SULM II's own snapshot of its panel at the same scale.

Usage: our_host_screen_check.py SCREEN.png SNAPSHOT.png X Y W H VIEW.png, with
(X, Y, W, H) the plug-in view on the screen; the view is written to VIEW.png
for further checks. The snapshot's transparent parts are laid on the editor's
own background (#08090B), as on screen. Prints "ok", or the faults and exits 1.
"""
import sys

from PIL import Image, ImageChops, ImageStat

shot = Image.open(sys.argv[1]).convert("RGB")
snap = Image.open(sys.argv[2]).convert("RGBA")
x, y, w, h = map(int, sys.argv[3:7])
view = shot.crop((x, y, x + w, y + h))
view.save(sys.argv[7])

faults = []
if snap.size != (w, h):
    faults.append(f"snapshot {snap.size[0]}x{snap.size[1]}, view {w}x{h}")
    snap = snap.resize((w, h), Image.BILINEAR)
backed = Image.new("RGBA", snap.size, (0x08, 0x09, 0x0B, 255))
backed.alpha_composite(snap)
difference = sum(ImageStat.Stat(ImageChops.difference(view, backed.convert("RGB"))).mean) / 3.0
spread = sum(ImageStat.Stat(view).stddev) / 3.0
# Equal pictures but for text antialiasing and the plate's dust.
if difference > 4.0:
    faults.append(f"the view differs from the snapshot by {difference:.2f} on average")
# A panel, not a flat fill.
if spread < 12.0:
    faults.append(f"the view is nearly flat (spread {spread:.2f})")
if faults:
    print("\n".join(faults))
    sys.exit(1)
print("ok")
