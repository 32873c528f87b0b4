#!/usr/bin/env python3
"""The seed of ctest's test costs that scripts/test starts a new build with.

    bench/ci-build/costs.py RUN > .ci/test-costs.txt
    bench/ci-build/costs.py --missing-from .ci/test-costs.txt RUN

ctest starts the tests it knows to be long first, from the seconds it noted
in a build's Testing/Temporary/CTestCostData.txt; a fresh clone has none and
would start them in the order they are listed, so the longest could start
last and run on alone. The seed keeps the tests of at least a second of a
measured run (best on the two cores CI has); a test missing from it counts
as short. Runs slowed by something outside the test (given with --skip) are
left out.

RUN is the JUnit file of one measured run (ctest --output-junit), whose
seconds are that run's own, or a build's CTestCostData.txt, whose seconds
ctest averages over the runs it saw (the JACK tests' there start from the
cost their lock gives them, not from anything measured).

With --missing-from, the tests of the run that took at least --min seconds
and that the seed does not list are printed instead, one a line: a seed
that misses a long test lets it start late and hold the run's end.
"""
import argparse
import xml.etree.ElementTree as ElementTree


def junit_seconds(path):
    return [(case.get("name"), float(case.get("time", "0"))) for case in ElementTree.parse(path).iter("testcase")]


def cost_data_seconds(path):
    rows = []
    for line in open(path):
        if line.startswith("---"):
            break  # the failed tests follow; a seed lists none
        fields = line.split()
        if len(fields) == 3:
            rows.append((fields[0], float(fields[2])))
    return rows


def seed_names(path):
    return {name for name, _ in cost_data_seconds(path)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run", help="a JUnit file of ctest's or a CTestCostData.txt")
    parser.add_argument("--skip", action="append", default=[], help="a test whose noted time is not its own")
    parser.add_argument("--min", type=float, default=1.0, help="seconds a kept test takes at least")
    parser.add_argument("--missing-from", help="a seed: print the run's long tests it does not list")
    args = parser.parse_args()
    seconds = junit_seconds(args.run) if args.run.endswith(".xml") else cost_data_seconds(args.run)
    rows = [(s, name) for name, s in seconds if s >= args.min and name not in args.skip]
    if args.missing_from:
        listed = seed_names(args.missing_from)
        for s, name in sorted(rows, reverse=True):
            if name not in listed:
                print(f"{name} ({s:.0f} s)")
        return
    for s, name in sorted(rows, reverse=True):
        print(f"{name} 1 {s:.2f}")
    print("---")


if __name__ == "__main__":
    main()
