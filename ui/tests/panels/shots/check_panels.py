#!/usr/bin/env python3
"""Draws the list panels, Project Info, About, the NoteGrid and the Score Editor in both themes and checks
their colours where the layout puts them, read back by PIL."""

import json
import subprocess
import sys
from pathlib import Path

from PIL import Image

ACCENT = {"light": (62, 116, 180), "dark": (120, 126, 255)}
HOLLOW = {"light": (204, 206, 210), "dark": (20, 21, 25)}
HEADER = {"light": (216, 218, 222), "dark": (26, 28, 33)}
GUTTER = {"light": (184, 186, 190), "dark": (38, 39, 45)}
SELECTED = {"light": (174, 196, 226), "dark": (42, 45, 84)}
DOT = {"light": (86, 89, 96), "dark": (120, 126, 255)}
TAG = {"light": (219, 221, 225), "dark": (41, 43, 48)}

failures = []


def over(colour, alpha, under):
    """A colour at `alpha`, stored premultiplied as the toolkit keeps it, laid
    over `under` by the renderer's alpha blending."""
    return tuple(round(round(c * alpha) * alpha + u * (1 - alpha)) for c, u in zip(colour, under))


def expect(image, name, x, y, want, tolerance=3):
    got = image.getpixel((round(x), round(y)))[:3]
    if any(abs(g - w) > tolerance for g, w in zip(got, want)):
        failures.append(f"{name} at ({round(x)}, {round(y)}): {got}, expected {tuple(want)}")


def expect_line(image, name, x, y):
    """A one-point ink line through (x, y) on the paper: it may fall between
    two pixel rows, so the darkest row beside y is at least half ink."""
    rows = [image.getpixel((round(x), round(y) + d))[:3] for d in (-1, 0, 1)]
    if max(min(rows, key=sum)) > 170:
        failures.append(f"{name} near ({round(x)}, {round(y)}): {rows}, expected ink")


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=90)
    all_geometry = json.loads((out / "geometry.json").read_text())
    for theme in ("light", "dark"):
        geometry = all_geometry[theme]
        def shot(view):
            return Image.open(out / f"{view}-{theme}.ppm").convert("RGB")

        # Undo History: five steps done, one undone; row 5 is where the project is.
        img = shot("history")
        x, y, w, h = geometry["history"]["undo_history_rows"]
        cy = lambda i: y + 26 * i + 13
        background = img.getpixel((round(x + 200), round(cy(9))))
        expect(img, f"{theme} current dot", x + 20 + 4, cy(5), ACCENT[theme])
        expect(img, f"{theme} white centre", x + 20, cy(5), (255, 255, 255), 40)
        expect(img, f"{theme} past dot", x + 20 + 2.5, cy(2), over(ACCENT[theme], 0.85, background))
        expect(img, f"{theme} future dot", x + 20, cy(6), HOLLOW[theme])
        expect(img, f"{theme} current row", x + 200, cy(5), over(ACCENT[theme], 0.22, background))

        # Markers: marker 1 is current, with the default badge colour and the Marker tag.
        img = shot("markers")
        x, y, w, h = geometry["markers"]["marker_rows"]
        background = img.getpixel((round(x + 300), round(y + 120)))
        expect(img, f"{theme} badge", x + 9, y + 15, (236, 196, 62))
        expect(img, f"{theme} current marker row", x + 200, y + 15, over(ACCENT[theme], 0.2, background))
        expect(img, f"{theme} kind tag", x + w - 90, y + 15, TAG[theme])

        # Tracks: header band, the gutter strip, the selected first track and its dot.
        img = shot("tracks")
        x, y, w, h = geometry["tracks"]["tracks_scroll"]
        expect(img, f"{theme} tracks header", x + 200, y - 11, HEADER[theme])
        expect(img, f"{theme} gutter strip", 260 - 8 - 5, y + 100, GUTTER[theme])
        expect(img, f"{theme} selected track", x + 150, y + 8, SELECTED[theme])
        expect(img, f"{theme} shown dot", x + 10, y + 8.5, DOT[theme], 12)
        gx, gy, gw, gh = geometry["tracks"]["groups_scroll"]
        expect(img, f"{theme} groups header", gx + 200, gy - 11, HEADER[theme])

        # Clip Library: the file's grey swatch and the selected clip's row.
        img = shot("clips")
        x, y, w, h = geometry["clips"]["clips_scroll"]
        expect(img, f"{theme} clips header", x + 200, 8 + 11, HEADER[theme])
        expect(img, f"{theme} file swatch", x + 10, y + 8, (150, 150, 150))
        pitch = (y + 8 + 17 + 4) - (y + 8)
        expect(img, f"{theme} selected clip", x + 200, y + pitch + 8, SELECTED[theme])

        # Project Info: the light card in both themes, the current tab's underline, the rule.
        img = shot("info")
        L, T, W, H = geometry["info"]["Project Info###"]
        bx, by, bw, bh = geometry["info"]["project_info_body"]
        expect(img, f"{theme} info card", L + 14, T + 14, (252, 252, 253))
        expect(img, f"{theme} current tab underline", bx + 10, by - 16 - 2, (24, 26, 32), 8)
        expect(img, f"{theme} footer rule", bx + 100, by + bh + 14, (228, 230, 235))

        # About: the near-black card, its rule and the close cross.
        img = shot("about")
        L, T, W, H = geometry["about"]["About DAVUD STUDIO###"]
        card = (1, 2, 4)
        expect(img, f"{theme} about card", L + 100, T + 100, card)
        expect(img, f"{theme} about rule", L + 200, T + 304, over((255, 255, 255), 25 / 255, card), 4)
        expect(img, f"{theme} about close", L + W - 26 + 3, T + 26 + 3, over((255, 255, 255), 153 / 255, card), 30)
        # NoteGrid: 0..700 x 0..460, a 648-point grid from x 48 and y 22 over
        # 15,360 ticks; pitches 60..64 centred, so C3's row starts at y 220.
        img = shot("notegrid")
        ppt = 648 / 15360
        row_top = lambda pitch: 22 + 9 * (127 - pitch) - (127 - 20 - 62) * 9
        expect(img, f"{theme} selected note", 48 + 480 * ppt, row_top(60) + 4.5, (255, 255, 255))
        expect(img, f"{theme} black key row", 397, row_top(61) + 4.5, (30, 30, 32))
        expect(img, f"{theme} white key row", 397, row_top(62) + 4.5, (40, 40, 42))
        expect(img, f"{theme} grid and lane gap", 300, 394, HOLLOW[theme])
        expect(img, f"{theme} velocity lane", 600, 430, (28, 28, 30))
        expect(img, f"{theme} selected stem", 48 + 1, 455, (255, 255, 255), 40)

        # Score Editor: the paper, a staff line, and C3's filled head on middle C.
        img = shot("score")
        x, y, w, h = geometry["score"]["score_scroll"]
        middle_c = y + 115
        expect(img, f"{theme} score paper", x + 300, y + 30, (246, 243, 236))
        expect(img, f"{theme} note head", x + 70, middle_c, (20, 20, 24), 40)
        # One-point lines may fall between two pixel rows: the darker of them.
        expect_line(img, f"{theme} staff line", x + 300, middle_c - 12)
        expect_line(img, f"{theme} ledger line", x + 70 - 6, middle_c)
    if failures:
        print("\n".join(failures))
        return 1
    print("panels: all colours where expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
