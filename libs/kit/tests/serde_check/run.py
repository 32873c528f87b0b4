#!/usr/bin/env python3
"""Builds the serde_json harness offline from the Debian crate registry, reads
the payload corpus with it and with the docking readers, and fails on every
line where the two differ.

A corpus line may carry a third column that documents a known difference:
"part: <text>" where Debian's serde (1.0.152) gives another message than the
rule the readers follow, "keep: <text>" where that serde formats a value
differently from later serde releases. Such a line passes when the readers
print exactly that text.

usage: run.py <probe> <corpus> <work dir>
"""

import os
import shutil
import subprocess
import sys

REGISTRY = "/usr/share/cargo/registry"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    probe, corpus, work = sys.argv[1:4]
    here = os.path.dirname(os.path.abspath(__file__))
    cargo = shutil.which("cargo", path="/usr/bin")
    rustc = shutil.which("rustc", path="/usr/bin")
    if not cargo or not rustc:
        fail("rustc and cargo are needed to judge the docking readers against serde_json: "
             "apt-get install rustc cargo librust-serde-json-dev librust-serde-derive-dev")
    for crate in ("serde_json-", "serde_derive-"):
        if not os.path.isdir(REGISTRY) or not any(n.startswith(crate) for n in os.listdir(REGISTRY)):
            fail(crate.rstrip("-") + " is missing from " + REGISTRY +
                 ": apt-get install librust-serde-json-dev librust-serde-derive-dev")

    cargo_home = os.path.join(work, "cargo-home")
    os.makedirs(cargo_home, exist_ok=True)
    with open(os.path.join(cargo_home, "config.toml"), "w") as config:
        config.write('[source.crates-io]\nreplace-with = "debian"\n'
                     '[source.debian]\ndirectory = "%s"\n[net]\noffline = true\n' % REGISTRY)
    env = dict(os.environ, CARGO_HOME=cargo_home, RUSTC=rustc)
    env.pop("RUSTUP_TOOLCHAIN", None)
    # The crate is built from a copy, so that Cargo.lock lands in the build tree.
    crate = os.path.join(work, "crate")
    os.makedirs(os.path.join(crate, "src"), exist_ok=True)
    for name in ("Cargo.toml", os.path.join("src", "main.rs")):
        shutil.copyfile(os.path.join(here, name), os.path.join(crate, name))
    target = os.path.join(work, "target")
    built = subprocess.run([cargo, "build", "--offline", "--quiet", "-j2", "--manifest-path",
                            os.path.join(crate, "Cargo.toml"), "--target-dir", target],
                           env=env, capture_output=True, text=True)
    if built.returncode != 0:
        fail("the serde_json harness does not build:\n" + built.stderr)

    with open(corpus) as source:
        lines = [line.rstrip("\n") for line in source if line.strip()]
    text = "\n".join(lines) + "\n"
    serde = subprocess.run([os.path.join(target, "debug", "docking-serde-check")], input=text,
                           capture_output=True, text=True, check=True).stdout.splitlines()
    ours = subprocess.run([probe, corpus], capture_output=True, text=True, check=True).stdout.splitlines()
    if len(serde) != len(lines) or len(ours) != len(lines):
        fail("expected %d verdicts, serde gave %d, the readers %d" % (len(lines), len(serde), len(ours)))

    wrong = []
    noted = 0
    for number, (line, theirs, mine) in enumerate(zip(lines, serde, ours), 1):
        columns = line.split("\t")
        if len(columns) > 2:
            note = columns[2]
            kind, _, expected = note.partition(": ")
            if kind not in ("part", "keep"):
                wrong.append("line %d: unknown note %r" % (number, note))
            elif mine != "error: " + expected:
                wrong.append("line %d: %s\n  readers: %s\n  noted:   %s" % (number, columns[1], mine, expected))
            noted += 1
            continue
        if theirs != mine:
            wrong.append("line %d: %s\n  serde:   %s\n  readers: %s" % (number, columns[1], theirs, mine))
    if wrong:
        fail("%d of %d cases differ:\n%s" % (len(wrong), len(lines), "\n".join(wrong)))
    print("%d cases agree with serde_json (%d noted differences hold)" % (len(lines), noted))


if __name__ == "__main__":
    main()
