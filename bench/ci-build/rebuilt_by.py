#!/usr/bin/env python3
"""Which objects a change to one header rebuilds, from ninja's own record.

    rebuilt_by.py BUILD_DIR HEADER_PATH_PART

Reads `ninja -t deps` of a built tree (nothing is touched or rebuilt) and
prints how many objects list the header among their dependencies, grouped by
the ui library's folder, tests and other targets.
"""

import collections
import subprocess
import sys


def main():
    build, header = sys.argv[1], sys.argv[2]
    record = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    target = None
    rebuilt = []
    for line in record.splitlines():
        if line and not line.startswith(" "):
            target = line.split(":")[0]
        elif target and header in line:
            rebuilt.append(target)
            target = None
    groups = collections.Counter()
    for target in rebuilt:
        if "/tests/" in target or "tests.dir" in target or "_shots" in target:
            groups["tests"] += 1
        elif "ui/CMakeFiles/davud_ui.dir/src/" in target:
            groups["ui/src/" + target.split("davud_ui.dir/src/")[1].split("/")[0]] += 1
        else:
            groups[target.split("/CMakeFiles/")[0]] += 1
    print(f"{len(rebuilt)} objects rebuilt by {header}")
    for group, count in sorted(groups.items()):
        print(f"  {group}: {count}")


if __name__ == "__main__":
    main()
