#!/usr/bin/env python3
"""Disk, time and private memory of a project against the length of its audio, next to Ardour 7.

For each set (tracks x minutes) it writes the stereo WAV files (sox, pink noise at -20 dBFS,
16-bit, 48 kHz), then, with a fresh HOME (so a fresh cache folder):

  - import + save: one run of the program imports every file and saves the project;
  - first open: with the cache folder emptied, a fresh process opens the saved project,
            so every source is decoded and its cache made (all files in parallel);
  - open:   a fresh process opens the saved project (the caches made by the first open),
            plays it for --play seconds (the silent clock: no device is opened) and
            bounces the whole mix to a WAV file.

With --ardour, Ardour 7 does the same with the same files in the same run: Ardour 7.3 has no
import that runs without its window (its Lua session tool has none, and its editor's import
needs the file dialog), so the session folder is built as Ardour's own import lays it out
(the tracks made by ardour7-lua; each file copied into interchange/<session>/audiofiles as one
32-bit float WAV per channel, Ardour's native format, by sox, one file after another as its
import does; sources internal to the session, one region over both). That copy is Ardour's
"import" row (time, bytes written, bytes kept). Then Ardour opens the session (dummy JACK
backend, bench/project-open/ardour_session.py) twice: "first open" makes its peak files, "open"
finds them.

For each phase it reads the program's /proc/PID/status: peak resident set (VmHWM), and
at the end of the phase the anonymous and shared resident memory (RssAnon + RssShmem:
the private memory that the kernel cannot drop) next to the file-backed pages (RssFile:
the mapped caches, which it can); and, sampled every 10 ms through the phase, the peak
of that private memory (anon+shm peak). An open's phase lasts until its private memory has
settled (no growth for 3 s after the tracks are there); its time is until the tracks are there. Ardour is read once it has settled. With --cgroup BYTES
both runs of ours are started inside one memory cgroup of that limit (cgroup v1 or v2, needs
root), and the table says whether the kernel killed anything in it for memory.

For each phase it also gives the bytes the process caused to be written to storage
(/proc/PID/io write_bytes, less cancelled_write_bytes) and the bytes kept on disk at its end:
our caches and project folder; Ardour's session folder.

A set is skipped, and says so, when the disk holding the scratch folders has too little room
for it (the sources, our float copies and caches, Ardour's copies). At the end a summary gives,
per set, ours and Ardour's figures beside the goals.

  bench/source-pool/pool_memory.py --exe build/release/apps/davud-studio/davud-studio \
      --sets 16x10 6x60 --ardour [--play 30] [--cgroup 2G]
  bench/source-pool/pool_memory.py --exe ... --tracks 16 --minutes 1 10 60
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "idle-window"))
sys.path.insert(0, os.path.join(HERE, "..", "project-open"))
import idle_cpu as ic  # noqa: E402


def status(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem"):
                out[key] = int(value.split()[0]) * 1024
    return out


class PrivatePeak:
    """The highest RssAnon + RssShmem of a process, sampled every 10 ms from start to stop."""

    def __init__(self, pid):
        self.pid, self.peak, self.done = pid, 0, threading.Event()
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while not self.done.is_set():
            try:
                now = status(self.pid)
            except (OSError, ValueError):  # the process ended while its status was read
                return
            self.peak = max(self.peak, now.get("RssAnon", 0) + now.get("RssShmem", 0))
            self.done.wait(0.01)

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.peak


def written(pid):
    """The bytes the process has caused to be written to storage so far: /proc/PID/io write_bytes,
    less cancelled_write_bytes (pages of files removed or cut before they were written back)."""
    fields = {}
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = int(value)
    return fields.get("write_bytes", 0) - fields.get("cancelled_write_bytes", 0)


def kept(*folders):
    """The bytes the files below `folders` take on disk (allocated blocks, as du counts them)."""
    total = 0
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                try:
                    total += os.lstat(os.path.join(root, name)).st_blocks * 512
                except OSError:
                    pass
    return total


def phase_row(pid, t0, peak, written_before=0, folders=()):
    return dict(status(pid), seconds=time.time() - t0, peak=peak.stop(), written=written(pid) - written_before,
                kept=kept(*folders))


def wait_tracks(port, count):
    tracks = 0
    while tracks < count:
        reply = ic.ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0]
        tracks = len(reply.get("result", {}).get("tracks", []))
        time.sleep(0.1)


def settle(pid, quiet=3.0, wait=60.0):
    """Waits until the private memory of the process has not grown for `quiet` seconds (its window
    draws the opened project a moment after the tracks are there: under a software renderer that
    alone takes some 60 MiB of its own), so that what an open holds is read once it has settled."""
    end, highest, since = time.time() + wait, 0, time.time()
    while time.time() < end and time.time() - since < quiet:
        now = status(pid)
        private = now.get("RssAnon", 0) + now.get("RssShmem", 0)
        if private > highest + (1 << 20):
            highest, since = private, time.time()
        time.sleep(0.1)


def write_sources(folder, tracks, seconds):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(tracks):
        path = os.path.join(folder, f"T{i + 1:03d}.wav")
        if not os.path.exists(path):
            subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", str(seconds),
                            "pinknoise", "vol", "-20dB"], check=True)
        paths.append(path)
    return paths


def ask_long(port, requests, timeout=1800):
    """The control server's replies to `requests`, waiting as long as an import and save of hours of audio takes."""
    replies = []
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        f = s.makefile("rw")
        for r in requests:
            f.write(json.dumps(r) + "\n")
            f.flush()
            replies.append(json.loads(f.readline()))
    return replies


