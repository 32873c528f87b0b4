#!/usr/bin/python3
"""A MIDI peer of the program's surface tests, on JACK through mido and
python-rtmidi. For each name given it opens two virtual ports: "<name>_src:out"
(what it plays to the program) and "<name>_fb:in" (what the program sends back).
It answers one line per request on stdin:
  send NAME HEX...   plays one message         -> ok
  drain NAME         the messages received     -> JSON list of hex strings
  quit
"""
import json
import sys
import time

import mido

backend = mido.Backend("mido.backends.rtmidi/UNIX_JACK")
outs = {}
ins = {}
for name in sys.argv[1:]:
    outs[name] = backend.open_output("out", virtual=True, client_name=name + "_src")
    ins[name] = backend.open_input("in", virtual=True, client_name=name + "_fb")
print(json.dumps({"ready": True}), flush=True)

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "quit":
        break
    if words[0] == "send":
        outs[words[1]].send(mido.Message.from_bytes([int(w, 16) for w in words[2:]]))
        time.sleep(0.003)
        print("ok", flush=True)
    elif words[0] == "drain":
        got = [" ".join(f"{b:02X}" for b in m.bytes()) for m in ins[words[1]].iter_pending()]
        print(json.dumps(got), flush=True)
time.sleep(0.05)
