"""The strip EQ band's 40 points against scipy.signal.freqz of the equaliser's
own biquads (b0 b1 b2 over 1 a1 a2 at 48 kHz), plus its input and output
gains, clamped to -18..18 dB: each point within 0.01 dB.

Reads a JSON list of cases {name, freqs, curve, coeffs, gain}; exits 1 with
the misfits listed."""
import json
import sys

import numpy as np
from scipy import signal

RATE = 48000.0


def main() -> int:
    cases = json.load(open(sys.argv[1]))
    bad = []
    for case in cases:
        freqs = np.array(case["freqs"], dtype=float)
        want = np.full(len(freqs), float(case["gain"]))
        for b0, b1, b2, a1, a2 in case["coeffs"]:
            _, h = signal.freqz([b0, b1, b2], [1.0, a1, a2], worN=freqs, fs=RATE)
            want += 20.0 * np.log10(np.maximum(np.abs(h), 1e-15))
        want = np.clip(want, -18.0, 18.0)
        got = np.array(case["curve"], dtype=float)
        worst = np.max(np.abs(got - want))
        if len(got) != 40 or worst > 0.01:
            bad.append(f"{case['name']}: {len(got)} points, worst {worst:.4f} dB")
    print("\n".join(bad) if bad else f"{len(cases)} curves agree")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
