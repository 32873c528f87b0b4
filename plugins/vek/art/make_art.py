#!/usr/bin/env python3
"""Draws VEK's face: the 2400x800 background, the 1,063 control frames (stored
uncompressed in a zip), the layout document, and unpacks the typeface.

Usage: make_art.py FONT_PACKAGE.tgz OUTPUT_DIR

Everything is deterministic: the same inputs give the same bytes.
"""
import io
import json
import math
import os
import sys
import tarfile
import zipfile

import cairo
from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 2400, 800
KNOB_FRAMES = 61
FONT_MEMBER = "package/500Medium/Poppins_500Medium.ttf"
LICENCE_MEMBER = "package/LICENSE_FONT"

# id, rect, numberRect, unitRect, valueRect, darkReadout
KNOBS = [
    ("hpfFreq", (204, 273, 162, 166), (239, 330, 92, 46), (250, 371, 70, 20), (240.72, 334.38, 88.56, 43.75), False),
    ("inputTrim", (199, 492, 172, 178), (234, 555, 102, 46), (246, 596, 78, 20), (236.06, 559.38, 97.89, 43.75), False),
    ("lowFreq", (442, 273, 161, 166), (476, 330, 93, 46), (487, 371, 71, 20), (478.22, 334.38, 88.56, 43.75), False),
    ("highFreq", (607, 273, 161, 166), (641, 330, 93, 46), (652, 371, 71, 20), (643.22, 334.38, 88.56, 43.75), False),
    ("lowGain", (442, 498, 161, 166), (476, 555, 93, 46), (487, 596, 71, 20), (478.22, 559.38, 88.56, 43.75), False),
    ("highGain", (607, 498, 161, 166), (641, 555, 93, 46), (652, 596, 71, 20), (643.22, 559.38, 88.56, 43.75), False),
    ("scHpf", (815, 279, 150, 155), (849, 330, 82, 46), (858, 371, 64, 20), (850.38, 334.38, 79.24, 43.75), False),
    ("release", (990, 279, 150, 155), (1024, 330, 82, 46), (1033, 371, 64, 20), (1025.38, 334.38, 79.24, 43.75), False),
    ("compBlend", (1169, 279, 150, 155), (1202, 330, 83, 46), (1212, 371, 63, 20), (1204.13, 334.38, 79.24, 43.75), False),
    ("threshold", (809, 498, 162, 166), (844, 555, 92, 46), (855, 596, 70, 20), (845.72, 559.38, 88.56, 43.75), False),
    ("makeup", (984, 498, 162, 166), (1019, 555, 92, 46), (1030, 596, 70, 20), (1020.72, 559.38, 88.56, 43.75), False),
    ("widthHpf", (1394, 273, 162, 166), (1429, 330, 92, 46), (1440, 371, 70, 20), (1430.72, 334.38, 88.56, 43.75), True),
    ("width", (1389, 492, 172, 178), (1424, 555, 102, 46), (1436, 596, 78, 20), (1426.06, 559.38, 97.89, 43.75), True),
    ("weight", (1632, 273, 161, 166), (1666, 330, 93, 46), (1677, 371, 71, 20), (1668.22, 334.38, 88.56, 43.75), False),
    ("sheen", (1827, 273, 161, 166), (1861, 330, 93, 46), (1872, 371, 71, 20), (1863.22, 334.38, 88.56, 43.75), False),
    ("density", (1674, 492, 172, 178), (1709, 555, 102, 46), (1721, 596, 78, 20), (1711.06, 559.38, 97.89, 43.75), False),
    ("outputTrim", (2090, 492, 173, 178), (2125, 555, 102, 46), (2137, 596, 78, 20), (2127.31, 559.38, 97.89, 43.75), True),
]

