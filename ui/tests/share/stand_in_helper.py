#!/usr/bin/python3
# A stand-in for the transfer helper: records how it was started, then
# speaks the lines the program reacts to. DAVUD_STAND_IN_MODE picks the story.
import json, os, sys, time

mode = os.environ.get("DAVUD_STAND_IN_MODE", "ready")
with open("started-%d.json" % os.getpid(), "w") as f:
    json.dump({"args": sys.argv[1:], "cwd": os.getcwd(), "term": os.environ.get("TERM"),
               "secret": os.environ.get("IROH_SECRET")}, f)

def say(line, stream=sys.stdout):
    stream.write(line + "\n")
    stream.flush()

ticket = "blob" + "aebagbafaydqqcikbmga2dqpcaireeyuculbogazdinryhi6d4qaaa" + "q" * 20
if mode == "bind" and "--magic-ipv4-addr" in sys.argv:
    say("Error: could not BIND the magic socket", sys.stderr)
    sys.exit(1)
if mode == "fail":
    say("starting", sys.stderr)
    say("fatal: no network   ", sys.stderr)
    say("   ", sys.stderr)
    sys.exit(3)
if mode == "silent":
    sys.exit(4)
if mode == "wait":
    while True:
        time.sleep(0.1)
say("imported 1 file, 12.5 MiB, 2c5b9e")
say("  sendme receive " + ticket + "  ")
if mode == "dies":
    time.sleep(0.1)
    sys.exit(1)
say("quist upload 500 1000")
if mode == "receipt":
    say("quist upload 1000 1000")
    say("quist receipt confirmed")
while True:
    time.sleep(0.1)
