#!/usr/bin/env python3
"""Draws the console's pictures and writes them with a C++ file that embeds
their bytes.

Pictures (sizes in pixels, all RGBA with straight alpha):
  knob_0.png .. knob_2.png  488 x 504: the low, mid and high EQ knobs
  knob_3.png                624 x 672: every other console knob
      Each sheet holds 8 x 7 cells; cells 0..50, row by row, show the knob
      from its minimum to its maximum: the pointer turns linearly from 150
      degrees left of straight up to 150 degrees right of it.
  key_0.png .. key_2.png    192 x 192: plain keys (grey, cream, black)
  key_3_off/on, key_4_off/on 192 x 192: the green and the red lamp keys
  plate.png                 512 x 1024: brushed metal, seamless both ways
  emblem.png                108 x 48: the maker's emblem, white on clear
  zenk6-panel.png           512 x 512: the Zenk6 panel's dark grain, seamless both ways
  zenk6-key.png             280 x 140: the Zenk6 key face (0.877 x 0.854 of it is the key)
  zenk6-lamp-amber/white/off 156 x 156: the sheen lamp lit amber, lit white and dark
  zenk6-knob.png            192 x 192: the Zenk6 knob body, 68 % of the picture wide
  zenk6-pointer.png         192 x 192: its pointer, pointing straight up, on clear

Everything is drawn at four times the size and scaled down, so edges are
smooth; the same input always gives the same bytes.

usage: make_console_art.py OUT_DIR OUT_CPP
"""
import io
import math
import os
import random
import sys

from PIL import Image, ImageDraw

SCALE = 4


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(x + (y - x) * t) for x, y in zip(a, b))


def disc(draw, cx, cy, r, fill):
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill)


def line(draw, x0, y0, x1, y1, width, fill):
    draw.line((x0, y0, x1, y1), fill=fill, width=max(1, int(round(width))))
    # Round ends.
    disc(draw, x0, y0, width / 2.0, fill)
    disc(draw, x1, y1, width / 2.0, fill)


def shrink(picture, size):
    return picture.resize(size, Image.LANCZOS)


# ---- knobs ---------------------------------------------------------------

KNOBS = [
    # cell size, knob centre as a part of the cell, radius as a part of the width, cap colour
    ((61, 72), (0.498, 0.429), 0.475, (52, 110, 200)),
    ((61, 72), (0.498, 0.429), 0.475, (52, 150, 84)),
    ((61, 72), (0.498, 0.429), 0.475, (196, 56, 48)),
    ((78, 96), (0.495, 0.430), 0.48, (182, 184, 190)),
]


def knob_cell(art, k):
    (w, h), (fx, fy), fr, cap = KNOBS[art]
    W, H = w * SCALE, h * SCALE
    cell = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(cell)
    cx, cy = fx * W, fy * H
    r = fr * W * 0.92  # the skirt stays inside the cell's edges
    # Drop shadow below the knob.
    for i in range(8, 0, -1):
        a = int(14 * (9 - i) / 8)
        disc(d, cx, cy + r * 0.16 + i * SCALE * 0.6, r + i * SCALE * 0.35, (0, 0, 0, a))
    # Skirt: a dark ring with a ribbed edge.
    disc(d, cx, cy, r, (18, 19, 22, 255))
    ribs = 36
    for i in range(ribs):
        t = 2 * math.pi * i / ribs
        g = 40 + 36 * (0.5 + 0.5 * math.cos(t + math.pi * 0.75))
        line(d, cx + 0.80 * r * math.cos(t), cy + 0.80 * r * math.sin(t),
             cx + 0.97 * r * math.cos(t), cy + 0.97 * r * math.sin(t), 1.2 * SCALE, (clamp(g), clamp(g), clamp(g + 4), 255))
    # Cap: a shaded disc in the cap colour with a soft highlight.
    q = 0.70 * r
    disc(d, cx, cy + 0.03 * r, q + 0.05 * r, (8, 8, 10, 255))
    steps = 24
    for i in range(steps):
        t = i / (steps - 1)
        rr = q * (1.0 - 0.55 * t)
        col = mix(mix(cap, (0, 0, 0), 0.25), mix(cap, (255, 255, 255), 0.22), t)
        disc(d, cx - 0.18 * q * t, cy - 0.22 * q * t, rr, col + (255,))
    # Pointer: 150 degrees either side of straight up over cells 0..50.
    angle = math.radians(-150 + 300 * k / 50.0)
    sx, sy = math.sin(angle), -math.cos(angle)
    line(d, cx + 0.12 * r * sx, cy + 0.12 * r * sy, cx + 0.93 * r * sx, cy + 0.93 * r * sy, 0.085 * r,
         (244, 244, 246, 255))
    return shrink(cell, (w, h))


