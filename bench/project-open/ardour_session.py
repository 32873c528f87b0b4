#!/usr/bin/env python3
"""The same project for the peer: an Ardour 7 session of one stereo track per
file, each track playing its whole file from the start, and a HOME in which
Ardour starts without its first-run questions and opens the session with the
dummy audio backend (the measured program runs without an audio device too).

The tracks are made by ardour7-lua; the files are then placed on them in the
session file as Ardour keeps files used where they lie (one source per
channel of the stereo file, one region over both).

  make_session(folder, paths, seconds) -> path of the .ardour file
  prepare_home(home)                    -> env for the peer
"""
import os
import subprocess
import xml.etree.ElementTree as ET

SUPERCLOCK = 282240000  # Ardour's ticks per second for audio time

LUA = """
local s = create_session(os.getenv("ARD_FOLDER"), os.getenv("ARD_NAME"), 48000)
assert(s)
Session:new_audio_track(2, 2, nil, tonumber(os.getenv("ARD_TRACKS")), "T",
                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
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


def make_session(folder, paths, seconds, rate=48000):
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
    root.set("id-counter", str(counter + 1))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)
    return session_file
