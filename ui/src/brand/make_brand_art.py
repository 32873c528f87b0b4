#!/usr/bin/env python3
"""Draws the brand pictures as SVG, renders them with rsvg-convert and writes
a C++ file that embeds their PNG bytes.

Pictures (sizes in pixels):
  splash-art.png     1280 x 800  RGB:  the splash card's backdrop, dark at the left
  about-art.png      1440 x 900  RGB:  the about panel's backdrop
  brask-logo.png     1261 x 83   RGBA: the maker's word mark, white on clear
  quist-logo.png      397 x 128  RGBA: the second brand's logo, white on clear
  quist-logo-ink.png  397 x 128  RGBA: the same in dark ink for the light theme
  mark-0/1/2.png     64, 160, 512 square RGBA: the product mark

Letters are drawn as strokes of our own, so no installed font changes a
picture; the same input always gives the same bytes.

usage: make_brand_art.py RSVG_CONVERT OUT_DIR OUT_CPP
"""
import io
import math
import os
import subprocess
import sys

from PIL import Image

# Stroke letters on a 10 x 14 cell (x right, y down), as polylines and arcs.
LETTERS = {
    "A": ["M0 14 L5 0 L10 14", "M2 9 L8 9"],
    "B": ["M0 0 L0 14 L6 14 A3.5 3.5 0 0 0 6 7 L0 7", "M0 0 L5.5 0 A3.5 3.5 0 0 1 5.5 7"],
    "D": ["M0 0 L0 14 L4 14 A6 7 0 0 0 4 0 Z"],
    "I": ["M5 0 L5 14"],
    "K": ["M0 0 L0 14", "M10 0 L0 8", "M3 6 L10 14"],
    "O": ["M5 0 A5 7 0 1 0 5 14 A5 7 0 1 0 5 0 Z"],
    "Q": ["M5 0 A5 7 0 1 0 5 14 A5 7 0 1 0 5 0 Z", "M6 10 L10 14"],
    "R": ["M0 14 L0 0 L6 0 A3.5 3.5 0 0 1 6 7 L0 7", "M5 7 L10 14"],
    "S": ["M10 2 Q9 0 5 0 Q0 0 0 3.5 Q0 7 5 7 Q10 7 10 10.5 Q10 14 5 14 Q1 14 0 12"],
    "T": ["M0 0 L10 0", "M5 0 L5 14"],
    "U": ["M0 0 L0 9 A5 5 0 0 0 10 9 L10 0"],
    " ": [],
}


def word(text, x, y, height, tracking, width_stroke, colour):
    """Stroke letters of `text` starting at (x, y) top-left, `height` high."""
    s = height / 14.0
    out = []
    for ch in text:
        for path in LETTERS[ch]:
            out.append(f'<path d="{path}" transform="translate({x:.3f} {y:.3f}) scale({s:.5f})" fill="none" '
                       f'stroke="{colour}" stroke-width="{width_stroke / s:.4f}" stroke-linecap="square" '
                       f'stroke-linejoin="miter" vector-effect="none"/>')
        x += (10 + tracking) * s
    return "\n".join(out), x


def svg(width, height, body, background=None):
    fill = f'<rect width="{width}" height="{height}" fill="{background}"/>' if background else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{fill}{body}</svg>')


BRAND_STOPS = ('<stop offset="0" stop-color="#925cff"/><stop offset="0.5" stop-color="#687cff"/>'
               '<stop offset="1" stop-color="#34ccff"/>')


def backdrop(width, height, seed):
    """A dark field with a soft violet-to-cyan glow at the right and a few
    thin level traces sweeping across it."""
    cx, cy = width * 0.78, height * 0.42
    parts = [
        '<defs>',
        f'<radialGradient id="glow" cx="{cx}" cy="{cy}" r="{width * 0.55}" gradientUnits="userSpaceOnUse">'
        '<stop offset="0" stop-color="#5a3cc8" stop-opacity="0.55"/>'
        '<stop offset="0.45" stop-color="#2a3c8c" stop-opacity="0.25"/>'
        '<stop offset="1" stop-color="#020306" stop-opacity="0"/></radialGradient>',
        f'<linearGradient id="line" x1="0" y1="0" x2="{width}" y2="{height}" gradientUnits="userSpaceOnUse">'
        + BRAND_STOPS + '</linearGradient>',
        f'<linearGradient id="shade" x1="0" y1="0" x2="{width}" y2="0" gradientUnits="userSpaceOnUse">'
        '<stop offset="0" stop-color="#020306" stop-opacity="1"/>'
        '<stop offset="0.5" stop-color="#020306" stop-opacity="0.6"/>'
        '<stop offset="1" stop-color="#020306" stop-opacity="0"/></linearGradient>',
        '</defs>',
        f'<rect width="{width}" height="{height}" fill="url(#glow)"/>',
    ]
    for k in range(7):
        amplitude = height * (0.05 + 0.025 * k)
        phase = seed + k * 0.7
        points = []
        for i in range(161):
            t = i / 160
            x = width * (0.25 + 0.8 * t)
            y = cy + amplitude * math.sin(t * math.pi * (2.2 + 0.3 * k) + phase) * (0.3 + 0.7 * t)
            points.append(f"{x:.2f},{y:.2f}")
        opacity = 0.10 + 0.05 * (k % 3)
        parts.append(f'<polyline points="{" ".join(points)}" fill="none" stroke="url(#line)" '
                     f'stroke-width="{1.2 + 0.3 * k:.2f}" stroke-opacity="{opacity:.2f}"/>')
    # Level bars along the bottom right, like a meter bridge at rest.
    for i in range(48):
        x = width * 0.5 + i * width * 0.0105
        level = 0.5 + 0.45 * math.sin(i * 0.37 + seed) * math.sin(i * 0.11 + 1.3)
        bar = height * 0.12 * abs(level)
        parts.append(f'<rect x="{x:.2f}" y="{height * 0.9 - bar:.2f}" width="{width * 0.005:.2f}" '
                     f'height="{bar:.2f}" rx="1" fill="url(#line)" fill-opacity="0.22"/>')
    parts.append(f'<rect width="{width}" height="{height}" fill="url(#shade)"/>')
    return svg(width, height, "\n".join(parts), background="#020306")


