#!/usr/bin/env python3
"""A Save As of freshly imported audio whose pages have left the page cache, beside the same save from a
warm page cache and beside `dd` reading the same files; the same inside a memory cgroup.

Sources: --tracks stereo 16-bit 48 kHz WAVs of --seconds (sox, pink noise at -20 dBFS). Each run is a fresh
program (release build, no audio device, its own X server started once and not counted) that imports every
file (`file.import_audio`: the import decodes each into its float copy in the cache folder), then, for a cold
run, has the page cache dropped (`sync; echo 3 > /proc/sys/vm/drop_caches`: pages a process maps survive
a drop, and the program maps none of the float copies' samples but the few it played), then saves the
project as a new one (`session.save_as`) and quits. Two kinds of float copy:
  - fresh: the import has just written them, and nothing has touched them since;
  - earlier: made by an earlier program's import of the same files (that program quit without saving),
    which this program's import finds and reads in place: the save reads and checks every one whole.
Beside them `dd if=COPY of=/dev/null bs=4M` of the same float copies, one after another, cold (page cache
dropped just before) and warm (at once after the cold run).

For each save: the request's time (request to reply: the in-process figure), the bytes the process read
from disk, the bytes it wrote and its major faults over it (/proc/PID/io read_bytes, write_bytes less
cancelled_write_bytes, /proc/PID/stat majflt), and the whole process's wall time (start to exit, the import
included, the drop of the page cache not). --cgroup LIMIT: the cold saves run again with the program inside
a fresh memory cgroup of LIMIT (cgroup v2 where mounted, else v1: it counts the page cache and mapped file
pages of what runs in it), dd too. Rounds interleave every kind, warm and cold, in and out of the cgroup;
medians are printed with the load average before and after.

--before EXE: every save runs with that program too (an earlier build, say), in the same rounds.

Everything runs under `taskset -c CPUS`.

  bench/save-cold/save_cold.py --exe build/release/apps/davud-studio/davud-studio [--before EXE] \\
      [--tracks 16] [--seconds 120] [--rounds 3] [--cpus 2-5] [--cgroup 2G] [--keep DIR]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "whole-process"))
sys.path.insert(0, os.path.join(HERE, "..", "idle-window"))
sys.path.insert(0, os.path.join(HERE, "..", "source-pool"))
import idle_cpu as ic  # noqa: E402
import pool_memory  # noqa: E402
import whole_process as wp  # noqa: E402


def copies_of(home):
    """The float copies in the program's cache folder (one per imported file)."""
    return sorted(glob.glob(os.path.join(home, ".cache", "DAVUD FREE", "Decoded Audio", "*.wav")))


def import_then_save(a, exe, home, display, paths, project, cold, group, at):
    """A fresh program in `home`: import, drop the page cache when cold, save as `project` (none: quit
    unsaved), quit. Its figures."""
    env = wp.program_env(home, display)
    log = open(os.path.join(home, f"out-{at}.txt"), "w+")
    figures = {}

    def drive(pid):
        port = wp.control_port(log.name)
        wp.timed_call(pid, port, "file.import_audio", {"paths": paths, "at": 0})
        if project:
            if cold:
                dropping = time.monotonic()
                wp.drop_page_cache()
                figures["dropping"] = time.monotonic() - dropping
            figures.update(wp.timed_call(pid, port, "session.save_as", {"path": project, "replace": True}))
        wp.checked(ic.ask(port, [ic.call("app.quit")]))

    program = (group.prefix() if group else []) + ["taskset", "-c", a.cpus, exe, "--control", "0", "--no-audio"]
    try:
        whole = wp.measured(program, env, log, drive=drive, timeout=1800)
    finally:
        log.close()
    # The whole process without the drop of the page cache, which the bench does, not the program.
    return dict(figures, whole=whole["wall"] - figures.pop("dropping", 0.0))


def fresh_home(base, name):
    home = os.path.join(base, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "Project"))
    return home


def one_save(a, exe, base, display, paths, kind, cold, limit, at):
    """kind fresh: a HOME with no caches; earlier: a HOME whose caches an earlier program made."""
    home = fresh_home(base, f"home-{at}")
    group = None
    try:
        if kind == "earlier":
            import_then_save(a, exe, home, display, paths, None, False, None, f"{at}-first")
        group = pool_memory.Cgroup(limit) if limit else None
        project = os.path.join(home, "Project", "Saved.kelx")
        return import_then_save(a, exe, home, display, paths, project, cold, group, at)
    finally:
        if group:
            group.remove()
        shutil.rmtree(home, ignore_errors=True)


