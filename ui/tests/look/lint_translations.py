#!/usr/bin/env python3
"""Checks the translation table: header line, eight non-empty cells a row,
unique English texts, and the same placeholders (%X) in every translation."""
import re
import sys
from collections import Counter

HEADER = "# English\tPortuguês\tEspañol\tDeutsch\t中文\t日本語\tFrançais\tРусский"
PLACEHOLDER = re.compile(r"%[A-Z]")


def lint(text):
    problems = []
    if not text.endswith("\n"):
        problems.append("the last line has no line feed")
    lines = text.split("\n")[:-1]
    if not lines or lines[0] != HEADER:
        problems.append("the first line does not name the eight columns")
    seen = set()
    for number, line in enumerate(lines[1:], start=2):
        if "\r" in line:
            problems.append(f"line {number}: carriage return")
        cells = line.split("\t")
        if len(cells) != 8:
            problems.append(f"line {number}: {len(cells)} cells")
            continue
        if any(cell == "" for cell in cells):
            problems.append(f"line {number}: empty cell")
        english = cells[0]
        if english in seen:
            problems.append(f"line {number}: {english!r} occurs twice")
        seen.add(english)
        wanted = Counter(PLACEHOLDER.findall(english))
        for column, cell in enumerate(cells[1:], start=2):
            if Counter(PLACEHOLDER.findall(cell)) != wanted:
                problems.append(f"line {number} column {column}: placeholders differ from {english!r}")
    return problems


def self_check():
    """The lint must refuse each kind of broken row."""
    good = HEADER + "\n" + "\t".join(["%N files"] + ["%N x"] * 7) + "\n"
    assert lint(good) == [], lint(good)
    broken = {
        "cells": HEADER + "\nA\tB\n",
        "empty": HEADER + "\n" + "\t".join(["A", ""] + ["x"] * 6) + "\n",
        "twice": HEADER + "\n" + ("\t".join(["A"] + ["x"] * 7) + "\n") * 2,
        "placeholders": HEADER + "\n" + "\t".join(["%N files"] + ["%T x"] + ["%N x"] * 6) + "\n",
        "header": "# English\n",
        "line feed": HEADER,
    }
    for name, text in broken.items():
        assert lint(text), f"lint accepted a table with bad {name}"


if __name__ == "__main__":
    self_check()
    with open(sys.argv[1], encoding="utf-8") as table:
        problems = lint(table.read())
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)
