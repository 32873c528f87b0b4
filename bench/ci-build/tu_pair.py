#!/usr/bin/env python3
"""Compile times of chosen sources in two trees, interleaved, without ccache.

    bench/ci-build/tu_pair.py BUILD OTHER_TREE SOURCE... [--reps N]

BUILD is a configured build directory of this tree (its compile_commands.json
gives each source's command); OTHER_TREE is a plain copy of another commit
(`git archive REV | tar -x -C DIR`) whose sources are compiled with the same
commands, this tree's paths replaced by its own (generated files still come
from BUILD). Each source is compiled alone, first in the other tree, then in
this one, N times over; a source that one tree lacks is compiled only in the
other. Prints every time, the least of each, their sums and the load average
after each round: compare the least times pair by pair.
"""
import argparse
import json
import os
import shlex
import subprocess
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("other")
    parser.add_argument("sources", nargs="+")
    parser.add_argument("--reps", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    here = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    by_source = {os.path.relpath(e["file"], here): e for e in entries}
    out = tempfile.mkdtemp()
    trees = (("other", os.path.abspath(args.other)), ("this", here))

    def command(source, root):
        text = by_source[source]["command"]
        if root != here:
            text = text.replace(build, "\0").replace(here, root).replace("\0", build)
        words = shlex.split(text)
        words[words.index("-o") + 1] = os.path.join(out, "unit.o")
        return words

    times = {}
    for rep in range(args.reps):
        for source in args.sources:
            for name, root in trees:
                if source not in by_source or not os.path.exists(os.path.join(root, source)):
                    continue
                start = time.monotonic()
                done = subprocess.run(command(source, root), cwd=by_source[source]["directory"],
                                      capture_output=True, text=True)
                if done.returncode:
                    raise SystemExit(f"{name} {source}:\n{done.stderr[:4000]}")
                times.setdefault((name, source), []).append(time.monotonic() - start)
        with open("/proc/loadavg") as f:
            print(f"round {rep + 1}: load average {' '.join(f.read().split()[:3])}", flush=True)
    for source in args.sources:
        for name, _ in trees:
            if (name, source) in times:
                seen = times[(name, source)]
                print(f"{name:5} {source:48} {' '.join(f'{t:5.1f}' for t in seen)}  least {min(seen):5.1f}")
    for name, _ in trees:
        total = sum(min(v) for (n, _), v in times.items() if n == name)
        print(f"{name:5} sum of the least times {total:6.1f} s")


if __name__ == "__main__":
    main()
