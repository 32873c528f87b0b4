#!/usr/bin/python3
"""Judges the console filter designs written by console_filters_judge_test.

Every record names what a digital design models; this script computes the
model's response independently (scipy.signal.freqs for analog functions,
sosfreqz for the digital sections, mpmath for roots and levels at 50 digits)
and fails with a list of the records that are off.
"""
import json
import math
import sys

import mpmath
import numpy as np
from scipy import signal

mpmath.mp.dps = 50
failures = []
worst = {}


def note(kind, err):
    worst[kind] = max(worst.get(kind, 0.0), float(err))


def fail(rec, text):
    failures.append(f"{rec['name']}: {text}")


def digital_db(sections, freqs, fs):
    sos = np.array([[b0, b1, b2, 1.0, a1, a2] for b0, b1, b2, a1, a2 in sections])
    _, h = signal.sosfreqz(sos, worN=freqs, fs=fs)
    return 20 * np.log10(np.abs(h))


def analog_db(factors, w):
    total = np.zeros_like(w)
    for f in factors:
        b = list(reversed(f["num"]))
        a = list(reversed(f["den"]))
        _, h = signal.freqs(b, a, worN=w / f["scale"])
        total += 20 * np.log10(np.abs(h))
    return total


def check_response(rec):
    fs = rec["fs"]
    top = min(rec["top_hz"], 0.45 * fs)
    freqs = np.geomspace(20.0, top, 300)
    d = digital_db(rec["sections"], freqs, fs)
    a = analog_db(rec["analog"], 2 * np.pi * freqs)
    err = np.max(np.abs(d - a))
    note("response dB", err)
    if not np.isfinite(err) or err > rec["tol_db"]:
        k = int(np.nanargmax(np.abs(d - a)))
        fail(rec, f"{err:.4g} dB off at {freqs[k]:.1f} Hz (digital {d[k]:.4f}, analog {a[k]:.4f})")
    for b0, b1, b2, a1, a2 in rec["sections"]:
        if not (abs(a2) < 1 and abs(a1) < 1 + a2):
            fail(rec, f"unstable section a1={a1} a2={a2}")


def check_roots(rec):
    coeffs = [mpmath.mpf(c) for c in reversed(rec["poly"])]
    while len(coeffs) > 1 and coeffs[0] == 0:
        coeffs.pop(0)
    want = mpmath.polyroots(coeffs, maxsteps=400, extraprec=400) if len(coeffs) > 1 else []
    got = [mpmath.mpc(re, im) for re, im in rec["roots"]]
    if len(got) != len(want):
        fail(rec, f"{len(got)} roots, mpmath finds {len(want)}")
        return
    left = list(want)
    for r in got:
        k = min(range(len(left)), key=lambda i: abs(left[i] - r))
        m = left.pop(k)
        rel = abs(m - r) / max(abs(m), mpmath.mpf("1e-30"))
        note("root relative", rel)
        if rel > 1e-8:
            fail(rec, f"root {complex(r)} is {float(rel):.3g} away from {complex(m)}")


def check_level(rec):
    x = mpmath.mpc(0, 2 * mpmath.pi * mpmath.mpf(rec["hz"]) / mpmath.mpf(rec["scale"]))
    num = mpmath.polyval([mpmath.mpf(c) for c in reversed(rec["num"])], x)
    den = mpmath.polyval([mpmath.mpf(c) for c in reversed(rec["den"])], x)
    db = 20 * mpmath.log10(abs(num / den))
    note("level dB", abs(db - rec["db"]))
    if abs(db - rec["db"]) > 1e-9:
        fail(rec, f"level {rec['db']} dB, mpmath {float(db)} dB")


def allpass_chain(coeffs, z):
    h = np.ones_like(z)
    for c in coeffs:
        h *= (c + 1 / z) / (1 + c / z)
    return h


def check_halfband(rec):
    t = rec["transition"]
    nu = np.linspace(0.0, 0.5, 20001)[1:-1]  # cycles per sample at the doubled rate
    z = np.exp(2j * np.pi * nu)
    h = 0.5 * (allpass_chain(rec["a"], z * z) + allpass_chain(rec["b"], z * z) / z)
    db = 20 * np.log10(np.abs(h))
    pass_edge = (1 - 2 * t) / 4
    stop_edge = (1 + 2 * t) / 4
    ripple = np.max(np.abs(db[nu <= pass_edge]))
    rejection = -np.max(db[nu >= stop_edge])
    note(rec["name"] + " rejection dB", rejection)
    note(rec["name"] + " ripple dB", ripple)
    if ripple > 1e-3:
        fail(rec, f"pass band ripple {ripple:.3g} dB")
    if rejection < rec["rejection_db"]:
        fail(rec, f"stop band rejection {rejection:.1f} dB, want {rec['rejection_db']}")


