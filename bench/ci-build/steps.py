#!/usr/bin/env python3
"""Step seconds of one build, by part, from ninja's log.

    bench/ci-build/steps.py build/ci/.ninja_log [other/.ninja_log]

Each compile or link step counts its own wall time, as ninja noted it, so the
sums show where a build spends its compiler runs whatever the job count.
With two logs the second column is the second build and the third the change.
"""
import re
import sys


def part(output):
    target = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    name = target.group(1) if target else output.rsplit("/", 1)[-1]
    if "/fuzz/" in output or "_fuzz" in name:
        return "fuzz targets and their instrumented libraries"
    if output.startswith("plugins/") or name.startswith("davud_juce"):
        return "JUCE and the plug-ins"
    for lib in ("ui", "engine"):
        if name == f"davud_{lib}":
            return f"{lib} library"
        if name == f"davud_{lib}_tests":
            return f"{lib} tests"
    if name == "davud_studio_tests":
        return "program tests"
    if name.endswith("_tests") or name.endswith("_shots") or "/tests/" in output:
        return "other tests"
    if not target:
        return "links and other steps"
    return "other libraries and the program"


def steps(path):
    sums = {}
    latest = {}
    for line in open(path):
        if line.startswith("#"):
            continue
        start, end, _, output, _ = line.rstrip("\n").split("\t")
        latest[output] = (int(end) - int(start)) / 1000.0  # a step run again counts once
    for output, seconds in latest.items():
        key = part(output)
        sums[key] = sums.get(key, 0.0) + seconds
    return sums


def main(paths):
    runs = [steps(p) for p in paths]
    keys = sorted({k for r in runs for k in r}, key=lambda k: -runs[0].get(k, 0.0))
    head = "| part | " + " | ".join(paths) + (" | change |" if len(runs) == 2 else " |")
    print(head)
    print("|---" * (head.count("|") - 1) + "|")
    for key in keys + ["total"]:
        values = [sum(r.values()) if key == "total" else r.get(key, 0.0) for r in runs]
        cells = [f"{v:,.0f}" for v in values]
        if len(values) == 2 and values[0]:
            cells.append(f"{(values[1] - values[0]) / values[0] * 100:+.0f} %")
        print(f"| {key} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(sys.argv[1:])
