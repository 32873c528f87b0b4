#!/usr/bin/env python3
"""An independent transcription of VEK's signal chain, in double precision.

Usage: chain_reference.py RATE CASE.json IN.f32 OUT.f32
CASE.json holds "settings" (parameter id -> plain value) and optionally
"later" (settings applied from frame "switch_at" on). IN.f32 is interleaved
stereo float32; OUT.f32 receives the chain's interleaved stereo output.
"""
import json
import math
import sys

import numpy as np


def sat(u):
    u = min(max(u, -3.0), 3.0)
    return u * (u * u + 27.0) / (9.0 * u * u + 27.0)


def flush(v):
    return 0.0 if abs(v) < 1e-25 else v


class OnePole:
    def __init__(self):
        self.s = 0.0

    def low(self, g, x):
        v = g * (x - self.s)
        y = self.s + v
        self.s = flush(y + v)
        return y


def tan_g(freq, rate):
    return math.tan(math.pi * freq / rate)


def coef_param(freq, rate):
    g = tan_g(min(max(freq, 0.1), 0.45 * rate), rate)
    return g / (1 + g)


def coef_fixed(freq, rate):
    g = tan_g(min(freq, 0.45 * rate), rate)
    return g / (1 + g)


def smooth(seconds, n, rate):
    return 1 - math.exp(-n / (rate * seconds))


def db(x):
    return 10 ** (x / 20)


def fin(v, lo, hi, fallback):
    v = float(v)
    return min(max(v, lo), hi) if math.isfinite(v) else fallback


NAMES = ["in_gain", "out_gain", "hp_coef", "hp_on", "ls_coef", "ls_gain", "hs_coef", "hs_gain",
         "tone_on", "threshold", "det_coef", "fast_rel", "slow_rel", "slope", "comp_on", "blend",
         "makeup", "field_coef", "width", "field_on", "weight", "sheen", "density", "flux_on", "edge_on"]


