#!/usr/bin/env python3
"""The Settings window in the real program, run under a virtual X server and
driven only through the control server: every page is opened (by the command
and by a click on its row), switches are clicked and the session shows the
change, Escape closes the window, and the window is drawn in both themes.
Where the toolkit puts it in an OS window of its own, xwininfo finds it and
the pictures are taken of the whole screen with ImageMagick's import.

usage: settings_window_program.py PROGRAM OUT_DIR
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time

PAGES = ["audio", "routing", "recording", "playback", "editing", "midi", "controllers", "appearance", "shortcuts",
         "quist", "about"]
ACCENT = {"dark": (0x40, 0x34, 0xA0), "light": (0x4B, 0x9E, 0x58)}
GEOMETRY = re.compile(r'^\s*(0x[0-9a-f]+) "([^"]*)":.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


class Program:
    def __init__(self, exe, out_dir, args):
        self.out = os.path.join(out_dir, "out.txt")
        env = dict(HOME=os.path.join(out_dir, "home"), PATH="/usr/bin:/bin", LP_NUM_THREADS="2",
                   DAVUD_CONFIG_DIR=os.path.join(out_dir, "cfg"), DISPLAY=os.environ.get("DISPLAY", ""), XAUTHORITY=os.environ.get("XAUTHORITY", ""),
                   DAVUD_SYSTEM_PLUGIN_ROOT=os.path.join(out_dir, "system"), TMPDIR=os.path.join(out_dir, "tmp"),
                   MESA_SHADER_CACHE_DIR=os.environ.get("MESA_SHADER_CACHE_DIR",
                                                        os.path.join(out_dir, "mesa-shader-cache")))
        for folder in ("HOME", "DAVUD_SYSTEM_PLUGIN_ROOT", "TMPDIR"):
            os.makedirs(env[folder], exist_ok=True)
        self.proc = subprocess.Popen([exe, "--control", "0"] + args, stdout=open(self.out, "w"),
                                     stderr=open(os.path.join(out_dir, "err.txt"), "w"), env=env)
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
            sys.exit("the program announced no control port")
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.file = self.sock.makefile("rw")
        self.count = 0

    def ask(self, method, params=None):
        self.count += 1
        self.file.write(json.dumps({"id": str(self.count), "method": method, "params": params or {}}) + "\n")
        self.file.flush()
        reply = json.loads(self.file.readline())
        if not reply.get("ok"):
            sys.exit(f"{method} {params} failed: {reply}")
        return reply.get("result")

    def command(self, name, params=None):
        return self.ask("engine.execute", {"command": name, "params": params or {}})

    def frame(self):
        # A screenshot is answered after a drawn frame.
        self.ask("ui.screenshot", {"path": os.path.join(os.path.dirname(self.out), "home", "frame.png")})

    def quit(self):
        self.ask("app.quit")
        self.proc.wait(timeout=60)


def windows():
    text = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True).stdout
    found = []
    for line in text.splitlines():
        match = GEOMETRY.match(line)
        if match:
            _, name, w, h, _, _, x, y = match.groups()
            found.append({"name": name, "w": int(w), "h": int(h), "x": int(x), "y": int(y)})
    return found


def screen(path):
    subprocess.run(["import", "-window", "root", path], check=True)


def pixel(path, x, y):
    text = subprocess.run(["convert", path, "-format",
                           f"%[fx:int(255*p{{{x},{y}}}.r)],%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                           "info:"], check=True, capture_output=True, text=True).stdout
    return tuple(int(v) for v in text.split(","))


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def main():
    exe, out_dir = sys.argv[1], sys.argv[2]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    failures = []
    program = Program(exe, out_dir, ["--no-audio"])
    try:
        program.frame()
        main_window = max(windows(), key=lambda w: w["w"] * w["h"])
        reply = program.command("window.settings", {"tab": "recording"})
        if reply != {"tab": "recording", "value": True}:
            failures.append(f"window.settings answered {reply}")
        program.frame()
        program.frame()
        own = [w for w in windows() if (w["w"], w["h"]) == (780, 520)]
        if own:
            # An OS window of its own, centred on the main window.
            left, top = own[0]["x"], own[0]["y"]
            centre = (left + 390, top + 260)
            main_centre = (main_window["x"] + main_window["w"] / 2, main_window["y"] + main_window["h"] / 2)
            if abs(centre[0] - main_centre[0]) > 2 or abs(centre[1] - main_centre[1]) > 2:
                failures.append(f"the Settings window's centre {centre} is not the main window's {main_centre}")
        else:
            # Inside the main window, centred on its content area.
            left = main_window["x"] + (main_window["w"] - 780) // 2
            top = main_window["y"] + (main_window["h"] - 520) // 2
        print("settings window at", left, top, "own" if own else "inline")
        # Clicks are given in the main window's points.
        to_click = lambda x, y: {"x": x - main_window["x"], "y": y - main_window["y"]}

        # The first switch of the Recording page, "Loop record", lights up when
        # clicked: it moves there over a few frames that the program draws by
        # itself, so the screen is looked at until it is lit, asking for nothing.
        program.ask("ui.click", to_click(left + 714, top + 76))
        program.frame()
        shot = os.path.join(out_dir, "loop_record_on.png")
        deadline = time.monotonic() + 3.0
        while True:
            screen(shot)
            lit = pixel(shot, left + 700, top + 76)
            if near(lit, ACCENT["dark"], 12) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        if not near(lit, ACCENT["dark"], 12):
            failures.append(f"the Loop record switch is not lit after the click: {lit}")
        # "Link after export" on the quist page is a preference of the settings document.
        program.command("window.settings", {"tab": "quist"})
        program.frame()
        was = program.ask("ui.inspect")["ui"]["share_after_export"]
        program.ask("ui.click", to_click(left + 727, top + 133))
        program.frame()
        now = program.ask("ui.inspect")["ui"]["share_after_export"]
        if now == was:
            failures.append(f"a click on Link after export left it {now}")
        # A click on the row of each page shows it; the selected row takes the accent in both themes.
        for theme in ("dark", "light"):
            program.ask("ui.set", {"theme": theme})
            for index, key in enumerate(PAGES):
                row_y = top + 52 + 32 * index + 15
                program.ask("ui.click", to_click(left + 170, row_y))
                program.frame()
                shown = program.ask("ui.inspect")["ui"]
                if shown.get("settings_tab") != key or shown.get("show_settings") is not True:
                    failures.append(f"a click on row {index} showed {shown.get('settings_tab')}")
                shot = os.path.join(out_dir, f"{key}_{theme}.png")
                screen(shot)
                got = pixel(shot, left + 170, row_y)
                if not near(got, ACCENT[theme]):
                    failures.append(f"{key} in {theme}: the selected row is {got}, wanted {ACCENT[theme]}")
        # Escape closes the window; the page is kept.
        program.ask("ui.key", {"key": "Escape"})
        program.frame()
        shown = program.ask("ui.inspect")["ui"]
        if shown.get("show_settings") is not False or shown.get("settings_tab") != "about":
            failures.append(f"after Escape: {shown.get('show_settings')}, {shown.get('settings_tab')}")
        program.quit()
    finally:
        if program.proc.poll() is None:
            program.proc.kill()
    print("checked", len(PAGES) * 2, "pages")
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