def long_call(port, command, params, makes=None):
    """One command that may take minutes on hours of audio. The control server stops waiting for a reply
    after a while; the next request is answered once the window is done with the command. `makes`: the
    file the command writes, waited for."""
    reply = ask_long(port, [ic.call(command, params)])[0]
    while reply.get("error") == "timeout":
        reply = ask_long(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0]
    checked([reply])
    if makes:
        end = time.time() + 1800
        while not os.path.exists(makes) and time.time() < end:
            time.sleep(0.1)
        if not os.path.exists(makes):
            raise RuntimeError(f"{command} wrote no {makes}")


def checked(replies):
    for r in replies:
        if "error" in r or not r.get("ok", True):
            raise RuntimeError(str(r)[:400])
    return replies


class Cgroup:
    """A memory cgroup of its own (v2 where mounted unified, else v1), removed afterwards."""

    def __init__(self, limit):
        name = f"pool-bench-{os.getpid()}"
        unified = "/sys/fs/cgroup/unified" if os.path.isdir("/sys/fs/cgroup/unified") else "/sys/fs/cgroup"
        if os.path.exists("/sys/fs/cgroup/cgroup.controllers"):
            self.path = os.path.join("/sys/fs/cgroup", name)
            os.mkdir(self.path)
            with open(os.path.join(self.path, "memory.max"), "w") as f:
                f.write(str(limit))
            self.events = os.path.join(self.path, "memory.events")
        elif os.path.isdir("/sys/fs/cgroup/memory"):
            self.path = os.path.join("/sys/fs/cgroup/memory", name)
            os.mkdir(self.path)
            with open(os.path.join(self.path, "memory.limit_in_bytes"), "w") as f:
                f.write(str(limit))
            self.events = os.path.join(self.path, "memory.oom_control")
        else:
            raise RuntimeError(f"no memory cgroup to make (looked under {unified})")

    def prefix(self):
        # The program and its X server start inside the group.
        return ["sh", "-c", f'echo $$ > "{self.path}/cgroup.procs" && exec "$@"', "sh"]

    def killed(self):
        with open(self.events) as f:
            for line in f:
                key, _, value = line.partition(" ")
                if key in ("oom_kill", "oom_group_kill") and int(value) > 0:
                    return True
        return False

    def remove(self):
        for _ in range(50):
            try:
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.1)


class Run(ic.Program):
    """The program under Xvfb with a control port, optionally inside a cgroup."""

    def __init__(self, exe, home, args, prefix=()):
        if prefix:
            real = exe
            exe = os.path.join(home, "in-group.sh")
            with open(exe, "w") as f:
                f.write("#!/bin/sh\n" + " ".join(f"'{p}'" for p in prefix) + f" '{real}' \"$@\"\n")
            os.chmod(exe, 0o755)
            self.real = os.path.realpath(real)
        super().__init__(exe, home, args=args)
        if prefix:
            self.exe = self.real


def wait_pid(program, wait=30):
    end = time.time() + wait
    while time.time() < end:
        pid = program.pid()
        if pid:
            return pid
        time.sleep(0.05)
    raise RuntimeError("the program did not start")