class Chain:
    def __init__(self, rate, settings):
        self.rate = r = rate
        self.glide = smooth(0.01, 1, r)
        self.det_smooth = smooth(0.0005, 1, r)
        self.ci = max(1, int(math.floor(r / 24000 + 0.5)))
        self.attack_base = smooth(0.02, self.ci, r)
        self.c250, self.c2500 = coef_fixed(250, r), coef_fixed(2500, r)
        self.c8500, self.c5 = coef_fixed(8500, r), coef_fixed(5, r)
        self.env_smooth = smooth(0.0014, 1, r)
        self.sat_smooth = smooth(0.00035, 1, r)
        self.targets(settings)
        self.cur = dict(self.tgt)
        self.ch = [dict(hp=OnePole(), ls=OnePole(), hs=OnePole(), det=OnePole(), f250=OnePole(),
                        f2500=OnePole(), f5=OnePole(), mem=0.0, env=0.0, fmem=0.0, final5=OnePole())
                   for _ in range(2)]
        self.field_lp, self.field_8500 = OnePole(), OnePole()
        self.energy = 0.0
        self.fast = self.slow = 0.0
        self.gain, self.step, self.count = 1.0, 0.0, 0
        self.reduction_db = 0.0

    def targets(self, s):
        r = self.rate
        on = lambda k: 1.0 if s[k] > 0.5 else 0.0
        t = {}
        t["in_gain"] = db(fin(s["inputTrim"], -12, 12, 0))
        t["out_gain"] = db(fin(s["outputTrim"], -12, 12, 0))
        t["hp_coef"] = coef_param(fin(s["hpfFreq"], 15, 100, 25), r)
        t["hp_on"] = on("hpfOn")
        gl = db(fin(s["lowGain"], -9, 9, 0))
        g = tan_g(min(max(fin(s["lowFreq"], 30, 240, 110), 0.1), 0.45 * r), r)
        k = 1 / math.sqrt(gl)
        t["ls_gain"], t["ls_coef"] = gl, k * g / (1 + k * g)
        gh = db(fin(s["highGain"], -9, 9, 0))
        g = tan_g(min(max(fin(s["highFreq"], 3000, 24000, 11000), 0.1), 0.45 * r), r)
        k = math.sqrt(gh)
        t["hs_gain"], t["hs_coef"] = gh, k * g / (1 + k * g)
        t["tone_on"] = on("eqOn")
        t["threshold"] = fin(s["threshold"], 0, 24, 12) - 22
        t["det_coef"] = coef_param(fin(s["scHpf"], 20, 350, 100), r)
        rel = fin(s["release"], 100, 1500, 400) / 1000
        t["fast_rel"] = smooth(rel, self.ci, r)
        t["slow_rel"] = smooth(3 * rel, self.ci, r)
        t["slope"] = 0.8 if s["ratio"] > 0 else 0.5
        t["comp_on"] = on("compOn")
        t["blend"] = fin(s["compBlend"], 0, 1, 1)
        t["makeup"] = db(fin(s["makeup"], 0, 20, 0))
        t["field_coef"] = coef_param(fin(s["widthHpf"], 50, 800, 150), r)
        t["width"] = fin(s["width"], 0, 1, 0)
        t["field_on"] = on("widthOn")
        for name in ("weight", "sheen", "density"):
            t[name] = fin(s[name], 0, 1, 0)
        t["flux_on"] = on("fluxOn")
        t["edge_on"] = on("edgeOn")
        self.tgt = t

    def flux(self, c, x):
        cur = self.cur
        w, h, n = cur["weight"], cur["sheen"], cur["density"]
        E = self.env_smooth
        c["env"] += E * (abs(x) - c["env"])
        env2, a2 = min(c["env"], 2.0), min(abs(x), 2.0)
        drive = 1 + 3.5 * n
        u = x + 0.12 * c["mem"]
        v = drive * u
        c["mem"] += (1 + 0.25 * a2) * E * (sat(v) - c["mem"])
        bias = 0.025 + 0.08 * env2
        core = ((sat(v + bias) - sat(bias)) / drive - u) * n * 0.68
        y = x + core
        lo = c["f250"].low(self.c250, y)
        hi = y - c["f2500"].low(self.c2500, y)
        dw = 1 + 4 * w + 2 * n
        low_part = ((sat(dw * lo + bias) - sat(bias)) / dw - lo) * w * 0.7
        dh = 1 + 3.5 * h + 2 * n
        bias2 = 0.6 * bias
        high_part = ((sat(dh * hi + bias2) - sat(bias2)) / dh - hi) * h * 0.55
        total = core + low_part + high_part
        o = x + (total - c["f5"].low(self.c5, total))
        if abs(o) > 0.65:
            e = abs(o) - 0.65
            clipped = math.copysign(0.65 + 0.35 * e / (e + 0.35), o)
            o = o + (clipped - o) * cur["edge_on"]
        return x + (o - x) * cur["flux_on"]

    def final(self, c, x):
        c["fmem"] += self.sat_smooth * (sat(x) - c["fmem"])
        t = x + 0.08 * c["fmem"]
        p = sat(0.8 * t + 0.015)
        d = ((p - 0.014998999) / 0.8 - t) * self.cur["density"] * 0.035
        return x + (d - c["final5"].low(self.c5, d)) * self.cur["flux_on"]

    def frame(self, left, right):
        for k in NAMES:
            self.cur[k] += self.glide * (self.tgt[k] - self.cur[k])
            if abs(self.tgt[k] - self.cur[k]) < 1e-9:
                self.cur[k] = self.tgt[k]
        cur = self.cur
        t = []
        for c, x in zip(self.ch, (left, right)):
            x = min(max(x, -64.0), 64.0) if math.isfinite(x) else 0.0
            x *= cur["in_gain"]
            a = x - cur["hp_on"] * c["hp"].low(cur["hp_coef"], x)
            b = a + (cur["ls_gain"] - 1) * c["ls"].low(cur["ls_coef"], a)
            e = b + (cur["hs_gain"] - 1) * (b - c["hs"].low(cur["hs_coef"], b))
            t.append(a + cur["tone_on"] * (e - a))
        energy = 0.0
        for c, tv in zip(self.ch, t):
            d = tv * self.gain
            hp = d - c["det"].low(cur["det_coef"], d)
            energy = max(energy, hp * hp)
        self.energy = flush(self.energy + self.det_smooth * (energy - self.energy))
        if self.count == 0:
            level = 10 * math.log10(max(2 * self.energy, 1e-20))
            over = level - cur["threshold"]
            S = cur["slope"]
            if over >= 2:
                want = over * S / (1 - S)
            elif over > -2:
                want = (over + 2) ** 2 * S / (1 - S) / 8
            else:
                want = 0.0
            attack = (1 - S) * self.attack_base
            self.fast = flush(self.fast + (attack if self.fast < want else cur["fast_rel"]) * (want - self.fast))
            self.slow = flush(self.slow + (attack if self.slow < want else cur["slow_rel"]) * (want - self.slow))
            reduction = 0.85 * self.fast + 0.15 * self.slow
            self.reduction_db = reduction * cur["comp_on"]
            self.step = (10 ** (-reduction / 20) - self.gain) / self.ci
            self.count = self.ci
        self.gain += self.step
        self.count -= 1
        m = 1 + (self.gain * cur["makeup"] - 1) * cur["comp_on"] * cur["blend"]
        l, r = t[0] * m, t[1] * m
        side = (l - r) / 2
        q = side - self.field_lp.low(cur["field_coef"], side)
        z = self.field_8500.low(self.c8500, q)
        lift = 1.5 * z * cur["width"] * cur["field_on"]
        l, r = l + lift, r - lift
        l = self.flux(self.ch[0], l) * cur["out_gain"]
        r = self.flux(self.ch[1], r) * cur["out_gain"]
        return flush(self.final(self.ch[0], l)), flush(self.final(self.ch[1], r))


def main():
    rate = float(sys.argv[1])
    case = json.load(open(sys.argv[2]))
    frames = np.fromfile(sys.argv[3], dtype=np.float32).reshape(-1, 2).astype(np.float64)
    chain = Chain(rate, case["settings"])
    switch_at = case.get("switch_at", -1)
    out = np.empty_like(frames)
    for i, (l, r) in enumerate(frames):
        if i == switch_at:
            chain.targets(case["later"])
        out[i] = chain.frame(float(l), float(r))
    out.astype(np.float32).tofile(sys.argv[4])


if __name__ == "__main__":
    main()
