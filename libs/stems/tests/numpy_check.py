#!/usr/bin/python3
# An independent reading of the stems files and transforms with numpy, for
# the tests: raw stereo files read and written with numpy's own dtypes, and
# the model's short-time transform pair written out from its definition with
# numpy.fft in double precision.
#   raw IN OUT              read IN, write OUT with left * 2 and right reversed
#   forward IN OUT          IN: raw file (left is the signal); OUT: F, then re/im planes
#   inverse IN FRAMES LEN OUT IN: as forward's OUT; OUT: raw file, both channels the samples
import sys
import numpy as np

def read_raw(path):
    data = open(path, "rb").read()
    n = int(np.frombuffer(data[:8], dtype="<u8")[0])
    assert len(data) == 8 + 8 * n, "size does not match the header"
    left = np.frombuffer(data[8:8 + 4 * n], dtype="<f4")
    right = np.frombuffer(data[8 + 4 * n:], dtype="<f4")
    return left, right

def write_raw(path, left, right):
    with open(path, "wb") as f:
        f.write(np.array([len(left)], dtype="<u8").tobytes())
        f.write(np.asarray(left, dtype="<f4").tobytes())
        f.write(np.asarray(right, dtype="<f4").tobytes())

def hann():
    i = np.arange(4096, dtype=np.float32)
    arg = (i * np.float32(6.2831855)) * np.float32(2.0 ** -12)
    return (np.float32(0.5) - np.float32(0.5) * np.cos(arg)).astype(np.float64)

def reflect(x, before, after):
    n = len(x)
    idx = np.arange(-before, n + after)
    if n == 1:
        return np.full(len(idx), x[0])
    p = 2 * n - 2
    r = np.mod(idx, p)
    return x[np.where(r < n, r, p - r)]

def forward(x):
    n = len(x)
    frames = -(-n // 1024)
    e1 = reflect(x.astype(np.float64), 1536, frames * 1024 + 1536 - n)
    e2 = reflect(e1, 2048, 2048)
    w = hann()
    out = np.zeros((2048, frames), dtype=np.complex128)
    for f in range(frames):
        seg = e2[f * 1024 + 2048: f * 1024 + 2048 + 4096] * w
        out[:, f] = np.fft.rfft(seg)[:2048] / 64.0
    return frames, out

def inverse(z, frames, length):
    w = hann()
    size = frames * 1024 + 7168
    y = np.zeros(size)
    s = np.zeros(size)
    for j in range(frames + 4):
        s[j * 1024: j * 1024 + 4096] += w * w
        if 2 <= j < frames + 2:
            spectrum = np.zeros(2049, dtype=np.complex128)
            spectrum[:2048] = z[:, j - 2]
            spectrum[0] = spectrum[0].real
            y[j * 1024: j * 1024 + 4096] += np.fft.irfft(spectrum, 4096) * 4096 / 64.0 * w
    q = np.arange(length) + 3584
    return np.where(s[q] > 1e-11, y[q] / np.where(s[q] > 1e-11, s[q], 1.0), 0.0)

def write_stft(path, frames, z):
    with open(path, "wb") as f:
        f.write(np.array([frames], dtype="<u8").tobytes())
        f.write(z.real.astype("<f8").tobytes())
        f.write(z.imag.astype("<f8").tobytes())

def read_stft(path):
    data = open(path, "rb").read()
    frames = int(np.frombuffer(data[:8], dtype="<u8")[0])
    count = 2048 * frames
    re = np.frombuffer(data[8:8 + 8 * count], dtype="<f8").reshape(2048, frames)
    im = np.frombuffer(data[8 + 8 * count:], dtype="<f8").reshape(2048, frames)
    return frames, re + 1j * im

mode = sys.argv[1]
if mode == "raw":
    left, right = read_raw(sys.argv[2])
    write_raw(sys.argv[3], left * np.float32(2), right[::-1])
elif mode == "forward":
    left, _ = read_raw(sys.argv[2])
    frames, z = forward(left)
    write_stft(sys.argv[3], frames, z)
elif mode == "inverse":
    frames, z = read_stft(sys.argv[2])
    out = inverse(z, int(sys.argv[3]), int(sys.argv[4]))
    write_raw(sys.argv[5], out, out)
else:
    sys.exit("unknown mode " + mode)
