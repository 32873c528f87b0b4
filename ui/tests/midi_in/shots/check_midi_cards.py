#!/usr/bin/env python3
"""Draws the MIDI input cards in both themes and checks, read back by PIL,
what they say (the announced rows) and how: the switch of the port that is on
in the theme's accent, the sounding port's light in the theme's green, the
port that is off with a faint light, and the fresh monitor line in the text
colour while the older one is muted."""

import json
import subprocess
import sys
from pathlib import Path

from PIL import Image

ACCENT = {"light": (0x4B, 0x9E, 0x58), "dark": (0x40, 0x34, 0xA0)}
GREEN = {"light": (36, 160, 58), "dark": (52, 222, 140)}
TEXT = {"light": (0x18, 0x19, 0x1C), "dark": (0xE4, 0xE7, 0xEE)}
LABEL, OTHER, CHECKBOX, TEXTFIELD = 4, 8, 9, 10
DOT = "  \u00b7  "

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def near(got, want, tolerance=4):
    return all(abs(g - w) <= tolerance for g, w in zip(got, want))


def find(place, label, role):
    for control in place["controls"]:
        if control["label"] == label and control["role"] == role:
            return control
    failures.append(f"no control {label!r} of role {role}")
    return None


def nearest(image, rect, want):
    box = tuple(round(v) for v in rect)
    return min(sum(abs(a - b) for a, b in zip(p[:3], want)) for p in image.crop(box).getdata())


def switches_and_lights(image, place, theme, where):
    on = find(place, "Keys", CHECKBOX)
    off = find(place, "Pads", CHECKBOX)
    if not on or not off:
        return
    check(on["checked"] and not off["checked"], f"{where}: switches {on['checked']} {off['checked']}")
    left, top, right, bottom = on["rect"]
    mid = (top + bottom) / 2
    got = image.getpixel((round(left + 5), round(mid)))[:3]
    check(near(got, ACCENT[theme]), f"{where}: the switch of the port that is on is {got}, not the accent")
    left_off, top_off, right_off, bottom_off = off["rect"]
    got = image.getpixel((round(right_off - 5), round((top_off + bottom_off) / 2)))[:3]
    check(not near(got, ACCENT[theme], 30), f"{where}: the switch of the port that is off is lit: {got}")
    # The light sits 8 points left of the switch in a 12-point slot.
    got = image.getpixel((round(left - 14), round(mid)))[:3]
    check(near(got, GREEN[theme], 6), f"{where}: the sounding port's light is {got}, not {GREEN[theme]}")
    got = image.getpixel((round(left_off - 14), round((top_off + bottom_off) / 2)))[:3]
    check(not near(got, GREEN[theme], 60), f"{where}: the light of the port that is off shows {got}")


def monitor(image, place, theme, where):
    fresh = find(place, "monitor 0", OTHER)
    old = find(place, "monitor 1", OTHER)
    if not fresh or not old:
        return
    check(fresh["value"] == f"C3{DOT}100", f"{where}: monitor 0 says {fresh['value']!r}")
    check(old["value"] == f"C1{DOT}80", f"{where}: monitor 1 says {old['value']!r}")
    # Thin glyphs reach their colour in a few pixels only: the fresh line's
    # nearest pixel to the text colour is much nearer than the older line's.
    fresh_gap = nearest(image, fresh["rect"], TEXT[theme])
    old_gap = nearest(image, old["rect"], TEXT[theme])
    check(fresh_gap + 40 < old_gap, f"{where}: the fresh line ({fresh_gap}) is not brighter than the older ({old_gap})")


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=90)
    geometry = json.loads((out / "geometry.json").read_text())
    for theme in ("light", "dark"):
        pages = geometry[theme]
        settings = pages["settings"]
        image = Image.open(out / f"settings-{theme}.ppm").convert("RGB")
        where = f"settings ({theme})"
        switches_and_lights(image, settings, theme, where)
        monitor(image, settings, theme, where)
        keys = find(settings, "Keys", LABEL)
        pads = find(settings, "Pads", LABEL)
        check(keys and keys["value"] == f"Keys\nC3{DOT}100", f"{where}: the Keys row says {keys and keys['value']!r}")
        check(pads and pads["value"] == "Pads\nOff: not used for playing or recording",
              f"{where}: the Pads row says {pads and pads['value']!r}")
        field = find(settings, "Studio name Keys", TEXTFIELD)
        check(field and field["value"] == "Stage piano", f"{where}: the name field holds {field and field['value']!r}")
        plays = find(settings, "Plays", LABEL)
        check(plays and plays["value"].startswith("Nothing yet\nRecord-arm a MIDI track (R)"),
              f"{where}: the recording row says {plays and plays['value']!r}")

        inputs = pages["inputs"]
        image = Image.open(out / f"inputs-{theme}.ppm").convert("RGB")
        where = f"inputs ({theme})"
        switches_and_lights(image, inputs, theme, where)
        keys = find(inputs, "Keys", LABEL)
        pads = find(inputs, "Pads", LABEL)
        check(keys and keys["value"] == f"Stage piano\nC3{DOT}100", f"{where}: the Keys row says {keys and keys['value']!r}")
        check(pads and pads["value"] == "Pads\nNot listened to", f"{where}: the Pads row says {pads and pads['value']!r}")
        find(inputs, "MIDI thru", CHECKBOX)

        setup = pages["setup"]
        image = Image.open(out / f"setup-{theme}.ppm").convert("RGB")
        where = f"setup ({theme})"
        monitor(image, setup, theme, where)
        field = find(setup, "Studio name Pads", TEXTFIELD)
        check(field is not None and field["value"] == "", f"{where}: an unnamed port's field holds {field and field['value']!r}")
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("MIDI cards drawn as expected in both themes")


if __name__ == "__main__":
    main()
