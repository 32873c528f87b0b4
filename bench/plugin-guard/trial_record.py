#!/usr/bin/env python3
"""What other makers' plug-in libraries cost a start once their trials are kept: the program
started with Debian's zam-plugins 4.1 bundles in its plug-in folders (17 CLAP and 17 VST3
libraries, unpacked from the package scripts/setup keeps in ~/.cache/davud/plugins) against the
same start with empty plug-in folders, after a first start that tried every library's load (and
listed and scanned the plug-ins) in the same settings folder.

Two whole processes, each timed by farm-bench from its start to its exit, paired (A B A B ...):
  - port: the program started, until it prints its control port, then asked to quit;
  - bounce: the program started on a project of 34 tracks with one zam insert each (every
    CLAP and every VST3 once; without the bundles the same project without its inserts), asked
    to bounce its first 0.1 s, then to quit.
Ours runs without an audio device under a virtual X server started once, before the runs (not
counted). Each run is this script's `once` part, so both sides pay the same interpreter start.
With --before EXE the same two pairs are run against another build of the program (one that
tries every library at every start), with the bundles on both sides.

  bench/plugin-guard/trial_record.py --exe build/release/apps/davud-studio/davud-studio [--runs 10]
      [--before /work/main/build/release/apps/davud-studio/davud-studio] [--pin 2,3]
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PACKAGE = os.path.expanduser("~/.cache/davud/plugins/zam-plugins_4.1+ds-1_amd64.deb")


def environment(root, bundles):
    home = os.path.join(root, "home")
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "DISPLAY": os.environ.get("DISPLAY", ""),
           "DAVUD_CONFIG_DIR": os.path.join(root, "cfg"), "TMPDIR": os.path.join(root, "tmp"),
           "DAVUD_SYSTEM_PLUGIN_ROOT": os.path.join(root, "system"),
           "DAVUD_UPDATE_MANIFEST": "https://127.0.0.1:9/updates.json",
           "CLAP_PATH": os.path.join(bundles, "clap"), "VST3_PATH": os.path.join(bundles, "vst3")}
    for folder in (home, env["DAVUD_CONFIG_DIR"], env["TMPDIR"], env["DAVUD_SYSTEM_PLUGIN_ROOT"]):
        os.makedirs(folder, exist_ok=True)
    return env


def started(exe, env, args=()):
    out = tempfile.TemporaryFile()
    proc = subprocess.Popen([exe, "--control", "0", "--no-audio", *args], stdout=out, stderr=subprocess.DEVNULL, env=env)
    while True:
        out.seek(0)
        text = out.read().decode(errors="replace")
        at = text.find("DAVUD_CONTROL_PORT=")
        if at >= 0 and "\n" in text[at:]:
            return proc, int(text[at + 19:text.index("\n", at)])
        if proc.poll() is not None:
            sys.exit("the program ended before its control port came:\n" + text[-2000:])
        time.sleep(0.002)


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


def quit_program(proc, port):
    ask(port, [{"id": "quit", "method": "app.quit"}])
    if proc.wait(60) != 0:
        sys.exit(f"the program ended with {proc.returncode}")


def tracks_open(port):
    session = ask(port, [{"id": "s", "method": "session.inspect", "params": {}}])[0].get("result", {})
    return len(session.get("tracks", []))


def once(args):
    env = environment(args.root, args.bundles)
    proc, port = started(args.exe, env)
    if args.until == "bounce":
        ask(port, [call("session.open", {"path": args.project})])
        while tracks_open(port) < 34:
            time.sleep(0.005)
        reply = ask(port, [call("file.bounce_mix", {"path": os.path.join(args.root, "home", "b.wav"),
                                                     "start": 0, "end": 4800})])[0]
        if not reply.get("ok"):
            sys.exit("the bounce failed: " + json.dumps(reply)[:400])
    quit_program(proc, port)


def prepare(exe, root, bundles, project, inserts):
    """The first start: every library tried (listing, scanning and inserting), the project made."""
    env = environment(root, bundles)
    proc, port = started(exe, env)
    clap = ask(port, [call("engine.clap_plugins")])[0].get("result", {})
    vst3 = {}
    for _ in range(600):
        vst3 = ask(port, [call("engine.vst3_plugins")])[0].get("result", {})
        if len(plugin_list(vst3)) >= 17 or not inserts:
            break
        time.sleep(0.1)
    ids = [p["id"] for p in plugin_list(clap)] + [p["id"] for p in plugin_list(vst3)]
    if inserts and len(ids) != 34:
        sys.exit(f"{len(ids)} zam plug-ins listed, not 34: {ids}")
    requests = [call("session.new", {"name": "Bench", "path": project})]
    for i in range(34):
        requests.append(call("track.new", {"kind": "audio", "name": f"T{i + 1}"}))
        if inserts:
            requests.append(call("mix.insert", {"track": f"T{i + 1}", "plugin": ids[i]}))
    requests.append(call("session.save"))
    for request, reply in zip(requests, ask(port, requests)):
        if not reply.get("ok"):
            sys.exit(json.dumps(request) + " -> " + json.dumps(reply)[:400])
    quit_program(proc, port)


def plugin_list(result):
    if isinstance(result, list):
        return result
    for key in ("plugins", "items", "list"):
        if isinstance(result.get(key), list):
            return result[key]
    return []


def farm(pin, runs, a, b):
    command = ["farm-bench", "-n", str(runs), "--timeout", "1200"] + (["--pin", pin] if pin else [])
    done = subprocess.run(command + ["--vs", " ".join(b), "--"] + a, capture_output=True, text=True)
    return done.stdout + done.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("part", nargs="?", default="all")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--before")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--pin", default="")
    parser.add_argument("--root")
    parser.add_argument("--bundles")
    parser.add_argument("--project")
    parser.add_argument("--until", default="port")
    args = parser.parse_args()
    if args.part == "once":
        once(args)
        return
    if not os.path.exists(PACKAGE):
        sys.exit("no zam-plugins package in ~/.cache/davud/plugins (scripts/setup keeps it there)")
    scratch = tempfile.mkdtemp(prefix="trial-record-")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = xvfb.stdout.readline().decode().strip()
    os.environ["DISPLAY"] = ":" + display
    try:
        zam = os.path.join(scratch, "zam")
        os.makedirs(zam)
        subprocess.run(f"dpkg-deb --fsys-tarfile '{PACKAGE}' | tar -x -C '{zam}' ./usr/lib/clap ./usr/lib/vst3",
                       shell=True, check=True)
        bundles = {"zam": os.path.join(scratch, "zam-bundles"), "none": os.path.join(scratch, "no-bundles")}
        os.makedirs(bundles["none"] + "/clap")
        os.makedirs(bundles["none"] + "/vst3")
        shutil.copytree(os.path.join(zam, "usr/lib/clap"), bundles["zam"] + "/clap")
        shutil.copytree(os.path.join(zam, "usr/lib/vst3"), bundles["zam"] + "/vst3")
        sides = {"zam": (args.exe, True), "none": (args.exe, False)}
        if args.before:
            sides["before"] = (args.before, True)
        commands = {}
        for name, (exe, inserts) in sides.items():
            root = os.path.join(scratch, name)
            project = os.path.join(root, "home", "bench.kelx")
            folder = bundles["zam" if inserts else "none"]
            prepare(exe, root, folder, project, inserts)
            for until in ("port", "bounce"):
                commands[(name, until)] = [sys.executable, os.path.abspath(__file__), "once", "--exe", exe,
                                           "--root", root, "--bundles", folder, "--project", project,
                                           "--until", until]
        print(f"load {open('/proc/loadavg').read().split()[0]}")
        for until in ("port", "bounce"):
            print(f"== {until}: with the zam bundles (A) against no bundles (B)")
            print(farm(args.pin, args.runs, commands[("zam", until)], commands[("none", until)]))
            if args.before:
                print(f"== {until}: this build (A) against --before (B), both with the zam bundles")
                print(farm(args.pin, args.runs, commands[("zam", until)], commands[("before", until)]))
        print(f"load {open('/proc/loadavg').read().split()[0]}")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
