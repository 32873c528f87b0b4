#!/usr/bin/env python3
"""Makes a tone with sox and a movie with ffmpeg, draws the audio editor and
a video lane on them in both themes, and checks each picture, read back by
PIL: by its pixels (the selection and its edges, the cursor line, the cut
notice, the +6 dB preview of the volume popup, the Fade In preview, the film
strip's tile edges) and as a whole against the one checked in under golden/
(a pixel counts as changed when a channel moves by more than FUZZ; a small
share may change). With DAVUD_REGOLD=1 in the environment the pictures under
golden/ are written anew instead; look at them before committing them."""

import json
import math
import os
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageChops

FUZZ = 24
CHANGED_SHARE = 0.004
GOLDEN = Path(__file__).resolve().parent.parent / "golden"
WAVE = (52, 184, 124)
WAVE_SELECTED = (14, 92, 56)
SELECTION = (240, 242, 240)
EDGE = (235, 235, 235)
CURSOR = (210, 210, 210)
FADE_END = (214, 236, 224)
NOTICE = (255, 196, 64)
LANE = (60, 62, 66)
PLACEHOLDER = (24, 24, 26)

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def near(got, want, tolerance=40):
    return sum(abs(g - w) for g, w in zip(got[:3], want)) <= tolerance


def column_count(image, x, top, bottom, colour, tolerance=40):
    """How many pixels of column x between top and bottom look like colour."""
    x = int(x)
    return sum(1 for y in range(int(top), int(bottom)) if near(image.getpixel((x, y)), colour, tolerance))


def brightness(image, x, top, bottom):
    x = int(x)
    return sum(sum(image.getpixel((x, y))[:3]) for y in range(int(top), int(bottom))) / max(1, int(bottom) - int(top))


def changed_pixels(a, b):
    diff = ImageChops.difference(a, b).split()
    mask = None
    for channel in diff:
        over = channel.point(lambda v: 255 if v > FUZZ else 0)
        mask = over if mask is None else ImageChops.lighter(mask, over)
    return sum(1 for v in mask.getdata() if v)


def against_golden(name, shot, out, regold):
    golden = GOLDEN / f"{name}.png"
    if regold:
        GOLDEN.mkdir(parents=True, exist_ok=True)
        shot.save(golden)
        return
    if not golden.exists():
        failures.append(f"{golden} is missing: run once with DAVUD_REGOLD=1")
        return
    expected = Image.open(golden).convert("RGB")
    if expected.size != shot.size:
        failures.append(f"{name}: {shot.size} against the golden {expected.size}: the layout moved")
        shot.save(out / f"seen-{name}.png")
        return
    differ = changed_pixels(shot, expected)
    allowed = int(CHANGED_SHARE * shot.size[0] * shot.size[1])
    if differ > allowed:
        seen = out / f"seen-{name}.png"
        shot.save(seen)
        failures.append(f"{name}: {differ} pixels differ (allowed {allowed}); this run's picture: {seen}")


