#!/usr/bin/env python3
"""Reads ui.json text with python's own JSON module, keeping the members in
their order, and dumps it again: the dump must equal the text byte for byte
and hold 88 keys."""
import collections
import json
import sys

ok = True
for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    value = json.loads(text, object_pairs_hook=collections.OrderedDict)
    again = json.dumps(value, indent=2, ensure_ascii=False)
    if again != text:
        print(f"{path}: python's re-dump differs from the text", file=sys.stderr)
        ok = False
    if len(value) != 88:
        print(f"{path}: {len(value)} keys, not 88", file=sys.stderr)
        ok = False
sys.exit(0 if ok else 1)
