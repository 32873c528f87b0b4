#!/usr/bin/env python3
"""Test seconds of one ctest run, by test program, and the longest tests.

    bench/ci-build/tests.py build/ci/Testing/Temporary/LastTest.log [--top N]

Each test counts its own wall time as ctest noted it; with several tests at
once the sum is more than the run took. It shows where a test phase spends
its time and which tests should start first (see bench/ci-build/costs.py).
"""
import argparse
import re


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--top", type=int, default=15)
    args = parser.parse_args()
    tests = []
    name = program = None
    for line in open(args.log, errors="replace"):
        if m := re.match(r"^\d+/\d+ Test: (.+)$", line):
            name = m.group(1).strip()
        elif m := re.match(r'^Command: "([^"]+)"', line):
            program = m.group(1).rsplit("/", 1)[-1]
        elif m := re.match(r"^Test time = +([0-9.]+) sec", line):
            tests.append((float(m.group(1)), name, program))
    by_program = {}
    for seconds, _, program in tests:
        total, count = by_program.get(program, (0.0, 0))
        by_program[program] = (total + seconds, count + 1)
    print("| test program | tests | seconds |")
    print("|---|---|---|")
    for program, (total, count) in sorted(by_program.items(), key=lambda kv: -kv[1][0])[: args.top]:
        print(f"| {program} | {count:,} | {total:,.0f} |")
    print(f"| all | {len(tests):,} | {sum(t[0] for t in tests):,.0f} |")
    print()
    print("| longest tests | seconds |")
    print("|---|---|")
    for seconds, name, _ in sorted(tests, reverse=True)[: args.top]:
        print(f"| {name} | {seconds:,.1f} |")


if __name__ == "__main__":
    main()