# Ranges and labels of the knobs' parameters: lo, hi, default, unit, skew, label.
KNOB_PARAMS = {
    "hpfFreq": (15, 100, 25, "Hz", 0.6, "HIGH PASS"),
    "inputTrim": (-12, 12, 0, "dB", 1, "INPUT"),
    "lowFreq": (30, 240, 110, "Hz", 0.55, "LOW FREQ"),
    "highFreq": (3000, 24000, 11000, "Hz", 0.65, "HIGH FREQ"),
    "lowGain": (-9, 9, 0, "dB", 1, "LOW"),
    "highGain": (-9, 9, 0, "dB", 1, "HIGH"),
    "scHpf": (20, 350, 100, "Hz", 0.5, "SC FILTER"),
    "release": (100, 1500, 400, "ms", 0.5, "RELEASE"),
    "compBlend": (0, 1, 1, "%", 1, "BLEND"),
    "threshold": (0, 24, 12, "dBu", 1, "THRESHOLD"),
    "makeup": (0, 20, 0, "dB", 1, "MAKEUP"),
    "widthHpf": (50, 800, 150, "Hz", 0.5, "FOCUS"),
    "width": (0, 1, 0, "%", 1, "WIDTH"),
    "weight": (0, 1, 0, "%", 1, "WEIGHT"),
    "sheen": (0, 1, 0, "%", 1, "SHEEN"),
    "density": (0, 1, 0, "%", 1, "DENSITY"),
    "outputTrim": (-12, 12, 0, "dB", 1, "OUTPUT"),
}

# id, rect, label, default on
KEYS = [
    ("hpfOn", (225, 672, 120, 68), "HPF", False),
    ("eqOn", (545, 672, 120, 68), "TONE", True),
    ("compOn", (1005, 672, 120, 68), "OPTO", True),
    ("widthOn", (1415, 672, 120, 68), "FIELD", True),
    ("fluxOn", (1700, 672, 120, 68), "FLUX", True),
    ("edgeOn", (1857, 558, 116, 69), "EDGE", False),
    ("ratio", (1170, 521, 147, 68), "RATIO", False),
    ("bypass", (1674, 141, 152, 68), "BYPASS", False),
]

PILOTS = [
    ("pilotInput", (856, 60, 48, 43), "INPUT"),
    ("pilotTone", (1014, 60, 47, 43), "TONE"),
    ("pilotOpto", (1171, 60, 48, 43), "OPTO"),
    ("pilotField", (1329, 60, 47, 43), "FIELD"),
    ("pilotFlux", (1486, 60, 48, 43), "FLUX"),
]

PRESET = (856.25, 159.38, 657.5, 31.25)
GR = (871.25, 470, 387.5, 12.5)
METERS = [(2115.62, 273.75, 8.75, 162.5), (2145.62, 273.75, 8.75, 162.5)]

# Section panels: x, y, w, h, title
SECTIONS = [
    (170, 235, 230, 525, "INPUT"),
    (420, 235, 370, 525, "TONE"),
    (795, 235, 540, 525, "OPTO DYNAMICS"),
    (1360, 235, 230, 525, "FIELD"),
    (1605, 235, 400, 525, "FLUX"),
    (2020, 235, 300, 525, "OUTPUT"),
]

ACCENT = (0.22, 0.62, 1.0)


class Fonts:
    def __init__(self, ttf_bytes):
        self.ttf = ttf_bytes
        self.cache = {}

    def get(self, size):
        if size not in self.cache:
            self.cache[size] = ImageFont.truetype(io.BytesIO(self.ttf), size)
        return self.cache[size]