def ours(exe, paths, play, cgroup_limit, scratch):
    home = tempfile.mkdtemp(prefix="pool-mem-", dir=scratch)
    # A project folder of its own: its "Audio Files" are written by this run's save.
    os.makedirs(os.path.join(home, "Pool"))
    project = os.path.join(home, "Pool", "Pool.kelx")
    rows = {}
    # What the program keeps on disk: its caches and the project's folder.
    folders = (os.path.join(home, ".cache", "DAVUD FREE"), os.path.join(home, "Pool"))
    group = Cgroup(cgroup_limit) if cgroup_limit else None
    prefix = group.prefix() if group else ()
    phase, t0 = "import + save", time.time()
    try:
        program = Run(exe, home, ("--control", "0", "--no-audio"), prefix=prefix)
        try:
            pid = wait_pid(program)
            port = program.port()
            t0, peak, before = time.time(), PrivatePeak(pid), written(pid)
            long_call(port, "file.import_audio", {"paths": paths, "at": 0})
            long_call(port, "session.save_as", {"path": project, "replace": True}, project)
            rows["import + save"] = phase_row(pid, t0, peak, before, folders)
        finally:
            program.stop()
        # Nothing decoded before: every source is decoded and its cache made.
        shutil.rmtree(os.path.join(home, ".cache", "DAVUD FREE", "Decoded Audio"), ignore_errors=True)
        phase, t0 = "first open", time.time()
        program = Run(exe, home, ("--control", "0", project), prefix=prefix)
        try:
            pid = wait_pid(program)
            peak = PrivatePeak(pid)
            wait_tracks(program.port(wait=600), len(paths))
            seconds = time.time() - t0
            settle(pid)
            rows["first open"] = dict(phase_row(pid, t0, peak, 0, folders), seconds=seconds)
        finally:
            program.stop()
        phase, t0 = "open", time.time()
        program = Run(exe, home, ("--control", "0", project), prefix=prefix)
        try:
            pid = wait_pid(program)
            peak = PrivatePeak(pid)
            port = program.port(wait=600)
            wait_tracks(port, len(paths))
            seconds = time.time() - t0
            settle(pid)
            rows["open"] = dict(phase_row(pid, t0, peak, 0, folders), seconds=seconds)
            phase, t0, peak = f"play {play} s", time.time(), PrivatePeak(pid)
            checked(ic.ask(port, [ic.call("transport.play")]))
            time.sleep(play)
            checked(ic.ask(port, [ic.call("transport.stop")]))
            rows[f"play {play} s"] = phase_row(pid, t0, peak)
            phase, t0, peak = "bounce", time.time(), PrivatePeak(pid)
            long_call(port, "file.bounce_mix", {"path": os.path.join(home, "mix.wav")}, os.path.join(home, "mix.wav"))
            rows["bounce"] = phase_row(pid, t0, peak)
        finally:
            program.stop()
    except (OSError, ValueError, RuntimeError):
        # A program the kernel killed for memory drops its connection.
        if not (group and group.killed()):
            raise
        rows[phase] = dict(seconds=time.time() - t0, killed=True)
    finally:
        if group:
            group.remove()
        shutil.rmtree(home, ignore_errors=True)
    return rows


