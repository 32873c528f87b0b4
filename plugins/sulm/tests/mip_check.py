"""Checks one mip level against its source with numpy.

argv: source.raw width height level.raw. Raw files hold 4 bytes per pixel, rows
top to bottom. The level must be the integer-rounded average of each 2x2 block,
byte by byte, with the source column and row clamped at the edges.
"""
import sys

import numpy as np

src = np.fromfile(sys.argv[1], dtype=np.uint8).astype(np.int64)
w, h = int(sys.argv[2]), int(sys.argv[3])
src = src.reshape(h, w, 4)
lvl = np.fromfile(sys.argv[4], dtype=np.uint8).reshape(h // 2, w // 2, 4)
xs = np.arange(w // 2)
ys = np.arange(h // 2)
x0, x1 = np.minimum(2 * xs, w - 1), np.minimum(2 * xs + 1, w - 1)
y0, y1 = np.minimum(2 * ys, h - 1), np.minimum(2 * ys + 1, h - 1)
want = (src[y0][:, x0] + src[y0][:, x1] + src[y1][:, x0] + src[y1][:, x1] + 2) // 4
bad = int(np.count_nonzero(want != lvl))
print("ok" if bad == 0 else f"{bad} bytes differ")
