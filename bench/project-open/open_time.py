#!/usr/bin/env python3
"""Time from start to the first frame and to a playable project, next to a peer.

Writes N stereo WAV files of S seconds (sox, noise at -20 dBFS), imports them
into a project through the control server of one run of the program and saves
it, then starts each build again with the project on its command line under
the same Xvfb settings the idle bench uses, and reads:

  - first frame: the first ui.inspect answer with a frame drawn (the control
    server answers between frames, so no answer comes before the window runs);
  - first picture: when the X screen first shows the window with something
    drawn in it (a row across the middle of the screen that is neither what
    the screen showed before the window nor one colour: the start-up card),
    read with XGetImage every few milliseconds, an independent judge of when
    a frame reached the screen;
  - playable: the first answer whose session holds all N tracks with their
    audio in memory (session.inspect), after which transport.play is sent.

With --ardour it makes the same project as an Ardour 7 session (the same
files, one stereo track each, see ardour_session.py), starts a JACK server of
its own on the dummy driver for it, and starts Ardour on the session under
the same Xvfb settings with a HOME prepared so that it asks nothing; with
--peer any other command line. For the peer it reports the wall time until
its process has used no CPU for a second after loading (it has no control
server to ask), in the same run.

  bench/project-open/open_time.py --exe build/release/apps/davud-studio/davud-studio \
      --tracks 64 --seconds 60 [--runs 3] [--ardour | --peer='ardour -n S/S.ardour']
"""
import argparse
import ctypes
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "idle-window"))
import idle_cpu as ic  # noqa: E402
import ardour_session  # noqa: E402


def write_sources(folder, tracks, seconds):
    paths = []
    for i in range(tracks):
        path = os.path.join(folder, f"T{i + 1:03d}.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "24", path, "synth", str(seconds),
                        "pinknoise", "vol", "-20dB"], check=True)
        paths.append(path)
    return paths


def make_project(exe, folder, paths):
    home = tempfile.mkdtemp(prefix="open-make-")
    program = ic.Program(exe, home, args=("--control", "0", "--no-audio"))
    try:
        port = program.port()
        project = os.path.join(folder, "Open.kelx")
        replies = ic.ask(port, [ic.call("file.import_audio", {"paths": paths, "at": 0}),
                                ic.call("session.save_as", {"path": project, "replace": True})])
        for r in replies:
            if "error" in r:
                raise RuntimeError(str(r)[:400])
        return project
    finally:
        program.stop()
        shutil.rmtree(home, ignore_errors=True)


class ScreenRow:
    """One row of pixels across an X screen, read through libX11."""

    def __init__(self, display, authority, y=500, width=1600):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        if authority:
            os.environ["XAUTHORITY"] = authority
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise OSError(f"cannot open display {display}")
        self.root = self.x.XDefaultRootWindow(self.display)
        self.y, self.width = y, width

    def read(self):
        image = self.x.XGetImage(self.display, self.root, 0, self.y, self.width, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        data = ctypes.cast(ctypes.c_void_p.from_address(image + 16).value, ctypes.POINTER(ctypes.c_uint32))
        row = bytes(ctypes.string_at(data, 4 * self.width))
        self.x.XDestroyImage(image)
        return row

    def close(self):
        self.x.XCloseDisplay(self.display)


def display_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        env = dict(kv.split(b"=", 1) for kv in f.read().split(b"\0") if b"=" in kv)
    return env.get(b"DISPLAY", b"").decode(), env.get(b"XAUTHORITY", b"").decode()


def first_picture(program, start, wait):
    """Seconds from start until the screen's middle row shows something drawn."""
    pid = None
    while pid is None and time.time() - start < wait:
        pid = program.pid()
        time.sleep(0.002)
    if pid is None:
        return None
    row = ScreenRow(*display_of(pid))
    try:
        before = row.read()
        while time.time() - start < wait:
            now = row.read()
            if now is not None and now != before and len(set(now[i:i + 4] for i in range(0, len(now), 4))) > 1:
                return time.time() - start
            time.sleep(0.003)
        return None
    finally:
        row.close()


def time_open(exe, project, tracks, wait=120):
    home = tempfile.mkdtemp(prefix="open-run-")
    start = time.time()
    program = ic.Program(exe, home, args=("--control", "0", "--no-audio", project))
    first = playable = own_start = None
    try:
        # The program's own start, once its X server is up.
        while own_start is None and time.time() - start < wait:
            if program.pid():
                own_start = time.time() - start
            time.sleep(0.002)
        picture = first_picture(program, start, wait)
        port = program.port(wait)
        end = start + wait
        while time.time() < end and playable is None:
            try:
                frame = ic.frames(port)
                if first is None and isinstance(frame, int) and frame >= 1:
                    first = time.time() - start
                view = ic.ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0].get("result", {})
                if len(view.get("tracks", [])) >= tracks:
                    reply = ic.ask(port, [ic.call("transport.play")])[0]
                    if "error" not in reply:
                        playable = time.time() - start
            except OSError:
                pass
            time.sleep(0.02)
        return first, playable, own_start, picture
    finally:
        program.stop()
        shutil.rmtree(home, ignore_errors=True)