def ardour_import(paths, folder, seconds, rate=48000):
    """Ardour's session of the files as its import (copying into the session) leaves it: one 32-bit float
    WAV per channel in the session's audio folder, the sources internal to the session. Returns the
    session file and the import's row (seconds, bytes written by the copies, bytes kept)."""
    import xml.etree.ElementTree as ET
    import ardour_session
    # The session and its tracks, made by Ardour's own Lua session tool.
    name = "Open"
    where = os.path.join(folder, "ardour", name)
    env = dict(os.environ, ARD_FOLDER=where, ARD_NAME=name, ARD_TRACKS=str(len(paths)),
               HOME=os.path.join(folder, "ardour", "ardour-home"))
    os.makedirs(env["HOME"], exist_ok=True)
    script = os.path.join(folder, "ardour", "make.lua")
    with open(script, "w") as f:
        f.write(ardour_session.LUA)
    subprocess.run(["ardour7-lua", script], check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    session = os.path.join(where, name + ".ardour")
    audio = os.path.join(where, "interchange", name, "audiofiles")
    os.makedirs(audio, exist_ok=True)
    # One float WAV per channel, as Ardour imports: "-L" and "-R" for stereo, the name alone for mono.
    counts = [int(subprocess.run(["soxi", "-c", p], check=True, capture_output=True, text=True).stdout) for p in paths]
    t0, written_bytes, copies = time.time(), 0, []
    for path, count in zip(paths, counts):
        base = os.path.splitext(os.path.basename(path))[0]
        sides = ("L", "R") if count == 2 else tuple(str(c + 1) for c in range(count)) if count > 2 else ("",)
        for channel, side in enumerate(sides, start=1):
            out = os.path.join(audio, f"{base}-{side}.wav" if side else f"{base}.wav")
            proc = subprocess.Popen(["sox", path, "-e", "floating-point", "-b", "32", out, "remix", str(channel)])
            _, code, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(code)
            if proc.returncode != 0:
                raise RuntimeError(f"sox could not copy {path}")
            written_bytes += usage.ru_oublock * 512  # the kernel's write_bytes of the process, in 512-byte units
            copies.append(out)
    row = dict(seconds=time.time() - t0, written=written_bytes, kept=kept(where))
    tree = ET.parse(session)
    root = tree.getroot()
    counter = int(root.get("id-counter"))
    sources = root.find("Sources")
    playlists = list(root.find("Playlists").findall("Playlist"))
    length = int(seconds * rate) * (ardour_session.SUPERCLOCK // rate)
    first = 0
    for path, playlist, count in zip(paths, playlists, counts):
        ids = []
        for channel in range(count):
            counter += 1
            ids.append(str(counter))
            ET.SubElement(sources, "Source", {
                "name": os.path.basename(copies[first + channel]), "type": "audio", "flags": "", "id": ids[-1],
                "captured-for": "", "take-id": "", "channel": "0", "origin": "", "gain": "1"})
        first += count
        counter += 1
        region = {
            "name": os.path.splitext(os.path.basename(path))[0], "muted": "0", "opaque": "1", "locked": "0",
            "video-locked": "0", "automatic": "0", "whole-file": "0", "import": "1", "external": "0",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0", "length": f"a{length}@a0",
            "sync-position": "a0", "ancestral-start": "a0", "ancestral-length": f"a{length}@a0",
            "stretch": "1", "shift": "1", "layering-index": "0", "envelope-active": "0",
            "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "1", "fade-out-active": "1",
            "scale-amplitude": "1", "id": str(counter), "type": "audio", "first-edit": "nothing",
            "channels": str(count)}
        for channel, source_id in enumerate(ids):
            region[f"source-{channel}"] = source_id
            region[f"master-source-{channel}"] = source_id
        ET.SubElement(playlist, "Region", region)
    root.set("id-counter", str(counter + 1))
    tree.write(session, encoding="UTF-8", xml_declaration=True)
    return session, row


def ardour_open(session, jack):
    """Ardour opening the session until it has settled (its peak files made where missing)."""
    import ardour_session
    peer = ardour_session.Ardour(session, jack)
    try:
        t0 = time.time()
        pid = None
        while pid is None:
            pid = peer.pid()
            time.sleep(0.05)
        peak = PrivatePeak(pid)
        ic.wait_loaded(pid, wait=1200, quiet=3.0, busy_first=True, not_before=10.0)
        # The three quiet seconds that tell it has settled are not part of its open.
        return dict(status(pid), seconds=time.time() - t0 - 3.0, peak=peak.stop(), written=written(pid),
                    kept=kept(os.path.dirname(session)))
    finally:
        peer.stop()


def ardour(paths, folder, seconds):
    import ardour_session
    rows = {}
    try:
        session, rows["import"] = ardour_import(paths, folder, seconds)
        with ardour_session.Jack() as jack:
            rows["first open"] = ardour_open(session, jack)
            rows["open"] = ardour_open(session, jack)
    finally:
        shutil.rmtree(os.path.join(folder, "ardour"), ignore_errors=True)
    return rows


def room_needed(paths):
    """Bytes a set needs on disk beyond its sources: our float copies and their caches (twice the 16-bit
    sources each) while ours runs, Ardour's float copies and peaks after; and some to spare."""
    sources = sum(os.path.getsize(p) for p in paths)
    return 4 * sources + (2 << 30)


def mib(value):
    return f"{value / 1048576:8.0f}"


def summary(tracks, minutes, results, first_open_base):
    """Ours beside Ardour and the goal, for the figures the goals speak of."""
    ours_rows = dict(results).get("ours", {})
    peer = dict(results).get("Ardour", {})
    imp = ours_rows.get("import + save", {})
    lines = [f"{tracks}x{minutes:g} min: {'':22} {'ours':>9} {'Ardour':>9}  goal"]

    def line(label, mine, theirs, goal, unit="MiB", scale=1048576):
        a = f"{mine / scale:9.1f}" if mine is not None else f"{'-':>9}"
        b = f"{theirs / scale:9.1f}" if theirs is not None else f"{'-':>9}"
        lines.append(f"  {label:<30} {a} {b}  {goal}")

    line("disk kept after import+save", imp.get("kept"), peer.get("import", {}).get("kept"),
         "ours <= 2.2 x Ardour's")
    line("disk written by import+save", imp.get("written"), peer.get("import", {}).get("written"),
         "ours <= 1.3 x what ours keeps")
    line("import + save (s)", imp.get("seconds"), peer.get("import", {}).get("seconds"),
         "ours <= 1.5 x Ardour's import", scale=1)
    goal = "6x60 <= 1.2 x 16x10"
    if first_open_base is not None:
        goal += f" (16x10: {first_open_base / 1048576:.0f} MiB)"
    line("first open, private peak", ours_rows.get("first open", {}).get("peak"),
         peer.get("first open", {}).get("peak"), goal)
    line("open, private peak", ours_rows.get("open", {}).get("peak"), peer.get("open", {}).get("peak"), "-")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--tracks", type=int, default=16)
    parser.add_argument("--minutes", type=float, nargs="+", default=[1, 10, 60])
    parser.add_argument("--sets", nargs="+", default=None,
                        help="tracks x minutes of each run, e.g. 16x10 6x60 (instead of --tracks and --minutes)")
    parser.add_argument("--play", type=int, default=30)
    parser.add_argument("--ardour", action="store_true")
    parser.add_argument("--cgroup", default=None, help="memory limit of the open phase, e.g. 2G")
    parser.add_argument("--keep", default=None, help="folder to keep the written WAV files in between runs")
    args = parser.parse_args()
    limit = None
    if args.cgroup:
        units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
        limit = int(float(args.cgroup[:-1]) * units[args.cgroup[-1].upper()]) if args.cgroup[-1].isalpha() \
            else int(args.cgroup)
    base = args.keep or tempfile.mkdtemp(prefix="pool-src-")
    os.makedirs(base, exist_ok=True)
    sets = [(int(t), float(m)) for t, m in (one.split("x") for one in args.sets)] if args.sets \
        else [(args.tracks, minutes) for minutes in args.minutes]
    print(f"load {ic.load()}; stereo tracks, 16-bit 48 kHz WAV")
    print(f"{'set':>9} {'who':>7} {'phase':>14} {'s':>7} {'HWM MiB':>8} {'anon+shm':>8} {'file MiB':>8} "
          f"{'anon+shm peak':>13} {'written MiB':>11} {'kept MiB':>8}")
    summaries, first_open_base = [], None
    try:
        for tracks, minutes in sets:
            seconds = int(minutes * 60)
            folder = os.path.join(base, f"{tracks}x{seconds}")
            paths = write_sources(folder, tracks, seconds)
            free = shutil.disk_usage(base).free
            if free < room_needed(paths):
                print(f"{tracks:>3}x{minutes:<4g}m skipped: {free / 2**30:.1f} GiB free where "
                      f"{room_needed(paths) / 2**30:.1f} GiB are needed", flush=True)
                continue
            results = [("ours", ours(args.exe, paths, args.play, limit, base))]
            if args.ardour:
                results.append(("Ardour", ardour(paths, folder, seconds)))
            for who, rows in results:
                for phase, row in rows.items():
                    private = row.get("RssAnon", 0) + row.get("RssShmem", 0)
                    note = "  killed for memory" if row.get("killed") else ""
                    disk = f"{mib(row['written']):>11} {mib(row['kept'])}" if "written" in row else f"{'-':>11} {'-':>8}"
                    print(f"{tracks:>3}x{minutes:<4g}m {who:>7} {phase:>14} {row['seconds']:7.2f} "
                          f"{mib(row.get('VmHWM', 0))} {mib(private)} {mib(row.get('RssFile', 0))} "
                          f"{mib(row['peak']) if 'peak' in row else '-':>13} {disk}{note}", flush=True)
            if (tracks, minutes) == (16, 10):
                first_open_base = dict(results)["ours"].get("first open", {}).get("peak")
            summaries.append(summary(tracks, minutes, results, first_open_base))
            if not args.keep:
                shutil.rmtree(folder, ignore_errors=True)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
    print()
    for lines in summaries:
        print("\n".join(lines))


if __name__ == "__main__":
    main()
