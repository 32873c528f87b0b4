#!/usr/bin/env python3
"""The bus-and-sends session against Ardour 7's export of the same session, in
the same run, on 1, 2, 4 and 8 cores.

The session: 64 stereo tracks (tone and noise; the benchmark makes its own
4 s files, Ardour plays S seconds of the like made by sox), an equaliser (+3 dB low shelf, -2 dB mid, +1.5 dB high shelf) and a
compressor (-24 dB threshold, ratio 4) on every track, a post-fader send at
-12 dB from each track to one stereo bus, the bus returning to the master.

For each core count k, in turn and repeated --runs times:
  - ours: the range render of that session in the mix-offline benchmark
    (BM_RangeRenderBusSends/k, the pipelined run, and BM_BlockByBlockBusSends/k,
    the same session one render call per block as before) and the plain
    64-track mix on one thread (BM_RangeRenderMixdown/1), all in process,
    under `taskset` on k cores;
  - Ardour: `ardour7-export` of the same session (ACE EQ and ACE Compressor,
    aux sends) as a whole process under `taskset` on k cores, with its DSP
    threads set to k; and the same export of a 0.1 s session range, which is
    what starting and loading costs Ardour, so that the difference is its render.
Prints a table of medians, each render also as times real time (x rt), and
the load average at the start of each row. An Ardour export that fails (it
aborts now and then) is run again, up to four times in all.

  bench/mix-offline/bus_sends_peer.py --bench build/release/bench/mix-offline/bench_mix_offline \
      [--runs 3] [--seconds 30] [--first-core 2] [--cores 1,2,4,8]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "project-open"))
import ardour_session  # noqa: E402

TRACKS = 64
RATE = 48000
BENCH_SECONDS = 4.0  # the length of the benchmark's own files
ATTEMPTS = 4  # Ardour 7.3's export now and then aborts at its end; such a run is run again

LUA = """
local s = create_session(os.getenv("ARD_FOLDER"), os.getenv("ARD_NAME"), 48000)
assert(s)
Session:new_audio_track(2, 2, nil, tonumber(os.getenv("ARD_TRACKS")), "T",
                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local buses = Session:new_audio_route(2, 2, nil, 1, "FX", ARDOUR.PresentationInfo.Flag.AudioBus,
                                      ARDOUR.PresentationInfo.max_order)
local bus = buses:front()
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
  t:add_aux_send(bus, t:main_outs())
  local send = t:nth_send(0):to_send()
  send:gain_control():set_value(10 ^ (-12 / 20), PBD.GroupControlDisposition.NoGroup)
  t:gain_control():set_value(10 ^ (-18 / 20), PBD.GroupControlDisposition.NoGroup)
end
Session:save_state("", false, false, false, false, false)
close_session()
quit()
"""


def write_sources(folder, seconds):
    paths = []
    for i in range(TRACKS):
        path = os.path.join(folder, f"T{i + 1:03d}.wav")
        hz = 80 + 8 * i
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-e", "floating-point", "-b", "32", path,
                        "synth", str(seconds), "sine", str(hz), "whitenoise", "vol", "0.3"], check=True)
        paths.append(path)
    return paths


def set_range(session_file, seconds):
    """Sets the session range Ardour exports to [0, seconds)."""
    tree = ET.parse(session_file)
    root = tree.getroot()
    locations = root.find("Locations")
    for old in list(locations):
        if "IsSessionRange" in old.get("flags", ""):
            locations.remove(old)
    end = int(seconds * RATE) * (ardour_session.SUPERCLOCK // RATE)
    counter = int(root.get("id-counter")) + 1
    root.set("id-counter", str(counter + 1))
    ET.SubElement(locations, "Location", {"id": str(counter), "name": "session", "start": "a0", "end": f"a{end}",
                                          "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def ardour_home(folder, threads):
    """A HOME whose Ardour settings run k DSP threads."""
    home = os.path.join(folder, f"home-{threads}")
    env = ardour_session.prepare_home(home)
    config = os.path.join(home, ".config", "ardour7", "config")
    with open(config) as f:
        text = f.read()
    text = text.replace("  </Config>", f'    <Option name="processor-usage" value="{threads}"/>\n  </Config>')
    with open(config, "w") as f:
        f.write(text)
    return env


def cores(first, k):
    return f"{first}-{first + k - 1}" if k > 1 else str(first)


def timed(command, env=None):
    for attempt in range(ATTEMPTS):
        started = time.monotonic()
        done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              timeout=900)
        if done.returncode == 0:
            return time.monotonic() - started
        last = (done.stderr.strip().splitlines() or [""])[-1][:160]
        print(f"# attempt {attempt + 1}: {command[-2]} exited with {done.returncode}: {last}", flush=True)
    raise RuntimeError(f"the export failed {ATTEMPTS} times")


def ours(bench, first, k):
    """Medians of one run of our benchmarks on k cores, in ms: (pipelined, block by block, plain one thread)."""
    pattern = f"RangeRenderBusSends/{k}/|BlockByBlockBusSends/{k}/|RangeRenderMixdown/1/"
    out = subprocess.run(["taskset", "-c", cores(first, k), bench, f"--benchmark_filter={pattern}",
                          "--benchmark_min_time=0.5"], check=True, capture_output=True, text=True).stdout
    times = {}
    for line in out.splitlines():
        m = re.match(r"BM_(\w+)/\d+/real_time\s+([\d.]+) ms", line)
        if m:
            times[m.group(1)] = float(m.group(2))
    return times["RangeRenderBusSends"], times["BlockByBlockBusSends"], times["RangeRenderMixdown"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--first-core", type=int, default=2)
    parser.add_argument("--cores", default="1,2,4,8")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="bus-sends-peer-")
    try:
        paths = write_sources(folder, args.seconds)
        ardour_session.LUA = LUA
        session_file = ardour_session.make_session(folder, paths, args.seconds)
        where = os.path.dirname(session_file)
        name = os.path.splitext(os.path.basename(session_file))[0]
        short_dir = os.path.join(folder, "short")
        shutil.copytree(where, short_dir)
        set_range(session_file, args.seconds)
        set_range(os.path.join(short_dir, name + ".ardour"), 0.1)
        out_wav = os.path.join(folder, "ardour.wav")

        print(f"# ours: {BENCH_SECONDS:g} s of audio in process; Ardour: {args.seconds:g} s, whole process")
        print(f"{'cores':>5} {'load':>5} {'ours run ms':>11} {'x rt':>6} {'blocks ms':>9} {'x rt':>6} "
              f"{'plain 1t ms':>11} {'ardour ms':>9} {'load ms':>8} {'render ms':>9} {'x rt':>6}")
        for k in (int(c) for c in args.cores.split(",")):
            env = ardour_home(folder, k)
            load = os.getloadavg()[0]
            runs, blocks, plain, full, short = [], [], [], [], []
            for _ in range(args.runs):
                r, b, p = ours(args.bench, args.first_core, k)
                runs.append(r)
                blocks.append(b)
                plain.append(p)
                where_cores = ["taskset", "-c", cores(args.first_core, k), "ardour7-export", "-b", "float", "-o"]
                full.append(1e3 * timed(where_cores + [out_wav, where, name], env))
                short.append(1e3 * timed(where_cores + [out_wav, short_dir, name], env))
            med = statistics.median
            render = med(full) - med(short)
            print(f"{k:>5} {load:>5.1f} {med(runs):>11.1f} {1e3 * BENCH_SECONDS / med(runs):>6.1f} "
                  f"{med(blocks):>9.1f} {1e3 * BENCH_SECONDS / med(blocks):>6.1f} {med(plain):>11.1f} "
                  f"{med(full):>9.0f} {med(short):>8.0f} {render:>9.0f} "
                  f"{1e3 * args.seconds / render if render > 0 else float('nan'):>6.1f}", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
