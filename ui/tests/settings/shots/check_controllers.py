#!/usr/bin/env python3
"""Draws the Controllers page (a surface's set-up open; MIDI learn with a
caught message, the learned bindings and the options) and the MIDI window's
Setup page in both themes, and checks, read back by PIL, what they say and
how: the words of the rows, the speaking surface's light in the theme's
green, the switch of a surface that is off unlit, the accent "Add" key, the
MIDI window's 8 monitor rows; then each whole picture against the one
checked in under golden/ (a pixel counts as changed when a channel moves by
more than FUZZ; a small share may change). With DAVUD_REGOLD=1 in the
environment the pictures under golden/ are written anew instead; look at
them before committing them."""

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
ACCENT = {"light": (0x4B, 0x9E, 0x58), "dark": (0x40, 0x34, 0xA0)}
GREEN = {"light": (36, 160, 58), "dark": (52, 222, 140)}
BUTTON, COMBO, OTHER, CHECKBOX, SLIDER = 0, 5, 8, 9, 3
DOT = "  \u00b7  "
GOLDEN = Path(__file__).resolve().parent.parent / "golden"

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def near(got, want, tolerance=6):
    return all(abs(g - w) <= tolerance for g, w in zip(got[:3], want))


def find(place, label, role):
    for control in place["controls"]:
        if control["label"] == label and control["role"] == role:
            return control
    failures.append(f"no control {label!r} of role {role}")
    return None


def rows(place, card):
    return [(r["label"], r["explanation"]) for r in place["report"]["rows"] if r["card"] == card]


def against_golden(image, name, out, regold):
    failure = goldens.against_golden(image, name, GOLDEN, out, regold, FUZZ, CHANGED_SHARE)
    if failure:
        failures.append(failure)

def setup_shot(image, place, theme):
    where = f"setup ({theme})"
    surfaces = rows(place, "CONTROL SURFACES")
    check(surfaces[0] == ("Mackie Control", "MCU Pro In  \u2192  MCU Pro Out"), f"{where}: header {surfaces[0]}")
    labels = [label for label, _ in surfaces]
    for label in ("Protocol", "MIDI input", "MIDI output", "One fader", "Place", "F1", "Footswitch 2", "Enter", "HUI"):
        check(label in labels, f"{where}: no row {label!r}: {labels}")
    check(("HUI", "HUI In  \u2192  no output: nothing shows on it") in surfaces, f"{where}: the HUI row {surfaces}")
    found = rows(place, "FOUND")
    check(found == [("X-Touch Ext In", "Looks like a surface that speaks Mackie Control Extender")],
          f"{where}: found {found}")
    key = find(place, "surface_key:0:f1", COMBO)
    check(key and key["value"] == "Play", f"{where}: F1 shows {key and key['value']!r}")
    # The Mackie Control spoke 50 ms ago: its light is lit, 8 points left of its switch.
    on = find(place, "Mackie Control", CHECKBOX)
    off = find(place, "HUI", CHECKBOX)
    if on and off:
        left, top, right, bottom = on["rect"]
        mid = (top + bottom) / 2
        check(near(image.getpixel((round(left + 5), round(mid))), ACCENT[theme]), f"{where}: the switch that is on")
        got = image.getpixel((round(left - 14), round(mid)))
        check(near(got, GREEN[theme]), f"{where}: the speaking surface's light is {got}")
        left, top, right, bottom = off["rect"]
        got = image.getpixel((round(right - 5), round((top + bottom) / 2)))
        check(not near(got, ACCENT[theme], 30), f"{where}: the switch of the HUI that is off is lit: {got}")
    add = [c for c in place["report"]["rows"] if c["card"] == "FOUND"][0]["controls"][0]
    left, top, right, bottom = add["rect"]
    got = image.getpixel((round(left + 4), round((top + bottom) / 2)))
    check(near(got, ACCENT[theme], 8), f"{where}: the found port's Add key is {got}, not the accent")


def learn_shot(place, theme):
    where = f"learn ({theme})"
    learn = rows(place, "MIDI LEARN")
    check(learn[0] == ("Learn", f"CC 21{DOT}Ch 1{DOT}Knobs"), f"{where}: learn row {learn[0]}")
    check([label for label, _ in learn] == ["Learn", "Does", "Acts on", "Send", "Reads as", ""], f"{where}: {learn}")
    send = find(place, "learn_send", COMBO)
    check(send and send["value"] == "B", f"{where}: the send shows {send and send['value']!r}")
    reads = find(place, "learn_reads", COMBO)
    check(reads and reads["value"] == "Endless (1 and 127)", f"{where}: reads as {reads and reads['value']!r}")
    learned = rows(place, "LEARNED")
    check(learned == [(f"CC 7{DOT}Ch 1{DOT}Knobs", f"Volume{DOT}Track 1"),
                      (f"C1{DOT}Ch 10{DOT}Knobs", "Play"),
                      ("Lights and faders of Knobs", "Lights and faders answered on")], f"{where}: learned {learned}")
    answer = find(place, "answer_on:Knobs", COMBO)
    check(answer and answer["value"] == "Knobs Out", f"{where}: feedback shows {answer and answer['value']!r}")
    hold = find(place, "Faders without a touch sensor", SLIDER)
    check(hold and hold["value"] == "600 ms", f"{where}: hold shows {hold and hold['value']!r}")


def midi_window_shot(place, theme):
    where = f"midi window ({theme})"
    check(place.get("window") is not None, f"{where}: no window titled MIDI")
    monitor = [c for c in place["controls"] if c["label"].startswith("monitor ") and c["role"] == OTHER]
    check(len(monitor) == 8, f"{where}: {len(monitor)} monitor rows, not 8")
    setup = find(place, "Setup", BUTTON)
    inputs = find(place, "Input Devices", BUTTON)
    check(setup is not None and inputs is not None, f"{where}: the page keys")


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    subprocess.run([exe, str(out)], check=True, timeout=90)
    geometry = json.loads((out / "geometry.json").read_text())
    regold = os.environ.get("DAVUD_REGOLD") is not None
    for theme in ("light", "dark"):
        shots = geometry[theme]
        image = Image.open(out / f"setup-{theme}.ppm").convert("RGB")
        setup_shot(image, shots["setup"], theme)
        against_golden(image, f"controllers-setup-{theme}", out, regold)
        learn_shot(shots["learn"], theme)
        against_golden(Image.open(out / f"learn-{theme}.ppm").convert("RGB"), f"controllers-learn-{theme}", out, regold)
        midi = shots["midi_window"]
        midi_window_shot(midi, theme)
        if midi.get("window"):
            x, y, w, h = (round(v) for v in midi["window"])
            image = Image.open(out / f"midi_window-{theme}.ppm").convert("RGB").crop((x, y, x + w, y + h))
            against_golden(image, f"midi-window-{theme}", out, regold)
    for failure in failures:
        print(failure)
    if not failures:
        print("Controllers page and MIDI window drawn as expected in both themes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
