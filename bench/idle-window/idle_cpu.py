#!/usr/bin/env python3
"""Whole-process CPU of the idle program under Xvfb, next to a peer.

Starts DAVUD FREE on a virtual X screen with a control port, fills an empty
project with N audio tracks through the control server, lets it settle, then
reads the process's CPU time (and each thread's) over a window of wall time
in which nothing changes.  With --peer it starts the named peer program the
same way (same Xvfb size, same wait) and reads its CPU the same way, so both
figures come from one run on the same machine load.

  bench/idle-window/idle_cpu.py --exe build/release/apps/davud-studio/davud-studio \
      --tracks 0 64 --seconds 10 [--peer='ardour -n -a Session/Session.ardour']

With --ardour the projects are N stereo files of --length seconds (sox), the
same files for both programs: ours opens them as a saved project, Ardour 7 as
the same session (bench/project-open/ardour_session.py) on a dummy JACK server
of its own, taken in the machine's JACK turn.  Ours and Ardour alternate for
--runs rounds; --cpus pins both (and their X servers) to the given cores.
Ardour is measured once it has settled (three seconds on end under a tenth of
a core: with many files it first builds their waveform overviews), its editor
sized to the whole screen as ours is, and --settle seconds more; its figure is
its process with all its threads.

Prints a table: state, process CPU %, own threads by name, frames drawn.
"""
import argparse
import contextlib
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def thread_ticks(pid):
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[(tid, name)] = int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return out


def descendants(pid):
    """Every process under pid (xvfb-run -> the program, Xvfb)."""
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        kids.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        for k in kids.get(p, []):
            found.append(k)
            todo.append(k)
    return found


def exe_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


@contextlib.contextmanager
def pinned(cpus):
    """Processes started inside inherit the given cores (xvfb-run, its X server and the program alike)."""
    mine = os.sched_getaffinity(0)
    if cpus:
        os.sched_setaffinity(0, {int(c) for c in cpus.split(",")})
    try:
        yield
    finally:
        os.sched_setaffinity(0, mine)


def read_bytes(pid):
    """Bytes the process has read through system calls (files, sockets): shows that a player reads its sources."""
    try:
        with open(f"/proc/{pid}/io") as f:
            return int(next(line for line in f if line.startswith("rchar:")).split()[1])
    except (OSError, StopIteration):
        return None


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


class Program:
    def __init__(self, exe, home, env_extra=None, args=()):
        self.home = home
        env = {"HOME": home, "PATH": "/usr/bin:/bin", "LP_NUM_THREADS": "2",
               "DAVUD_CONFIG_DIR": os.path.join(home, "cfg"),
               "DAVUD_UPDATE_MANIFEST": "https://127.0.0.1:9/updates.json"}
        os.makedirs(env["DAVUD_CONFIG_DIR"], exist_ok=True)
        with open(os.path.join(env["DAVUD_CONFIG_DIR"], "ui.json"), "w") as f:
            f.write("{}")
        env.update(env_extra or {})
        self.out = open(os.path.join(home, "out.txt"), "w+")
        self.proc = subprocess.Popen(
            ["/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", exe, *args],
            stdout=self.out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        self.exe = os.path.realpath(exe)

    def pid(self):
        for p in descendants(self.proc.pid):
            if os.path.realpath(exe_of(p)) == self.exe:
                return p
        return None

    def port(self, wait=30):
        end = time.time() + wait
        while time.time() < end:
            with open(self.out.name) as f:
                text = f.read()
            at = text.find("DAVUD_CONTROL_PORT=")
            if at >= 0 and "\n" in text[at:]:
                return int(text[at + 19:text.index("\n", at)])
            time.sleep(0.1)
        raise RuntimeError("no control port:\n" + text[-2000:])

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def ask(port, requests):
    replies = []
    with socket.create_connection(("127.0.0.1", port), timeout=120) as s:
        f = s.makefile("rw")
        for r in requests:
            f.write(json.dumps(r) + "\n")
            f.flush()
            replies.append(json.loads(f.readline()))
    return replies


def call(command, params=None):
    return {"id": command, "method": "engine.execute", "params": {"command": command, "params": params or {}}}


def frames(port):
    reply = ask(port, [{"id": "i", "method": "ui.inspect", "params": {}}])[0]
    return reply.get("result", {}).get("frame_count")


def measure(pid, seconds):
    t0, threads0, wall0 = cpu_ticks(pid), thread_ticks(pid), time.time()
    time.sleep(seconds)
    t1, threads1, wall1 = cpu_ticks(pid), thread_ticks(pid), time.time()
    wall = wall1 - wall0
    by_name, main = {}, 0
    for key, ticks in threads1.items():
        used = ticks - threads0.get(key, 0)
        if key[0] == str(pid):
            main = used
            continue
        by_name[key[1]] = by_name.get(key[1], 0) + used
    return (100.0 * (t1 - t0) / TICK / wall,
            {n: 100.0 * t / TICK / wall for n, t in by_name.items()},
            100.0 * main / TICK / wall)


def ours(exe, tracks, seconds, settle, audio, project=None, cpus=None):
    home = tempfile.mkdtemp(prefix="idle-cpu-")
    args = ("--control", "0") if audio else ("--control", "0", "--no-audio")
    with pinned(cpus):
        program = Program(exe, home, args=args + ((project,) if project else ()))
    try:
        port = program.port(60)
        if project:
            end = time.time() + 120
            while time.time() < end:
                view = ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0].get("result", {})
                if len(view.get("tracks", [])) >= tracks:
                    break
                time.sleep(0.2)
        elif tracks:
            ask(port, [call("track.new", {"name": f"T{i}", "kind": "audio", "format": "stereo"})
                       for i in range(tracks)])
        time.sleep(settle)
        pid = program.pid()
        f0 = frames(port)
        whole, threads, main = measure(pid, seconds)
        f1 = frames(port)
        fps = (f1 - f0) / seconds if isinstance(f0, int) and isinstance(f1, int) else None
        return whole, main, threads, fps
    finally:
        program.stop()
        shutil.rmtree(home, ignore_errors=True)


