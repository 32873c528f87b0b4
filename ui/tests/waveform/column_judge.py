#!/usr/bin/env python3
"""Independent judge of waveform columns: per window, the minimum and maximum
(or the RMS) of a raw float32 signal, computed with numpy.

usage: column_judge.py SAMPLES.f32 FIRST STEP WIDENING COUNT minmax|rms

Window k runs from FIRST + k*STEP to FIRST + (k+1)*STEP + WIDENING (source
sample positions). minmax: the samples inside plus the values linearly
interpolated at both window ends; rms: the root mean square of the samples
floor(start) .. ceil(end), not past the last. A window wholly before sample 0
or starting after the last sample prints "none".
"""
import math
import sys

import numpy as np


def main() -> int:
    path, first, step, widening, count, mode = sys.argv[1:7]
    x = np.fromfile(path, dtype="<f4").astype(np.float64)
    first, step, widening, count = float(first), float(step), float(widening), int(count)
    n = len(x)
    idx = np.arange(n, dtype=np.float64)
    out = []
    for k in range(count):
        s = first + k * step
        e = first + (k + 1) * step + widening
        if e < 0 or s > n - 1:
            out.append("none")
            continue
        if mode == "rms":
            lo = max(math.floor(s), 0)
            hi = min(math.ceil(e), n - 1)
            seg = x[lo:hi + 1]
            out.append(f"{math.sqrt(float(np.mean(seg * seg))):.9g}")
            continue
        values = []
        lo, hi = max(s, 0.0), min(e, n - 1.0)
        if lo <= hi:
            values.append(float(np.interp(lo, idx, x)))
            values.append(float(np.interp(hi, idx, x)))
            inner = x[math.ceil(lo):math.floor(hi) + 1]
            if len(inner):
                values.append(float(inner.min()))
                values.append(float(inner.max()))
        if not values:
            values = [0.0]
        out.append(f"{min(values):.9g} {max(values):.9g}")
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