def cookbook_prototype(shape, gain, q):
    a = 10 ** (gain / 40)
    sa = math.sqrt(a)
    if shape.startswith("lowshelf"):
        b, d = [a, a * sa / q, a * a], [a, sa / q, 1]
    elif shape.startswith("highshelf"):
        b, d = [a * a, a * sa / q, a], [1, sa / q, a]
    elif shape.startswith("peak"):
        b, d = [1, a / q, 1], [1, 1 / (a * q), 1]
    else:  # highpass
        b, d = [1, 0, 0], [1, 1 / q, 1]
    return (d, b) if shape.endswith("_inverse") else (b, d)


def check_cookbook(rec):
    fs = rec["fs"]
    freqs = np.geomspace(20.0, 0.45 * fs, 300)
    b, a = cookbook_prototype(rec["shape"], rec["gain"], rec["q"])
    w0 = 2 * np.pi * rec["hz"] / fs
    # The bilinear transform prewarped at the corner maps digital frequency w to tan(w/2)/tan(w0/2).
    warped = np.tan(np.pi * freqs / fs) / np.tan(w0 / 2)
    _, h = signal.freqs(b, a, worN=warped)
    want = 20 * np.log10(np.abs(h))
    got = digital_db([rec["section"]], freqs, fs)
    err = np.max(np.abs(got - want))
    note("cookbook dB", err)
    if err > rec["tol_db"]:
        fail(rec, f"{err:.3g} dB off the cookbook response")


def coriel_specs(rec):
    """Analog prototypes of the Coriel bands and filters, from the settings."""
    fs = rec["fs"]
    black = rec["black"]
    rng = 18 if black else 15
    specs = {}

    def gain_of(db):
        return max(-rng, min(rng, db))

    def bell(w, q, g):
        a = 10 ** (abs(g) / 40)
        b, d = [1, a * w / q, w * w], [1, w / (a * q), w * w]
        return (d, b) if g < 0 else (b, d)

    g, hz = gain_of(rec["hf"][0]), rec["hf"][1]
    w = 2 * np.pi * min(hz, 0.45 * fs)
    a = 10 ** (abs(g) / 40)
    if rec["hf_bell"]:
        specs["hf"] = bell(w, 1.3 if black else 0.8, g)
    else:
        b, d = ([a * a, a ** 1.5 * w / 0.9, a * w * w], [1, math.sqrt(a) * w / 0.9, a * w * w]) if black else (
            [a, w], [1 / a, w])
        specs["hf"] = (d, b) if g < 0 else (b, d)
    g, hz = gain_of(rec["lf"][0]), rec["lf"][1]
    w = 2 * np.pi * hz
    a = 10 ** (abs(g) / 40)
    if rec["lf_bell"]:
        specs["lf"] = bell(w, 1.3 if black else 0.8, g)
    else:
        b, d = ([a, a ** 1.5 * w / 0.9, a * a * w * w], [a, math.sqrt(a) * w / 0.9, w * w]) if black else (
            [1, a * w], [1, w / a])
        specs["lf"] = (d, b) if g < 0 else (b, d)
    for key in ("hmf", "lmf"):
        db, hz, qs = rec[key]
        g = gain_of(db)
        q = max(qs, 0.5)
        q = min(q, 4) if black else min(q, 2.5) * (0.55 + 0.45 * min(abs(g) / 15, 1))
        specs[key] = bell(2 * np.pi * min(hz, 0.45 * fs), q, g)
    w = 2 * np.pi * max(rec["hpf"], 16)
    if black:
        specs["hp1"] = ([1, 0], [1, w])
        specs["hp2"] = ([1, 0, 0], [1, w, w * w])
    else:
        specs["hp2"] = ([1, 0, 0], [1, w / 0.62, w * w])
    w = 2 * np.pi * min(rec["lpf"], 0.45 * fs)
    specs["lp"] = ([w * w], [1, w / (0.707 if black else 0.62), w * w])
    return specs


def check_coriel(rec):
    fs = rec["fs"]
    # Matched designs follow the analog magnitude closely up to a quarter of the rate.
    freqs = np.geomspace(20.0, 0.25 * fs, 300)
    for key, (b, a) in coriel_specs(rec).items():
        _, h = signal.freqs(b, a, worN=2 * np.pi * freqs)
        want = 20 * np.log10(np.abs(h))
        got = digital_db([rec["sections"][key]], freqs, fs)
        err = np.max(np.abs(got - want))
        note("coriel dB", err)
        if err > 0.5:
            k = int(np.argmax(np.abs(got - want)))
            fail(rec, f"{key} {err:.3g} dB off at {freqs[k]:.0f} Hz")


checks = {"response": check_response, "roots": check_roots, "level": check_level, "halfband": check_halfband,
          "cookbook": check_cookbook, "coriel": check_coriel}

records = json.load(open(sys.argv[1]))
counts = {}
for rec in records:
    checks[rec["check"]](rec)
    counts[rec["check"]] = counts.get(rec["check"], 0) + 1
for f in failures[:60]:
    print(f)
print(f"checked {sum(counts.values())} designs {counts}; {len(failures)} failures")
print("worst: " + ", ".join(f"{k} {v:.3g}" for k, v in worst.items()))
sys.exit(1 if failures else 0)
