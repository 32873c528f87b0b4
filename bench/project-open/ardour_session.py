#!/usr/bin/env python3
"""The same project for the peer: an Ardour 7 session of one stereo track per
file, each track playing its whole file from the start, and a HOME in which
Ardour starts without its first-run questions and opens the session with the
dummy audio backend (the measured program runs without an audio device too).

The tracks are made by ardour7-lua; the files are then placed on them in the
session file as Ardour keeps files used where they lie (one source per
channel of the stereo file, one region over both).

  make_session(folder, paths, seconds, osc=False) -> path of the .ardour file
  prepare_home(home)                               -> env for the peer
  Jack()                                           -> a dummy JACK server of the bench's own, in its turn
  Ardour(session_file, jack)                       -> Ardour running on it under Xvfb
"""
import fcntl
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET

SUPERCLOCK = 282240000  # Ardour's ticks per second for audio time

LUA = """
local s = create_session(os.getenv("ARD_FOLDER"), os.getenv("ARD_NAME"), 48000)
assert(s)
local n = tonumber(os.getenv("ARD_TRACKS"))
if n > 0 then
  Session:new_audio_track(2, 2, nil, n, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
end
Session:save_state("", false, false, false, false, false)
close_session()
quit()
"""


def prepare_home(home):
    """A HOME whose Ardour settings say it has been run before, starting its engine by itself."""
    config = os.path.join(home, ".config", "ardour7")
    os.makedirs(config, exist_ok=True)
    # The first-run wizard (default folder and the like) is shown while this marker is missing.
    open(os.path.join(config, ".a7"), "w").close()
    with open(os.path.join(config, "config"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                '    <Option name="try-autostart-engine" value="1"/>\n'
                '    <Option name="check-announcements" value="0"/>\n'
                '  </Config>\n'
                '  <Extra>\n    <AudioMIDISetup>\n      <EngineStates>\n'
                '        <State backend="JACK" driver="" device="" input-device="" output-device=""'
                ' sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"'
                ' input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option=""'
                ' lm-input="" lm-output="" lru="1"><MIDIDevices/></State>\n'
                '      </EngineStates>\n    </AudioMIDISetup>\n  </Extra>\n</Ardour>\n')
    # Nor the warning about the locked-memory limit.
    with open(os.path.join(config, "instant.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<instant>\n  <no-memory-warning/>\n</instant>\n')
    return {"HOME": home, "PATH": "/usr/bin:/bin", "LP_NUM_THREADS": "2", "ARDOUR_TRY_AUTOSTART_ENGINE": "1"}


def make_session(folder, paths, seconds, rate=48000, osc=False):
    """osc: the session listens for OSC on UDP port OSC_PORT, so a bench can start its transport."""
    name = "Open"
    where = os.path.join(folder, name)
    env = dict(os.environ, ARD_FOLDER=where, ARD_NAME=name, ARD_TRACKS=str(len(paths)))
    env["HOME"] = os.path.join(folder, "ardour-home")
    os.makedirs(env["HOME"], exist_ok=True)
    script = os.path.join(folder, "make.lua")
    with open(script, "w") as f:
        f.write(LUA)
    subprocess.run(["ardour7-lua", script], check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    session_file = os.path.join(where, name + ".ardour")
    tree = ET.parse(session_file)
    root = tree.getroot()
    counter = int(root.get("id-counter"))

    def new_id():
        nonlocal counter
        counter += 1
        return str(counter)

    sources = root.find("Sources")
    playlists = [p for p in root.find("Playlists").findall("Playlist")]
    frames = int(seconds * rate)
    length = frames * (SUPERCLOCK // rate)
    for path, playlist in zip(paths, playlists):
        ids = []
        for channel in (0, 1):
            sid = new_id()
            ids.append(sid)
            ET.SubElement(sources, "Source", {
                "name": os.path.abspath(path), "type": "audio", "flags": "", "id": sid, "captured-for": "",
                "take-id": "", "channel": str(channel), "origin": os.path.abspath(path), "gain": "1"})
        ET.SubElement(playlist, "Region", {
            "name": os.path.splitext(os.path.basename(path))[0], "muted": "0", "opaque": "1", "locked": "0",
            "video-locked": "0", "automatic": "0", "whole-file": "0", "import": "0", "external": "1",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0", "length": f"a{length}@a0",
            "sync-position": "a0", "ancestral-start": "a0", "ancestral-length": f"a{length}@a0",
            "stretch": "1", "shift": "1", "layering-index": "0", "envelope-active": "0",
            "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "1", "fade-out-active": "1",
            "scale-amplitude": "1", "id": new_id(), "type": "audio", "first-edit": "nothing",
            "source-0": ids[0], "source-1": ids[1], "master-source-0": ids[0], "master-source-1": ids[1],
            "channels": "2"})
    if osc:
        for protocol in root.find("ControlProtocols").findall("Protocol"):
            if protocol.get("name", "").startswith("Open Sound Control"):
                protocol.set("active", "1")
    root.set("id-counter", str(counter + 1))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)
    return session_file


JACK_TURN = "/tmp/davud-jack-tests.lock"
OSC_PORT = 3819  # Ardour's default OSC port


class Jack:
    """A dummy JACK server named for this bench, started while the machine's JACK turn is held."""

    def __init__(self):
        # One name for every run: JACK keeps a handful of server names machine-wide and takes back a
        # stale one only when a server of that name starts again.
        self.name = "ardour-bench"
        self.turn = open(JACK_TURN, "a+")
        fcntl.flock(self.turn, fcntl.LOCK_EX)
        env = dict(os.environ, JACK_NO_START_SERVER="1", JACK_NO_AUDIO_RESERVATION="1")
        self.log = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen(["/usr/bin/jackd", "-n", self.name, "--no-realtime", "-d", "dummy",
                                      "-r", "48000", "-p", "1024"], stdout=self.log,
                                     stderr=subprocess.STDOUT, env=env)
        end = time.time() + 30
        while time.time() < end:
            probe = subprocess.run(["/usr/bin/jack_lsp", "-s", self.name], capture_output=True, text=True, env=env)
            if probe.returncode == 0 and "system:" in probe.stdout:
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        self.log.seek(0)
        said = self.log.read()[-1500:]
        self.stop()
        raise RuntimeError("jackd did not become ready:\n" + said)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.turn.close()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def _descendants(pid):
    kids = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    kids.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        for k in kids.get(todo.pop(), []):
            found.append(k)
            todo.append(k)
    return found


class Ardour:
    """Ardour on a session under xvfb-run at the screen size our program's benches use, on the given JACK server."""

    def __init__(self, session_file, jack, screen="1600x1000x24", cpus=None):
        self.home = tempfile.mkdtemp(prefix="ardour-peer-")
        env = prepare_home(self.home)
        env["JACK_DEFAULT_SERVER"] = jack.name
        env["JACK_NO_START_SERVER"] = "1"
        self.out = open(os.path.join(self.home, "out.txt"), "w")
        mine = os.sched_getaffinity(0)
        if cpus:
            os.sched_setaffinity(0, {int(c) for c in cpus.split(",")})
        try:
            self.proc = subprocess.Popen(["/usr/bin/xvfb-run", "-a", "-s", f"-screen 0 {screen}",
                                          "ardour", "-n", "-a", session_file],
                                         stdout=self.out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        finally:
            os.sched_setaffinity(0, mine)

    def pid(self):
        """Ardour's own process (the launcher script execs it; its name is ardour-7.x)."""
        for p in _descendants(self.proc.pid):
            try:
                if "ardour" in os.path.basename(os.readlink(f"/proc/{p}/exe")):
                    return p
            except OSError:
                pass
        return None

    def xvfb(self):
        for p in _descendants(self.proc.pid):
            try:
                if "Xvfb" in os.readlink(f"/proc/{p}/exe"):
                    return p
            except OSError:
                pass
        return None

    def window_size(self):
        """Width x height of Ardour's largest top-level window, read from its X display."""
        xenv = self.x_env()
        if xenv is None:
            return None
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, env=xenv).stdout
        sizes = [(int(w), int(h)) for w, h in re.findall(r"\s(\d+)x(\d+)[+-]\d+[+-]\d+", tree)]
        sizes = [s for s in sizes if s[0] > 200 and s[1] > 200]
        return max(sizes, key=lambda s: s[0] * s[1]) if sizes else None

    def x_env(self):
        """DISPLAY and XAUTHORITY of Ardour's X server, as an environment for X clients."""
        pid = self.pid()
        if pid is None:
            return None
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = dict(kv.split(b"=", 1) for kv in f.read().split(b"\0") if b"=" in kv)
        return dict(os.environ, DISPLAY=env.get(b"DISPLAY", b"").decode(),
                    XAUTHORITY=env.get(b"XAUTHORITY", b"").decode())

    def fill_screen(self, width=1600, height=1000):
        """Ardour's editor window moved to the screen's corner and sized to the whole screen, the size our
        window has in the benches (Ardour opens it smaller; there is no window manager to maximise it)."""
        xenv = self.x_env()
        if xenv is None:
            return None
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, env=xenv).stdout
        windows = [(int(w) * int(h), wid) for wid, w, h in re.findall(r"(0x[0-9a-f]+) .*?\s(\d+)x(\d+)[+-]\d+[+-]\d+", tree)]
        if not windows:
            return None
        editor = max(windows)[1]
        subprocess.run(["xdotool", "windowmove", editor, "0", "0", "windowsize", editor, str(width), str(height)],
                       env=xenv, capture_output=True)
        return editor

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        self.out.close()
        subprocess.run(["rm", "-rf", self.home])


def _osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def osc_send(address, port=OSC_PORT):
    """One OSC message without arguments over UDP to Ardour on this machine."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(_osc_string(address) + _osc_string(","), ("127.0.0.1", port))
