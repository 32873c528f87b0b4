"""Judges the strip's biquad designs independently.

Input (argv[1]): one line per design, whitespace separated:
  B2 B1 B0 A2 A1 A0 fs w  b0 b1 b2 a1 a2
where the last five are the coefficients the plug-in computed. For each line
this script
  * recomputes the coefficients from its own transcription of the design rule
    (magnitude matching at DC, Nyquist and w with impulse-invariant poles, or a
    bilinear transform prewarped near w when the poles sit too near Nyquist),
  * and, with scipy.signal.freqs/freqz, checks that the digital magnitude equals
    the analog one at the points the chosen rule promises.
Prints one line per failure and at the end "ok <count>" with the number of
designs that took each rule.
"""
import math
import sys

import numpy as np
from scipy import signal


def analog_mag2(B, A, W):
    _, h = signal.freqs([B[0], B[1], B[2]], [A[0], A[1], A[2]], worN=[W])
    return float(abs(h[0]) ** 2)


def bilinear(B, A, fs, wp):
    K = wp / math.tan(wp / fs / 2)
    D = A[2] + A[1] * K + A[0] * K * K
    return ((B[2] + B[1] * K + B[0] * K * K) / D, 2 * (B[2] - B[0] * K * K) / D,
            (B[2] - B[1] * K + B[0] * K * K) / D, 2 * (A[2] - A[0] * K * K) / D,
            (A[2] - A[1] * K + A[0] * K * K) / D), wp


def design(B, A, fs, w):
    lim = lambda x: min(max(x, 0.001), 0.98 * math.pi * fs)
    if A[0] <= 0 or A[2] <= 0:
        return "bilinear", bilinear(B, A, fs, lim(w))
    w0 = math.sqrt(A[2] / A[0])
    z = A[1] / (2 * math.sqrt(A[0] * A[2]))
    h = w0 / fs
    if h > 0.9 * math.pi or (z < 1 and math.sqrt(1 - z * z) * h > 0.85 * math.pi):
        return "bilinear", bilinear(B, A, fs, lim(min(0.9 * math.pi * fs, w)))
    # poles: images of the analog poles
    poles = np.roots([A[0], A[1], A[2]]) / fs
    zp = np.exp(poles)
    den = np.real(np.poly(zp))
    a1, a2 = den[1], den[2]
    # numerator: |N(e^jm)|^2 = P0 phi0 + P1 phi1 + P2 phi2 through three magnitudes
    q0, q1, q2 = (1 + a1 + a2) ** 2, (1 - a1 + a2) ** 2, -4 * a2
    p0 = max(analog_mag2(B, A, 0.0) * q0, 0.0)
    p1 = max(analog_mag2(B, A, math.pi * fs) * q1, 0.0)
    m = min(max(w / fs, 1e-7), 0.98 * math.pi)
    f1 = math.sin(m / 2) ** 2
    f0 = 1 - f1
    f2 = 4 * f0 * f1
    p2 = ((q0 * f0 + q1 * f1 + q2 * f2) * analog_mag2(B, A, m * fs) - p0 * f0 - p1 * f1) / f2
    r0, r1 = math.sqrt(p0), math.sqrt(p1)
    W = (r0 + r1) / 2
    feasible = W * W + p2 >= 0
    b0 = (W + math.sqrt(max(W * W + p2, 0))) / 2
    b1 = (r0 - r1) / 2
    b2 = -p2 / (4 * b0) if b0 != 0 else 0.0
    return ("matched" if feasible else "matched-clamped"), ((b0, b1, b2, a1, a2), m * fs)


def digital_mag2(c, fs, W):
    _, h = signal.freqz([c[0], c[1], c[2]], [1, c[3], c[4]], worN=[W / fs])
    return float(abs(h[0]) ** 2)


failures = 0
count = 0
kinds = {"matched": 0, "bilinear": 0, "matched-clamped": 0}
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    if not v:
        continue
    count += 1
    B, A, fs, w, got = v[0:3], v[3:6], v[6], v[7], v[8:13]
    kind, (want, wmatch) = design(B, A, fs, w)
    kinds[kind] += 1
    scale = max(1.0, max(abs(x) for x in want))
    if any(abs(g - e) > 1e-9 * scale for g, e in zip(got, want)):
        failures += 1
        print("coefficients differ", kind, line.strip(), "want", want)
    # A numerator that cannot meet all three magnitudes (clamped square root)
    # only approximates them; the coefficients are still judged above.
    points = {"matched": [wmatch, 0.0, math.pi * fs], "bilinear": [wmatch], "matched-clamped": []}[kind]
    for W in points:
        a = analog_mag2(B, A, W)
        d = digital_mag2(got, fs, W)
        if abs(d - a) > 1e-7 * max(a, 1e-3):
            failures += 1
            print("magnitude differs", kind, "at", W, "analog", a, "digital", d, line.strip())
print("ok" if failures == 0 else "failed", count, " ".join(f"{k}={v}" for k, v in kinds.items()))