def knob_sheet(art):
    (w, h) = KNOBS[art][0]
    sheet = Image.new("RGBA", (8 * w, 7 * h), (0, 0, 0, 0))
    for k in range(51):
        sheet.paste(knob_cell(art, k), ((k % 8) * w, (k // 8) * h))
    return sheet


# ---- keys ----------------------------------------------------------------

KEYS = {
    "key_0": ((112, 114, 120), False),
    "key_1": ((222, 214, 190), False),
    "key_2": ((34, 35, 38), False),
    "key_3_off": ((40, 78, 48), False),
    "key_3_on": ((70, 200, 96), True),
    "key_4_off": ((92, 34, 30), False),
    "key_4_on": ((236, 70, 52), True),
}


def rounded(draw, box, radius, fill):
    draw.rounded_rectangle(box, radius=radius, fill=fill)


def key_picture(colour, lit):
    S = 192 * SCALE
    # The face is 0.8444 / 1.06 of the picture, centred; a soft shadow and a
    # dark bezel fill the margin around it.
    face = 0.8444 / 1.06 * S
    m = (S - face) / 2
    rim = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    rd = ImageDraw.Draw(rim)
    for i in range(10, 0, -1):
        a = int(10 * (11 - i) / 10)
        grow = i * SCALE * 1.2
        rounded(rd, (m - grow, m - grow + 2 * SCALE, S - m + grow, S - m + grow + 2 * SCALE), 0.12 * face + grow,
                (0, 0, 0, a))
    rounded(rd, (m - 3 * SCALE, m - 3 * SCALE, S - m + 3 * SCALE, S - m + 3 * SCALE), 0.10 * face,
            (10, 10, 12, 255))
    # The face: a vertical gradient with a sheen over its upper left.
    top = mix(colour, (255, 255, 255), 0.28 if lit else 0.14)
    bottom = mix(colour, (0, 0, 0), 0.30)
    body = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    bd = ImageDraw.Draw(body)
    steps = 32
    band = face / steps
    for i in range(steps):
        y0 = m + i * band
        bd.rectangle((m, y0, S - m, y0 + band + 1), fill=mix(top, bottom, i / (steps - 1)) + (255,))
    sheen = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    ImageDraw.Draw(sheen).polygon([(m, m), (m + 0.7 * face, m), (m + 0.15 * face, S - m), (m, S - m)],
                                  fill=(255, 255, 255, 26))
    body = Image.alpha_composite(body, sheen)
    mask = Image.new("L", (S, S), 0)
    ImageDraw.Draw(mask).rounded_rectangle((m, m, S - m, S - m), radius=0.08 * face, fill=255)
    rim.paste(body, (0, 0), mask)
    return shrink(rim, (192, 192))


# ---- plate ---------------------------------------------------------------


def plate_picture():
    W, H = 512, 1024
    rng = random.Random(0x0C0FFEE)
    pic = Image.new("RGBA", (W, H), (0, 0, 0, 255))
    px = pic.load()
    # Periodic streaks along x (periods dividing the width, so the picture
    # repeats seamlessly), a random offset per row (rows repeat trivially).
    waves = [(rng.choice([1, 2, 4, 8, 16, 32, 64]), rng.uniform(0, 2 * math.pi), rng.uniform(1.0, 4.0))
             for _ in range(12)]
    columns = []
    for x in range(W):
        v = 0.0
        for period, phase, amp in waves:
            v += amp * math.sin(2 * math.pi * period * x / W + phase)
        columns.append(v)
    for y in range(H):
        row = rng.gauss(0.0, 5.0)
        shift = rng.randrange(W)
        for x in range(W):
            g = 164 + row + 0.6 * columns[(x + shift) % W] + rng.gauss(0.0, 2.2)
            px[x, y] = (clamp(g - 3), clamp(g - 1), clamp(g + 2), 255)
    return pic


# ---- emblem --------------------------------------------------------------


def emblem_picture():
    W, H = 108 * SCALE, 48 * SCALE
    pic = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(pic)
    white = (255, 255, 255, 255)
    # A rounded badge outline holding five level bars rising to the right
    # and a sweep under them.
    d.rounded_rectangle((2 * SCALE, 2 * SCALE, W - 2 * SCALE, H - 2 * SCALE), radius=10 * SCALE, outline=white,
                        width=3 * SCALE)
    for i, level in enumerate([0.35, 0.55, 0.75, 0.6, 0.9]):
        x0 = (14 + i * 11) * SCALE
        top = H - 12 * SCALE - level * 24 * SCALE
        d.rounded_rectangle((x0, top, x0 + 6 * SCALE, H - 12 * SCALE), radius=2 * SCALE, fill=white)
    points = []
    for i in range(33):
        t = i / 32
        points.append(((72 + 26 * t) * SCALE, (30 - 16 * math.sin(t * math.pi * 0.9)) * SCALE))
    d.line(points, fill=white, width=3 * SCALE, joint="curve")
    d.rounded_rectangle((12 * SCALE, H - 10 * SCALE, W - 12 * SCALE, H - 7 * SCALE), radius=SCALE, fill=white)
    return shrink(pic, (108, 48))



# ---- Zenk6 ---------------------------------------------------------------


def zenk6_panel_picture():
    # Dark grain: noise blurred along x with periods that divide the width,
    # so the tile repeats without a seam both ways.
    W = H = 512
    rng = random.Random(0x2E6B6)
    pic = Image.new("RGBA", (W, H), (0, 0, 0, 255))
    px = pic.load()
    waves = [(rng.choice([1, 2, 4, 8, 16]), rng.uniform(0, 2 * math.pi), rng.uniform(0.4, 1.4)) for _ in range(8)]
    rows = [sum(a * math.sin(2 * math.pi * p * y / H + ph) for p, ph, a in waves) for y in range(H)]
    for y in range(H):
        for x in range(W):
            g = 25 + 0.8 * rows[(y + (x // 64) * 7) % H] + rng.gauss(0.0, 1.6)
            px[x, y] = (clamp(g), clamp(g), clamp(g - 0.5), 255)
    return pic


def zenk6_key_picture():
    W, H = 280 * SCALE, 140 * SCALE
    pic = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(pic)
    # The key fills 0.877 x 0.854 of the picture; the margin holds its shadow.
    kw, kh = 0.877 * W, 0.854 * H
    x0, y0 = (W - kw) / 2, (H - kh) / 2
    for i in range(8, 0, -1):
        grow = i * SCALE * 1.1
        rounded(d, (x0 - grow, y0 - grow + 2 * SCALE, x0 + kw + grow, y0 + kh + grow + 2 * SCALE),
                0.06 * kh + grow, (0, 0, 0, int(12 * (9 - i) / 8)))
    steps = 28
    body = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    bd = ImageDraw.Draw(body)
    for i in range(steps):
        t = i / (steps - 1)
        yy = y0 + i * kh / steps
        bd.rectangle((x0, yy, x0 + kw, yy + kh / steps + 1), fill=mix((50, 51, 55), (14, 14, 16), t) + (255,))
    mask = Image.new("L", (W, H), 0)
    ImageDraw.Draw(mask).rounded_rectangle((x0, y0, x0 + kw, y0 + kh), radius=0.08 * kh, fill=255)
    pic.paste(body, (0, 0), mask)
    d.rounded_rectangle((x0, y0, x0 + kw, y0 + kh), radius=0.08 * kh, outline=(110, 110, 112, 255), width=SCALE)
    return shrink(pic, (280, 140))


LAMPS = {
    "zenk6-lamp-amber": ((240, 170, 60), True),
    "zenk6-lamp-white": ((244, 244, 236), True),
    "zenk6-lamp-off": ((40, 40, 42), False),
}


def zenk6_lamp_picture(colour, lit):
    S = 156 * SCALE
    pic = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(pic)
    c = S / 2
    # Bezel ring, then the lens, shaded from its centre outwards: the lamp
    # is half the picture wide, which is drawn about 46 points wide.
    disc(d, c, c, 0.25 * S, (70, 70, 72, 255))
    disc(d, c, c, 0.225 * S, (18, 18, 20, 255))
    steps = 24
    for i in range(steps):
        t = i / (steps - 1)
        edge = mix(colour, (0, 0, 0), 0.45 if lit else 0.3)
        centre = mix(colour, (255, 255, 255), 0.55) if lit else mix(colour, (255, 255, 255), 0.08)
        disc(d, c - 0.02 * S * t, c - 0.025 * S * t, 0.2 * S * (1 - 0.8 * t), mix(edge, centre, t) + (255,))
    disc(d, c - 0.06 * S, c - 0.065 * S, 0.03 * S, (255, 255, 255, 90 if lit else 40))
    return shrink(pic, (156, 156))


def zenk6_knob_picture():
    S = 192 * SCALE
    pic = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(pic)
    c = S / 2
    r = 0.34 * S  # the body takes 68 % of the picture
    disc(d, c, c, r, (14, 15, 15, 255))
    ribs = 48
    for i in range(ribs):
        t = 2 * math.pi * i / ribs
        g = 30 + 22 * (0.5 + 0.5 * math.cos(t + math.pi * 0.75))
        line(d, c + 0.86 * r * math.cos(t), c + 0.86 * r * math.sin(t), c + 0.99 * r * math.cos(t),
             c + 0.99 * r * math.sin(t), 1.0 * SCALE, (clamp(g), clamp(g), clamp(g), 255))
    steps = 20
    for i in range(steps):
        t = i / (steps - 1)
        disc(d, c - 0.1 * r * t, c - 0.12 * r * t, 0.8 * r * (1 - 0.5 * t), mix((20, 21, 22), (64, 66, 68), t) + (255,))
    return shrink(pic, (192, 192))


def zenk6_pointer_picture():
    S = 192 * SCALE
    pic = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(pic)
    c = S / 2
    r = 0.34 * S
    line(d, c, c - 0.2 * r, c, c - 0.86 * r, 0.07 * r, (240, 240, 236, 255))
    return shrink(pic, (192, 192))

# ---- output --------------------------------------------------------------


def encoded(picture):
    buffer = io.BytesIO()
    picture.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def main():
    out_dir, out_cpp = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    pictures = []
    for art in range(4):
        pictures.append((f"knob_{art}", knob_sheet(art)))
    for name, (colour, lit) in KEYS.items():
        pictures.append((name, key_picture(colour, lit)))
    pictures.append(("plate", plate_picture()))
    pictures.append(("emblem", emblem_picture()))
    zenk6 = [("zenk6-panel", zenk6_panel_picture()), ("zenk6-key", zenk6_key_picture())]
    zenk6 += [(name, zenk6_lamp_picture(colour, lit)) for name, (colour, lit) in LAMPS.items()]
    zenk6 += [("zenk6-knob", zenk6_knob_picture()), ("zenk6-pointer", zenk6_pointer_picture())]
    pictures += zenk6

    out = ["// Drawn at build time by make_console_art.py.",
           "#include \"davud/ui/console/art.h\"", "", "namespace davud_ui::console::art {", "",
           "namespace bytes {"]
    for name, picture in pictures:
        data = encoded(picture)
        with open(os.path.join(out_dir, name + ".png"), "wb") as f:
            f.write(data)
        out.append(f"const unsigned char {name.replace('-', '_')}[{len(data)}] = {{")
        for i in range(0, len(data), 24):
            out.append("  " + ", ".join(str(b) for b in data[i:i + 24]) + ",")
        out.append("};")
    out.append("}  // namespace bytes")
    out.append("")
    out.append("std::span<const unsigned char> knob_sheet(int art) {")
    out.append("  switch (art) {")
    for art in range(3):
        out.append(f"    case {art}: return bytes::knob_{art};")
    out.append("    default: return bytes::knob_3;")
    out.append("  }")
    out.append("}")
    out.append("")
    out.append("std::span<const unsigned char> key(int kind, bool lit) {")
    out.append("  switch (kind) {")
    out.append("    case 0: return bytes::key_0;")
    out.append("    case 1: return bytes::key_1;")
    out.append("    case 2: return bytes::key_2;")
    out.append("    case 3: return lit ? std::span<const unsigned char>(bytes::key_3_on) : bytes::key_3_off;")
    out.append("    case 4: return lit ? std::span<const unsigned char>(bytes::key_4_on) : bytes::key_4_off;")
    out.append("    default: return {};")
    out.append("  }")
    out.append("}")
    out.append("")
    out.append("std::span<const unsigned char> plate() { return bytes::plate; }")
    out.append("std::span<const unsigned char> emblem() { return bytes::emblem; }")
    out.append("")
    out.append("std::span<const unsigned char> zenk6(std::string_view name) {")
    for name, _ in zenk6:
        out.append(f"  if (name == \"{name}\") return bytes::{name.replace('-', '_')};")
    out.append("  return {};")
    out.append("}")
    out.append("")
    out.append("}  // namespace davud_ui::console::art")
    with open(out_cpp, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
