#!/usr/bin/env python3
"""Whole processes that open a project from its file, render it and write the result, beside
`sox -m`, ecasound and Ardour 7's headless export (ardour7-export) of the same session, from a warm
and from a cold page cache; a save and a bounce inside a memory cgroup against the same without it;
and import + save against Ardour's import of the same files.

Render sessions (16-bit 48 kHz stereo WAV made by sox, pink noise at -20 dBFS, one track a file,
every track's fader at -18.06 dB, i.e. x 0.125, panned centre):
  - mix16, mix64: plain mixdown of 16 and 64 tracks (--seconds and --seconds64 long);
  - sends64: 64 tracks, each with an equaliser (+3 dB low shelf, -2 dB mid, +1.5 dB high shelf) and
    a compressor (-24 dB threshold, ratio 4), and a post-fader send at -12 dB to one of 4 stereo
    buses (track i to bus i mod 4), the buses returning to the master. Ardour: ACE EQ, ACE
    Compressor (stereo), aux sends; sox and ecasound have no such session.

Every contender writes a 32-bit float WAV of the whole session. Ours is the program itself
(release build, no audio device) started on the saved project with its control server on; once
the project is open it is asked to export the whole mix (`file.bounce_mix`, 32f, no dither) and
then to quit (`app.quit`): the process from its start to its exit. Its X server (Xvfb) is started
once, before the rounds, and is not counted. The project and its decoded-audio caches are made by
an earlier run (import, save, one warm-up open and export), so a counted run opens from the caches.
Peers: `sox -V1 -m -v 0.125 ... -e floating-point -b 32`, `ecasound -z:mixmode,sum` with
`-ea:12.5` a chain, and `ardour7-export -b float` with its DSP threads set to the cores given.

Every contender runs under `taskset -c CPUS`. After one warm-up run of each, each round runs every
contender in turn, once cold and then at once warm: a cold run is a fresh process started right
after `sync; echo 3 > /proc/sys/vm/drop_caches` (pages a process maps survive a drop: no process of
the bench holds an input mapped across it); the warm run after it finds in the page cache what the
cold run read (a warm run after the other contenders' cold runs would not: each drop takes it). For each run: wall
time (start to exit), CPU time (user + system), major faults and bytes read from disk (wait4's
ru_majflt and ru_inblock, the kernel's read_bytes of /proc/PID/io), peak resident set (ru_maxrss)
and peak private memory (RssAnon + RssShmem, sampled every 10 ms). For ours also the bounce alone:
the time from the export request to its reply (the in-process figure), and the bytes read and
major faults of the process over that time (/proc/PID/io read_bytes, /proc/PID/stat majflt).
Prints medians and the ratio of each peer's wall time to ours, with the load average before and
after. The outputs of the plain mixes are checked against ours: a null test (the peak of their
difference, by sox, once lined up: Ardour's export comes out a few samples early) without the
first and last 10 ms.

--cgroup LIMIT (part `cgroup`, 16 tracks x --cgroup-minutes): the project is imported and saved once;
then, in rounds alternating without and inside a fresh memory cgroup of LIMIT (cgroup v1
/sys/fs/cgroup/memory, or v2; it counts the page cache and mapped file pages of what runs in it),
a fresh process from a cold page cache opens the project and saves it as a new project in a folder
of its own (`session.save_as`: every audio file written again), and another does the same and
bounces the whole mix. Gives each request's time (request to reply), the bytes the process read
and wrote and its major faults over it, and whether the kernel killed anything in the group for
memory.

Part `import` (--imports, tracks x minutes): a fresh program (fresh HOME, so no caches) imports the
files and saves the project (`file.import_audio`, `session.save_as`), page cache warm with the
sources; beside it Ardour's import of the same files as its session folder holds them after an
import that copies them (bench/source-pool/pool_memory.py: Ardour 7.3 has no import without its
window; one 32-bit float WAV per channel, written by sox). For both: time, bytes written
(write_bytes less cancelled_write_bytes) and bytes kept on disk (ours: the project folder and the
caches). Rounds alternate ours and Ardour.

  bench/whole-process/whole_process.py --exe build/release/apps/davud-studio/davud-studio \
      [--parts render,cgroup,import] [--rounds 3] [--modes warm,cold] [--seconds 300] [--seconds64 59] \
      [--cpus 2-9] [--sessions mix16,mix64,sends64] [--cgroup 2G] [--imports 16x10,6x60]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "idle-window"))
sys.path.insert(0, os.path.join(HERE, "..", "project-open"))
sys.path.insert(0, os.path.join(HERE, "..", "mix-offline"))
sys.path.insert(0, os.path.join(HERE, "..", "source-pool"))
import ardour_session  # noqa: E402
import bus_sends_peer  # noqa: E402
import idle_cpu as ic  # noqa: E402
import pool_memory  # noqa: E402
from pool_memory import PrivatePeak  # noqa: E402

RATE = 48000
GAIN = 0.125
GAIN_DB = -18.061799739838872  # 20 log10(0.125)
BUSES = 4
SEND_DB = -12.0

ARDOUR_TRACKS = """
local s = create_session(os.getenv("ARD_FOLDER"), os.getenv("ARD_NAME"), 48000)
assert(s)
Session:new_audio_track(2, 2, nil, tonumber(os.getenv("ARD_TRACKS")), "T",
                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
"""
ARDOUR_PLAIN = ARDOUR_TRACKS + """
for t in Session:get_tracks():iter() do
  t:gain_control():set_value(%(gain)r, PBD.GroupControlDisposition.NoGroup)
end
Session:save_state("", false, false, false, false, false)
close_session()
quit()
""" % {"gain": GAIN}
ARDOUR_SENDS = ARDOUR_TRACKS + """
local buses = Session:new_audio_route(2, 2, nil, %(buses)d, "FX", ARDOUR.PresentationInfo.Flag.AudioBus,
                                      ARDOUR.PresentationInfo.max_order)
local bus = {}
for b in buses:iter() do bus[#bus + 1] = b end
local i = 0
for t in Session:get_tracks():iter() do
  local eq = ARDOUR.LuaAPI.new_plugin(Session, "ACE EQ", ARDOUR.PluginType.LV2, "")
  assert(not eq:isnil())
  ARDOUR.LuaAPI.set_processor_param(eq, 1, 3.0)
  ARDOUR.LuaAPI.set_processor_param(eq, 6, -2.0)
  ARDOUR.LuaAPI.set_processor_param(eq, 15, 1.5)
  t:add_processor_by_index(eq, 0, nil, true)
  local comp = ARDOUR.LuaAPI.new_plugin(Session, "ACE Compressor (stereo)", ARDOUR.PluginType.LV2, "")
  assert(not comp:isnil())
  ARDOUR.LuaAPI.set_processor_param(comp, 3, 4.0)
  ARDOUR.LuaAPI.set_processor_param(comp, 4, -24.0)
  t:add_processor_by_index(comp, 1, nil, true)
  t:add_aux_send(bus[(i %% %(buses)d) + 1], t:main_outs())
  local send = t:nth_send(0):to_send()
  send:gain_control():set_value(10 ^ (%(send)r / 20), PBD.GroupControlDisposition.NoGroup)
  t:gain_control():set_value(%(gain)r, PBD.GroupControlDisposition.NoGroup)
  i = i + 1
end
Session:save_state("", false, false, false, false, false)
close_session()
quit()
""" % {"gain": GAIN, "buses": BUSES, "send": SEND_DB}


def drop_page_cache():
    """Writes back what is dirty and drops the clean page cache (pages a process maps stay)."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def io_counters(pid):
    """Bytes read from and written to storage by the process so far (write_bytes less
    cancelled_write_bytes), and its major faults."""
    fields = {}
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = int(value)
    with open(f"/proc/{pid}/stat") as f:
        majflt = int(f.read().rsplit(")", 1)[1].split()[9])
    return dict(read=fields.get("read_bytes", 0),
                written=fields.get("write_bytes", 0) - fields.get("cancelled_write_bytes", 0), majflt=majflt)


def measured(command, env, log, drive=None, timeout=900, cold=False):
    """Runs command to its end: wall s, CPU s, peak RSS bytes, peak private bytes, bytes read from disk,
    major faults. cold: the page cache is dropped just before the start.

    drive(pid) runs while it lives (ours: the requests through the control server); what it returns
    (a dict) is added to the figures."""
    log.seek(0)
    log.truncate()
    if cold:
        drop_page_cache()
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    peak = PrivatePeak(proc.pid)
    killer = threading.Timer(timeout, lambda: os.killpg(proc.pid, signal.SIGKILL))
    killer.start()
    extra = {}
    try:
        if drive:
            extra = drive(proc.pid) or {}
        _, code, usage = os.wait4(proc.pid, 0)
    except BaseException:
        os.killpg(proc.pid, signal.SIGKILL)
        raise
    finally:
        killer.cancel()
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(code)
    private = peak.stop()
    if proc.returncode != 0:
        log.seek(0)
        raise RuntimeError(f"{command[:4]} exited with {proc.returncode}:\n{log.read()[-1500:]}")
    # ru_inblock counts the process's read_bytes in 512-byte blocks.
    return dict(wall=wall, cpu=usage.ru_utime + usage.ru_stime, rss=usage.ru_maxrss * 1024, private=private,
                read=usage.ru_inblock * 512, majflt=usage.ru_majflt, **extra)


class Display:
    """An X server of the bench's own for the program's window, started once."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["/usr/bin/Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def control_port(log_path, wait=120):
    end = time.time() + wait
    while time.time() < end:
        with open(log_path) as f:
            text = f.read()
        at = text.find("DAVUD_CONTROL_PORT=")
        if at >= 0 and "\n" in text[at:]:
            return int(text[at + 19:text.index("\n", at)])
        time.sleep(0.005)
    raise RuntimeError("no control port")


def timed_call(pid, port, command, params):
    """One request that may take minutes, with its time (request to reply) and the bytes the process read
    and wrote and its major faults meanwhile. The control server stops waiting for a reply after a while
    (90 s); the next request is answered once the window is done with the command."""
    before, start = io_counters(pid), time.monotonic()
    reply = pool_memory.ask_long(port, [ic.call(command, params)])[0]
    while reply.get("error") == "timeout":
        reply = pool_memory.ask_long(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0]
    took = time.monotonic() - start
    checked([reply])
    after = io_counters(pid)
    return dict(seconds=took, **{k: after[k] - before[k] for k in after})


def wait_tracks(port, count):
    while True:
        view = ic.ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0].get("result", {})
        if len(view.get("tracks", [])) >= count:
            return
        time.sleep(0.01)


def program_env(home, display):
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "LP_NUM_THREADS": "2", "DISPLAY": display,
           "DAVUD_CONFIG_DIR": os.path.join(home, "cfg"),
           "DAVUD_UPDATE_MANIFEST": "https://127.0.0.1:9/updates.json"}
    os.makedirs(env["DAVUD_CONFIG_DIR"], exist_ok=True)
    with open(os.path.join(env["DAVUD_CONFIG_DIR"], "ui.json"), "w") as f:
        f.write("{}")
    return env


class Ours:
    """The program on its project: open, export the whole mix as 32-bit float, quit."""

    def __init__(self, exe, home, display, project, tracks, out):
        self.exe, self.project, self.tracks, self.out = exe, project, tracks, out
        self.env = program_env(home, display)
        self.log = open(os.path.join(home, "out.txt"), "w+")

    def command(self, cpus):
        return ["taskset", "-c", cpus, self.exe, "--control", "0", "--no-audio", self.project]

    def drive(self, pid):
        port = control_port(self.log.name)
        wait_tracks(port, self.tracks)
        bounce = timed_call(pid, port, "file.bounce_mix", {"path": self.out, "format": "wav", "bit_depth": "32f",
                                                           "dither": False})
        checked(ic.ask(port, [ic.call("app.quit")]))
        return {"bounce": bounce["seconds"], "bounce read": bounce["read"], "bounce majflt": bounce["majflt"]}

    def run(self, cpus, cold=False):
        return measured(self.command(cpus), self.env, self.log, drive=self.drive, cold=cold)


class Peer:
    """attempts: Ardour 7.3's export now and then aborts at its end; such a run is run again."""

    def __init__(self, command, env, log_path, attempts=1):
        self.args, self.env, self.attempts = command, env, attempts
        self.log = open(log_path, "w+")

    def run(self, cpus, cold=False):
        for attempt in range(self.attempts):
            try:
                return measured(["taskset", "-c", cpus] + self.args, self.env, self.log, cold=cold)
            except RuntimeError as failed:
                if attempt + 1 == self.attempts:
                    raise
                print(f"# attempt {attempt + 1} of {self.args[0]} failed: {str(failed).splitlines()[0]}", flush=True)
        raise AssertionError("unreachable")


def checked(replies):
    for r in replies:
        if "error" in r or not r.get("ok", True):
            raise RuntimeError(str(r)[:400])
    return replies


def write_sources(folder, tracks, seconds, channels=2):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(tracks):
        path = os.path.join(folder, f"T{i + 1:03d}.wav")
        if not os.path.exists(path):
            subprocess.run(["sox", "-n", "-r", str(RATE), "-c", str(channels), "-b", "16", path, "synth", str(seconds),
                            "pinknoise", "vol", "-20dB"], check=True)
        paths.append(path)
    return paths


def make_ours(exe, home, display, paths, sends=False):
    """Imports the files, sets the mix and saves the project (the caches are made on the way)."""
    os.makedirs(os.path.join(home, "Project"), exist_ok=True)
    project = os.path.join(home, "Project", "Whole.kelx")
    maker = Ours(exe, home, display, project, 0, "")
    proc = subprocess.Popen([exe, "--control", "0", "--no-audio"], env=maker.env, stdout=maker.log,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        port = control_port(maker.log.name)
        pool_memory.long_call(port, "file.import_audio", {"paths": paths, "at": 0})
        view = ic.ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0]["result"]
        tracks = [t["id"] for t in view["tracks"] if t.get("kind", "audio") == "audio"][:len(paths)]
        requests = [ic.call("mix.volume", {"tracks": tracks, "db": GAIN_DB})]
        if sends:
            requests += [ic.call("mix.new_bus", {"name": f"FX{b + 1}"}) for b in range(BUSES)]
            for i, t in enumerate(tracks):
                requests += [
                    ic.call("mix.insert", {"track": t, "slot": 0, "plugin": "eq_7band",
                                           "params": {"low_shelf_gain": 3.0, "mid_gain": -2.0,
                                                      "high_shelf_gain": 1.5}}),
                    ic.call("mix.insert", {"track": t, "slot": 1, "plugin": "compressor",
                                           "params": {"threshold": -24.0, "ratio": 4.0}}),
                    ic.call("mix.send", {"track": t, "slot": 0, "bus": f"FX{i % BUSES + 1}", "level_db": SEND_DB}),
                ]
        checked(ic.ask(port, requests))
        pool_memory.long_call(port, "session.save_as", {"path": project, "replace": True}, project)
        checked(ic.ask(port, [ic.call("app.quit")]))
        proc.wait(120)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return project


def make_ardour(folder, paths, seconds, sends, threads):
    ardour_session.LUA = ARDOUR_SENDS if sends else ARDOUR_PLAIN
    shutil.rmtree(os.path.join(folder, "Open"), ignore_errors=True)  # a kept folder's session of an earlier run
    session_file = ardour_session.make_session(folder, paths, seconds)
    bus_sends_peer.set_range(session_file, seconds)
    env = bus_sends_peer.ardour_home(folder, threads)
    where = os.path.dirname(session_file)
    name = os.path.splitext(os.path.basename(session_file))[0]
    return where, name, env


def cpu_count(cpus):
    count = 0
    for part in cpus.split(","):
        low, _, high = part.partition("-")
        count += int(high or low) - int(low) + 1
    return count


def contenders(a, name, base, display, paths, seconds):
    """label -> object with run(cpus), and label -> output path."""
    folder = os.path.join(base, name)
    os.makedirs(folder, exist_ok=True)
    sends = name.startswith("sends")
    outs = {}
    runners = {}
    home = os.path.join(folder, "ours-home")
    os.makedirs(home, exist_ok=True)
    project = make_ours(a.exe, home, display, paths, sends)
    outs["ours"] = os.path.join(folder, "ours.wav")
    runners["ours"] = Ours(a.exe, home, display, project, len(paths), outs["ours"])
    plain_env = {"PATH": "/usr/bin:/bin", "HOME": folder}
    if not sends:
        outs["sox -m"] = os.path.join(folder, "sox.wav")
        command = ["sox", "-V1", "-m"]
        for p in paths:
            command += ["-v", str(GAIN), p]
        runners["sox -m"] = Peer(command + ["-e", "floating-point", "-b", "32", outs["sox -m"]], plain_env,
                                 os.path.join(folder, "sox.log"))
        outs["ecasound"] = os.path.join(folder, "ecasound.wav")
        command, chains = ["ecasound", "-q", "-z:mixmode,sum"], []
        for i, p in enumerate(paths):
            command += [f"-a:{i + 1}", f"-i:sndfile,{p}", f"-ea:{100 * GAIN:g}"]
            chains.append(str(i + 1))
        runners["ecasound"] = Peer(command + ["-a:" + ",".join(chains), f"-f:f32_le,2,{RATE}",
                                              "-o:" + outs["ecasound"]], plain_env,
                                   os.path.join(folder, "ecasound.log"))
    if not a.no_ardour:
        where, session, env = make_ardour(folder, paths, seconds, sends, cpu_count(a.cpus))
        outs["Ardour 7.3"] = os.path.join(folder, "ardour.wav")
        runners["Ardour 7.3"] = Peer(["ardour7-export", "-b", "float", "-o", outs["Ardour 7.3"], where, session],
                                     env, os.path.join(folder, "ardour.log"), attempts=8)
    return runners, outs


def sox_stat(args, key, effects=()):
    done = subprocess.run(["sox", "-V1"] + args + ["-n"] + list(effects) + ["stats"], capture_output=True, text=True, check=True)
    for line in done.stderr.splitlines():
        if line.startswith(key):
            return line.split()[-1]
    return "?"


def first_samples(path, count):
    done = subprocess.run(["sox", "-V1", path, "-t", "dat", "-", "trim", "0", f"{count}s"], capture_output=True,
                          text=True, check=True)
    return [float(line.split()[1]) for line in done.stdout.splitlines() if not line.startswith(";")]


def offset_of(ours, other, reach=256, span=4096):
    """The shift (samples) that best lines other up with ours: other[i + shift] ~ ours[i]."""
    a, b = first_samples(ours, span + 2 * reach), first_samples(other, span + 2 * reach)
    return min(range(-reach, reach + 1),
               key=lambda k: sum((a[i] - b[i + k]) ** 2 for i in range(reach, reach + span)))


def agreement(outs):
    """RMS of each output, and the peak of its difference from ours (dB), lined up first."""
    lines = []
    for label, path in outs.items():
        rms = sox_stat([path], "RMS lev dB")
        length = sox_stat([path], "Length s")
        line = f"    {label:<11} RMS {rms} dB, {length} s"
        if label != "ours":
            shift = offset_of(outs["ours"], path)
            lined = outs["ours"]
            if shift:
                lined = path + ".ours-lined.wav"
                subprocess.run(["sox", "-V1", outs["ours"], lined] + (["pad", f"{shift}s"] if shift > 0 else
                                                                      ["trim", f"{-shift}s"]), check=True)
            diff = ["-m", "-v", "1", lined, "-v", "-1", path]
            # Judged without the first and last 10 ms: Ardour fades its regions in and out over 64
            # samples, and a shifted pair has run out of one of them at the end.
            effects = ("trim", "0.01", "-0.01")
            line += f", peak of (ours - {label}) {sox_stat(diff, 'Pk lev dB', effects)} dB at a shift of {shift} samples"
            if lined != outs["ours"]:
                os.remove(lined)
        lines.append(line)
    return "\n".join(lines)


def mib(value):
    return value / 1048576


def medians(rows):
    return {k: statistics.median(r[k] for r in rows) for k in rows[0]}


# What each peer's wall time over ours should be at least, by session and page cache.
GOALS = {("mix16", "cold"): "every peer >= 3x", ("mix64", "cold"): "every peer >= 3x",
         ("sends64", "cold"): "Ardour >= 15x",
         ("mix16", "warm"): "sox >= 5.7x, ecasound >= 3.1x, Ardour >= 14.5x"}


def render_part(a, base, display):
    for name in a.sessions.split(","):
        tracks = 16 if name.endswith("16") else 64
        seconds = a.seconds if tracks == 16 else a.seconds64
        paths = write_sources(os.path.join(base, f"src-{tracks}x{seconds:g}"), tracks, seconds)
        runners, outs = contenders(a, name, base, display.name, paths, seconds)
        for runner in runners.values():
            runner.run(a.cpus)  # warm-up: caches, page cache
        modes = a.modes.split(",")
        load_before = os.getloadavg()
        results = {(label, mode): [] for label in runners for mode in modes}
        for _ in range(a.rounds):
            # Each contender's cold run, then at once its warm run: the drops before the other contenders'
            # cold runs would leave nothing of its own inputs in the page cache for a warm run later.
            for label, runner in runners.items():
                for mode in ("cold", "warm"):
                    if mode in modes:
                        results[(label, mode)].append(runner.run(a.cpus, cold=mode == "cold"))
        load_after = os.getloadavg()
        print(f"\n{name}: {tracks} stereo tracks x {seconds:g} s, cpus {a.cpus}, medians of {a.rounds} "
              f"interleaved rounds; load before {load_before[0]:.1f}, after {load_after[0]:.1f} "
              f"on {os.cpu_count()} CPUs")
        for mode in modes:
            med = {label: medians(results[(label, mode)]) for label in runners}
            ours = med["ours"]
            print(f"\n{name}, {mode} page cache; ours in process: bounce {ours['bounce']:.2f} s, "
                  f"{mib(ours['bounce read']):.0f} MiB read and {ours['bounce majflt']:.0f} major faults over it"
                  + (f"; goal: {GOALS[(name, mode)]}" if (name, mode) in GOALS else ""))
            print("| contender | wall s | CPU s | read MiB | major faults | peak RSS MiB | peak private MiB | "
                  "wall / ours |")
            print("|---|---|---|---|---|---|---|---|")
            for label, m in med.items():
                print(f"| {label} | {m['wall']:.2f} | {m['cpu']:.2f} | {mib(m['read']):.0f} | {m['majflt']:.0f} | "
                      f"{mib(m['rss']):.0f} | {mib(m['private']):.0f} | {m['wall'] / ours['wall']:.2f}x |",
                      flush=True)
        print("  outputs:\n" + agreement(outs), flush=True)
        if not a.keep:
            # Each session's projects, caches and outputs take gigabytes: gone before the next.
            shutil.rmtree(os.path.join(base, name), ignore_errors=True)


def parse_bytes(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(float(text[:-1]) * units[text[-1].upper()]) if text[-1].isalpha() else int(text)


def one_request(a, home, display, project, tracks, group, at, command, params):
    """A fresh process (inside `group` when given) opens the project from a cold page cache and runs one
    request: its figures, and the whole process's wall time."""
    env = program_env(home, display)
    log = open(os.path.join(home, f"out-{at}.txt"), "w+")
    figures = {}

    def drive(pid):
        port = control_port(log.name)
        wait_tracks(port, tracks)
        figures.update(timed_call(pid, port, command, params))
        checked(ic.ask(port, [ic.call("app.quit")]))

    program = (group.prefix() if group else []) + ["taskset", "-c", a.cpus, a.exe, "--control", "0",
                                                   "--no-audio", project]
    try:
        whole = measured(program, env, log, drive=drive, timeout=1800, cold=True)
    except (OSError, ValueError, RuntimeError):
        # A program the kernel killed for memory drops its connection.
        if not (group and group.killed()):
            raise
        return dict(killed=True)
    finally:
        log.close()
    return dict(figures, whole=whole["wall"], killed=False)


def save_and_bounce(a, home, display, project, tracks, limit, at):
    """A save of the project as a new one (every audio file written again), then a bounce of its whole mix,
    each by a fresh process from a cold page cache, inside a fresh cgroup of `limit` when given."""
    folder = os.path.join(home, f"Saved-{at}")
    os.makedirs(folder)
    runs = {}
    try:
        for what, command, params in (
                ("save", "session.save_as", {"path": os.path.join(folder, "Saved.kelx"), "replace": True}),
                ("bounce", "file.bounce_mix", {"path": os.path.join(home, "mix.wav")})):
            group = pool_memory.Cgroup(limit) if limit else None
            try:
                runs[what] = one_request(a, home, display, project, tracks, group, f"{at}-{what}", command, params)
            finally:
                if group:
                    group.remove()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return runs


def cgroup_part(a, base, display):
    limit = parse_bytes(a.cgroup)
    tracks, seconds = 16, int(a.cgroup_minutes * 60)
    paths = write_sources(os.path.join(base, f"src-{tracks}x{seconds}"), tracks, seconds)
    home = os.path.join(base, "cgroup-home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    try:
        project = make_ours(a.exe, home, display.name, paths)
        load_before = os.getloadavg()
        rows = {"without": [], f"in {a.cgroup}": []}
        for r in range(a.rounds):
            for label in rows:
                rows[label].append(save_and_bounce(a, home, display.name, project, tracks,
                                                   None if label == "without" else limit, r))
        load_after = os.getloadavg()
        print(f"\ncgroup: {tracks} stereo tracks x {a.cgroup_minutes:g} min, each request by a fresh process from a "
              f"cold page cache, cpus {a.cpus}, medians of {a.rounds} alternating rounds; load before "
              f"{load_before[0]:.1f}, after {load_after[0]:.1f}; goal: inside within 1.5x without")
        print("| memory | request | s | read MiB | written MiB | major faults | whole process s | killed for memory |")
        print("|---|---|---|---|---|---|---|---|")
        for label, runs in rows.items():
            for what in ("save", "bounce"):
                done = [r[what] for r in runs if not r[what]["killed"]]
                killed = len(runs) - len(done)
                if not done:
                    print(f"| {label} | {what} | - | - | - | - | - | {killed} of {len(runs)} |")
                    continue
                m = medians(done)
                print(f"| {label} | {what} | {m['seconds']:.2f} | {mib(m['read']):.0f} | {mib(m['written']):.0f} | "
                      f"{m['majflt']:.0f} | {m['whole']:.2f} | {killed} of {len(runs)} |", flush=True)
    finally:
        if not a.keep:
            shutil.rmtree(home, ignore_errors=True)


def import_ours(a, base, display, paths, at):
    """A fresh HOME (no caches): import the files and save the project; time, written, kept."""
    home = os.path.join(base, f"import-home-{at}")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "Project"))
    project = os.path.join(home, "Project", "Imported.kelx")
    env = program_env(home, display)
    log = open(os.path.join(home, "out.txt"), "w+")
    figures = {}

    def drive(pid):
        port = control_port(log.name)
        imported = timed_call(pid, port, "file.import_audio", {"paths": paths, "at": 0})
        saved = timed_call(pid, port, "session.save_as", {"path": project, "replace": True})
        figures.update(seconds=imported["seconds"] + saved["seconds"], imported=imported["seconds"],
                       saved=saved["seconds"], written=imported["written"] + saved["written"])
        checked(ic.ask(port, [ic.call("app.quit")]))

    try:
        measured(["taskset", "-c", a.cpus, a.exe, "--control", "0", "--no-audio"], env, log, drive=drive,
                 timeout=3600)
        # What stays once the program has quit: the project's folder and the caches.
        figures["kept"] = pool_memory.kept(os.path.join(home, ".cache", "DAVUD FREE"), os.path.join(home, "Project"))
    finally:
        log.close()
        shutil.rmtree(home, ignore_errors=True)
    return figures


def import_ardour(a, base, paths, seconds):
    folder = os.path.join(base, "ardour-import")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        with ic.pinned(",".join(str(c) for c in cpu_list(a.cpus))):
            _, row = pool_memory.ardour_import(paths, folder, seconds)
        return row
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def cpu_list(cpus):
    out = []
    for part in cpus.split(","):
        low, _, high = part.partition("-")
        out += list(range(int(low), int(high or low) + 1))
    return out


def import_part(a, base, display):
    for one in a.imports.split(","):
        tracks, minutes = int(one.split("x")[0]), float(one.split("x")[1])
        seconds = int(minutes * 60)
        paths = write_sources(os.path.join(base, f"src-{tracks}x{seconds}x{a.import_channels}"), tracks, seconds,
                              a.import_channels)
        free = shutil.disk_usage(base).free
        if free < pool_memory.room_needed(paths):
            print(f"\nimport {one}: skipped, {free / 2**30:.1f} GiB free where "
                  f"{pool_memory.room_needed(paths) / 2**30:.1f} GiB are needed", flush=True)
            continue
        for p in paths:  # the sources in the page cache for both alike
            with open(p, "rb") as f:
                while f.read(1 << 24):
                    pass
        load_before = os.getloadavg()
        rows = {"ours": []} if a.no_ardour else {"ours": [], "Ardour 7.3": []}
        for r in range(a.rounds):
            rows["ours"].append(import_ours(a, base, display.name, paths, r))
            if "Ardour 7.3" in rows:
                rows["Ardour 7.3"].append(import_ardour(a, base, paths, seconds))
        load_after = os.getloadavg()
        med = {label: medians(runs) for label, runs in rows.items()}
        ours = med["ours"]
        kind = {1: "mono", 2: "stereo"}.get(a.import_channels, f"{a.import_channels}-channel")
        print(f"\nimport + save: {tracks} {kind} tracks x {minutes:g} min, page cache warm with the sources, "
              f"cpus {a.cpus}, medians of {a.rounds} alternating rounds; load before {load_before[0]:.1f}, "
              f"after {load_after[0]:.1f}; ours: import {ours['imported']:.2f} s, save {ours['saved']:.2f} s; "
              f"goal: time <= Ardour's, kept <= 1.3x Ardour's, written <= 1.1x kept")
        print("| who | s | written MiB | kept MiB | written / kept | time / ours | kept / Ardour's |")
        print("|---|---|---|---|---|---|---|")
        peer_kept = med["Ardour 7.3"]["kept"] if "Ardour 7.3" in med else None
        for label, m in med.items():
            print(f"| {label} | {m['seconds']:.2f} | {mib(m['written']):.0f} | {mib(m['kept']):.0f} | "
                  f"{m['written'] / m['kept']:.2f} | {m['seconds'] / ours['seconds']:.2f}x | "
                  + (f"{m['kept'] / peer_kept:.2f}x |" if peer_kept else "- |"), flush=True)
        if not a.keep:
            shutil.rmtree(os.path.dirname(paths[0]), ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--exe", required=True)
    p.add_argument("--parts", default="render,cgroup,import")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--modes", default="warm,cold", help="page cache of the render runs: warm, cold or both")
    p.add_argument("--seconds", type=float, default=300, help="length of the 16-track session")
    p.add_argument("--seconds64", type=float, default=59, help="length of the 64-track sessions")
    p.add_argument("--cpus", default="2-9")
    p.add_argument("--sessions", default="mix16,mix64,sends64")
    p.add_argument("--no-ardour", action="store_true")
    p.add_argument("--cgroup", default="2G", help="memory limit of the cgroup part")
    p.add_argument("--cgroup-minutes", type=float, default=10)
    p.add_argument("--imports", default="16x10,6x60", help="tracks x minutes of each import + save")
    p.add_argument("--import-channels", type=int, default=2, help="channels of each file imported")
    p.add_argument("--keep", default=None, help="folder to keep inputs, sessions and outputs in")
    a = p.parse_args()
    a.exe = os.path.realpath(a.exe)
    base = a.keep or tempfile.mkdtemp(prefix="whole-process-")
    display = Display()
    parts = a.parts.split(",")
    try:
        if "render" in parts:
            render_part(a, base, display)
        if "cgroup" in parts:
            cgroup_part(a, base, display)
        if "import" in parts:
            import_part(a, base, display)
    finally:
        display.stop()
        if not a.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