def dd_copies(a, copies, cold, limit):
    """dd of every float copy in turn: wall s, bytes read from disk (the kernel's count for the children)."""
    group = pool_memory.Cgroup(limit) if limit else None
    try:
        if cold:
            wp.drop_page_cache()
        script = "for f in \"$@\"; do dd if=\"$f\" of=/dev/null bs=4M status=none || exit 1; done"
        command = (group.prefix() if group else []) + ["taskset", "-c", a.cpus, "sh", "-c", script, "sh"] + copies
        start = time.monotonic()
        proc = subprocess.Popen(command)
        _, code, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
        if code != 0:
            raise RuntimeError("dd failed")
        return dict(seconds=wall, read=usage.ru_inblock * 512, written=usage.ru_oublock * 512, majflt=usage.ru_majflt,
                    whole=wall)
    finally:
        if group:
            group.remove()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--exe", required=True)
    p.add_argument("--before", default=None, help="another build of the program, run beside it")
    p.add_argument("--tracks", type=int, default=16)
    p.add_argument("--seconds", type=float, default=120)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--cpus", default="2-5")
    p.add_argument("--cgroup", default="2G", help="memory limit of the cgroup runs; none to leave them out")
    p.add_argument("--keep", default=None, help="folder to keep the sources in")
    a = p.parse_args()
    a.exe = os.path.realpath(a.exe)
    programs = {"": a.exe}
    if a.before:
        programs = {"now: ": a.exe, "before: ": os.path.realpath(a.before)}
    base = a.keep or tempfile.mkdtemp(prefix="save-cold-")
    limit = None if a.cgroup == "none" else wp.parse_bytes(a.cgroup)
    display = wp.Display()
    try:
        paths = wp.write_sources(os.path.join(base, f"src-{a.tracks}x{a.seconds:g}"), a.tracks, a.seconds)
        # The float copies dd reads: an earlier program's, kept for the whole bench.
        dd_home = fresh_home(base, "dd-home")
        import_then_save(a, a.exe, dd_home, display.name, paths, None, False, None, "dd")
        copies = copies_of(dd_home)
        if len(copies) != len(paths):
            raise RuntimeError(f"{len(copies)} float copies for {len(paths)} files")
        copied = sum(os.path.getsize(c) for c in copies)
        rows = {}

        def add(label, row):
            rows.setdefault(label, []).append(row)

        load_before = os.getloadavg()
        for r in range(a.rounds):
            for kind in ("fresh", "earlier"):
                for who, exe in programs.items():
                    add(f"{who}save, {kind} copies, warm", one_save(a, exe, base, display.name, paths, kind, False,
                                                                    None, r))
                    add(f"{who}save, {kind} copies, cold", one_save(a, exe, base, display.name, paths, kind, True,
                                                                    None, r))
                    if limit:
                        add(f"{who}save, {kind} copies, cold, in {a.cgroup}",
                            one_save(a, exe, base, display.name, paths, kind, True, limit, r))
            add("dd of the copies, cold", dd_copies(a, copies, True, None))
            add("dd of the copies, warm", dd_copies(a, copies, False, None))
            if limit:
                add(f"dd of the copies, cold, in {a.cgroup}", dd_copies(a, copies, True, limit))
        load_after = os.getloadavg()
        print(f"\nSave As of {a.tracks} stereo files x {a.seconds:g} s imported ({wp.mib(copied):.0f} MiB of float "
              f"copies), a fresh program each, cpus {a.cpus}, medians of {a.rounds} interleaved rounds; load before "
              f"{load_before[0]:.1f}, after {load_after[0]:.1f} on {os.cpu_count()} CPUs")
        cold_dd = statistics.median(r["seconds"] for r in rows["dd of the copies, cold"])
        print("| run | request s | read MiB | written MiB | major faults | whole process s | request / cold dd |")
        print("|---|---|---|---|---|---|---|")
        for label, runs in rows.items():
            m = wp.medians(runs)
            print(f"| {label} | {m['seconds']:.2f} | {wp.mib(m['read']):.0f} | {wp.mib(m['written']):.0f} | "
                  f"{m['majflt']:.0f} | "
                  f"{m['whole']:.2f} | {m['seconds'] / cold_dd:.2f}x |", flush=True)
    finally:
        display.stop()
        if not a.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
