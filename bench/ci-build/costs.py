#!/usr/bin/env python3
"""The seed of ctest's test costs that scripts/test starts a new build with.

    bench/ci-build/costs.py build/ci/Testing/Temporary/CTestCostData.txt > .ci/test-costs.txt

ctest starts the tests it knows to be long first, from the seconds it noted
in a build's Testing/Temporary/CTestCostData.txt; a fresh clone has none and
would start them in the order they are listed, so the longest could start
last and run on alone. The seed keeps the tests of at least a second of a
measured run (best on the two cores CI has); a test missing from it counts
as short. Runs slowed by something outside the test (given with --skip) are
left out.
"""
import argparse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cost_data")
    parser.add_argument("--skip", action="append", default=[], help="a test whose noted time is not its own")
    parser.add_argument("--min", type=float, default=1.0, help="seconds a kept test takes at least")
    args = parser.parse_args()
    rows = []
    for line in open(args.cost_data):
        if line.startswith("---"):
            break  # the failed tests follow; a seed lists none
        fields = line.split()
        if len(fields) != 3 or fields[0] in args.skip:
            continue
        seconds = float(fields[2])
        if seconds >= args.min:
            rows.append((seconds, fields[0]))
    for seconds, name in sorted(rows, reverse=True):
        print(f"{name} 1 {seconds:.2f}")
    print("---")


if __name__ == "__main__":
    main()
