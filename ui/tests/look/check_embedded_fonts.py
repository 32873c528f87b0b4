#!/usr/bin/python3
"""fontTools reads the UI's embedded typefaces: the brand subset holds the
brand letters, the middle dot and the bar at U+E000 and no digits; the
hand-lettered face is whole. Their licences lie beside them."""
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

folder = Path(sys.argv[1])
brand = TTFont(folder / "brand.ttf")
cmap = brand.getBestCmap()
for char in "DAVUD FREE Davud Free\u00b7\ue000":
    assert ord(char) in cmap, f"brand face lacks U+{ord(char):04X}"
assert not any(ord("0") <= c <= ord("9") for c in cmap), "brand face holds digits"
bar = brand["glyf"][cmap[0xE000]]
assert (bar.xMin, bar.yMin, bar.xMax, bar.yMax) == (778, 352, 1398, 512), "the bar glyph is not the bar"
assert brand["head"].unitsPerEm == 2048

hand = TTFont(folder / "hand.ttf")
hand_cmap = hand.getBestCmap()
assert hand["name"].getDebugName(1) == "Permanent Marker", hand["name"].getDebugName(1)
assert all(ord(c) in hand_cmap for c in "ABCXYZabcxyz0123456789!?&"), "hand face is not whole"

for licence in ("Michroma-LICENSE.txt", "PermanentMarker-LICENSE.txt"):
    assert (folder / licence).stat().st_size > 1000, licence
print("embedded fonts ok")
