#!/usr/bin/env python3
"""CPU seconds of a ctest run, by test program, and the costliest tests.

    bench/ci-build/test_cpu.py LOG [--top N]

LOG holds the lines test_cpu_preload.c wrote: pid, parent pid, own CPU
seconds, waited-for children's CPU seconds, command line. A test is a
process ctest started; it counts its own and its children's seconds.
"""
import argparse
import re


def read(path):
    rows = []
    for line in open(path, errors="replace"):
        parts = line.rstrip("\n").split(" ", 4)
        try:
            rows.append((int(parts[0]), int(parts[1]), float(parts[2]), float(parts[3]), parts[4].strip()))
        except (IndexError, ValueError):
            continue  # a command line that held a line break
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--top", type=int, default=30)
    args = parser.parse_args()
    rows = read(args.log)
    ctests = [r for r in rows if r[4].split(" ", 1)[0].endswith("ctest")]
    if not ctests:
        raise SystemExit("no ctest process in " + args.log)
    ctest = ctests[-1]
    children = [r for r in rows if r[1] == ctest[0]]
    # Test programs whose tests are discovered when ctest runs list them first.
    listings = [r for r in children if "--gtest_list_tests" in r[4]]
    tests = [r for r in children if "--gtest_list_tests" not in r[4]]
    print(f"ctest itself {ctest[2]:.0f} CPU s; its children {ctest[3]:.0f} CPU s: "
          f"{sum(r[2] + r[3] for r in tests):.0f} in {len(tests)} test processes that recorded, "
          f"{sum(r[2] + r[3] for r in listings):.1f} in {len(listings)} test listings")
    by_program = {}
    for r in tests:
        program = r[4].split(" ", 1)[0].rsplit("/", 1)[-1]
        total, count = by_program.get(program, (0.0, 0))
        by_program[program] = (total + r[2] + r[3], count + 1)
    print("\n| test program | tests | CPU s |\n|---|---|---|")
    for program, (total, count) in sorted(by_program.items(), key=lambda kv: -kv[1][0]):
        print(f"| {program} | {count} | {total:.1f} |")
    print(f"\n| test | CPU s |\n|---|---|")
    for r in sorted(tests, key=lambda r: -(r[2] + r[3]))[: args.top]:
        name = re.search(r"--gtest_filter=(\S+)", r[4])
        print(f"| {name.group(1) if name else r[4][:80]} | {r[2] + r[3]:.1f} |")


if __name__ == "__main__":
    main()
