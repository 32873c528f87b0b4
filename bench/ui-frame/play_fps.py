#!/usr/bin/env python3
"""Frames a second and CPU of the whole program idle and while it plays, on software OpenGL.

Writes N stereo WAV files of S seconds (sox), imports them into a project
through the control server and saves it, then starts each build on that
project under Xvfb (1600x1000, Mesa's llvmpipe with LP_NUM_THREADS=2, as the
idle and open benches do), waits until all N tracks hold their audio, starts
reads its CPU idle (--settle seconds after that, over --measure seconds), then
starts the transport and reads, over a window of wall time while it plays
through a dummy JACK server of its own (taken in the machine's JACK turn, as
Ardour's is; a round whose output is not connected to the server's playback
ports stops the bench), so that its meters move as they do for a user:

  - frames/s: how fast the toolkit's frame count grows (ui.inspect);
  - the CPU of the whole process and of its main thread, and the rasteriser
    threads of llvmpipe, in % of one core;
  - the X server's CPU over the same window;
  - frames/s on the screen: how often the program changed the X screen's
    pixels, read from outside through the X server's DAMAGE extension
    (bench/idle-window/x_frames.py), the same way for ours and for Ardour.

--cpus pins the X server and the program (taskset) to the given processors,
e.g. 0,1 for two cores that nothing else uses; the load average is printed
at the start and at the end, so say whether those cores were idle or loaded.

With --ardour each round also plays the same files in Ardour 7 (the same
session as bench/project-open/ardour_session.py makes, with its OSC surface on)
on a dummy JACK server of its own, taken in the machine's JACK turn: Ardour is
started the same way under the same Xvfb settings, its editor window is sized
to the whole 1600x1000 screen as ours is (it opens at 1348x713), its transport
is started with the OSC message /transport_play once it has loaded (sent again
until the bytes it reads grow, so a round in which it did not play is never
taken), and its process CPU (all its threads), its frames on the screen and the
X server's CPU are read over the same window.  Its own frame count cannot be
read, so that column shows "-"; the bytes it read show that it was playing.

  bench/ui-frame/play_fps.py --exe build/release/apps/davud-studio/davud-studio \
      [OTHER_BUILD ...] --tracks 8 --seconds 120 [--measure 10] [--settle 5] [--runs 3] [--cpus 0,1] [--ardour]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "idle-window"))
sys.path.insert(0, os.path.join(HERE, "..", "project-open"))
import ardour_session  # noqa: E402
import idle_cpu as ic  # noqa: E402
import open_time as ot  # noqa: E402
import x_frames  # noqa: E402


def xvfb_of(program):
    for p in ic.descendants(program.proc.pid):
        if "Xvfb" in ic.exe_of(p):
            return p
    return None


def play(exe, project, tracks, measure, settle, cpus, env_extra):
    """Ours idle on the project, then playing it through a dummy JACK server: idle CPU %, idle frames/s on the
    screen, frames/s by its own count and on the screen, process CPU %, main thread %, llvmpipe threads %,
    X server %."""
    with ardour_session.Jack() as jack:
        return play_on(jack, exe, project, tracks, measure, settle, cpus, env_extra)


def sounding_ports(server, pid):
    """Ports of the program's JACK client that are connected to the server's playback ports."""
    env = dict(os.environ, JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1")
    listed = subprocess.run(["/usr/bin/jack_lsp", "-c", "-s", server], capture_output=True, text=True, env=env)
    ports, port = [], None
    for line in listed.stdout.splitlines():
        if not line.startswith((" ", "\t")):
            port = line.strip()
        elif port and not port.startswith("system:") and line.strip().startswith("system:playback"):
            ports.append(port)
    return ports


def play_on(jack, exe, project, tracks, measure, settle, cpus, env_extra):
    home = tempfile.mkdtemp(prefix="play-fps-")
    env = dict(env_extra, JACK_DEFAULT_SERVER=jack.name, JACK_NO_START_SERVER="1")
    # The pin is inherited by xvfb-run, so the X server and the program share it.
    mine = os.sched_getaffinity(0)
    if cpus:
        os.sched_setaffinity(0, {int(c) for c in cpus.split(",")})
    try:
        program = ic.Program(exe, home, env, args=("--control", "0", project))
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
        pid = program.pid()
        xvfb = xvfb_of(program)
        with x_frames.ScreenFrames(*x_frames.display_of(pid)) as screen:
            time.sleep(settle)
            s0, wall0 = screen.count(), time.time()
            idle, _, _ = ic.measure(pid, measure)
            idle_screen = (screen.count() - s0) / (time.time() - wall0)
            reply = ic.ask(port, [ic.call("transport.play")])[0]
            if "error" in reply:
                raise RuntimeError(str(reply)[:300])
            time.sleep(2.0)  # past the first frames of playing
            # A round in which the sound went nowhere (no JACK client, or one left unconnected) is never taken.
            if not sounding_ports(jack.name, pid):
                raise RuntimeError("the program's output is not connected to the JACK server's playback ports")
            x0 = ic.cpu_ticks(xvfb) if xvfb else 0
            f0, s0 = ic.frames(port), screen.count()
            wall0 = time.time()
            whole, threads, main = ic.measure(pid, measure)
            f1, s1 = ic.frames(port), screen.count()
            wall = time.time() - wall0
            x1 = ic.cpu_ticks(xvfb) if xvfb else 0
        fps = (f1 - f0) / wall if isinstance(f0, int) and isinstance(f1, int) else None
        raster = sum(share for name, share in threads.items() if name.startswith("llvmpipe"))
        return idle, idle_screen, fps, (s1 - s0) / wall, whole, main, raster, 100.0 * (x1 - x0) / ic.TICK / wall
    finally:
        program.stop()
        shutil.rmtree(home, ignore_errors=True)


def start_playing(pid, tries=5):
    """Sends Ardour /transport_play until it reads its files (an OSC message sent while its surface was not
    yet listening is lost); False when it never did."""
    for _ in range(tries):
        ardour_session.osc_send("/transport_play")
        r0 = ic.read_bytes(pid)
        time.sleep(2.0)
        r1 = ic.read_bytes(pid)
        if r0 is not None and r1 is not None and r1 - r0 > 100_000:
            return True
    return False


def ardour_play(session_file, measure, settle, cpus):
    """Ardour 7 idle on the session, then playing it, at the whole screen's size: idle CPU %, idle frames/s
    on the screen, process CPU %, main thread %, X server %, frames/s on the screen, MB/s read, window size,
    seconds until it was quiet."""
    with ardour_session.Jack() as jack:
        peer = ardour_session.Ardour(session_file, jack, cpus=cpus)
        try:
            # Settled first, so that what is read is playing.
            pid, quiet = ic.ardour_settled(peer)
            peer.fill_screen()
            xenv = peer.x_env()
            with x_frames.ScreenFrames(xenv["DISPLAY"], xenv["XAUTHORITY"]) as screen:
                time.sleep(settle)
                s0, wall0 = screen.count(), time.time()
                idle, _, _ = ic.measure(pid, measure)
                idle_screen = (screen.count() - s0) / (time.time() - wall0)
            if not start_playing(pid):
                raise RuntimeError("Ardour did not start playing")
            time.sleep(6.0)  # past the start of playing, when Ardour fills every track's read-ahead at once
            xvfb = peer.xvfb()
            with x_frames.ScreenFrames(xenv["DISPLAY"], xenv["XAUTHORITY"]) as screen:
                x0 = ic.cpu_ticks(xvfb) if xvfb else 0
                r0, s0, wall0 = ic.read_bytes(pid), screen.count(), time.time()
                whole, threads, main = ic.measure(pid, measure)
                wall = time.time() - wall0
                r1, s1 = ic.read_bytes(pid), screen.count()
                x1 = ic.cpu_ticks(xvfb) if xvfb else 0
            read = (r1 - r0) / wall / 1e6 if r0 is not None and r1 is not None else None
            return (idle, idle_screen, whole, main, 100.0 * (x1 - x0) / ic.TICK / wall, (s1 - s0) / wall, read,
                    peer.window_size(), quiet)
        finally:
            peer.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, nargs="+")
    parser.add_argument("--tracks", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--measure", type=float, default=10.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after loading before the idle reading")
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
        print(f"| program, {args.tracks} tracks x {args.seconds:g} s | run | idle: process CPU % |"
              " idle: frames/s on the screen | playing: frames/s (own count) | playing: frames/s on the screen |"
              " playing: process CPU % | main thread % | llvmpipe threads % | X server % |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        # Builds in turn within each round, so a change of the machine's load
        # falls on all of them alike.
        for run in range(args.runs):
            for exe in args.exe:
                idle, idle_screen, fps, screen, whole, main_cpu, raster, xserver = play(
                    exe, project, args.tracks, args.measure, args.settle, args.cpus, env_extra)
                shown = "-" if fps is None else f"{fps:.1f}"
                print(f"| {exe} (1600x1000) | {run + 1} | {idle:.1f} | {idle_screen:.1f} | {shown} | {screen:.1f} |"
                      f" {whole:.1f} | {main_cpu:.1f} | {raster:.1f} | {xserver:.1f} |", flush=True)
            if args.ardour:
                idle, idle_screen, whole, main_cpu, xserver, screen, read, size, quiet = ardour_play(
                    session_file, args.measure, args.settle, args.cpus)
                shown = "-" if size is None else f"{size[0]}x{size[1]}"
                shown += ", not quiet 90 s after start" if quiet is None else f", quiet {quiet + 2:.0f} s after start"
                mb = "-" if read is None else f"{read:.1f}"
                print(f"| Ardour 7.3 ({shown}, read {mb} MB/s playing) | {run + 1} | {idle:.1f} | {idle_screen:.1f} |"
                      f" - | {screen:.1f} | {whole:.1f} | {main_cpu:.1f} | - | {xserver:.1f} |", flush=True)
        print(f"load average at end: {ic.load()}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
