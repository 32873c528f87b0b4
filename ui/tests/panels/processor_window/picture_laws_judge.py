#!/usr/bin/env python3
"""Judges the laws the processor pictures draw, read from a JSON file:
prints every disagreement and exits 1 when there is one.

- low cut: scipy.signal.freqs of the analogue high-pass s / (s + wc);
- dynamics: the soft-knee compressor (knee centred on the threshold), the
  downward expander floored by its range, the limiter-with-ceiling;
- shapers: tanh saturation with its bias taken out, the rounding quantiser,
  the half- and full-wave rectifier;
- echo: the repeats counted one by one until the level is 2 % or less;
- reverb tail: -60 dB at the decay time after the pre-delay;
- noise: the 32-bit xorshift generator in numpy's unsigned arithmetic."""

import json
import sys

import numpy as np
from scipy import signal

problems = []


def agree(name, got, want, tolerance):
    got = np.asarray(got, dtype=float)
    want = np.asarray(want, dtype=float)
    worst = np.max(np.abs(got - want))
    if not worst <= tolerance:
        i = int(np.argmax(np.abs(got - want)))
        problems.append(f"{name}: off by {worst:.6g} at index {i} (got {got[i]:.6g}, want {want[i]:.6g})")


def transfer(id_, v, x):
    t = v.get("threshold", 0.0)
    if id_ == "maximizer":
        return np.minimum(x, t) - t + v["ceiling"]
    if id_ == "expander_gate":
        below = np.maximum((x - t) * max(v["ratio"], 1.0) + t, x - v["range"])
        return np.where(x >= t, x, below)
    r = 100.0 if v["limiter"] >= 0.5 else max(v["ratio"], 1.0)
    w = v["knee"]
    over = x - t
    hard = np.where(over <= 0, x, t + over / r)
    if w <= 0:
        return hard
    knee = x + (1 / r - 1) * (over + w / 2) ** 2 / (2 * w)
    return np.where(2 * over < -w, x, np.where(2 * np.abs(over) <= w, knee, t + over / r))


def shaper(id_, v, e):
    if id_ == "lofi":
        steps = 2.0 ** min(max(v["bits"] / 3, 1), 5)
        q = e * steps
        return np.clip(np.sign(q) * np.floor(np.abs(q) + 0.5) / steps, -1, 1)
    if id_ == "rectifier":
        return np.abs(e) if v["mode"] >= 0.5 else np.maximum(e, 0)
    g = 10 ** (v["drive"] / 20)
    m = v["bias"] / 100 * 0.3
    return np.clip((np.tanh((e + m) * g) - np.tanh(m * g)) / max(np.tanh(g), 0.001), -1, 1)


def repeats(feedback):
    fb = min(abs(feedback) / 100, 0.99)
    if fb < 0.02:
        return 1
    n, level = 1, fb
    while level > 0.02:
        n, level = n + 1, level * fb
    return min(n, 14)


def noise(wave):
    x = np.uint32(0x2545F491)
    s = 0.0
    out = []
    with np.errstate(over="ignore"):
        for _ in range(361):
            x ^= np.uint32(x << np.uint32(13))
            x ^= np.uint32(x >> np.uint32(17))
            x ^= np.uint32(x << np.uint32(5))
            r = float(x) / 2 ** 32 * 2 - 1
            s = 0.14 * r + 0.86 * s
            out.append(0.9 * r if wave == 4 else min(max(2.6 * s, -1), 1))
    return out


def main():
    laws = json.load(open(sys.argv[1], encoding="utf-8"))
    for case in laws["low_cut"]:
        f = np.asarray(case["freqs"])
        _, h = signal.freqs([1, 0], [1, 2 * np.pi * case["fc"]], worN=2 * np.pi * f)
        agree(f"low cut at {case['fc']} Hz", case["attenuation"], -20 * np.log10(np.abs(h)), 2e-3)
    for case in laws["transfer"]:
        x = np.asarray(case["inputs"])
        agree(f"{case['id']} {case['values']}", case["outputs"], transfer(case["id"], case["values"], x), 2e-3)
    for case in laws["shaper"]:
        e = np.asarray(case["inputs"])
        agree(f"{case['id']} {case['values']}", case["outputs"], shaper(case["id"], case["values"], e), 2e-5)
    for case in laws["echo"]:
        want = repeats(case["feedback"])
        if case["repeats"] != want:
            problems.append(f"echo at feedback {case['feedback']}: {case['repeats']} repeats, counted {want}")
    for case in laws["decay"]:
        t = np.asarray(case["times"])
        e = np.asarray(case["envelope"])
        db = 20 * np.log10(np.interp(case["pre"] + case["decay"], t, e))
        if abs(db + 60) > 0.1:
            problems.append(f"tail of {case['decay']} s is at {db:.2f} dB after its decay time, not -60")
        if abs(e[0] - 1) > 1e-3 or np.any(np.diff(e) > 1e-6):
            problems.append(f"tail of {case['decay']} s does not fall from 1")
    for case in laws["noise"]:
        agree(f"noise {case['wave']}", case["values"], noise(case["wave"]), 2e-5)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