def rounded(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def draw_background(fonts):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    face = cairo.LinearGradient(0, 0, 0, HEIGHT)
    face.add_color_stop_rgb(0, 0.13, 0.15, 0.17)
    face.add_color_stop_rgb(1, 0.07, 0.08, 0.09)
    ctx.set_source(face)
    ctx.paint()
    # fine horizontal brushing, from a fixed sequence
    state = 12345
    for y in range(0, HEIGHT, 2):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        shade = (state % 1000) / 1000.0
        ctx.set_source_rgba(1, 1, 1, 0.008 + 0.012 * shade)
        ctx.rectangle(0, y, WIDTH, 1)
        ctx.fill()
    # rack ears with screw holes
    for x in (0, WIDTH - 120):
        ctx.set_source_rgb(0.09, 0.10, 0.11)
        ctx.rectangle(x, 0, 120, HEIGHT)
        ctx.fill()
        for y in (90, HEIGHT - 90):
            ctx.set_source_rgb(0.02, 0.02, 0.02)
            rounded(ctx, x + 35, y - 14, 50, 28, 14)
            ctx.fill()
    # top strip: the pilot lamps' and preset's window
    ctx.set_source_rgb(0.05, 0.06, 0.07)
    rounded(ctx, 830, 40, 720, 170, 14)
    ctx.fill()
    ctx.set_source_rgb(0.03, 0.04, 0.05)
    rounded(ctx, PRESET[0] - 6, PRESET[1] - 4, PRESET[2] + 12, PRESET[3] + 8, 6)
    ctx.fill()
    # section panels
    for x, y, w, h, _ in SECTIONS:
        ctx.set_source_rgba(1, 1, 1, 0.035)
        rounded(ctx, x, y, w, h, 18)
        ctx.fill()
        ctx.set_source_rgba(1, 1, 1, 0.08)
        ctx.set_line_width(1.5)
        rounded(ctx, x + 0.75, y + 0.75, w - 1.5, h - 1.5, 18)
        ctx.stroke()
    # meter wells
    for x, y, w, h in METERS:
        ctx.set_source_rgb(0.02, 0.03, 0.04)
        rounded(ctx, x - 4, y - 4, w + 8, h + 8, 3)
        ctx.fill()
    ctx.set_source_rgb(0.02, 0.03, 0.04)
    rounded(ctx, GR[0] - 4, GR[1] - 4, GR[2] + 8, GR[3] + 8, 3)
    ctx.fill()

    image = Image.frombuffer("RGBA", (WIDTH, HEIGHT), bytes(surface.get_data()), "raw", "BGRA", 0, 1)
    image = image.copy()
    draw = ImageDraw.Draw(image)
    text = (190, 200, 210, 255)
    dim = (120, 130, 140, 255)
    draw.text((160, 52), "VEK", font=fonts.get(96), fill=(230, 236, 242, 255))
    draw.text((166, 160), "BRASK AUDIO  ·  STEREO COLOUR PROCESSOR", font=fonts.get(22), fill=dim)
    for x, y, w, _, title in SECTIONS:
        draw.text((x + w / 2, y + 22), title, font=fonts.get(22), fill=text, anchor="mm")
    for knob_id, rect, *_ in KNOBS:
        x, y, w, h = rect
        label = KNOB_PARAMS[knob_id][5]
        if y < 400:  # upper row: the name below the knob
            draw.text((x + w / 2, y + h + 4), label, font=fonts.get(18), fill=dim, anchor="mt")
        else:  # lower row: above it, clear of the keys (smaller under the reduction meter)
            size = 14 if GR[0] < x + w / 2 < GR[0] + GR[2] else 18
            draw.text((x + w / 2, y - 1), label, font=fonts.get(size), fill=dim, anchor="mb")
    for pilot_id, rect, label in PILOTS:
        x, y, w, h = rect
        draw.text((x + w + 10, y + h / 2), label, font=fonts.get(16), fill=dim, anchor="lm")
    draw.text((GR[0] - 10, GR[1] + GR[3] / 2), "GR", font=fonts.get(14), fill=dim, anchor="rm")
    draw.text((2135, 445), "L   R", font=fonts.get(16), fill=dim, anchor="mt")
    for db, frac in ((0, 0.0), (-12, 0.25), (-24, 0.5), (-36, 0.75), (-48, 1.0)):
        y = METERS[0][1] + frac * (METERS[0][3] - METERS[0][3] / 16)
        draw.text((2105, y + 5), str(db), font=fonts.get(12), fill=dim, anchor="rm")
    return image


def knob_frame(background, rect, frame, dark_centre):
    x, y, w, h = rect
    crop = background.crop((x, y, x + w, y + h)).convert("RGB")
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surface)
    ctx.set_source_surface(pil_to_surface(crop), 0, 0)
    ctx.paint()
    cx, cy = w / 2, h / 2
    radius = min(w, h) / 2 - 8
    start, sweep = math.radians(135), math.radians(270)
    position = start + sweep * frame / (KNOB_FRAMES - 1)
    # body
    body = cairo.RadialGradient(cx - radius * 0.3, cy - radius * 0.4, radius * 0.1, cx, cy, radius)
    body.add_color_stop_rgb(0, 0.30, 0.33, 0.36)
    body.add_color_stop_rgb(1, 0.10, 0.11, 0.12)
    ctx.set_source(body)
    ctx.arc(cx, cy, radius - 10, 0, 2 * math.pi)
    ctx.fill()
    # track and value arc
    ctx.set_line_width(6)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgb(0.05, 0.06, 0.07)
    ctx.arc(cx, cy, radius - 2, start, start + sweep)
    ctx.stroke()
    if frame > 0:
        ctx.set_source_rgb(*ACCENT)
        ctx.arc(cx, cy, radius - 2, start, position)
        ctx.stroke()
    # pointer on the rim
    px, py = cx + (radius - 18) * math.cos(position), cy + (radius - 18) * math.sin(position)
    ctx.set_source_rgb(0.92, 0.95, 0.98)
    ctx.arc(px, py, 5, 0, 2 * math.pi)
    ctx.fill()
    # readout window in the middle
    inner = radius * 0.62
    if dark_centre:
        ctx.set_source_rgb(0.80, 0.83, 0.86)
    else:
        ctx.set_source_rgb(0.04, 0.05, 0.06)
    ctx.arc(cx, cy, inner, 0, 2 * math.pi)
    ctx.fill()
    return surface_to_pil(surface, w, h)


