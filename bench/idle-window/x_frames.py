#!/usr/bin/env python3
"""Frames a program puts on its X screen, counted from outside: the X server's
DAMAGE extension reports each change to the screen's pixels, and changes that
come less than a few milliseconds apart belong to one frame.  It counts what
any program shows the same way, ours (whose own frame count it can be checked
against) and a peer that has no way to tell its frames.

  with ScreenFrames(display) as frames:   # display as in DISPLAY, e.g. ":99"
      ...                                 # frames.count() so far, frames.rate(seconds)
"""
import ctypes
import ctypes.util
import os
import select
import threading
import time

# Changes closer together than this are one frame (a frame's parts, a copy in pieces).
GAP = 0.004
REPORT_NON_EMPTY = 3  # XDamageReportNonEmpty: one event until the damage is taken away


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def _libs():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    damage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return x11, damage


class ScreenFrames:
    def __init__(self, display, xauthority=None):
        if xauthority:
            os.environ["XAUTHORITY"] = xauthority
        self.x11, self.xd = _libs()
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.xd.XDamageQueryExtension(self.dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.notify = event_base.value
        self.damage = self.xd.XDamageCreate(self.dpy, self.x11.XDefaultRootWindow(self.dpy), REPORT_NON_EMPTY)
        self.x11.XFlush(self.dpy)
        self.frames = 0
        self.last = 0.0
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        fd = self.x11.XConnectionNumber(self.dpy)
        event = XEvent()
        while self.running:
            select.select([fd], [], [], 0.05)
            while self.x11.XPending(self.dpy):
                self.x11.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type != self.notify:
                    continue
                now = time.monotonic()
                with self.lock:
                    if now - self.last > GAP:
                        self.frames += 1
                    self.last = now
                self.xd.XDamageSubtract(self.dpy, self.damage, 0, 0)
                self.x11.XFlush(self.dpy)

    def count(self):
        with self.lock:
            return self.frames

    def close(self):
        self.running = False
        self.thread.join(1.0)
        self.xd.XDamageDestroy(self.dpy, self.damage)
        self.x11.XCloseDisplay(self.dpy)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def display_of(pid):
    """DISPLAY and XAUTHORITY of a running process."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        env = dict(kv.split(b"=", 1) for kv in f.read().split(b"\0") if b"=" in kv)
    return env.get(b"DISPLAY", b"").decode(), env.get(b"XAUTHORITY", b"").decode() or None