def check_editor(theme, place, pictures):
    left, top, right, bottom = place["area"]
    clip_start, clip_end = place["clip"]
    clip_width = clip_end - clip_start
    outside = clip_start + 0.125 * clip_width  # left of the selection
    rest_top, rest_bottom = top + 6, bottom - 6

    shot = pictures["selection"]
    s0, s1 = place["selection"]
    mid = (s0 + s1) / 2
    check(near(shot.getpixel((int(mid), int(top) + 2)), SELECTION, 6),
          f"{theme}: the selection's fill at its middle, {shot.getpixel((int(mid), int(top) + 2))}")
    check(column_count(shot, mid, rest_top, rest_bottom, WAVE_SELECTED) > 10,
          f"{theme}: the selected tone is drawn dark green inside the selection")
    for edge in (s0, s1):
        seen = max(column_count(shot, x, top + 2, bottom - 2, EDGE, 12) for x in (edge - 1, edge, edge + 1))
        check(seen > 0.9 * (bottom - top - 4), f"{theme}: the selection edge at x {edge:.1f} ({seen} pixels)")
    at_rest = column_count(shot, outside, rest_top, rest_bottom, WAVE)
    check(at_rest > 10, f"{theme}: the tone's green waveform outside the selection")

    shot = pictures["cursor"]
    cursor = place["cursor"]
    seen = max(column_count(shot, x, top + 2, bottom - 2, CURSOR, 12) for x in (cursor - 1, cursor, cursor + 1))
    check(seen > 0.9 * (bottom - top - 4), f"{theme}: the cursor line at x {cursor:.1f} ({seen} pixels)")
    check(not near(shot.getpixel((int(mid), int(top) + 2)), SELECTION, 6), f"{theme}: no selection around the cursor")

    shot = pictures["notice"]
    nx, ny = place["notice"]
    check(near(shot.getpixel((int(nx), int(ny))), NOTICE, 6),
          f"{theme}: the amber cut notice over the volume key, {shot.getpixel((int(nx), int(ny)))}")
    check(not near(pictures["selection"].getpixel((int(nx), int(ny))), NOTICE, 6), f"{theme}: no notice before a cut")

    shot = pictures["volume"]
    louder = column_count(shot, outside, rest_top, rest_bottom, WAVE)
    # The tone at -6 dBFS drawn 6 dB louder: twice as tall.
    check(louder > 1.6 * at_rest, f"{theme}: +6 dB previewed on the whole clip: {louder} rows against {at_rest}")
    cap_x, cap_y = place["volume"]
    # The fader's light grey cap held 17.5 points up (+6 dB), seen nowhere
    # there while the popup is closed (no selection, no cursor).
    def grey_cap(image):
        return sum(1 for x in range(int(cap_x) - 8, int(cap_x) + 9) for y in range(int(cap_y - 24), int(cap_y - 11))
                   if sum(image.getpixel((x, y))) > 450 and max(image.getpixel((x, y))) - min(image.getpixel((x, y))) < 30)
    check(grey_cap(shot) > 20, f"{theme}: the fader's grey cap held at +6 dB ({grey_cap(shot)} pixels)")
    check(grey_cap(pictures["notice"]) == 0, f"{theme}: no cap while the popup is closed")
    # The popup's frame over the black page, just below the volume key.
    frame = (int(cap_x - 25), int(cap_y - 87 - 8 + 3))
    check(sum(shot.getpixel(frame)) > 30, f"{theme}: the popup's frame at {frame}, {shot.getpixel(frame)}")
    check(sum(pictures["notice"].getpixel(frame)) == 0, f"{theme}: the page is black there while the popup is closed")

    shot = pictures["fade"]
    fade = place["fade"]
    seen = max(column_count(shot, x, top + 2, bottom - 2, FADE_END, 30) for x in (fade - 1, fade, fade + 1))
    check(seen > 0.8 * (bottom - top - 4), f"{theme}: the fade's moving end at x {fade:.1f} ({seen} pixels)")
    early = clip_start + 0.04 * clip_width
    faded = column_count(shot, early, rest_top, rest_bottom, WAVE)
    full = column_count(pictures["cursor"], early, rest_top, rest_bottom, WAVE)
    check(faded < 0.7 * full, f"{theme}: the waveform already shows the fade near the clip start ({faded} vs {full})")
    check(place.get("status") == "Fade In applied", f"{theme}: letting go printed the fade: {place.get('status')}")


def check_lane(theme, place, shot):
    check(place["ready"], f"{theme}: every thumbnail of the strip arrived")
    top, bottom = place["strip"]
    inner_left, inner_right = place["clip"]
    tiles = place["tiles"]
    check(len(tiles) >= 5, f"{theme}: the clip is laid out in tiles: {len(tiles)}")
    middle = int((top + bottom) / 2)
    # ffmpeg's test picture has a black left and a white right edge above
    # its colour band: each tile's picture starts at the tile's left, right
    # after the previous picture's white edge.
    upper = top + 0.6 * (bottom - top)
    for j, (tile_left, tile_right, seconds) in enumerate(tiles):
        x = math.floor(tile_left)
        left_of_picture = brightness(shot, x + 2, top + 4, upper)
        check(left_of_picture < 120, f"{theme}: the picture's black left edge at the tile's left {tile_left:.1f} "
              f"({left_of_picture:.0f})")
        if j > 0:
            before = brightness(shot, x - 2, top + 4, upper)
            check(before > 500, f"{theme}: the previous picture's white right edge before {tile_left:.1f} ({before:.0f})")
        centre = shot.getpixel((int((tile_left + tile_right) / 2), middle))
        check(not near(centre, PLACEHOLDER, 3), f"{theme}: the tile at {seconds:.3f} s shows a picture")
    check(near(shot.getpixel((int(inner_right) + 4, middle)), LANE, 3), f"{theme}: nothing is drawn past the clip")
    check(near(shot.getpixel((int(inner_left) - 4, middle)), LANE, 3), f"{theme}: nothing is drawn before the clip")


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    tone = out / "tone.f32"
    movie = out / "film.mp4"
    # One second of 440 Hz at -6 dBFS in both channels; two seconds of
    # ffmpeg's test picture at 25 pictures a second, 16:9.
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-t", "f32", str(tone), "synth", "1", "sine", "440",
                    "vol", "-6dB"], check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=320x180:rate=25", "-frames:v", "50", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                    str(movie)], check=True)
    subprocess.run([exe, str(out), str(tone), str(movie)], check=True, timeout=200)
    geometry = json.loads((out / "geometry.json").read_text())
    regold = os.environ.get("DAVUD_REGOLD") is not None
    for theme in ("light", "dark"):
        pictures = {}
        for scene in ("selection", "cursor", "notice", "volume", "fade"):
            pictures[scene] = Image.open(out / f"{scene}-{theme}.ppm").convert("RGB")
            against_golden(f"editor-{scene}-{theme}", pictures[scene], out, regold)
        check_editor(theme, geometry[theme], pictures)
        lane = geometry[theme]["lane"]
        shot = Image.open(out / f"lane-{theme}.ppm").convert("RGB")
        check_lane(theme, lane, shot)
        # The lane's own rectangle, a little wider.
        against_golden(f"lane-{theme}", shot.crop((30, 290, 1170, 382)), out, regold)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
