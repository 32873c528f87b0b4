#!/usr/bin/python3
"""The pointer's shape that the X server shows now, read through the XFixes
extension, for tests that judge what the program set on its windows:

  pointer_shape.py   (DISPLAY names the server)

prints one JSON object: width, height, the hot spot (xhot, yhot) and rows,
one string per row of the image: '#' for a light opaque pixel, 'x' for a dark
opaque one, '.' for a clear one. Exits 1 when the display or the extension
cannot be reached."""
import ctypes
import ctypes.util
import json
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    fixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    fixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return 1
    event, error = ctypes.c_int(), ctypes.c_int()
    if not fixes.XFixesQueryExtension(display, ctypes.byref(event), ctypes.byref(error)):
        return 1
    image = fixes.XFixesGetCursorImage(display)
    if not image:
        return 1
    shape = image.contents
    rows = []
    for y in range(shape.height):
        row = ""
        for x in range(shape.width):
            argb = shape.pixels[y * shape.width + x] & 0xFFFFFFFF
            alpha = argb >> 24
            light = ((argb >> 16) & 255) + ((argb >> 8) & 255) + (argb & 255)
            row += "." if alpha < 128 else ("#" if light > 3 * 128 else "x")
        rows.append(row)
    print(json.dumps({"width": shape.width, "height": shape.height, "xhot": shape.xhot, "yhot": shape.yhot,
                      "rows": rows}))
    x11.XFree(image)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
