#!/usr/bin/env python3
"""Draws the list panels, Project Info, About, the NoteGrid, the Score Editor and the Articulations window in
both themes and checks their colours where the layout puts them, read back by PIL: About's art where the card
shows it (against the embedded picture itself), the treble clef's inked box on the treble staff, the
Articulations window's muted line and its rows. About, the Score Editor and the Articulations window are also
held against the pictures checked in under golden/ (a pixel counts as changed when a channel moves by more than
FUZZ; a small share may change). With DAVUD_REGOLD=1 in the environment the golden pictures are written anew
instead; look at them before committing.

usage: check_panels.py PANELS_SHOTS OUT_DIR ABOUT_ART_PNG"""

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
MUTED = {"light": (68, 70, 76), "dark": (138, 144, 158)}
INK = (20, 20, 24)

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


def near(got, want, tolerance):
    return all(abs(g - w) <= tolerance for g, w in zip(got[:3], want))


def count(image, box, want, tolerance=6):
    region = image.crop(tuple(round(v) for v in box))
    return sum(1 for p in region.getdata() if near(p, want, tolerance))


def inked_box(image, box, limit=110):
    """The box around the dark pixels (every channel at most `limit`) in `box`,
    leaving out rows dark nearly all across (lines running through), or None."""
    left, top = round(box[0]), round(box[1])
    region = image.crop(tuple(round(v) for v in box))
    xs, ys = [], []
    for row in range(region.height):
        dark = [x for x in range(region.width) if max(region.getpixel((x, row))[:3]) <= limit]
        if len(dark) >= 0.8 * region.width:
            continue
        xs.extend(dark)
        ys.extend([row] * len(dark))
    if not xs:
        return None
    return (left + min(xs), top + min(ys), left + max(xs) + 1, top + max(ys) + 1)


def check_about_art(img, theme, L, T, art):
    """The card shows the art scaled to it: its glow and its level bars where
    the picture has them, the near-black card elsewhere; its corners rounded."""
    scale = art.width / 760
    for name, (u, v) in {"glow": (590, 200), "bars": (560, 408), "traces": (700, 230), "dark side": (60, 60)}.items():
        want = art.getpixel((round(u * scale), round(v * scale)))[:3]
        expect(img, f"{theme} about art {name}", L + u, T + v, want, 14)
    # Not the plain card: the glow stands out of the card's own fill.
    glow = img.getpixel((round(L + 590), round(T + 200)))[:3]
    if sum(glow) < sum((1, 2, 4)) + 40:
        failures.append(f"{theme} about art: the glow {glow} is the bare card")


def check_clef(img, theme, x, y):
    """The treble clef's ink fills a tall narrow box centred on the treble
    staff's middle line at (x + 22, y0 - 36); a stand-in glyph would be about
    as tall as a letter."""
    middle_c = y + 115
    box = inked_box(img, (x + 12, middle_c - 72, x + 34, middle_c - 2))
    if box is None:
        failures.append(f"{theme} treble clef: no ink left of the notes")
        return
    width, height = box[2] - box[0], box[3] - box[1]
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    # The staff lines cross the box; the clef is what reaches above the top line and below the bottom one.
    if height < 38 or width < 10 or width > 20:
        failures.append(f"{theme} treble clef: inked box {width} x {height}, expected about 14 x 39")
    if abs(cx - (x + 22)) > 2.5 or abs(cy - (middle_c - 36)) > 2.5:
        failures.append(f"{theme} treble clef: centred on ({cx}, {cy}), expected ({x + 22}, {middle_c - 36})")


def check_articulations(img, theme, window, controls):
    L, T, W, H = window
    # The explaining line in the muted colour above the first row.
    first = controls["Articulation 1"]
    line = (L + 4, T + 20, L + W - 4, first[1] - 2)
    if count(img, line, MUTED[theme], 10) < 40:
        failures.append(f"{theme} articulations: too little text of the muted colour {MUTED[theme]} above the rows")
    # Rows one under the other, name fields 170 points wide, the key beside the name, the remove button beside that.
    for row in (1, 2, 3):
        name, key, remove = (controls[f"{kind} {row}"] for kind in ("Articulation", "Key", "Remove"))
        if abs((name[2] - name[0]) - 170) > 0.5:
            failures.append(f"{theme} articulations: name field {row} is {name[2] - name[0]} wide")
        if not (name[2] <= key[0] and key[2] <= remove[0] and abs(name[1] - key[1]) < 1):
            failures.append(f"{theme} articulations: row {row} out of order: {name}, {key}, {remove}")
        if row > 1 and controls[f"Articulation {row - 1}"][3] > name[1]:
            failures.append(f"{theme} articulations: row {row} overlaps the row above")
    add, cancel, done = controls["Add Articulation"], controls["Cancel"], controls["Done"]
    if not (add[2] < cancel[0] and cancel[2] < done[0] and add[1] > controls["Articulation 3"][3]):
        failures.append(f"{theme} articulations: Add, Cancel and Done out of place: {add}, {cancel}, {done}")
    # Done ends the row at the window's right, inside its padding.
    if abs(done[2] - (L + W)) > 16:
        failures.append(f"{theme} articulations: Done ends at {done[2]}, the window at {L + W}")


def compare(name, image, out, regold):
    failure = goldens.against_golden(image, name, GOLDEN, out, regold, FUZZ, CHANGED_SHARE)
    if failure:
        failures.append(failure)


def main():
    exe, out, art_path = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    subprocess.run([exe, str(out)], check=True, timeout=90)
    all_geometry = json.loads((out / "geometry.json").read_text())
    art = Image.open(art_path).convert("RGB")
    regold = os.environ.get("DAVUD_REGOLD") is not None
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
        check_about_art(img, theme, L, T, art)
        compare(f"about-{theme}", img.crop((round(L), round(T), round(L + W), round(T + H))), out, regold)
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
        check_clef(img, theme, x, y)
        compare(f"score-{theme}", img.crop((round(x), round(y), round(x + 600), round(y + 230))), out, regold)

        # Articulations: the muted line, the rows and the buttons where the layout puts them.
        img = shot("articulations")
        window = geometry["articulations"]["Articulations: Keys"]
        check_articulations(img, theme, window, geometry["articulations"]["controls"])
        L, T, W, H = window
        compare(f"articulations-{theme}", img.crop((round(L), round(T), round(L + W), round(T + H))), out, regold)
    if failures:
        print("\n".join(failures))
        return 1
    print("panels: all colours where expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