def key_frame(background, rect, label, on, fonts, key_id):
    x, y, w, h = rect
    crop = background.crop((x, y, x + w, y + h)).convert("RGB")
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surface)
    ctx.set_source_surface(pil_to_surface(crop), 0, 0)
    ctx.paint()
    cap = cairo.LinearGradient(0, 4, 0, h - 4)
    cap.add_color_stop_rgb(0, 0.24, 0.26, 0.29)
    cap.add_color_stop_rgb(1, 0.12, 0.13, 0.15)
    ctx.set_source(cap)
    rounded(ctx, 4, 4, w - 8, h - 8, 8)
    ctx.fill()
    lamp = ACCENT if on else (0.10, 0.13, 0.16)
    ctx.set_source_rgb(*lamp)
    rounded(ctx, 14, h - 18, w - 28, 6, 3)
    ctx.fill()
    image = surface_to_pil(surface, w, h)
    draw = ImageDraw.Draw(image)
    if key_id == "ratio":
        label = "5:1" if on else "2:1"
    colour = (235, 242, 250) if on else (150, 160, 170)
    draw.text((w / 2, (h - 14) / 2), label, font=fonts.get(20), fill=colour, anchor="mm")
    return image


def lamp_frame(background, rect, lit):
    x, y, w, h = rect
    crop = background.crop((x, y, x + w, y + h)).convert("RGB")
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surface)
    ctx.set_source_surface(pil_to_surface(crop), 0, 0)
    ctx.paint()
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 6
    if lit:
        glow = cairo.RadialGradient(cx, cy, 1, cx, cy, r + 5)
        glow.add_color_stop_rgba(0, 0.75, 0.92, 1.0, 1.0)
        glow.add_color_stop_rgba(0.6, 0.22, 0.62, 1.0, 1.0)
        glow.add_color_stop_rgba(1, 0.22, 0.62, 1.0, 0.0)
        ctx.set_source(glow)
        ctx.arc(cx, cy, r + 5, 0, 2 * math.pi)
        ctx.fill()
    else:
        ctx.set_source_rgb(0.06, 0.09, 0.12)
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.fill()
    ctx.set_source_rgba(1, 1, 1, 0.15)
    ctx.set_line_width(1.5)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.stroke()
    return surface_to_pil(surface, w, h)


