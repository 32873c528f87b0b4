#!/usr/bin/env python3
"""A musician's first hour in the window, repeatable: fifty everyday tasks done
the way a user does them, through the real program's window.

The program is started under a virtual X server with a fresh home, settings,
temporary and plug-in folders of its own and plays through a JACK server with
the dummy driver (taking the machine-wide turn of the JACK tests). Every task
is done with clicks, drags and keys on the window (the control server's ui.*
requests, and xdotool on the X display where the focus of an OS window is the
point); what happened is read back with read-only requests, files on disk and
screenshots. At the end a table says, per task, works / partly / not and what
was seen.

usage: bench/first-session/tour.py [--program build/release/apps/davud-studio/davud-studio]
                                   [--out /tmp/first-session] [--until N] [--markdown]
Build the program first (cmake --build --preset release --target davud-studio); the tour takes about two
minutes. The pictures it takes and the program's logs stay in the --out folder. The exit status is 0 when
every task works.
"""

import argparse
import fcntl
import json
import math
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import time
import traceback
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
JACK_SERVER = "davud-test"
JACK_TURN = "/tmp/davud-jack-tests.lock"


class Failed(Exception):
    pass


class Jack:
    """The dummy JACK server of the tour, started while the JACK tests' turn is held."""

    def __init__(self, log):
        self.turn = open(JACK_TURN, "a+")
        fcntl.flock(self.turn, fcntl.LOCK_EX)
        env = dict(os.environ, JACK_NO_START_SERVER="1")
        self.proc = subprocess.Popen(["/usr/bin/jackd", "-n", JACK_SERVER, "--no-realtime", "-d", "dummy", "-r",
                                      "48000", "-p", "1024"], stdout=open(log, "w"), stderr=subprocess.STDOUT,
                                     env=env)
        for _ in range(200):
            probe = subprocess.run(["/usr/bin/jack_lsp", "-s", JACK_SERVER], capture_output=True, text=True)
            if probe.returncode == 0 and "system:" in probe.stdout:
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise SystemExit("jackd did not become ready (scripts/setup installs jackd2)")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.turn.close()


class Program:
    """The real program under xvfb-run, its control connection and its X display."""

    def __init__(self, exe, out, jack=True):
        self.dir = out
        self.home = os.path.join(out, "home")
        self.tmp = os.path.join(out, "tmp")
        env = {"HOME": self.home, "PATH": "/usr/bin:/bin", "LP_NUM_THREADS": "2",
               "DAVUD_CONFIG_DIR": os.path.join(out, "cfg"), "TMPDIR": self.tmp,
               "DAVUD_SYSTEM_PLUGIN_ROOT": os.path.join(out, "system"),
               "VST3_PATH": os.path.join(out, "plugins", "vst3"), "CLAP_PATH": os.path.join(out, "plugins", "clap"),
               "DAVUD_UPDATE_MANIFEST": "https://127.0.0.1:9/updates.json"}
        if jack:
            env.update(JACK_DEFAULT_SERVER=JACK_SERVER, JACK_NO_START_SERVER="1")
        for key in ("HOME", "TMPDIR", "DAVUD_SYSTEM_PLUGIN_ROOT", "VST3_PATH", "CLAP_PATH"):
            os.makedirs(env[key], exist_ok=True)
        self.env = env
        self.exe = exe
        self.jack = jack
        self.start()

    def start(self):
        out = self.dir
        self.out = os.path.join(out, "out.txt")
        display_file = os.path.join(out, "display.txt")
        shell = f"echo \"$DISPLAY $XAUTHORITY\" > '{display_file}'; exec \"$0\" --control 0"
        if not self.jack:
            shell += " --no-audio"
        self.proc = subprocess.Popen(["/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "/bin/sh", "-c",
                                      shell, self.exe], stdout=open(self.out, "w"),
                                     stderr=open(os.path.join(out, "err.txt"), "w"), env=self.env,
                                     start_new_session=True)
        port = None
        for _ in range(600):
            match = re.search(r"DAVUD_CONTROL_PORT=(\d+)\n", open(self.out).read())
            if match:
                port = int(match.group(1))
                break
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        if port is None:
            raise SystemExit("the program announced no control port:\n" + open(os.path.join(out, "err.txt")).read())
        self.display, self.authority = open(display_file).read().split()
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.pending = b""
        self.count = 0

    # ---- requests, one JSON line each way ----
    def send(self, method, params=None):
        self.count += 1
        self.sock.sendall((json.dumps({"id": str(self.count), "method": method, "params": params or {}}) + "\n").encode())

    def answered(self, seconds):
        """Whether a whole answer line is here within `seconds`."""
        deadline = time.time() + seconds
        while b"\n" not in self.pending:
            left = deadline - time.time()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return False
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Failed("the program closed its control connection")
            self.pending += chunk
        return True

    def receive(self, what):
        if not self.answered(120):
            raise Failed(f"no answer to {what} in 120 s")
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)

    def reply(self, method, params=None):
        self.send(method, params)
        return self.receive(method)

    def ask(self, method, params=None):
        answer = self.reply(method, params)
        if not answer.get("ok"):
            raise Failed(f"{method} {json.dumps(params or {})[:200]}: {answer.get('error')}")
        return answer.get("result")

    def session(self):
        return self.ask("session.inspect")

    def frames(self, count=2):
        # Each pointer move is answered after a drawn frame; the corner is clear of every control.
        for i in range(count):
            self.ask("ui.move", {"x": 1590 + i % 2, "y": 995})

    def view(self, frames=2):
        self.frames(frames)
        return self.ask("ui.inspect")

    def click(self, x, y, **more):
        self.ask("ui.click", dict(x=x, y=y, **more))
        self.frames(1)

    def drag(self, x, y, to_x, to_y, steps=10, **more):
        self.ask("ui.drag", dict(x=x, y=y, to_x=to_x, to_y=to_y, steps=steps, **more))
        self.frames(1)

    def key(self, name, **mods):
        self.ask("ui.key", dict(key=name, **mods))
        self.frames(1)

    def type(self, text):
        self.ask("ui.text", {"text": text})
        self.frames(1)

    def shot(self, name):
        path = os.path.join(self.tmp, name + ".png")
        self.ask("ui.screenshot", {"path": path})
        keep = os.path.join(self.dir, name + ".png")
        shutil.copyfile(path, keep)
        return keep

    # ---- the menu bar, as a user opens it ----
    def menu(self, path, open_only=False):
        """Clicks through the menu bar to `path`; with `open_only` the last level is only pointed at."""
        parts = path.split(" > ")
        for depth in range(1, len(parts) + 1):
            want = " > ".join(parts[:depth])
            hit = None
            for _ in range(12):
                shown = self.view(1)["menu_bar"]
                hit = next((m["rect"] for m in shown if m["path"] == want), None)
                if hit:
                    break
            if not hit:
                raise Failed(f"no menu item {want!r} is drawn")
            x, y, w, h = hit
            if depth > 1 and (depth < len(parts) or open_only):
                self.ask("ui.move", {"x": x + w / 2, "y": y + h / 2})
                self.frames(2)
            else:
                self.click(x + w / 2, y + h / 2)
        self.frames(2)

    def menu_items(self, prefix):
        return [m["path"] for m in self.view(1)["menu_bar"] if m["path"].startswith(prefix + " > ")]

    # ---- dialogs ----
    def dialog(self, frames=3):
        shown = self.view(frames)
        return shown["dialog"], shown["dialog_window"]

    def dialog_button(self, from_right=58, from_bottom=24, picker=False):
        """The dialog's confirming button: the right one of its button row. With `picker`, the file picker
        it may open is answered while the click waits for its frame; what the picker proposed is returned."""
        _, window = self.dialog(1)
        if not window:
            raise Failed("no dialog is open")
        at = {"x": window[0] + window[2] - from_right, "y": window[1] + window[3] - from_bottom}
        if not picker:
            self.click(at["x"], at["y"])
            return None
        return self.click_answering_picker(at["x"], at["y"])

    def click_answering_picker(self, x, y, seconds=60):
        # The window draws no frame while the picker is open: the click and two frames after it are asked
        # for at once, and the picker is answered while they wait.
        requests = [("ui.click", {"x": x, "y": y}), ("ui.move", {"x": 1590, "y": 995}), ("ui.move", {"x": 1591, "y": 995})]
        for method, params in requests:
            self.send(method, params)
        proposed = None
        answers = 0
        deadline = time.time() + seconds
        while answers < len(requests) and time.time() < deadline:
            if self.answered(0.2):
                answer = self.receive("a click")
                answers += 1
                if not answer.get("ok"):
                    raise Failed(f"a click and its frames: {answer.get('error')}")
            elif self.pickers():
                proposed = self.answer_picker()
        if answers < len(requests):
            raise Failed("the window did not come back after the file picker")
        return proposed

    # ---- the X display ----
    def on_display(self, *command, check=True):
        env = dict(os.environ, DISPLAY=self.display, XAUTHORITY=self.authority)
        done = subprocess.run(["/usr/bin/timeout", "30"] + list(command), capture_output=True, text=True, env=env)
        if check and done.returncode != 0:
            raise Failed(f"{' '.join(command)}: {done.stderr.strip()[:200]}")
        return done.stdout

    def screen(self, name):
        path = os.path.join(self.dir, name + ".png")
        self.on_display("/usr/bin/import", "-window", "root", path)
        return path

    def focus(self, title):
        found = self.on_display("/usr/bin/xdotool", "search", "--sync", "--name", f"^{title}$").split()
        if not found:
            raise Failed(f"no OS window titled {title}")
        self.on_display("/usr/bin/xdotool", "windowfocus", "--sync", found[0])
        self.frames(2)

    def pickers(self):
        """The file pickers (zenity) this program started: their pids."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if open(f"/proc/{pid}/comm").read() != "zenity\n":
                    continue
                if f"HOME={self.home}".encode() in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
                    found.append(int(pid))
            except OSError:
                pass
        return found

    def answer_picker(self, seconds=30):
        """Return on the file picker the program opened: it takes the file it proposes. The proposal, or None."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            for pid in self.pickers():
                args = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
                proposed = next((a[len(b"--filename="):].decode() for a in args if a.startswith(b"--filename=")), "")
                while time.time() < deadline and os.path.exists(f"/proc/{pid}"):
                    windows = self.on_display("/usr/bin/xdotool", "search", "--onlyvisible", "--pid", str(pid),
                                              check=False).split()
                    if windows:
                        self.on_display("/usr/bin/xdotool", "windowfocus", "--sync", windows[0], check=False)
                        time.sleep(0.3)
                        self.on_display("/usr/bin/xdotool", "key", "Return", check=False)
                    time.sleep(2.0)
                return proposed
            time.sleep(0.2)
        return None

    def quit(self):
        try:
            self.ask("app.quit")
            return self.proc.wait(timeout=60)
        except (Failed, OSError, subprocess.TimeoutExpired):
            return None
        finally:
            self.end()

    def end(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()


def write_tone(path, seconds=4.0, rate=48000):
    """A stereo 440 Hz tone at -12 dBFS, 16-bit."""
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            value = int(0.25 * 32767 * math.sin(2 * math.pi * 440 * i / rate))
            frames += struct.pack("<hh", value, value)
        out.writeframes(bytes(frames))


def write_midi(path, bpm):
    """A one-track Standard MIDI File at `bpm`: one middle C of a quarter note, 480 ticks a quarter."""
    tempo = round(60_000_000 / bpm)
    events = (b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big") + b"\x00\x90\x3c\x64" + b"\x83\x60\x80\x3c\x00" +
              b"\x00\xff\x2f\x00")
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events)


