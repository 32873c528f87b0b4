#!/usr/bin/python3
"""Independent numpy transcriptions that DRAE's checks compare against.

fft IN OUT N            complex64 pairs in IN -> numpy.fft.fft into OUT
halfband OUT            the 47 half-band taps (numpy.kaiser window) into OUT (float64)
matrix OUT              inverse band interaction matrix (numpy.linalg.inv) into OUT (float64, row-major)
"""
import sys
import numpy as np


def peaking(fs, f0, gain_db, alpha_div):
    w = 2 * np.pi * f0 / fs
    alpha = np.sin(w) / alpha_div
    a = 10 ** (gain_db / 40)
    b = np.array([1 + alpha * a, -2 * np.cos(w), 1 - alpha * a])
    den = np.array([1 + alpha / a, -2 * np.cos(w), 1 - alpha / a])
    return b / den[0], den / den[0]


def magnitude_db(b, a, fs, f):
    z = np.exp(-1j * 2 * np.pi * f / fs)
    h = (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)
    return 20 * np.log10(max(abs(h), 1e-12))


def main():
    cmd = sys.argv[1]
    if cmd == "fft":
        n = int(sys.argv[4])
        x = np.fromfile(sys.argv[2], dtype=np.complex64)[:n].astype(np.complex128)
        np.fft.fft(x).astype(np.complex64).tofile(sys.argv[3])
    elif cmd == "halfband":
        m = np.arange(47) - 23
        h = np.where(m == 0, 0.5, np.sin(m * np.pi / 2) / np.where(m == 0, 1, m * np.pi))
        h = h * np.kaiser(47, 8.0)
        (h / h.sum()).astype(np.float64).tofile(sys.argv[2])
    elif cmd == "matrix":
        hz = [40, 63, 100, 160, 250, 400, 630, 1000, 1600, 2500, 4000, 6300]
        m = np.zeros((12, 12))
        for j, fj in enumerate(hz):
            b, a = peaking(48000.0, min(fj, 23520.0), 6.0, 3.4)
            for i, fi in enumerate(hz):
                m[i, j] = magnitude_db(b, a, 48000.0, fi) / 6.0
        np.linalg.inv(m).astype(np.float64).tofile(sys.argv[2])
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