def pil_to_surface(image):
    rgba = image.convert("RGBA")
    data = bytearray(rgba.tobytes("raw", "BGRA"))
    return cairo.ImageSurface.create_for_data(data, cairo.FORMAT_ARGB32, rgba.width, rgba.height, rgba.width * 4)


def surface_to_pil(surface, w, h):
    surface.flush()
    stride = surface.get_stride()
    return Image.frombuffer("RGB", (w, h), bytes(surface.get_data()), "raw", "BGRX", stride, 1).copy()


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=False, compress_level=6)
    return out.getvalue()


def layout_document():
    knobs = []
    for knob_id, rect, number, unit, value, dark in KNOBS:
        lo, hi, default, unit_text, skew, label = KNOB_PARAMS[knob_id]
        x, y, w, h = rect
        knobs.append({
            "id": knob_id, "rect": list(rect), "numberRect": list(number), "unitRect": list(unit),
            "valueRect": list(value), "darkReadout": dark,
            "x": x + w / 2, "y": y + h / 2, "r": min(w, h) / 2, "lo": lo, "hi": hi, "default": default,
            "unit": unit_text, "skew": skew, "label": label, "center": [x + w / 2, y + h / 2],
            "frameCount": KNOB_FRAMES,
        })
    buttons = [{"id": key_id, "rect": list(rect), "x": rect[0], "y": rect[1], "w": rect[2], "label": label, "on": on}
               for key_id, rect, label, on in KEYS]
    pilots = [{"id": pilot_id, "rect": list(rect)} for pilot_id, rect, _ in PILOTS]
    return {
        "width": WIDTH, "height": HEIGHT, "controlAtlas": "release-1.0.0",
        "knobs": knobs, "buttons": buttons, "pilots": pilots,
        "preset": list(PRESET), "gr": list(GR), "meters": [list(m) for m in METERS],
    }


def main():
    package, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    with tarfile.open(package, "r:gz") as tar:
        ttf = tar.extractfile(FONT_MEMBER).read()
        licence = tar.extractfile(LICENCE_MEMBER).read()
    fonts = Fonts(ttf)

    background = draw_background(fonts)
    entries = []
    for knob_id, rect, _, _, _, dark in KNOBS:
        for frame in range(KNOB_FRAMES):
            entries.append((f"{knob_id}/{frame:02d}.png", knob_frame(background, rect, frame, dark)))
    for key_id, rect, label, _ in KEYS:
        for state in (0, 1):
            entries.append((f"{key_id}/{state:02d}.png", key_frame(background, rect, label, state == 1, fonts, key_id)))
    for pilot_id, rect, _ in PILOTS:
        for state in (0, 1):
            entries.append((f"{pilot_id}/{state:02d}.png", lamp_frame(background, rect, state == 1)))

    def write(name, data):
        path = os.path.join(out_dir, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)

    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", compression=zipfile.ZIP_STORED) as z:
        for name, image in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            z.writestr(info, png_bytes(image))
    write("frames.zip", archive.getvalue())
    write("background.png", png_bytes(background))
    write("layout.json", json.dumps(layout_document(), indent=1).encode("utf-8"))
    write("typeface.ttf", ttf)
    write("typeface-licence.txt", licence)


if __name__ == "__main__":
    main()