def pixel(path, x, y):
    text = subprocess.run(["/usr/bin/convert", path, "-format",
                           f"%[fx:int(255*p{{{x},{y}}}.r)],%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                           "info:"], check=True, capture_output=True, text=True).stdout
    return tuple(int(v) for v in text.split(","))


def differs(a, b, rect, fuzz="5%", pixels=20):
    """Whether two pictures differ in more than `pixels` points of rect (x, y, w, h)."""
    x, y, w, h = rect
    done = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", fuzz, f"{a}[{w}x{h}+{x}+{y}]",
                           f"{b}[{w}x{h}+{x}+{y}]", "null:"], capture_output=True, text=True)
    return float(done.stderr.split()[0]) > pixels


def probe(path):
    done = subprocess.run(["/usr/bin/ffprobe", "-v", "error", "-show_entries",
                           "stream=codec_name,sample_rate,channels:format=duration", "-of", "json", path],
                          capture_output=True, text=True)
    return json.loads(done.stdout) if done.returncode == 0 else None


WORKS, PARTLY, NOT = "works", "partly", "not"


class Tour:
    """The tasks, in the order a first session does them; each returns (result, what was seen)."""

    def __init__(self, program):
        self.p = program
        self.tone = os.path.join(program.home, "Guitar.wav")
        write_tone(self.tone, seconds=8.0)

    # ---- helpers over the window ----
    def layout(self):
        return self.p.view(2)["edit_layout"]

    def row(self, index):
        """[left, top, right, bottom] of a track's row, by its place from the top."""
        return self.layout()["rows"][index][1]

    def row_of(self, track_id):
        for tid, rect in self.layout()["rows"]:
            if tid == track_id:
                return rect
        raise Failed(f"track {track_id} has no row on screen")

    def full(self):
        return self.p.ask("session.inspect", {"detail": "full"})

    def track(self, name):
        return next((t for t in self.full()["tracks"] if t["name"] == name), None)

    def x_of(self, sample):
        s = self.p.session()
        left = self.layout()["timeline"][0]
        return left + (sample - s["zoom"]["scroll"]) / s["zoom"]["samples_per_px"]

    def undo_count(self):
        history = self.p.ask("engine.execute", {"command": "engine.history", "params": {}})
        return len(history.get("undo", []))

    def playing(self):
        return self.p.session()["transport"]["playing"]

    def wait(self, check, seconds=5.0):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if check():
                return True
            self.p.frames(1)
            time.sleep(0.05)
        return check()

    # ---- 1 to 5: a project, tracks, audio ----
    def t01_first_start(self):
        shown = self.p.view(3)
        shot = self.p.shot("01-first-start")
        covered = [k for k in ("welcome", "dialog", "software_update") if shown.get(k)]
        if shown["window_size"] != [1600.0, 1000.0]:
            return NOT, f"window {shown['window_size']}"
        if covered:
            return PARTLY, f"the window opens with {', '.join(covered)} over it ({os.path.basename(shot)})"
        return WORKS, "the window opens on an empty Timeline with the Master track; nothing over it"

    def t02_new_project(self):
        self.p.menu("File > New Project...")
        kind, _ = self.p.dialog()
        if kind != "new_session":
            return NOT, f"File > New Project... opened {kind}"
        self.p.key("A", ctrl=True)
        self.p.type("First Song")
        proposed = self.p.dialog_button(picker=True)
        if proposed is None:
            return NOT, "Create opened no file picker"
        self.wait(lambda: self.p.session()["name"] == "First Song")
        s = self.p.session()
        self.project = s["path"]
        if s["name"] != "First Song" or not self.project:
            return NOT, f"the session is {s['name']!r} at {s['path']!r}"
        where = os.path.relpath(self.project, os.path.dirname(self.p.home))
        folder = os.path.dirname(self.project)
        return WORKS, (f"File > New Project..., the name typed, Create: the file picker proposes "
                       f"{os.path.relpath(proposed, self.p.home)!r} in the home folder, Return makes the project there "
                       f"({where}" + (", with no folder of its own" if folder == self.p.home else "") + ")")

    def new_tracks(self, kind_row=None):
        self.p.menu("Track > New...")
        kind, window = self.p.dialog()
        if kind != "new_tracks":
            raise Failed(f"Track > New... opened {kind}")
        if kind_row:
            self.p.click(window[0] + 273, window[1] + 36)
            rows = self.p.view(2)["outside_menu"]["rows"]
            row = next(r for r in rows if r["label"] == kind_row)["rect"]
            self.p.click((row[0] + row[2]) / 2, (row[1] + row[3]) / 2)
        self.p.dialog_button()

    def t03_audio_track(self):
        before = len(self.p.session()["tracks"])
        self.new_tracks()
        tracks = self.p.session()["tracks"]
        made = [t for t in tracks if t["kind"] == "audio"]
        if len(tracks) != before + 1 or not made:
            return NOT, f"{len(tracks) - before} tracks made"
        self.audio = made[0]["id"]
        return WORKS, f"Track > New..., Create: {made[0]['name']!r} ({made[0]['format']}) above the Master"

    def t04_instrument_track(self):
        self.new_tracks("MIDI Track")
        made = [t for t in self.p.session()["tracks"] if t["kind"] in ("instrument", "midi")]
        if not made:
            return NOT, "no MIDI track made"
        self.midi = made[0]["id"]
        return WORKS, f"the type list's MIDI Track, Create: {made[0]['name']!r} ({made[0]['kind']})"

    def t05_import_audio(self):
        self.p.menu("File > Import > Audio...")
        kind, _ = self.p.dialog()
        if kind != "path":
            return NOT, f"File > Import > Audio... opened {kind}"
        self.p.key("A", ctrl=True)
        self.p.type(self.tone)
        self.p.dialog_button()
        self.wait(lambda: any(t["clips"] for t in self.full()["tracks"]), 20)
        with_clips = [t for t in self.full()["tracks"] if t["clips"]]
        if not with_clips:
            return NOT, f"no clip after the import; status {self.p.view(1)['status']!r}"
        t = with_clips[0]
        self.guitar = t["id"]
        clip = t["clips"][0]
        return WORKS, (f"File > Import > Audio..., the path typed, OK: a new track {t['name']!r} with the file's "
                       f"clip, {clip['length'] / 48000:.1f} s from {clip['start'] / 48000:.1f} s")

    # ---- 6 to 11: the transport ----
    def t06_space_plays(self):
        self.p.key("Space")
        started = self.wait(self.playing, 3)
        time.sleep(0.5)
        moved = self.p.session()["transport"]["position"]
        self.p.key("Space")
        stopped = self.wait(lambda: not self.playing(), 3)
        if started and stopped and moved > 0:
            return WORKS, f"Space plays (the playhead reached {moved / 48000:.2f} s through JACK), Space stops"
        return NOT, f"Space: playing {started}, position {moved}, stopped {stopped}"

    def t07_space_in_floating_window(self):
        self.p.ask("engine.execute", {"command": "window.system_usage", "params": {}})
        self.p.frames(4)
        try:
            self.p.focus("Performance")
        except Failed as error:
            return PARTLY, f"the Performance window is no OS window of its own here ({error}); not tried"
        self.p.key("Space")
        started = self.wait(self.playing, 3)
        self.p.key("Space")
        stopped = self.wait(lambda: not self.playing(), 3)
        self.p.ask("engine.execute", {"command": "window.system_usage", "params": {}})
        self.p.frames(2)
        if started and stopped:
            return WORKS, "with the Performance window focused, Space plays and Space stops, once each"
        return NOT, f"with Performance focused: playing {started}, stopped {stopped}"

    def t08_ruler_click_and_return(self):
        left, top = self.layout()["timeline"][:2]
        self.p.click(left + 200, top - 45)
        at = self.p.session()["selection"]["start"]
        self.p.key("W")
        back = self.p.session()["transport"]["position"]
        if at > 0 and back == 0 and self.p.session()["selection"]["start"] == 0:
            return WORKS, f"a click on the time ruler puts the cursor at {at / 48000:.2f} s; W returns to zero"
        return PARTLY if at > 0 else NOT, f"ruler click gave {at}; after W position {back}"

    def t09_loop_play(self):
        # Loop Play shows as a ring around the Play key's triangle.
        key = (745, 94, 30, 30)
        # The key lamps of the keys pressed before (W, Space) fade for half a second: the shots wait for them.
        settle = lambda: (time.sleep(0.6), self.p.frames(2))
        settle()
        off = self.p.shot("09-loop-off")
        self.p.key("R")
        settle()
        on = self.p.shot("09-loop-on")
        self.p.key("R")
        settle()
        again = self.p.shot("09-loop-off-again")
        lit, back = differs(off, on, key), differs(off, again, key)
        if lit and not back:
            return WORKS, "R rings the toolbar's Play key with the loop arrow, R again takes the ring away"
        return NOT, f"the Play key after R: changed {lit}; after R again: still changed {back}"

    def t10_record_take(self):
        rect = self.row_of(self.audio)
        clips_before = len(next(t for t in self.full()["tracks"] if t["id"] == self.audio)["clips"])
        self.p.click(51, rect[1] + 27)
        armed = next(t for t in self.full()["tracks"] if t["id"] == self.audio)["record_arm"]
        if not armed:
            return NOT, "a click on the header's R key does not arm the track"
        self.p.key("R", ctrl=True)
        recording = self.wait(lambda: self.p.session()["transport"]["recording"], 15)
        time.sleep(2.0)
        self.p.key("Space")
        self.wait(lambda: not self.playing(), 5)
        self.wait(lambda: len(next(t for t in self.full()["tracks"] if t["id"] == self.audio)["clips"]) > clips_before, 10)
        clips = next(t for t in self.full()["tracks"] if t["id"] == self.audio)["clips"]
        self.p.click(51, rect[1] + 27)
        if not recording:
            return NOT, f"Ctrl+R did not record; status {self.p.view(1)['status']!r}"
        if len(clips) <= clips_before:
            return NOT, "recording ran but no take was placed"
        take = clips[-1]
        return WORKS, (f"the header's R key arms the track, Ctrl+R records from the JACK dummy input (silence), "
                       f"Space stops: a take of {take['length'] / 48000:.1f} s on the armed track")

    def t11_zoom(self):
        before = self.p.session()["zoom"]["samples_per_px"]
        self.p.key("Equal")
        zin = self.p.session()["zoom"]["samples_per_px"]
        self.p.key("Minus")
        zout = self.p.session()["zoom"]["samples_per_px"]
        if zin < before and zout > zin:
            return WORKS, f"+ zooms in ({before:g} -> {zin:g} samples a point), - zooms out ({zout:g})"
        return NOT, f"zoom {before} -> {zin} -> {zout}"

    # ---- 12 to 19: clips on the Timeline ----
    def clip(self, track=None):
        track = track or self.guitar
        return next(t for t in self.full()["tracks"] if t["id"] == track)["clips"]

    def clip_geometry(self, clip):
        rect = self.row_of(self.guitar)
        return (self.x_of(clip["start"]), self.x_of(clip["start"] + clip["length"]), rect[1], rect[3])

    def t12_select_clip(self):
        self.p.key("Escape")
        clip = self.clip()[0]
        left, right, top, _ = self.clip_geometry(clip)
        self.p.click(left + 60, top + 6)
        picked = self.p.session()["selection"]["clips"]
        if picked == [clip["id"]]:
            return WORKS, "a click on the clip's name strip selects it"
        return NOT, f"selection after the click: {picked}"

    def t13_move_clip(self):
        clip = self.clip()[0]
        left, _, top, _ = self.clip_geometry(clip)
        steps = self.undo_count()
        self.p.drag(left + 70, top + 6, left + 170, top + 6)
        moved = self.clip()[0]
        if moved["start"] > clip["start"] and self.undo_count() == steps + 1:
            return WORKS, f"a drag on the name strip moves it {(moved['start'] - clip['start']) / 48000:.2f} s later, one undo step"
        return NOT, f"start {clip['start']} -> {moved['start']}"

    def t14_trim_end(self):
        clip = self.clip()[0]
        _, right, _, bottom = self.clip_geometry(clip)
        self.p.drag(right - 2, bottom - 12, right - 60, bottom - 12)
        now = self.clip()[0]
        if now["length"] < clip["length"] and now["start"] == clip["start"]:
            return WORKS, f"its end edge dragged left trims it to {now['length'] / 48000:.2f} s, the start kept"
        return NOT, f"length {clip['length']} -> {now['length']}, start {clip['start']} -> {now['start']}"

    def t15_fade_in(self):
        clip = self.clip()[0]
        left, _, top, _ = self.clip_geometry(clip)
        self.p.drag(left + 2, top + 6, left + 50, top + 6)
        now = self.clip()[0]
        if now.get("fade_in", 0) > 0 and now["start"] == clip["start"]:
            return WORKS, f"the top left corner dragged right draws a fade-in of {now['fade_in'] / 48000:.2f} s"
        return NOT, f"fade_in {now.get('fade_in')}, start {clip['start']} -> {now['start']}"

    def t16_split(self):
        # A click on a clip's name strip selects the whole clip (the time selection is the clip), so the
        # place of a split is given by a click low in its body, which puts the cursor there.
        clip = self.clip()[0]
        left, right, _, bottom = self.clip_geometry(clip)
        self.p.click((left + right) / 2, bottom - 12)
        at = self.p.session()["selection"]["start"]
        self.p.key("S")
        self.p.shot("16-split")
        clips = self.clip()
        if len(clips) == 2 and clips[1]["start"] == at:
            return WORKS, f"a click low in the clip puts the cursor there, S splits it: two clips meeting at {at / 48000:.2f} s"
        return NOT, f"{len(clips)} clips after S (the cursor at {at})"

    def t17_time_selection(self):
        clip = self.clip()[-1]  # the half without the fade
        left, right, top, bottom = self.clip_geometry(clip)
        self.p.key("Escape")
        x0, x1 = left + 0.3 * (right - left), left + 0.7 * (right - left)
        steps = self.undo_count()
        self.p.drag(x0, bottom - 12, x1, bottom - 12)
        sel = self.p.session()["selection"]
        shot = self.p.shot("17-time-selection")
        inside = pixel(shot, int((x0 + x1) / 2), int(bottom - 30))
        outside = pixel(shot, int(x1 + (right - x1) / 2), int(bottom - 30))
        if sel["end"] > sel["start"] and self.undo_count() == steps and inside != outside:
            return WORKS, (f"the Multi Tool dragged low in the clip selects {sel['start'] / 48000:.2f}-"
                           f"{sel['end'] / 48000:.2f} s on its track, drawn over the lane ({inside} inside, "
                           f"{outside} beside it), no undo step")
        if sel["end"] > sel["start"]:
            return PARTLY, f"a range is selected but the lane looks the same inside and out ({inside} / {outside})"
        return NOT, f"selection {sel}"

    def t18_undo(self):
        before = self.clip()
        steps = self.undo_count()
        self.p.key("Z", ctrl=True)
        after = self.clip()
        if self.undo_count() == steps - 1 and len(after) == 1:
            return WORKS, "Ctrl+Z takes back the split: one clip again"
        return NOT, f"{len(before)} clips -> {len(after)} after Ctrl+Z"

    def t19_redo(self):
        self.p.key("Z", ctrl=True, shift=True)
        clips = self.clip()
        if len(clips) == 2:
            return WORKS, "Ctrl+Shift+Z does the split again"
        return NOT, f"{len(clips)} clips after Ctrl+Shift+Z"

    # ---- 20 to 27: levels, the console, plug-ins ----
    def strip(self, track_id):
        return next(t for t in self.full()["tracks"] if t["id"] == track_id)

    def t20_header_volume(self):
        top = self.row_of(self.audio)[1]
        self.p.drag(280, top + 52, 280, top + 92)
        db = self.strip(self.audio)["volume_db"]
        p = 0.75 - 40.0 / 78.0
        law = -24.0 - 120.0 * (1.0 - 4.0 * p) ** 1.5
        self.p.key("Z", ctrl=True)
        if abs(db - law) < 0.05:
            return WORKS, f"the header's vol readout dragged 40 points down gives {db:.1f} dB, the fader law's value"
        return NOT, f"{db} dB after the drag, the law gives {law:.2f}"

    def t21_header_pan(self):
        top = self.row_of(self.audio)[1]
        self.p.drag(280, top + 67, 310, top + 67)
        pan = self.strip(self.audio)["pan"]
        if pan and any(abs(v) > 0.01 for v in pan):
            return WORKS, f"the header's pan readout dragged 30 points right pans the track to {pan[0]:.2f}"
        return NOT, f"pan {pan} after the drag"

    def t22_console(self):
        header = self.p.view(1)["header_bar"]
        x, y, w, h = header["Console"]
        self.p.click(x + w / 2, y + h / 2)
        shown = self.p.view(2)
        if shown["ui"]["window"] != "Mix":
            return NOT, f"the header's Console key left the window at {shown['ui']['window']}"
        self.p.shot("22-console")
        return WORKS, "the header's Console key shows the console, a strip per track and the master"

    def t23_typed_fader(self):
        zoom = self.p.session()["zoom"]
        status = self.p.view(1)["status"]
        self.p.click(56, 940)
        main = self.p.on_display("/usr/bin/xdotool", "search", "--name", "DAVUD FREE").split()
        if main:
            self.p.on_display("/usr/bin/xdotool", "windowfocus", "--sync", main[0], check=False)
        self.p.on_display("/usr/bin/xdotool", "type", "--delay", "40", "--", "-6")
        self.p.frames(2)
        self.p.on_display("/usr/bin/xdotool", "key", "Return")
        shown = self.p.view(3)
        db = self.strip(self.audio)["volume_db"]
        if abs(db + 6.0) < 1e-6 and self.p.session()["zoom"] == zoom and shown["status"] == status:
            return WORKS, ("a click on the strip's level readout, -6 and Return typed on the X server (xdotool): the "
                           "fader is at -6.0 dB; no key reached the key map (no zoom, no marker recall, no message)")
        return NOT, f"{db} dB, status {shown['status']!r}, zoom kept {self.p.session()['zoom'] == zoom}"

    def t24_send(self):
        self.p.click(57, 393)
        self.p.click(56, 460)
        self.p.frames(2)
        self.p.key("A", ctrl=True)
        self.p.type("Reverb")
        self.p.key("Enter")
        s = self.full()
        bus = next((b for b in s["busses"] if b["name"] == "Reverb"), None)
        sends = self.strip(self.audio)["sends"]
        if bus and sends and sends[0]["target"] == {"Bus": bus["id"]}:
            return WORKS, (f"the strip's send 1 slot, \"new bus...\", Reverb typed, Return: a bus Reverb and send 1 "
                           f"to it (its level at {sends[0]['level_db']:g} dB, the floor, until raised)")
        return NOT, f"busses {s['busses']}, sends {sends}"

    def t25_console_insert(self):
        self.p.click(40, 289)
        picker = self.p.view(2)["module_picker"]
        if not picker:
            return NOT, "a click on the first module slot opens no picker"
        self.p.type("room rev")
        self.p.click(100, 344)
        inserts = self.strip(self.audio)["inserts"]
        shot = self.p.shot("25-console-insert")
        opened = self.p.view(2)["ui"]["plugin_windows"]
        self.p.click(40, 289)
        closed = self.p.view(2)["ui"]["plugin_windows"]
        if any("room_reverb" in json.dumps(i) for i in inserts):
            return (WORKS if opened and not closed else PARTLY), (
                f"module slot 1, \"room rev\" typed, the first result: a room reverb in slot 1, its window open "
                f"({os.path.basename(shot)}); a second click on the slot " + ("closes it" if not closed else "leaves it open"))
        return NOT, f"inserts {inserts}"

    def t26_timeline_slot(self):
        header = self.p.view(1)["header_bar"]
        x, y, w, h = header["Timeline"]
        self.p.click(x + w / 2, y + h / 2)
        top = self.row_of(self.audio)[1]
        shot = self.p.shot("26-timeline-slot")
        self.p.click(196, top + 8)
        opened = self.p.view(3)["ui"]["plugin_windows"]
        self.p.shot("26-plugin-window")
        # The window opens over the header: its title bar's close key, top right.
        self.p.click(794, 98)
        closed = not self.p.view(2)["ui"]["plugin_windows"]
        if opened:
            return WORKS if closed else PARTLY, (
                f"a click on the Timeline's first module slot (it shows the reverb's name, {os.path.basename(shot)}) "
                f"opens the reverb's window" + ("; its close key closes it" if closed else "; it stays open"))
        return NOT, "a click on the Timeline's used module slot opens no window"

    def t27_empty_timeline_slot(self):
        top = self.row_of(self.audio)[1]
        self.p.key("Escape")
        self.p.click(196, top + 26)
        picker = self.p.view(3)["module_picker"]
        self.p.key("Escape")
        if picker:
            return WORKS, "a click on an empty module slot of the Timeline opens the module picker"
        return NOT, "a click on an empty module slot of the Timeline opens nothing"

    # ---- 28 to 33: markers, tempo, MIDI ----
    def t28_marker(self):
        left, top = self.layout()["timeline"][:2]
        self.p.key("Escape")
        self.p.click(left + 300, top - 45)
        at = self.p.session()["selection"]["start"]
        self.p.key("M")
        markers = self.p.session()["markers"]
        if len(markers) == 1 and abs(markers[0].get("position", markers[0].get("start", at)) - at) <= 1:
            return WORKS, f"M puts marker 1 at the cursor ({at / 48000:.2f} s)"
        if markers:
            return WORKS, f"M puts a marker: {markers[0]}"
        return NOT, "M made no marker"

    def t29_marker_recall(self):
        status = self.p.view(1)["status"]
        self.p.key("W")
        self.p.key("1")
        s = self.p.session()
        pos = s["selection"]["start"]
        marker = s["markers"][0] if s["markers"] else {}
        where = marker.get("position", marker.get("start"))
        shown = self.p.view(1)
        if where is not None and pos == where and shown["status"] == status:
            return WORKS, f"W, then 1: the cursor goes to marker 1 ({pos / 48000:.2f} s)"
        return NOT, f"cursor {pos}, marker {marker}, status {shown['status']!r}"

    def t30_text_field_keys(self):
        before = self.p.session()
        status = self.p.view(1)["status"]
        self.p.click(1440, 230)
        self.p.type("1")
        self.p.key("Minus")
        after = self.p.session()
        shown = self.p.view(1)
        shot = self.p.shot("30-search-field")
        self.p.key("A", ctrl=True)
        self.p.key("Backspace")
        self.p.key("Escape")
        if after["selection"] == before["selection"] and after["zoom"] == before["zoom"] and shown["status"] == status:
            return WORKS, "\"1\" and - typed into the Clips search field stay in it: no marker recall, no zoom"
        return NOT, f"keys in the search field reached the key map (status {shown['status']!r}, zoom {before['zoom']} -> {after['zoom']}, " \
                    f"cursor {before['selection']['start']} -> {after['selection']['start']})"

    def t31_bpm_drag(self):
        # The field edits the tempo where the cursor is: at zero, the song's own.
        self.p.key("W")
        self.p.drag(1192, 126, 1192, 76, steps=10)
        tempo = self.p.session()["tempo"]
        self.p.key("Z", ctrl=True)
        if len(tempo) == 1 and abs(tempo[0]["bpm"] - 125.0) < 1e-6:
            return WORKS, "W, then the toolbar's BPM field dragged 50 points up: 125.0 BPM (0.1 BPM a point); Ctrl+Z takes it back"
        return NOT, f"the tempo map after a 50-point drag: {tempo}"

    def t32_midi_clip_and_note(self):
        rect = self.row_of(self.midi)
        left = self.layout()["timeline"][0]
        self.p.key("Escape")
        self.p.drag(left + 20, rect[3] - 12, left + 300, rect[3] - 12)
        self.p.menu("Clip > New MIDI Clip")
        clips = self.clip(self.midi)
        if not clips:
            return NOT, f"Clip > New MIDI Clip made no clip; status {self.p.view(1)['status']!r}"
        self.p.menu("Window > NoteGrid")
        grid = self.p.view(3)["midi_editor"]
        if not grid["area"]:
            return PARTLY, "a MIDI clip is made but the NoteGrid shows no editing area"
        self.grid = grid
        self.p.click(392, 98)   # the Pencil
        a = grid["area"]
        tick = 300  # the Pencil starts the note at the sixteenth before: 240
        x = a[0] + 48 + tick * grid["ppt"]
        y = a[1] + 22 + 9 * (127 - 60) - grid["scroll_y"] + 4.5
        self.p.click(x, y)
        self.p.key("V")  # the Multi Tool again (the arrow under its bar is Move)
        notes = self.note_count()
        self.p.shot("32-notegrid")
        if notes:
            return WORKS, (f"a drag on the MIDI lane, Clip > New MIDI Clip, Window > NoteGrid, a click with the "
                           f"Pencil: {notes} note, step {self.last_step()!r}")
        return PARTLY, "the MIDI clip and the NoteGrid open, but the Pencil's click made no note"

    def note_count(self):
        return sum(c.get("notes", 0) for c in self.clip(self.midi) if isinstance(c.get("notes"), int))

    def last_step(self):
        undo = self.p.ask("engine.execute", {"command": "engine.history", "params": {}}).get("undo", [])
        return undo[-1] if undo else None

    def exported_notes(self):
        """(tick, pitch) of every note, as python3-mido reads the program's MIDI export."""
        path = os.path.join(self.p.home, "notes.mid")
        self.p.ask("engine.execute", {"command": "file.export_midi", "params": {"path": path}})
        code = ("import mido, sys\nm = mido.MidiFile(sys.argv[1])\nfor t in m.tracks:\n    now = 0\n"
                "    for e in t:\n        now += e.time\n"
                "        if e.type == 'note_on' and e.velocity > 0: print(now * 960 // m.ticks_per_beat, e.note)")
        done = subprocess.run(["/usr/bin/python3", "-c", code, path], capture_output=True, text=True)
        return [tuple(int(v) for v in line.split()) for line in done.stdout.splitlines()]

    def grid_value(self, row_y):
        """Picks a value in the toolbar's grid menu, by the row's place."""
        self.p.click(1400, 93)
        self.p.frames(2)
        self.p.click(1347, row_y)

    def t33_quantize(self):
        before = self.exported_notes()
        if not before:
            return NOT, "no note to quantize"
        # The note lies on a sixteenth: with the grid at quarter notes it is off the grid.
        self.grid_value(183)
        grid = self.p.session()["grid"]
        a = self.grid["area"]
        self.p.ask("ui.move", {"x": a[0] + 300, "y": a[1] + 150})
        self.p.key("A", ctrl=True)
        self.p.click(a[2] - 214, a[1] + 11)
        after = self.exported_notes()
        self.grid_value(227)
        # A sixteenth after the clip's start, the nearest quarter is the start itself.
        if after and after[0][0] == before[0][0] - 240:
            return WORKS, (f"grid set to {grid} in the toolbar's grid menu, Ctrl+A in the NoteGrid, its Quantize "
                           f"key: python3-mido reads the export's note at {after[0][0]} instead of {before[0][0]}")
        return NOT, f"after Quantize (grid {grid}) the export holds {after}, before {before}"

    # ---- 34 to 38: the palette, export, save, close, reopen ----
    def t34_palette(self):
        commands = self.p.ask("engine.commands")
        # The palette has no key of its own in the default key map: the one the user gave it opens it.
        own = (self.p.view(1)["ui"].get("own_keys") or {}).get("reaper", {}).get("window.search")
        if own == "Alt+F12":
            self.p.key("F12", alt=True)
        else:
            self.p.ask("engine.execute", {"command": "window.search", "params": {}})
        self.p.frames(2)
        if not self.p.view(1)["ui"]["show_search"]:
            return NOT, f"the palette does not open ({own or 'window.search'})"
        self.p.type("Export Mix")
        shot = self.p.shot("34-palette")
        self.p.key("Enter")
        kind, _ = self.p.dialog(4)
        exported = [f for f in os.listdir(self.p.home) if f.lower().endswith((".wav", ".flac", ".mp3", ".aif"))
                    and "Mix" in f]
        rows = [c["label"] for c in commands if c["label"].startswith("Export Mix")]
        if kind == "bounce":
            self.p.key("Escape")
        if own != "Alt+F12":
            how = "opened with the window.search command: it has no menu item and no key in the default key map"
            if kind == "bounce" and not exported:
                return PARTLY, (f"{how}; \"Export Mix\" and Return open the Export Mix dialog and export nothing "
                                f"({os.path.basename(shot)})")
            return NOT, f"{how}; Return gave dialog {kind}, files {exported}"
        if kind == "bounce":
            return WORKS, ("Alt+F12, the key of its own the user gave it (no menu item and no key in the default key "
                           "map), opens the palette; \"Export Mix\" and Return open the Export Mix dialog, as the menu "
                           f"item does; its list holds {' and '.join(repr(r) for r in rows)}, the engine's command and "
                           f"the window's, as the palette lists both tables ({os.path.basename(shot)})")
        return NOT, f"Alt+F12 opens the palette; Return gave dialog {kind}, files {exported}"

    def t35_export_mix(self):
        self.p.menu("File > Export Mix...")
        kind, _ = self.p.dialog()
        if kind != "bounce":
            return NOT, f"File > Export Mix... opened {kind}"
        self.p.shot("35-export-dialog")
        proposed = self.p.dialog_button(picker=True)
        made = []
        for _ in range(300):
            made = [os.path.join(root, f) for root, _, files in os.walk(self.p.home) for f in files
                    if f.lower().endswith((".wav", ".flac", ".mp3", ".aif", ".aiff")) and f != "Guitar.wav"
                    and "Audio Files" not in root]
            if made and not self.p.view(1)["dialog"]:
                break
            time.sleep(0.1)
        if not made:
            return NOT, f"no mix file appeared; status {self.p.view(1)['status']!r}"
        time.sleep(1.0)
        info = probe(made[0])
        if not info or not info.get("streams"):
            return PARTLY, f"{os.path.relpath(made[0], self.p.home)} is written but ffprobe cannot read it"
        stream = info["streams"][0]
        return WORKS, (f"File > Export Mix..., Export{' (file picker answered)' if proposed else ''}: "
                       f"{os.path.relpath(made[0], self.p.home)}, ffprobe reads {stream['codec_name']} "
                       f"{stream['sample_rate']} Hz {stream['channels']} ch, {float(info['format']['duration']):.1f} s")

    def t36_save(self):
        before = os.path.getmtime(self.project) if os.path.exists(self.project) else 0
        self.p.key("S", ctrl=True)
        self.wait(lambda: not self.p.session()["dirty"], 10)
        folder = os.path.dirname(self.project)
        audio = os.path.join(folder, "Audio Files")
        taken = sorted(os.listdir(audio)) if os.path.isdir(audio) else []
        saved = os.path.exists(self.project) and os.path.getmtime(self.project) > before
        if saved and not self.p.session()["dirty"]:
            where = "the home folder" if folder == self.p.home else os.path.relpath(folder, self.p.home)
            return WORKS, (f"Ctrl+S writes {os.path.basename(self.project)}; the take and a copy of the imported file "
                           f"go to \"Audio Files\" ({', '.join(taken) or 'empty'}), both directly in {where}")
        return NOT, f"saved {saved}, dirty {self.p.session()['dirty']}"

    def t37_close(self):
        self.p.menu("File > Close Project")
        kind, _ = self.p.dialog()
        if kind:
            self.p.key("Escape")
            return PARTLY, f"Close Project asks {kind} though the project was just saved"
        s = self.p.session()
        welcome = self.p.view(2)["welcome"]
        self.p.shot("37-closed")
        if s["path"] != self.project and not any(t["kind"] == "audio" for t in s["tracks"]):
            return WORKS, (f"File > Close Project leaves an empty {s['name']!r} project" +
                           (" under the welcome screen (New Project, Recent Projects)" if welcome else ""))
        return NOT, f"after Close Project: {s['name']!r} {s['path']!r}"

    def t38_reopen(self):
        welcome = self.p.view(2)["welcome"]
        if welcome:
            control = next((c for c in welcome["controls"] if c["label"] == "Open First Song"), None)
            if not control:
                return NOT, f"the welcome screen lists {[c['label'] for c in welcome['controls']]}"
            r = control["rect"]
            self.p.click((r[0] + r[2]) / 2, (r[1] + r[3]) / 2)
            how = "First Song in the welcome screen's Recent Projects"
        else:
            self.p.menu("File > Recent Projects", open_only=True)
            items = self.p.menu_items("File > Recent Projects")
            item = next((m for m in items if "First Song" in m), None)
            if not item:
                self.p.key("Escape")
                return NOT, f"Recent Projects lists {items}"
            self.p.menu(item)
            how = "File > Recent Projects > First Song"
        self.wait(lambda: self.p.session()["path"] == self.project, 20)
        s = self.full()
        clips = sum(len(t["clips"]) for t in s["tracks"])
        if s["path"] == self.project and clips >= 3:
            return WORKS, f"{how} opens it again: {len(s['tracks'])} tracks, {clips} clips"
        return NOT, f"after the pick: {s['name']!r}, {clips} clips"

    # ---- 39 to 43: the window itself ----
    def docked_root(self):
        return ((self.p.ask("ui.set", {})["docking"] or {}).get("layout") or {}).get("root") or {}

    def t39_dock_tab(self):
        before = json.dumps(self.docked_root())
        self.p.drag(1388, 182, 600, 163, steps=24)
        layout = self.docked_root()
        self.p.shot("39-top-edge")
        split = layout.get("Split", {})
        if split.get("axis") == "Vertical" and "clips" in json.dumps(split.get("first", {})):
            return WORKS, "the Clips tab dragged to the layout's top edge docks above the Timeline"
        if json.dumps(layout) != before:
            return PARTLY, f"the Clips tab dragged to the layout's top edge went elsewhere: {json.dumps(layout)[:160]}"
        grid = self.p.view(1)["midi_editor"]["area"]
        if not grid:
            return NOT, "the Clips tab dragged to the layout's top edge stays where it was"
        self.p.drag(1388, 182, (grid[0] + grid[2]) / 2, (grid[1] + grid[3]) / 2, steps=24)
        layout = json.dumps(self.docked_root())
        self.p.shot("39-over-notegrid")
        if layout != before and "clips" in layout:
            return PARTLY, ("with the NoteGrid docked under the Timeline, the Clips tab released along the layout's "
                            "top edge changes nothing; released over the NoteGrid it docks above it")
        return NOT, "the Clips tab stays in its dock, dropped on the top edge or over the NoteGrid"

    def t40_settings(self):
        self.p.menu("Studio > Settings...")
        shown = self.p.view(3)["ui"]
        if not shown["show_settings"]:
            return NOT, "Studio > Settings... shows no Settings window"
        self.p.shot("40-settings")
        self.p.key("Escape")
        closed = not self.p.view(2)["ui"]["show_settings"]
        if closed:
            return WORKS, f"Studio > Settings... opens Settings on its {shown['settings_tab']!r} page; Escape closes it"
        return PARTLY, "Settings opens, Escape leaves it open"

    def t41_escape_order(self):
        self.p.menu("Track > New...")
        kind, window = self.p.dialog()
        self.p.click(window[0] + 273, window[1] + 36)
        listed = self.p.view(2)["outside_menu"] is not None
        self.p.key("Escape")
        shown = self.p.view(2)
        list_closed = shown["outside_menu"] is None and shown["dialog"] == "new_tracks"
        self.p.key("Escape")
        dialog_closed = self.p.view(2)["dialog"] is None
        self.p.click(118, 9)
        opened = bool(self.p.menu_items("File"))
        self.p.key("Escape")
        menu_closed = not self.p.menu_items("File")
        if listed and list_closed and dialog_closed and opened and menu_closed:
            return WORKS, ("Escape closes the New Tracks type list and leaves the dialog, a second Escape the "
                           "dialog; Escape closes the open File menu")
        return NOT, (f"list shown {listed}, list alone closed {list_closed}, dialog closed {dialog_closed}, "
                     f"menu closed {menu_closed}")

    def t42_modal_click(self):
        left, top = self.layout()["timeline"][:2]
        ruler_y = top - 45
        self.p.menu("Track > New...")
        _, window = self.p.dialog()
        ok_dx, ok_dy = window[2] - 58, window[3] - 24
        grip_x, grip_y = window[0] + 60, window[1] + 8
        self.p.drag(grip_x, grip_y, grip_x, grip_y - (window[1] + ok_dy - ruler_y))
        _, window = self.p.dialog()
        ok_x, ok_y = window[0] + ok_dx, window[1] + ok_dy
        before = self.p.session()
        self.p.click(ok_x, ok_y)
        after = self.p.session()
        made = len(after["tracks"]) == len(before["tracks"]) + 1
        kept = after["selection"]["start"] == before["selection"]["start"]
        if abs(ok_y - ruler_y) > 3:
            return PARTLY, f"the dialog could not be dragged over the ruler (Create at y {ok_y:.0f})"
        if made and kept:
            return WORKS, "New Tracks dragged so that Create lies over the time ruler: Create makes the track, the cursor stays"
        return NOT, f"track made {made}, the cursor moved {not kept}"

    # ---- 41 to 49: what the window does for keys, lists and routes ----
    def xkeys(self, *keys):
        self.p.on_display("/usr/bin/xdotool", "key", "--delay", "40", *keys)
        self.p.frames(2)

    def settings_control(self, role, label):
        window = self.p.view(1)["settings_window"] or {}
        return next((c for c in window.get("controls", []) if c["role"] == role and c["label"] == label), None)

    def click_control(self, control):
        r = control["rect"]
        self.p.click((r[0] + r[2]) / 2, (r[1] + r[3]) / 2)

    def shown_row(self, track_id):
        """The track's row, once the wheel over the lanes has brought all of it into the Timeline's view."""
        left, top, _, bottom = self.layout()["timeline"]
        rect = self.row_of(track_id)
        for _ in range(12):
            if rect[1] >= top and rect[3] <= bottom:
                break
            self.p.ask("ui.scroll", {"x": left + 400, "y": (top + bottom) / 2, "dy": -3 if rect[3] > bottom else 3,
                                     "unit": "line"})
            self.p.frames(2)
            rect = self.row_of(track_id)
        return rect

    def t44_chords_in_own_window(self):
        self.p.ask("engine.execute", {"command": "window.system_usage", "params": {}})
        self.p.frames(4)
        self.p.focus("Performance")
        before, status = self.p.session(), self.p.view(1)["status_line"]
        self.p.on_display("/usr/bin/xdotool", "type", "--delay", "40", "hq3")
        self.xkeys("Return", "alt+1", "F5")
        after, shown = self.p.session(), self.p.view(2)
        ran = [k for k in ("tool", "edit_mode", "markers", "tracks", "selection") if after[k] != before[k]]
        ran += ["playing"] if after["transport"]["playing"] else []
        ran += [f"dialog {shown['dialog']}"] if shown["dialog"] else []
        ran += [f"status {shown['status_line']!r}"] if shown["status_line"] != status else []
        self.p.ask("engine.execute", {"command": "transport.stop", "params": {}})
        if shown["dialog"]:
            self.p.key("Escape")
        self.p.focus("Performance")
        self.xkeys("space")
        plays = self.wait(self.playing, 3)
        self.xkeys("space")
        stops = self.wait(lambda: not self.playing(), 3)
        self.p.ask("engine.execute", {"command": "window.system_usage", "params": {}})
        self.p.frames(2)
        if not ran and plays and stops:
            return WORKS, ("in the focused Performance window (xdotool) h, q, 3, Return, Alt+1 and F5 run none of the "
                           "main window's keys; Space plays and stops from there")
        return NOT, f"keys in the Performance window ran: {', '.join(ran) or 'nothing'}; Space plays {plays}, stops {stops}"

    def t45_digit_without_marker(self):
        left = self.layout()["timeline"][0]
        rect = self.row_of(self.audio)
        self.p.ask("ui.move", {"x": left - 100, "y": (rect[1] + rect[3]) / 2})
        self.p.ask("ui.key", {"key": "7"})
        said = self.p.view(2)["status_line"]
        if said == "There is no marker 7":
            return WORKS, f"7 over the track header with no marker 7: the status line reads {said!r}"
        return NOT, f"7 over the track header: the status line reads {said!r}"

    def t46_store_numbered_marker(self):
        left, top = self.layout()["timeline"][:2]
        self.p.click(left + 420, top - 45)
        at = self.p.session()["selection"]["start"]
        self.p.key("3", ctrl=True)
        marker = next((m for m in self.p.session()["markers"] if m.get("position", m.get("start")) == at), None)
        self.p.key("W")
        self.p.key("3")
        back = self.p.session()["selection"]["start"]
        if marker and marker.get("number") == 3 and back == at:
            return WORKS, f"Ctrl+3 stores marker 3 at the cursor ({at / 48000:.2f} s); W, then 3 goes back there"
        return NOT, f"Ctrl+3 made {marker}; 3 then put the cursor at {back} (stored at {at})"

    def t47_theme_list(self):
        self.p.menu("Studio > Settings...")
        page = self.settings_control("tab", "Appearance")
        if not page:
            return NOT, "Settings shows no Appearance page"
        self.click_control(page)
        combo = self.settings_control("combo_box", "Theme")
        if not combo:
            return NOT, "the Appearance page has no Theme list"
        self.click_control(combo)
        self.p.frames(2)
        light = self.settings_control("list_item", "Light")
        if not light:
            self.p.key("Escape")
            return NOT, "a click on the Theme list opens nothing"
        self.click_control(light)
        theme = self.p.view(2)["ui"]["theme"]
        self.p.shot("47-light")
        self.click_control(self.settings_control("combo_box", "Theme"))
        self.p.frames(2)
        dark = self.settings_control("list_item", "Dark")
        if dark:
            self.click_control(dark)
        back = self.p.view(2)["ui"]["theme"]
        close = self.settings_control("button", "Close")
        if close:
            self.click_control(close)
        closed = not self.p.view(2)["ui"]["show_settings"]
        if theme == "light" and back == "dark" and closed:
            return WORKS, ("Settings, Appearance, a click on the Theme list and one on Light: the window turns light "
                           "(47-light.png); Dark again the same way; the Close button closes Settings")
        if not closed:
            self.p.key("Escape")
        return NOT, f"theme after Light {theme!r}, after Dark {back!r}, closed by its Close button {closed}"

    def t48_question_with_performance_open(self):
        self.p.ask("engine.execute", {"command": "window.system_usage", "params": {}})
        self.p.frames(4)
        self.p.key("M")
        self.p.key("Q", ctrl=True)
        asked, window = self.p.dialog(6)
        seen = None
        if window:
            x, y = window[0] + window[2] / 2, window[1] + window[3] / 2
            tree = self.p.on_display("/usr/bin/xwininfo", "-root", "-children")
            for line in tree.splitlines():
                m = re.search(r'(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
                if not m or "IsViewable" not in self.p.on_display("/usr/bin/xwininfo", "-id", m.group(1)):
                    continue
                w, h, wx, wy = (int(v) for v in m.group(3, 4, 5, 6))
                if wx <= x < wx + w and wy <= y < wy + h:
                    seen = m.group(2) or m.group(1)
                    break
        self.p.key("Escape")
        gone = self.p.view(2)["dialog"] is None and self.p.proc.poll() is None
        self.p.ask("engine.execute", {"command": "window.system_usage", "params": {}})
        self.p.frames(2)
        if asked == "save_changes" and seen != "Performance" and gone:
            return WORKS, ("with unsaved work and the Performance window open, Ctrl+Q asks about the changes in front "
                           f"(the OS window seen at the question's middle: {seen!r}); Escape keeps the program running")
        return NOT, f"Ctrl+Q with the Performance window open: dialog {asked}, seen at its middle {seen!r}, Escape {gone}"

    def t49_double_click_midi_clip(self):
        # With the NoteGrid closed every track's row is on screen.
        if self.p.view(1)["ui"]["show_midi_editor"]:
            self.p.menu("Window > NoteGrid")
        self.new_tracks("MIDI Track")
        other = next(t["id"] for t in self.p.session()["tracks"] if t["kind"] in ("instrument", "midi") and t["id"] != self.midi)
        rect, left = self.shown_row(other), self.layout()["timeline"][0]
        self.p.key("Escape")
        self.p.drag(left + 20, rect[3] - 12, left + 300, rect[3] - 12)
        self.p.menu("Clip > New MIDI Clip")
        theirs, ours = self.clip(other), self.clip(self.midi)
        if not theirs or not ours:
            return NOT, f"no MIDI clip on the second MIDI track (its row {rect}; status {self.p.view(1)['status']!r}; selection {self.p.session()['selection']})"
        # The NoteGrid on the other track's clip (a click on its name strip), that track selected.
        self.p.click(left + 100, rect[1] + 8)
        self.p.menu("Window > NoteGrid")
        before = self.p.view(2)["midi_editor"]["clip"]
        mine = self.row_of(self.midi)
        self.p.click(left + 60, (mine[1] + mine[3]) / 2, count=2)
        shown = self.p.view(3)
        if shown["ui"]["show_midi_editor"] and shown["midi_editor"]["clip"] == ours[0]["id"] and before == theirs[0]["id"]:
            return WORKS, ("two MIDI tracks, the NoteGrid on the second one's clip and that track selected: a double "
                           f"click on the clip of {self.track_name(self.midi)!r} opens the NoteGrid on that clip")
        return NOT, f"NoteGrid on {before} before; after the double click on {ours[0]['id']}: {shown['midi_editor']['clip']}"

    def track_name(self, track_id):
        return next(t["name"] for t in self.p.session()["tracks"] if t["id"] == track_id)

    def t50_add_key(self):
        self.p.menu("Studio > Settings...")
        self.click_control(self.settings_control("tab", "Shortcuts"))
        field = self.settings_control("text_field", "Find a shortcut")
        if not field:
            return NOT, "the Shortcuts page has no search field"
        self.click_control(field)
        self.p.type("window.search")
        add = self.settings_control("button", "key:window.search")
        if not add:
            return NOT, "searching window.search lists no Add Key"
        self.click_control(add)
        wanted = (self.p.view(1)["settings_window"] or {}).get("key_wanted")
        self.p.key("F12", alt=True)
        saved = None
        for _ in range(40):
            try:
                saved = json.load(open(os.path.join(self.p.dir, "cfg", "ui.json"))).get("own_keys", {})
            except (OSError, ValueError):
                saved = None
            if saved and saved.get("reaper", {}).get("window.search") == "Alt+F12":
                break
            time.sleep(0.05)
        self.p.key("Escape")
        if self.p.view(1)["ui"]["show_settings"]:
            self.p.key("Escape")
        self.p.key("F12", alt=True)
        palette = self.p.view(2)["ui"]["show_search"]
        self.p.key("Escape")
        key = (saved or {}).get("reaper", {}).get("window.search")
        if wanted == "window.search" and key == "Alt+F12" and palette:
            return WORKS, ("Settings, Shortcuts, \"window.search\" found, one click on Add Key waits for the key; "
                           "Alt+F12 is written to ui.json at once, and Alt+F12 then opens the command palette")
        return NOT, f"after one click the page waits for {wanted!r}; ui.json has {key!r}; the palette opened {palette}"

    def t51_new_bus_from_input(self):
        top = self.shown_row(self.audio)[1]
        left = self.layout()["timeline"][0]
        buses = len(self.full()["busses"])
        self.p.click(left - 48, top + 8)
        self.p.ask("ui.move", {"x": left - 79, "y": top + 102})
        self.p.ask("ui.move", {"x": left - 78, "y": top + 102})
        self.p.frames(2)
        # The Bus list opens beside the menu: its search row, a row per bus, then "New bus...".
        self.p.click(left + 160, top + 102 + 29 + min(320, 22 * buses + 4))
        asked, _ = self.p.dialog(3)
        if asked != "new_bus":
            self.p.key("Escape")
            return NOT, f"the header's input box, Bus, \"New bus...\": dialog {asked}"
        self.p.key("A", ctrl=True)
        self.p.type("Drums")
        self.p.key("Enter")
        s = self.full()
        bus = next((b for b in s["busses"] if b["name"] == "Drums"), None)
        track = next(t for t in s["tracks"] if t["id"] == self.audio)
        self.p.shot("51-input-bus")
        if bus and track.get("input") == {"Bus": bus["id"]}:
            return WORKS, ("the track header's input box, its Bus list, \"New bus...\", Drums typed, Return: a bus "
                           "Drums that the track's input takes (51-input-bus.png)")
        return NOT, f"busses {s['busses']}, the track's input {track.get('input')}"

    def t52_record_key_tooltip(self):
        # The Record key of the transport, its tooltip once the pointer rests on it.
        tip = None
        for i in range(40):
            self.p.ask("ui.move", {"x": 813 + i % 2, "y": 109})
            tip = self.p.ask("ui.inspect")["tooltip"]
            if tip:
                break
        if tip and "Ctrl+R" in tip and "Cmd" not in tip:
            return WORKS, f"the pointer resting on the Record key shows {tip!r}"
        return NOT, f"the Record key's tooltip reads {tip!r}"

    def t53_import_midi_tempo(self):
        path = os.path.join(self.p.home, "Groove.mid")
        write_midi(path, 90)
        before = self.p.session()["tempo"]
        tracks = len(self.p.session()["tracks"])
        self.p.menu("File > Import > MIDI...")
        kind, _ = self.p.dialog()
        if kind != "path":
            return NOT, f"File > Import > MIDI... opened {kind}"
        self.p.key("A", ctrl=True)
        self.p.type(path)
        self.p.dialog_button()
        self.wait(lambda: len(self.p.session()["tracks"]) > tracks, 10)
        after = self.p.session()
        asked, _ = self.p.dialog(2)
        if asked:
            self.p.key("Escape")
        # The import takes the file's tempo map unless told not to (its `tempo_map`, true by default); one
        # Ctrl+Z takes back the tracks and the tempo together.
        taken = [round(t["bpm"], 3) for t in after["tempo"]] == [90.0]
        self.p.key("Z", ctrl=True)
        undone = self.p.session()
        if len(after["tracks"]) > tracks and taken and undone["tempo"] == before and len(undone["tracks"]) == tracks:
            return WORKS, (f"File > Import > MIDI..., a 90 BPM file's path typed, OK: a new track with its notes, "
                           f"and the file's 90 BPM in place of {before[0]['bpm']:g}, as the import does by default; "
                           f"Ctrl+Z takes back both")
        return NOT, (f"tracks {tracks} -> {len(after['tracks'])}, tempo {before} -> {after['tempo']}, dialog {asked}; "
                     f"after Ctrl+Z {len(undone['tracks'])} tracks, tempo {undone['tempo']}")

    def t43_quit(self):
        self.p.send("ui.key", {"key": "Q", "ctrl": True})
        self.p.receive("ui.key")
        asked = None
        try:
            status = self.p.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            asked, _ = self.p.dialog(2)
            if asked == "save_changes":
                _, window = self.p.dialog(1)
                self.p.send("ui.click", {"x": window[0] + window[2] - 58, "y": window[1] + window[3] - 24})
            try:
                status = self.p.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                status = None
        if status is None:
            self.p.quit()
        cfg = os.path.join(self.p.dir, "cfg")
        left = [f for f in os.listdir(cfg) if f.startswith("ui.json.unreadable")] if os.path.isdir(cfg) else []
        try:
            json.load(open(os.path.join(cfg, "ui.json")))
            readable = True
        except (OSError, ValueError):
            readable = False
        if status == 0 and readable and not left:
            return WORKS, ("Ctrl+Q" + (", Save in the question about the changes" if asked else "") +
                           ": the program ends with status 0 and ui.json is kept readable")
        return NOT, f"exit status {status}, ui.json readable {readable}, set aside {left}"


# The tasks; a group of steps counts as one task.
TASKS = [
    ("Start the program with a fresh home", ["t01_first_start"]),
    ("New project (File menu), where it is saved", ["t02_new_project"]),
    ("Add an audio track (New Tracks dialog)", ["t03_audio_track"]),
    ("Add a MIDI instrument track", ["t04_instrument_track"]),
    ("Import an audio file", ["t05_import_audio"]),
    ("Play and stop with Space", ["t06_space_plays"]),
    ("Space while a floating OS window has focus", ["t07_space_in_floating_window"]),
    ("Click the ruler to place the cursor; W to return", ["t08_ruler_click_and_return"]),
    ("Loop play on and off (R)", ["t09_loop_play"]),
    ("Record a take through JACK", ["t10_record_take"]),
    ("Zoom in and out with + and -", ["t11_zoom"]),
    ("Select and move a clip", ["t12_select_clip", "t13_move_clip"]),
    ("Trim a clip's end", ["t14_trim_end"]),
    ("Fade in a clip", ["t15_fade_in"]),
    ("Split a clip with S", ["t16_split"]),
    ("Time selection with the Multi Tool", ["t17_time_selection"]),
    ("Undo and redo", ["t18_undo", "t19_redo"]),
    ("Track volume by dragging the header readout", ["t20_header_volume"]),
    ("Pan by dragging the header readout", ["t21_header_pan"]),
    ("Open the console", ["t22_console"]),
    ("Type a fader value (-6 Return)", ["t23_typed_fader"]),
    ("Send to a new bus", ["t24_send"]),
    ("Insert a plug-in from a console slot", ["t25_console_insert"]),
    ("Timeline module slots: open the plug-in, add one", ["t26_timeline_slot", "t27_empty_timeline_slot"]),
    ("Add a marker (M)", ["t28_marker"]),
    ("Recall a marker with a digit key", ["t29_marker_recall"]),
    ("Keys typed into a text field stay there", ["t30_text_field_keys"]),
    ("Drag the toolbar's BPM field", ["t31_bpm_drag"]),
    ("MIDI clip and a note in the NoteGrid", ["t32_midi_clip_and_note"]),
    ("Quantize in the NoteGrid", ["t33_quantize"]),
    ("A key of your own: Add Key, then the key", ["t50_add_key"]),
    ("Command palette: open, find Export Mix, Return", ["t34_palette"]),
    ("Export the mix", ["t35_export_mix"]),
    ("Save with Ctrl+S", ["t36_save"]),
    ("Close the project", ["t37_close"]),
    ("Reopen it from Recent Projects", ["t38_reopen"]),
    ("Dock a tab elsewhere", ["t39_dock_tab"]),
    ("Settings: open, Escape closes", ["t40_settings"]),
    ("Escape closes only what is in front", ["t41_escape_order"]),
    ("A dialog's click does not reach what lies beneath", ["t42_modal_click"]),
    ("Keys pressed in the Performance window stay there", ["t44_chords_in_own_window"]),
    ("A digit with no marker says so in words", ["t45_digit_without_marker"]),
    ("Store marker 3 with Ctrl+3, recall it with 3", ["t46_store_numbered_marker"]),
    ("Settings: pick a theme from its list, Close", ["t47_theme_list"]),
    ("The save question in front of the Performance window", ["t48_question_with_performance_open"]),
    ("Double-click a MIDI clip of another track", ["t49_double_click_midi_clip"]),
    ("A new bus from a track's input", ["t51_new_bus_from_input"]),
    ("The Record key's tooltip names Ctrl", ["t52_record_key_tooltip"]),
    ("Import a MIDI file, its tempo, Ctrl+Z", ["t53_import_midi_tempo"]),
    ("Quit with Ctrl+Q", ["t43_quit"]),
]


def run_task(tour, steps):
    results, seen = [], []
    for step in steps:
        try:
            result, text = getattr(tour, step)()
        except Failed as error:
            result, text = NOT, str(error)
        except Exception as error:  # a fault of the tour itself shows in its row, and the tour goes on
            result, text = NOT, f"the tour failed here: {error!r}"
            traceback.print_exc()
        results.append(result)
        seen.append(text)
    if all(r == WORKS for r in results):
        return WORKS, "; ".join(seen)
    if all(r == NOT for r in results):
        return NOT, "; ".join(seen)
    return PARTLY, "; ".join(seen)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build/release/apps/davud-studio/davud-studio"))
    parser.add_argument("--out", default="/tmp/first-session")
    parser.add_argument("--until", type=int, default=len(TASKS), help="stop after this task (each builds on the last)")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    for tool in ("/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/convert", "/usr/bin/ffprobe",
                 "/usr/bin/jackd", "/usr/bin/jack_lsp", "/usr/bin/zenity"):
        if not os.access(tool, os.X_OK):
            sys.exit(f"{tool} is needed (scripts/setup installs it)")
    out = os.path.abspath(args.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    jack = Jack(os.path.join(out, "jackd.log"))
    rows = []
    program = None
    try:
        program = Program(os.path.abspath(args.program), out)
        tour = Tour(program)
        for number, (name, steps) in enumerate(TASKS, 1):
            if number > args.until:
                break
            started = time.time()
            result, seen = run_task(tour, steps)
            rows.append((number, name, result, seen))
            print(f"{number:2d} {result:6s} {name} ({time.time() - started:.1f} s): {seen}", file=sys.stderr, flush=True)
    finally:
        if program:
            program.end()
        jack.stop()
    counts = {r: sum(1 for row in rows if row[2] == r) for r in (WORKS, PARTLY, NOT)}
    if args.markdown:
        print("| # | task | result | what was seen |\n|---|---|---|---|")
        for number, name, result, seen in rows:
            print(f"| {number} | {name} | {result} | {seen.replace('|', '/')} |")
    else:
        for number, name, result, seen in rows:
            print(f"{number:2d} | {name} | {result} | {seen}")
    print(f"\n{counts[WORKS]} work, {counts[PARTLY]} partly, {counts[NOT]} not; pictures and logs in {out}")
    sys.exit(0 if counts[PARTLY] == counts[NOT] == 0 else 1)


if __name__ == "__main__":
    main()
