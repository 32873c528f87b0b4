#!/usr/bin/env python3
"""Thins drawn lines as shapely does: reads strokes from a file, "x y" lines
each, strokes parted by an empty line; prints, stroke by stroke, the points
that LineString.simplify(1.5, preserve_topology=False) keeps, one "x y" line
each, in order, and "end" after each stroke's."""
import sys

from shapely.geometry import LineString


def main() -> None:
    with open(sys.argv[1], encoding="ascii") as f:
        strokes = [[tuple(float(v) for v in line.split()) for line in block.splitlines() if line.strip()]
                   for block in f.read().split("\n\n") if block.strip()]
    for points in strokes:
        kept = LineString(points).simplify(1.5, preserve_topology=False)
        for x, y in kept.coords:
            print(f"{x!r} {y!r}")
        print("end")


if __name__ == "__main__":
    main()
