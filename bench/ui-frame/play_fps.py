#!/usr/bin/env python3
"""Frames a second of the whole program while it plays, on software OpenGL.

Writes N stereo WAV files of S seconds (sox), imports them into a project
through the control server and saves it, then starts each build on that
project under Xvfb (1600x1000, Mesa's llvmpipe with LP_NUM_THREADS=2, as the
idle and open benches do), waits until all N tracks hold their audio, starts
the transport and reads, over a window of wall time while it plays:

  - frames/s: how fast the toolkit's frame count grows (ui.inspect);
  - the CPU of the whole process and of its main thread, and the rasteriser
    threads of llvmpipe, in % of one core;
  - the X server's CPU over the same window.

--cpus pins the X server and the program (taskset) to the given processors,
e.g. 0,1 for two cores that nothing else uses; the load average is printed
at the start and at the end, so say whether those cores were idle or loaded.

With --ardour each round also plays the same files in Ardour 7 (the same
session as bench/project-open/ardour_session.py makes, with its OSC surface on)
on a dummy JACK server of its own, taken in the machine's JACK turn: Ardour is
started the same way under the same Xvfb settings, its transport is started
with the OSC message /transport_play once it has loaded, and its process CPU
(all its threads) and the X server's are read over the same window.  Ardour's
frames a second cannot be read from outside, so that column shows "-"; the
bytes it read meanwhile show that it was playing its files.

  bench/ui-frame/play_fps.py --exe build/release/apps/davud-studio/davud-studio \
      [--exe-b OTHER_BUILD] --tracks 64 --seconds 60 [--measure 10] [--runs 3] [--cpus 0,1] [--ardour]
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "idle-window"))
sys.path.insert(0, os.path.join(HERE, "..", "project-open"))
import ardour_session  # noqa: E402
import idle_cpu as ic  # noqa: E402
import open_time as ot  # noqa: E402


def xvfb_of(program):
    for p in ic.descendants(program.proc.pid):
        if "Xvfb" in ic.exe_of(p):
            return p
    return None


def play(exe, project, tracks, measure, cpus, env_extra):
    home = tempfile.mkdtemp(prefix="play-fps-")
    # The pin is inherited by xvfb-run, so the X server and the program share it.
    mine = os.sched_getaffinity(0)
    if cpus:
        os.sched_setaffinity(0, {int(c) for c in cpus.split(",")})
    try:
        program = ic.Program(exe, home, env_extra, args=("--control", "0", "--no-audio", project))
    finally:
        os.sched_setaffinity(0, mine)
    try:
        port = program.port(60)
        end = time.time() + 120
        while time.time() < end:
            view = ic.ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0].get("result", {})
            if len(view.get("tracks", [])) >= tracks:
                break
            time.sleep(0.2)
        reply = ic.ask(port, [ic.call("transport.play")])[0]
        if "error" in reply:
            raise RuntimeError(str(reply)[:300])
        time.sleep(2.0)  # past the first frames of playing
        pid = program.pid()
        xvfb = xvfb_of(program)
        x0 = ic.cpu_ticks(xvfb) if xvfb else 0
        f0 = ic.frames(port)
        wall0 = time.time()
        whole, threads, main = ic.measure(pid, measure)
        f1 = ic.frames(port)
        wall = time.time() - wall0
        x1 = ic.cpu_ticks(xvfb) if xvfb else 0
        fps = (f1 - f0) / wall if isinstance(f0, int) and isinstance(f1, int) else None
        raster = sum(share for name, share in threads.items() if name.startswith("llvmpipe"))
        return fps, whole, main, raster, 100.0 * (x1 - x0) / ic.TICK / wall
    finally:
        program.stop()
        shutil.rmtree(home, ignore_errors=True)


def ardour_play(session_file, measure, cpus):
    """Ardour 7 playing the session: process CPU %, main thread %, X server %, MB/s read, window size."""
    with ardour_session.Jack() as jack:
        peer = ardour_session.Ardour(session_file, jack, cpus=cpus)
        try:
            # Settled first, so that what is read is playing.
            pid, quiet = ic.ardour_settled(peer)
            time.sleep(2.0)
            ardour_session.osc_send("/transport_play")
            time.sleep(8.0)  # past the start of playing, when Ardour fills every track's read-ahead at once
            xvfb = peer.xvfb()
            x0 = ic.cpu_ticks(xvfb) if xvfb else 0
            r0, wall0 = ic.read_bytes(pid), time.time()
            whole, threads, main = ic.measure(pid, measure)
            wall = time.time() - wall0
            r1 = ic.read_bytes(pid)
            x1 = ic.cpu_ticks(xvfb) if xvfb else 0
            read = (r1 - r0) / wall / 1e6 if r0 is not None and r1 is not None else None
            return whole, main, 100.0 * (x1 - x0) / ic.TICK / wall, read, peer.window_size(), quiet
        finally:
            peer.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, nargs="+")
    parser.add_argument("--tracks", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--measure", type=float, default=10.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpus", help="processors for the X server and the program, e.g. 0,1")
    parser.add_argument("--env", nargs="*", default=[], help="NAME=VALUE pairs for the program (e.g. LP_NUM_THREADS=4)")
    parser.add_argument("--ardour", action="store_true", help="Ardour 7 playing the same files, in each round")
    args = parser.parse_args()
    env_extra = dict(kv.split("=", 1) for kv in args.env)
    folder = tempfile.mkdtemp(prefix="play-fps-project-")
    try:
        paths = ot.write_sources(folder, args.tracks, args.seconds)
        project = ot.make_project(args.exe[0], folder, paths)
        session_file = ardour_session.make_session(folder, paths, args.seconds, osc=True) if args.ardour else None
        print(f"load average at start: {ic.load()}; cores: {args.cpus or 'any'}; env: {env_extra or '-'}")
        print(f"| build | {args.tracks} tracks x {args.seconds:g} s, playing | frames/s | process CPU % |"
              " main thread % | llvmpipe threads % | X server % |")
        print("|---|---|---|---|---|---|---|")
        # Builds in turn within each round, so a change of the machine's load
        # falls on all of them alike.
        for run in range(args.runs):
            for exe in args.exe:
                fps, whole, main_cpu, raster, xserver = play(exe, project, args.tracks, args.measure, args.cpus,
                                                             env_extra)
                shown = "-" if fps is None else f"{fps:.1f}"
                print(f"| {exe} | run {run + 1} | {shown} | {whole:.0f} | {main_cpu:.0f} | {raster:.0f} |"
                      f" {xserver:.0f} |", flush=True)
            if args.ardour:
                whole, main_cpu, xserver, read, size, quiet = ardour_play(session_file, args.measure, args.cpus)
                shown = "-" if size is None else f"{size[0]}x{size[1]}"
                shown += ", played before it was quiet" if quiet is None else f", quiet {quiet + 2:.0f} s after start"
                mb = "-" if read is None else f"{read:.1f}"
                print(f"| Ardour 7.3 ({shown}, read {mb} MB/s) | run {run + 1} | - | {whole:.0f} | {main_cpu:.0f} |"
                      f" - | {xserver:.0f} |", flush=True)
        print(f"load average at end: {ic.load()}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
