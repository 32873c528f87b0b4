#!/usr/bin/env python3
"""Thins a drawn line as shapely does: reads "x y" lines from a file, prints
the points that LineString.simplify(1.5, preserve_topology=False) keeps, one
"x y" line each, in order."""
import sys

from shapely.geometry import LineString


def main() -> None:
    with open(sys.argv[1], encoding="ascii") as f:
        points = [tuple(float(v) for v in line.split()) for line in f if line.strip()]
    kept = LineString(points).simplify(1.5, preserve_topology=False)
    for x, y in kept.coords:
        print(f"{x!r} {y!r}")


if __name__ == "__main__":
    main()
