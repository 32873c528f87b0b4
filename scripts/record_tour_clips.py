#!/usr/bin/python3
"""Records the feature tour's sixteen clips from the program itself.

    scripts/record_tour_clips.py PROGRAM OUT_DIR

The program runs under a virtual X server of 1600 x 1000 with a control port;
each clip sets up the window for its feature through the control server,
then takes its frames (37 to 50, as the tour lists them) while a small thing
changes between them (the playhead, a fader, the zoom). Each frame is the
top 1600 x 850 of the window; a clip's frames share one palette of at most
256 colours, so apngasm keeps them as a palette picture and stores each frame
as what changed since the one before, at 1/10 s a frame, looping without end:
OUT_DIR/01.png ... OUT_DIR/16.png."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image

SIZE = (1600, 850)
# Frames of each clip, in the tour's order.
FRAMES = [46, 50, 48, 50, 50, 47, 46, 49, 44, 46, 48, 50, 46, 50, 49, 37]


class Program:
    def __init__(self, exe, work):
        self.work = work
        (work / "cfg").mkdir(parents=True, exist_ok=True)
        (work / "home").mkdir(parents=True, exist_ok=True)
        (work / "cfg" / "ui.json").write_text("{}")
        env = {"HOME": str(work / "home"), "PATH": "/usr/bin:/bin", "LP_NUM_THREADS": "2",
               "DAVUD_CONFIG_DIR": str(work / "cfg"), "DAVUD_UPDATE_MANIFEST": "https://127.0.0.1:9/updates.json",
               "DAVUD_CONTROL_ROOTS": str(work)}
        self.out = open(work / "out.txt", "w+")
        self.process = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", exe, "--control", "0", "--no-audio"],
            stdout=self.out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        port = None
        for _ in range(400):
            text = (work / "out.txt").read_text()
            if "DAVUD_CONTROL_PORT=" in text and "\n" in text.split("DAVUD_CONTROL_PORT=", 1)[1]:
                port = int(text.split("DAVUD_CONTROL_PORT=", 1)[1].split()[0])
                break
            time.sleep(0.05)
        if port is None:
            raise SystemExit("the program did not announce its control port:\n" + (work / "out.txt").read_text())
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.reader = self.socket.makefile("r")
        self.count = 0

    def ask(self, method, params=None):
        self.count += 1
        request = {"id": str(self.count), "method": method, "params": params or {}}
        self.socket.sendall((json.dumps(request) + "\n").encode())
        reply = json.loads(self.reader.readline())
        if "error" in reply:
            print(f"  {method} {params}: {reply['error']}", file=sys.stderr)
        return reply.get("result")

    def run(self, command, params=None):
        return self.ask("engine.execute", {"command": command, "params": params or {}})

    def close(self):
        try:
            self.ask("app.quit")
        except OSError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)


def tone(path, seconds, frequency):
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", str(path), "synth", str(seconds), "sine",
                    str(frequency), "tremolo", "3", "60"], check=True)


def seed(program, work):
    for name, frequency in (("Drums", 110), ("Bass", 55), ("Keys", 440), ("Voice", 660), ("Guitar", 220)):
        tone(work / f"{name}.wav", 8, frequency)
    program.run("session.new", {"name": "Tour"})
    for name in ("Drums", "Bass", "Keys", "Voice", "Guitar"):
        program.run("file.import_audio", {"path": str(work / f"{name}.wav"), "new_tracks": True})


# Each clip: how the window is set up, and what moves between its n frames.
def playhead(program, i, n):
    program.run("transport.locate", {"at": round(48000 * 7.5 * i / (n - 1))})


def zoom(program, i, n):
    # In over the first half, out over the second, one step every fourth frame;
    # the playhead walks meanwhile.
    if i % 4 == 3:
        program.run("view.zoom_in" if i < n // 2 else "view.zoom_out")
    program.run("transport.locate", {"at": round(48000 * 4 * i / (n - 1))})


def fader(program, i, n):
    # Up over the first three fifths and back down, so the clip loops without
    # a jump and no two frames in a row are alike; the playhead walks meanwhile.
    top = round(0.6 * n)
    up = i / top if i <= top else (n - i) / (n - top)
    program.run("mix.volume", {"tracks": ["Drums"], "db": round(-24 + 24 * up, 2)})
    program.run("transport.locate", {"at": round(48000 * 4 * i / (n - 1))})


def on(command):
    return (command, {"value": True})


def off(command):
    return (command, {"value": False})


# Each clip: the main window, what is opened for it (and closed again after
# it), and what moves.
CLIPS = [
    ("Edit", [], [], playhead),                                                    # Edit on the Timeline
    ("Mix", [], [], fader),                                                        # Mix on the Console
    ("Mix", [on("window.automation")], [off("window.automation")], fader),          # Write Automation
    ("Edit", [on("window.automation")], [off("window.automation")], zoom),          # Draw Automation
    ("Edit", [on("window.midi_editor"), on("window.midi_keyboard")],
     [off("window.midi_editor"), off("window.midi_keyboard")], zoom),              # Play and Edit MIDI
    ("Edit", [on("window.event_list")], [off("window.event_list")], playhead),      # Convert MIDI to Audio
    ("Edit", [on("window.disk_usage")], [off("window.disk_usage")], zoom),          # Export and Share
    ("Mix", [("mix.console", {"console": "zenk6"})], [("mix.console", {"console": "kestra"})], fader),  # Consoles
    ("Edit", [], [], playhead),                                                    # Audio Editor
    ("Edit", [on("window.minimap")], [off("window.minimap")], zoom),                # Mix to Picture
    ("Edit", [("mix.record_arm", {"tracks": ["Drums", "Bass"], "value": True})],
     [("mix.record_arm", {"tracks": ["Drums", "Bass"], "value": False})], playhead),  # Record a Drum Kit
    ("Edit", [on("options.click"), on("window.big_counter")],
     [off("options.click"), off("window.big_counter")], playhead),                 # Click and Count-In
    ("Edit", [on("window.loudness")], [off("window.loudness")], playhead),          # DAVUD Assist
    ("Edit", [on("window.ai_session")], [off("window.ai_session")], zoom),          # AI Session
    ("Edit", [on("window.marker_list")], [off("window.marker_list")], playhead),    # Notes on the Timeline
    ("Mix", [on("window.narrow_mix")], [off("window.narrow_mix")], fader),          # VU or Peak Meter
]


def record(program, work, index, window, steps, undo, move):
    count = FRAMES[index - 1]
    program.ask("ui.set", {"window": window})
    for command, params in steps:
        program.run(command, params)
    # The pointer in a corner, where it lights nothing up.
    program.ask("ui.move", {"x": 1599, "y": 999})
    shots = []
    for i in range(count):
        move(program, i, count)
        shot = work / f"shot-{index:02d}-{i:02d}.png"
        program.ask("ui.screenshot", {"path": str(shot)})
        picture = Image.open(shot).convert("RGB")
        if picture.width != SIZE[0] or picture.height < SIZE[1]:
            raise SystemExit(f"clip {index:02d}: the window is {picture.width} x {picture.height}")
        picture.crop((0, 0, SIZE[0], SIZE[1])).save(shot)
        shots.append(shot)
    for command, params in undo:
        program.run(command, params)
    # One palette for the whole clip, from a strip of some of its frames: the
    # frames then differ only where the window changed.
    sample = [Image.open(s) for s in shots[::max(1, count // 6)]]
    strip = Image.new("RGB", (SIZE[0], SIZE[1] * len(sample)))
    for k, picture in enumerate(sample):
        strip.paste(picture, (0, SIZE[1] * k))
    palette = strip.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    frames = []
    for i, shot in enumerate(shots):
        frame = work / f"frame-{index:02d}-{i:02d}.png"
        Image.open(shot).quantize(palette=palette, dither=Image.Dither.NONE).save(frame)
        frames.append(frame)
    # apngasm keeps two equal frames in a row as one frame shown twice as
    # long: each frame must differ from the one before.
    pictures = [Image.open(f).tobytes() for f in frames]
    for i in range(1, count):
        if pictures[i] == pictures[i - 1]:
            raise SystemExit(f"clip {index:02d}: frames {i} and {i + 1} are alike")
    return frames


def main():
    exe, out = sys.argv[1], Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    for tool in ("apngasm", "sox", "xvfb-run"):
        if shutil.which(tool) is None:
            raise SystemExit(f"{tool} is needed (scripts/setup installs it)")
    with tempfile.TemporaryDirectory(prefix="tour clips ") as folder:
        work = Path(folder)
        program = Program(exe, work)
        try:
            seed(program, work)
            for index, (window, steps, undo, move) in enumerate(CLIPS, start=1):
                frames = record(program, work, index, window, steps, undo, move)
                target = out / f"{index:02d}.png"
                subprocess.run(["apngasm", str(target), *map(str, frames), "1", "10", "-kp", "-kc", "-z1"],
                               check=True, stdout=subprocess.DEVNULL)
                print(f"{target}: {target.stat().st_size} bytes")
        finally:
            program.close()


if __name__ == "__main__":
    main()
