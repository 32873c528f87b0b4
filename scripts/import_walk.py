#!/usr/bin/env python3
"""Follows one import's path through the program's own functions under gdb.

Runs a program built with debug information and no optimisation (a Debug
build: every function a call of its own) and, from the first call (or the
--call'th) of the function named by --from on until it returns, records
each of the program's own functions the first time it is entered: its
name, the file that defines it and how deep below --from it was called.
What a newcomer follows when reading the import is told by three figures
over that list in call order:

  steps    the functions entered,
  files    the files they are defined in,
  returns  the steps that go back to a file the walk had already left.

The figures are given for every one of the program's functions; for the
functions of the libraries an import is written in (--within, the engine's
and the audio library's by default), where a reader follows its order; and
for those of them written in source files, as a reader opens them (leaving
out what headers define: records' constructors, accessors).

Example, the import of a stereo WAV by the import stream tests (its
second import, which takes the record the first made, is --call 2; the
FLAC at 44.1 kHz converted on its way, --call 21), from a Debug build:

  cmake -S . -B build/trace -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON
  cmake --build build/trace -j 4 --target davud_engine_tests
  scripts/import_walk.py build/trace/libs/engine/davud_engine_tests -- \\
      --gtest_filter=ImportStream.CachedAudioIsWhatAWholeDecodeGives
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The gdb side: a breakpoint at the entry of every function of the program's
# own namespaces, each disabled once it fired, so that loops over blocks and
# samples cost one stop per function.
GDB_SIDE = r'''
import gdb, json

FROM = {from_name!r}
OUT = {out!r}
seen = []
placed = {{}}  # each breakpoint by its address

def depth_below_from(frame):
    depth = 0
    while frame is not None:
        name = frame.name() or ""
        if name.startswith(FROM + "(") or name == FROM:
            return depth
        depth += 1
        frame = frame.older()
    return -1

def entered():
    frame = gdb.selected_frame()
    placed[frame.pc()].enabled = False
    sal = frame.find_sal()
    name = frame.name() or "?"
    path = sal.symtab.fullname() if sal.symtab is not None else ""
    seen.append({{"function": name, "file": path, "depth": depth_below_from(frame)}})

class Done(gdb.FinishBreakpoint):
    def stop(self):
        with open(OUT, "w") as out:
            json.dump(seen, out)
        gdb.post_event(lambda: gdb.execute("kill"))
        return True
    def out_of_scope(self):
        with open(OUT, "w") as out:
            json.dump(seen, out)

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set print thread-events off")
# Kept in the program between stops: with thousands of breakpoints, taking
# them all out and putting them back at each stop would cost more than the walk.
gdb.execute("set breakpoint always-inserted on")
start = gdb.Breakpoint(FROM, internal=True)
start.ignore_count = {call} - 1
gdb.execute("run", to_string=True)
start.enabled = False
# The addresses are the file's: moved by where the program was loaded, told by main's.
shift = int(gdb.parse_and_eval("(long)&main")) - {main_at}
with open({addresses!r}) as listed:
    for address in listed.read().split():
        at = int(address, 16) + shift
        point = gdb.Breakpoint("*0x%x" % at)
        placed[at] = point
        point.silent = True
        point.commands = "python entered()\ncontinue"
Done(gdb.newest_frame(), internal=True)
gdb.execute("continue")
'''


# The program's namespaces but those no import reaches (commands, plug-ins,
# video, MIDI, the mixer, the guard): gdb's cost of setting breakpoints
# grows with the square of their number.
WATCHED = (r"^davud_(?!engine::(cmd|edit|autosave|score)\b|json|dsp::plugins|video|vst3_host|media|midi|"
           r"plugin_guard|mix\b|mix::|time|model::(mixer|automation|markers)\b)")


def own_functions(binary, pattern):
    """The entry addresses of the program's functions whose names match
    `pattern` (by the symbol table: setting breakpoints by address costs gdb
    no search of its own)."""
    listed = subprocess.run(["nm", "-C", "--defined-only", binary], capture_output=True, text=True, check=True)
    wanted = re.compile(pattern)
    addresses, main_at = set(), None
    for line in listed.stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("t", "T", "W") and wanted.search(parts[2]):
            addresses.add("0x" + parts[0])
        if len(parts) == 3 and parts[2] == "main":
            main_at = int(parts[0], 16)
    return sorted(addresses), main_at


def walk(binary, arguments, from_name, pattern, call=1):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "walk.json")
        script = os.path.join(scratch, "walk.py")
        addresses = os.path.join(scratch, "addresses")
        functions, main_at = own_functions(binary, pattern)
        with open(addresses, "w") as listed:
            listed.write("\n".join(functions))
        with open(script, "w") as side:
            side.write(GDB_SIDE.format(from_name=from_name, out=out, addresses=addresses, main_at=main_at,
                                       call=call))
        ran = subprocess.run(["gdb", "-nx", "-batch", "-x", script, "--args", binary] + arguments,
                             capture_output=True, text=True, check=False)
        if not os.path.exists(out):
            sys.stderr.write(ran.stdout[-4000:] + ran.stderr[-4000:])
            sys.exit("gdb recorded nothing: is %s built with debug information, and does it call %s?"
                     % (binary, from_name))
        with open(out) as recorded:
            return json.load(recorded)


def own_file(path):
    """The file's path inside the repository, or None for another's (a
    test's, a library's we did not write)."""
    if not path.startswith(REPO + os.sep):
        return None
    inside = os.path.relpath(path, REPO)
    if "/tests/" in "/" + inside or inside.startswith("build" + os.sep):
        return None
    return inside


def figures(entries):
    files, left, returns, last = set(), set(), 0, None
    for entry in entries:
        path = entry["file"]
        if path != last:
            if path in left:
                returns += 1
            if last is not None:
                left.add(last)
            last = path
        files.add(path)
    return len(entries), len(files), returns


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("arguments", nargs="*", help="the program's own arguments, after --")
    parser.add_argument("--from", dest="from_name", default="davud_engine::io::import::decode_import")
    parser.add_argument("--call", type=int, default=1, help="which call of --from is followed: the first by default")
    parser.add_argument("--pattern", default=WATCHED, help="the functions watched: a pattern their names match")
    parser.add_argument("--within", action="append", default=None,
                        help="a folder the reader's walk keeps to (again for more); libs/engine and libs/audio-io")
    parser.add_argument("--list", action="store_true", help="print the walk, one function a line")
    options = parser.parse_args()
    within = options.within or ["libs/engine", "libs/audio-io"]

    entries = []
    for entry in walk(options.binary, options.arguments, options.from_name, options.pattern, options.call):
        inside = own_file(entry["file"])
        if inside is not None:
            entries.append(dict(entry, file=inside))
    reader = [e for e in entries if any(e["file"].startswith(folder + os.sep) for folder in within)]
    sources = [e for e in reader if e["file"].endswith(".cpp")]

    if options.list:
        for entry in reader:
            name = entry["function"].replace("(anonymous namespace)", "{anonymous}").split("(")[0]
            print("%3d  %-55s %s" % (entry["depth"], entry["file"], name))
    print("%-34s %6s %6s %8s" % ("", "steps", "files", "returns"))
    print("%-34s %6d %6d %8d" % (("every function of the program",) + figures(entries)))
    print("%-34s %6d %6d %8d" % (("within " + ", ".join(within),) + figures(reader)))
    print("%-34s %6d %6d %8d" % (("  their source files only",) + figures(sources)))


if __name__ == "__main__":
    main()