def brask_logo():
    width, height = 1261, 83
    body, _ = word("BRASK AUDIO", 6, 6, 71, 12.2, 9.0, "#ffffff")
    return svg(width, height, body)


def quist_logo(colour):
    width, height = 397, 128
    # A ring with a bar through it, then the word.
    ring = (f'<circle cx="64" cy="64" r="46" fill="none" stroke="{colour}" stroke-width="12"/>'
            f'<rect x="58" y="30" width="12" height="68" rx="3" fill="{colour}"/>'
            f'<rect x="88" y="88" width="28" height="12" rx="3" fill="{colour}" transform="rotate(45 102 94)"/>')
    body, _ = word("QUIST", 140, 36, 56, 2.5, 8.0, colour)
    return svg(width, height, ring + body)


def mark(size):
    """The product mark: a rounded square in the brand gradient holding five
    level bars; small renditions get thicker bars so they stay legible."""
    s = size / 64.0
    bars = []
    heights = [0.38, 0.62, 0.88, 0.62, 0.38]
    bar = 6.0 if size >= 160 else 7.0
    gap = (40.0 - 5 * bar) / 4
    for i, h in enumerate(heights):
        x = 12 + i * (bar + gap)
        length = 40 * h
        bars.append(f'<rect x="{x * s:.3f}" y="{(32 - length / 2) * s:.3f}" width="{bar * s:.3f}" '
                    f'height="{length * s:.3f}" rx="{bar / 2 * s:.3f}" fill="#ffffff"/>')
    body = ('<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">' + BRAND_STOPS + '</linearGradient></defs>'
            f'<rect x="{2 * s:.3f}" y="{2 * s:.3f}" width="{60 * s:.3f}" height="{60 * s:.3f}" rx="{14 * s:.3f}" '
            'fill="url(#g)"/>' + "".join(bars))
    return svg(size, size, body)


def render(rsvg, text, mode):
    png = subprocess.run([rsvg, "--format=png"], input=text.encode(), stdout=subprocess.PIPE, check=True).stdout
    picture = Image.open(io.BytesIO(png))
    picture = picture.convert(mode)
    buffer = io.BytesIO()
    picture.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def main():
    rsvg, out_dir, out_cpp = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out_dir, exist_ok=True)
    pictures = [
        ("splash_art", "splash-art", backdrop(1280, 800, 0.4), "RGB"),
        ("about_art", "about-art", backdrop(1440, 900, 2.1), "RGB"),
        ("brask_logo", "brask-logo", brask_logo(), "RGBA"),
        ("quist_logo", "quist-logo", quist_logo("#ffffff"), "RGBA"),
        ("quist_logo_ink", "quist-logo-ink", quist_logo("#18191c"), "RGBA"),
        ("mark_0", "mark-0", mark(64), "RGBA"),
        ("mark_1", "mark-1", mark(160), "RGBA"),
        ("mark_2", "mark-2", mark(512), "RGBA"),
    ]
    out = ["// Drawn at build time by make_brand_art.py.", "#include \"davud/ui/brand/art.h\"", "",
           "namespace davud_ui::brand::art {", "", "namespace bytes {"]
    for symbol, file_name, text, mode in pictures:
        data = render(rsvg, text, mode)
        with open(os.path.join(out_dir, file_name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(out_dir, file_name + ".png"), "wb") as f:
            f.write(data)
        out.append(f"const unsigned char {symbol}[{len(data)}] = {{")
        for i in range(0, len(data), 24):
            out.append("  " + ", ".join(str(b) for b in data[i:i + 24]) + ",")
        out.append("};")
    out.append("}  // namespace bytes")
    out.append("")
    for symbol, _, _, _ in pictures:
        if symbol.startswith("mark_"):
            continue
        out.append(f"std::span<const unsigned char> {symbol}() {{ return bytes::{symbol}; }}")
    out.append("std::span<const unsigned char> mark(int rendition) {")
    out.append("  switch (rendition) {")
    out.append("    case 0: return bytes::mark_0;")
    out.append("    case 1: return bytes::mark_1;")
    out.append("    default: return bytes::mark_2;")
    out.append("  }")
    out.append("}")
    out.append("")
    out.append("}  // namespace davud_ui::brand::art")
    with open(out_cpp, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
