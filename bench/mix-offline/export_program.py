#!/usr/bin/env python3
"""Export through the program: the plain 64-track mix and the bus-and-sends
session, each exported by a running program through its control server, on
1, 2, 4 and 8 cores.

The sessions are those of the mix-offline benchmark, made through commands:
N stereo files of S seconds (as the open bench writes them: sox, pink noise at
-20 dBFS) imported on N tracks; the bus-and-sends session adds a bus "FX", an
equaliser (`eq_7band`: +3 dB low shelf, -2 dB mid, +1.5 dB high shelf) and a
compressor (-24 dB threshold, ratio 4) on every track, and a send at -12 dB
from each track to the bus. Both are saved once.

For each core count k, the program (release build, under xvfb-run, no audio
device) is started pinned to k cores with a project, and once the project
holds all its tracks it is asked to export the whole mix (`file.bounce_mix`,
24-bit WAV) --exports times; the reply comes when the file is written, so a
request's round trip is the export's time: render, conversion and writing.
The first export of each start is not counted (it may wait for the last
files to be decoded). Prints the medians per session and core count, the
bus-and-sends export over the plain one, and the load average at the start
of each row.

  bench/mix-offline/export_program.py --exe build/release/apps/davud-studio/davud-studio \
      [--tracks 64] [--seconds 30] [--exports 5] [--first-core 2] [--cores 1,2,4,8]
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "idle-window"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "project-open"))
import idle_cpu as ic  # noqa: E402
from open_time import write_sources  # noqa: E402


def checked(replies):
    for r in replies:
        if "error" in r:
            raise RuntimeError(str(r)[:400])
    return replies


def make_projects(exe, folder, paths):
    """The plain project and the bus-and-sends one, made through commands and saved."""
    home = tempfile.mkdtemp(prefix="export-make-")
    program = ic.Program(exe, home, args=("--control", "0", "--no-audio"))
    try:
        port = program.port()
        plain = os.path.join(folder, "Plain.kelx")
        sends = os.path.join(folder, "BusSends.kelx")
        checked(ic.ask(port, [ic.call("file.import_audio", {"paths": paths, "at": 0}),
                              ic.call("session.save_as", {"path": plain, "replace": True})]))
        view = ic.ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0]["result"]
        tracks = [t["id"] for t in view["tracks"] if t.get("kind", "audio") == "audio"][:len(paths)]
        requests = [ic.call("mix.new_bus", {"name": "FX"})]
        for t in tracks:
            requests += [
                ic.call("mix.insert", {"track": t, "slot": 0, "plugin": "eq_7band",
                                       "params": {"low_shelf_gain": 3.0, "mid_gain": -2.0, "high_shelf_gain": 1.5}}),
                ic.call("mix.insert", {"track": t, "slot": 1, "plugin": "compressor",
                                       "params": {"threshold": -24.0, "ratio": 4.0}}),
                ic.call("mix.send", {"track": t, "slot": 0, "bus": "FX", "level_db": -12.0}),
            ]
        requests.append(ic.call("session.save_as", {"path": sends, "replace": True}))
        checked(ic.ask(port, requests))
        return plain, sends
    finally:
        program.stop()
        shutil.rmtree(home, ignore_errors=True)


def export_times(exe, project, tracks, exports, cpus, out_folder, wait=180):
    """Seconds of each export (request to reply) by one start of the program on `cpus`."""
    home = tempfile.mkdtemp(prefix="export-run-")
    with ic.pinned(cpus):
        program = ic.Program(exe, home, args=("--control", "0", "--no-audio", project))
    try:
        port = program.port(wait)
        end = time.time() + wait
        while True:
            view = ic.ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0].get("result", {})
            if len(view.get("tracks", [])) >= tracks:
                break
            if time.time() > end:
                raise RuntimeError("the project did not open")
            time.sleep(0.05)
        times = []
        for n in range(exports + 1):
            path = os.path.join(out_folder, f"mix-{n}.wav")
            start = time.perf_counter()
            checked(ic.ask(port, [ic.call("file.bounce_mix", {"path": path, "format": "wav", "bit_depth": "24"})]))
            took = time.perf_counter() - start
            if not os.path.getsize(path):
                raise RuntimeError("empty export")
            os.remove(path)
            if n:
                times.append(took)
        return times
    finally:
        program.stop()
        shutil.rmtree(home, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--exe", required=True)
    p.add_argument("--tracks", type=int, default=64)
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--exports", type=int, default=5)
    p.add_argument("--first-core", type=int, default=2)
    p.add_argument("--cores", default="1,2,4,8")
    a = p.parse_args()
    folder = tempfile.mkdtemp(prefix="export-bench-")
    try:
        paths = write_sources(folder, a.tracks, a.seconds)
        plain, sends = make_projects(a.exe, folder, paths)
        print(f"{a.tracks} tracks x {a.seconds:g} s, medians of {a.exports} exports per start")
        print("| cores | load | plain mix export, s | bus + sends export, s | bus + sends / plain | x real time (bus + sends) |")
        print("|---|---|---|---|---|---|")
        for k in [int(c) for c in a.cores.split(",")]:
            cpus = ",".join(str(a.first_core + i) for i in range(k))
            load = ic.load()
            t_plain = statistics.median(export_times(a.exe, plain, a.tracks, a.exports, cpus, folder))
            t_sends = statistics.median(export_times(a.exe, sends, a.tracks, a.exports, cpus, folder))
            print(f"| {k} | {load} | {t_plain:.3f} | {t_sends:.3f} | {t_sends / t_plain:.2f}x | "
                  f"{a.seconds / t_sends:.1f} |", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