def time_peer(command, wait=120, jack_server=None):
    home = tempfile.mkdtemp(prefix="open-peer-")
    env = ardour_session.prepare_home(home)
    if jack_server:
        env["JACK_DEFAULT_SERVER"] = jack_server
    out = open(os.path.join(home, "out.txt"), "w")
    start = time.time()
    proc = subprocess.Popen(["/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", *command],
                            stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
    try:
        # Loaded: the first second in which the peer used under a tenth of a
        # core (its audio thread keeps running while it waits for the user).
        samples = []
        while time.time() - start < wait:
            cands = [p for p in ic.descendants(proc.pid) if "Xvfb" not in ic.exe_of(p)]
            ticks = sum(ic.cpu_ticks(p) for p in cands if os.path.exists(f"/proc/{p}"))
            now = time.time()
            samples.append((now, ticks))
            old = [x for x in samples if now - x[0] >= 1.0]
            if old and ticks > 0:
                then, before = old[-1]
                if (ticks - before) / ic.TICK < 0.1 * (now - then):
                    return then - start
            time.sleep(0.1)
        return None
    finally:
        try:
            os.killpg(proc.pid, 9)
        except ProcessLookupError:
            pass
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, nargs="+")
    parser.add_argument("--tracks", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--peer")
    parser.add_argument("--ardour", action="store_true", help="Ardour 7 on the same project as the peer")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="open-project-")
    try:
        paths = write_sources(folder, args.tracks, args.seconds)
        project = make_project(args.exe[0], folder, paths)
        print(f"load average at start: {ic.load()}")
        print(f"| build | {args.tracks} tracks x {args.seconds:g} s | first frame s | playable s |"
              " program started s (after its X server) | first picture s | first picture after the program"
              " started s |")
        print("|---|---|---|---|---|---|---|")
        # Builds in turn within each round, so a change of the machine's load
        # falls on all of them alike.
        for run in range(args.runs):
            for exe in args.exe:
                first, playable, own, picture = time_open(exe, project, args.tracks)
                f = "-" if first is None else f"{first:.2f}"
                p = "-" if playable is None else f"{playable:.2f}"
                o = "-" if own is None else f"{own:.2f}"
                shown = "-" if picture is None else f"{picture:.3f}"
                since = "-" if picture is None or own is None else f"{picture - own:.3f}"
                print(f"| {exe} | run {run + 1} | {f} | {p} | {o} | {shown} | {since} |", flush=True)
        peer, jack = args.peer, None
        if args.ardour:
            peer = "ardour -n -a " + ardour_session.make_session(folder, paths, args.seconds)
            # The other Ardour benches' server: one name for every run, started in
            # the machine's JACK turn and waited for until it answers.
            server = ardour_session.Jack()
            jack = server.name
        try:
            if peer:
                for run in range(args.runs):
                    got = time_peer(shlex.split(peer), jack_server=jack)
                    shown = "ardour 7.3" if args.ardour else peer
                    print(f"| peer {shown} | run {run + 1} | - | {'-' if got is None else f'{got:.2f}'} (loaded, idle) | - |",
                          flush=True)
        finally:
            if jack:
                server.stop()
        print(f"load average at end: {ic.load()}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
