#!/usr/bin/env python3
# A stand-in for the stems worker: speaks the worker's line protocol and
# writes stems made from the mix (stem i is the mix times i + 1, piece i the
# mix times -(i + 1)). The runtime argument picks how it behaves.
import os, struct, sys, time

def read(path):
    data = open(path, "rb").read()
    n = struct.unpack("<Q", data[:8])[0]
    return data[8:8 + 4 * n], data[8 + 4 * n:], n

def write(path, left, right, n, scale):
    l = struct.unpack("<%df" % n, left)
    r = struct.unpack("<%df" % n, right)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", n))
        f.write(struct.pack("<%df" % n, *[x * scale for x in l]))
        f.write(struct.pack("<%df" % n, *[x * scale for x in r]))

def say(line):
    try:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()
    except BrokenPipeError:
        # The runner stopped listening and is about to end this process: wait
        # quietly, so no traceback lands in the log it reports from.
        while True:
            time.sleep(0.25)

def wait_forever():
    while True:
        time.sleep(0.25)
        say("H")

if len(sys.argv) != 6 or sys.argv[1] != "--stems-worker":
    say("E wrong arguments")
    wait_forever()
job, mode, pieces = sys.argv[2], sys.argv[3], sys.argv[5] == "1"
left, right, n = read(os.path.join(job, "mix.raw"))
say("P 0 load")
if mode == "noise":
    for line in ["PX 0.5 separate", "P 0.5 separate now", "Done", "H", "P 0.5 unknown", "P abc separate",
                 "P 7 separate", "P -2 separate", "\r"]:
        say(line)
for k in range(1, 5):
    say("P %.4f separate" % (k / 4))
if mode == "error":
    say("E the model\nfile is damaged".replace("\n", " "))
    wait_forever()
if mode == "bare":
    say("E")
    wait_forever()
if mode == "crash":
    sys.stderr.write("loading model\n  segmentation fault in separator  \n\n   \n")
    sys.stderr.flush()
    os.kill(os.getpid(), 11)
if mode == "quiet_crash":
    sys.exit(7)
if mode == "long_log":
    sys.stderr.write("x\n" + "  " + "é" * 300 + "\n")
    sys.stderr.flush()
    sys.exit(1)
if mode == "hang":
    while True:
        time.sleep(0.05)
if mode == "not_utf8":
    sys.stdout.buffer.write(b"P 0.5 \xff\xfe\n")
    sys.stdout.flush()
    say("D")
    wait_forever()
if pieces:
    say("P 1 drums")
say("P 1 write")
count = 3 if mode == "missing" else 4
for i in range(count):
    write(os.path.join(job, "stem%d.raw" % i), left, right, n, i + 1)
for i in range(4):
    if pieces or mode == "extra_pieces":
        write(os.path.join(job, "piece%d.raw" % i), left, right, n, -(i + 1))
say("D")
wait_forever()