def peer(command, seconds, settle):
    home = tempfile.mkdtemp(prefix="idle-peer-")
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "LP_NUM_THREADS": "2"}
    out = open(os.path.join(home, "out.txt"), "w")
    proc = subprocess.Popen(["/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", *command],
                            stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
    try:
        time.sleep(settle)
        # The peer's main process: the busiest descendant that is not Xvfb.
        cands = [p for p in descendants(proc.pid) if "Xvfb" not in exe_of(p) and "sh" not in os.path.basename(exe_of(p))]
        if not cands:
            return None
        pid = max(cands, key=cpu_ticks)
        whole, threads, main = measure(pid, seconds)
        return whole, main, threads, None
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def wait_loaded(pid, wait=120, quiet=1.0, busy_first=False, not_before=0.0):
    """Seconds until the process has used under a tenth of a core for `quiet` seconds on end (it has no server
    to ask), or None if it never did within `wait`.  busy_first: only after a second of at least half a core
    (Ardour waits quietly for its engine before it loads the session); not_before: no earlier than so many
    seconds (Ardour also falls quiet for a few seconds between its start-up and the session's load)."""
    samples, start, busy = [], time.time(), not busy_first
    while time.time() - start < wait:
        now, ticks = time.time(), cpu_ticks(pid)
        samples.append((now, ticks))
        old = [x for x in samples if now - x[0] >= quiet]
        second = [x for x in samples if now - x[0] >= 1.0]
        if second and (ticks - second[-1][1]) / TICK >= 0.5 * (now - second[-1][0]):
            busy = True
        if busy and now - start >= not_before and old and (ticks - old[-1][1]) / TICK < 0.1 * (now - old[-1][0]):
            return now - start
        time.sleep(0.1)
    return None


def ardour_settled(peer):
    """Ardour's pid once it has started and settled, and whether it fell quiet within the wait.

    Settled: three quiet seconds on end.  With many external files Ardour first builds their
    waveform overviews (its butler and main thread busy) before it falls quiet."""
    pid = None
    end = time.time() + 60
    while pid is None and time.time() < end:
        pid = peer.pid()
        time.sleep(0.1)
    if pid is None:
        raise RuntimeError("Ardour did not start")
    time.sleep(2.0)
    return pid, wait_loaded(pid, wait=90, quiet=3.0, busy_first=True, not_before=15.0)


def ardour_idle(session_file, seconds, settle, cpus):
    """Ardour 7 idle on the session: process CPU %, main thread %, other threads, window size."""
    import ardour_session
    with ardour_session.Jack() as jack:
        peer = ardour_session.Ardour(session_file, jack, cpus=cpus)
        try:
            pid, quiet = ardour_settled(peer)
            # At the size ours has: Ardour opens its editor smaller than the screen.
            peer.fill_screen()
            time.sleep(settle)
            whole, threads, main = measure(pid, seconds)
            return whole, main, threads, peer.window_size(), quiet
        finally:
            peer.stop()


def with_ardour(args):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "project-open"))
    import ardour_session
    import open_time
    folder = tempfile.mkdtemp(prefix="idle-ardour-")
    try:
        projects = {}
        for n in args.tracks:
            where = os.path.join(folder, f"t{n}")
            os.makedirs(where)
            paths = open_time.write_sources(where, n, args.length)
            ours_project = open_time.make_project(args.exe[0], where, paths) if n else None
            projects[n] = (ours_project, ardour_session.make_session(where, paths, args.length))
        print(f"load average at start: {load()}; cores: {args.cpus or 'any'}")
        print(f"| state | run | program | process CPU % | main thread % | other threads % | frames/s | window |")
        print("|---|---|---|---|---|---|---|---|")
        for run in range(args.runs):
            for n in args.tracks:
                state = "idle, empty project" if n == 0 else f"idle, {n} tracks x {args.length:g} s"
                ours_project, session_file = projects[n]
                for exe in args.exe:
                    whole, main_cpu, threads, fps = ours(exe, n, args.seconds, args.settle, args.audio,
                                                         ours_project, args.cpus)
                    label = exe if len(args.exe) > 1 else "ours"
                    print(f"| {state} | {run + 1} | {label} | {whole:.1f} | {main_cpu:.1f} | "
                          f"{sum(threads.values()):.1f} | {fps if fps is None else round(fps, 2)} | 1600x1000 |",
                          flush=True)
                whole, main_cpu, threads, size, quiet = ardour_idle(session_file, args.seconds, args.settle,
                                                                    args.cpus)
                shown = "-" if size is None else f"{size[0]}x{size[1]}"
                shown += ", not quiet 90 s after start" if quiet is None else f", quiet {quiet + 2:.0f} s after start"
                print(f"| {state} | {run + 1} | Ardour 7.3 | {whole:.1f} | {main_cpu:.1f} | "
                      f"{sum(threads.values()):.1f} | - | {shown} |", flush=True)
                if args.threads:
                    for name, share in sorted(threads.items(), key=lambda kv: -kv[1])[:8]:
                        print(f"|   | | Ardour {name} | | | {share:.2f} | | |")
        print(f"load average at end: {load()}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, nargs="+", help="one or more builds, measured in turn for each project")
    parser.add_argument("--tracks", type=int, nargs="+", default=[0, 64])
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--peer", help="the peer's command line as one argument, e.g. --peer='ardour -n -a S/S.ardour'")
    parser.add_argument("--threads", action="store_true", help="print each thread's share")
    parser.add_argument("--audio", action="store_true", help="let the program open its audio (the silent clock without a device)")
    parser.add_argument("--ardour", action="store_true",
                        help="Ardour 7 on the same N stereo files as the peer, alternating with ours")
    parser.add_argument("--length", type=float, default=60.0, help="with --ardour: seconds of each track's file")
    parser.add_argument("--runs", type=int, default=2, help="with --ardour: rounds of ours then Ardour")
    parser.add_argument("--cpus", help="with --ardour: cores for both programs and their X servers, e.g. 0,1")
    args = parser.parse_args()
    if args.ardour:
        return with_ardour(args)
    print(f"load average at start: {load()}")
    print("| state | process CPU % | main thread % | other threads % | frames/s |")
    print("|---|---|---|---|---|")
    for n in args.tracks:
        for exe in args.exe:
            whole, main_cpu, threads, fps = ours(exe, n, args.seconds, args.settle, args.audio)
            others = sum(threads.values())
            label = exe if len(args.exe) > 1 else "idle"
            print(f"| {label}, {n} tracks | {whole:.1f} | {main_cpu:.1f} | {others:.1f} | "
                  f"{fps if fps is None else round(fps, 2)} |", flush=True)
            if args.threads:
                for name, share in sorted(threads.items(), key=lambda kv: -kv[1])[:12]:
                    print(f"|   {name} | | | {share:.2f} | |")
    if args.peer:
        got = peer(shlex.split(args.peer), args.seconds, max(args.settle, 15.0))
        if got:
            whole, main_cpu, threads, _ = got
            print(f"| peer {args.peer}, idle | {whole:.1f} | {main_cpu:.1f} | {sum(threads.values()):.1f} | - |")
    print(f"load average at end: {load()}")


if __name__ == "__main__":
    sys.exit(main())
