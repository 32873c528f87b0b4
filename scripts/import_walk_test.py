#!/usr/bin/env python3
"""The import walk's figures over small walks whose steps, files and returns
are known: a step back into the file just left counts, one that stays in
its file does not, nor the first entry of a file."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from import_walk import figures  # noqa: E402


def walk(*files):
    return [{"function": "f%d" % n, "file": path, "depth": 0} for n, path in enumerate(files)]


class Figures(unittest.TestCase):
    def test_steps_files_and_returns(self):
        cases = [
            ("nothing walked", walk(), (0, 0, 0)),
            ("one file throughout", walk("a", "a", "a"), (3, 1, 0)),
            ("down a line of files", walk("a", "b", "c"), (3, 3, 0)),
            ("back to the caller once", walk("a", "b", "a"), (3, 2, 1)),
            ("steps within a file are no return", walk("a", "b", "b", "a", "a"), (5, 2, 1)),
            ("a bounce between two files", walk("a", "b", "a", "b", "a"), (5, 2, 3)),
            ("back past a file in between", walk("a", "b", "c", "b", "a"), (5, 3, 2)),
        ]
        for name, entries, want in cases:
            with self.subTest(name):
                self.assertEqual(figures(entries), want)


if __name__ == "__main__":
    unittest.main()
