#!/usr/bin/python3
"""Records the feature tour's sixteen clips from the program itself.

    scripts/record_tour_clips.py PROGRAM OUT_DIR

The program runs under a virtual X server with a control port; each clip
sets up the window for its feature through the control server, then takes a
few frames while a small thing changes between them (the playhead, a fader,
the zoom). The frames are scaled to 480 x 255 (the clips' 1600 : 850
shape), reduced to a palette and put together by apngasm at 1/10 s a frame,
looping without end: OUT_DIR/01.png ... OUT_DIR/16.png."""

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

SIZE = (480, 255)
FRAMES = 6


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


# Each clip: how the window is set up, and what moves between the frames.
def playhead(program, i):
    program.run("transport.locate", {"at": 48000 * i})


def zoom(program, i):
    program.run("view.zoom_in" if i < FRAMES // 2 else "view.zoom_out")


def fader(program, i):
    program.run("mix.volume", {"tracks": ["Drums"], "db": -12 + 2.5 * i})


CLIPS = [
    ("Edit", [], playhead),
    ("Mix", [], fader),
    ("Mix", [("window.automation", {"value": True})], fader),
    ("Edit", [("window.automation", {"value": False})], zoom),
    ("Edit", [("window.midi_keyboard", {"value": True})], zoom),
    ("Edit", [("window.midi_keyboard", {"value": False})], playhead),
    ("Edit", [], zoom),
    ("Mix", [], fader),
    ("Edit", [], playhead),
    ("Edit", [], zoom),
    ("Edit", [("mix.record_arm", {"tracks": ["Drums", "Bass"], "value": True})], playhead),
    ("Edit", [], zoom),
    ("Edit", [("window.loudness", {"value": True})], playhead),
    ("Edit", [("window.loudness", {"value": False})], zoom),
    ("Edit", [], playhead),
    ("Mix", [], fader),
]


def record(program, work, index, window, steps, move):
    program.ask("ui.set", {"window": window})
    for command, params in steps:
        program.run(command, params)
    frames = []
    for i in range(FRAMES):
        move(program, i)
        shot = work / f"shot-{index:02d}-{i}.png"
        program.ask("ui.screenshot", {"path": str(shot)})
        picture = Image.open(shot).convert("RGB")
        # The clips' shape, cut from the top of the window, then scaled down.
        width = picture.width
        height = round(width * 850 / 1600)
        picture = picture.crop((0, 0, width, min(height, picture.height))).resize(SIZE, Image.LANCZOS)
        frame = work / f"frame-{index:02d}-{i}.png"
        picture.quantize(colors=64, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(frame)
        frames.append(frame)
    # Frames that never change would make a still picture, not an animation.
    if len({Image.open(f).tobytes() for f in frames}) < 2:
        raise SystemExit(f"clip {index:02d}: nothing moved between its frames")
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
            for index, (window, steps, move) in enumerate(CLIPS, start=1):
                frames = record(program, work, index, window, steps, move)
                target = out / f"{index:02d}.png"
                subprocess.run(["apngasm", str(target), *map(str, frames), "1", "10", "-z2", "-i5"], check=True,
                               stdout=subprocess.DEVNULL)
                print(f"{target}: {target.stat().st_size} bytes")
        finally:
            program.close()


if __name__ == "__main__":
    main()
