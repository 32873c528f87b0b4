#!/usr/bin/env python3
"""Prints the largest set of ui rooms that reach each other through their code.

The include check holds the headers to the floors; this measure follows the
code as well. A header belongs to the room of the source that implements it
(the source of its own name, else one defining members of a class it
declares; several rooms may share a header), so a header implemented on the top floor carries every includer
up there. A header no source implements stays in its own folder's room.
Arrows run from a file's room to the room of each ui header it includes; the
strongly connected sets of rooms are the loops. With --arrows the arrows
inside the largest loop are listed with the includes that make them.
"""

import argparse
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_includes import (INCLUDE, MEMBER, declared_classes, includes, source_files,  # noqa: E402
                            strongly_connected, ui_room)


def implemented_header(path, headers):
    """The ui header a source implements, as the include check finds it: the
    header of its own name, else the first whose class's members it defines.
    None for a source that implements no header (its first include does not
    make it the header's)."""
    stem = os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding="utf-8", errors="replace") as text:
        lines = text.readlines()
    included = [match.group(2) for line in lines if (match := INCLUDE.match(line)) and match.group(1) == "ui"]
    for header in included:
        if os.path.splitext(os.path.basename(header))[0] == stem:
            return header
    defined = {match.group(1) for line in lines if (match := MEMBER.match(line))}
    return next((header for header in included if defined & declared_classes(os.path.join(headers, header))), None)


def room_graph(root):
    """({room: {room, ...}}, {(from, to): ["file -> header", ...]}) of ui/."""
    ui = os.path.join(root, "ui")
    headers = os.path.join(ui, "include", "davud", "ui")
    sources = os.path.join(ui, "src")
    homes = collections.defaultdict(set)
    for path in source_files(sources):
        if path.endswith(".cpp"):
            room = ui_room(os.path.relpath(path, sources))
            header = implemented_header(path, headers)
            if header:
                homes[header].add(room)
    files = [(path, {ui_room(os.path.relpath(path, sources))}) for path in source_files(sources)]
    for path in source_files(headers):
        relative = os.path.relpath(path, headers)
        files.append((path, homes.get(relative) or {ui_room(relative)}))
    graph, arrows = collections.defaultdict(set), collections.defaultdict(list)
    for path, rooms in files:
        for library, header in includes(path):
            if library != "ui":
                continue
            targets = homes.get(header) or {ui_room(header)}
            for room in rooms:
                graph[room]
                for target in targets - {room}:
                    graph[room].add(target)
                    graph[target]
                    arrows[(room, target)].append(f"{os.path.relpath(path, root)} -> davud/ui/{header}")
    return graph, arrows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--arrows", action="store_true", help="list the arrows inside the largest loop")
    arguments = parser.parse_args()
    graph, arrows = room_graph(os.path.abspath(arguments.root))
    loops = sorted(strongly_connected(sorted(graph), graph), key=lambda loop: (-len(loop), sorted(loop)))
    largest = loops[0] if loops else set()
    print(f"rooms: {len(graph)}; largest loop: {len(largest)} of {len(graph)}")
    for loop in loops:
        print(f"  {len(loop)}: {' '.join(sorted(loop))}")
    if arguments.arrows:
        for (source, target), where in sorted(arrows.items()):
            if source in largest and target in largest:
                print(f"{source} -> {target} ({len(where)})")
                for line in where:
                    print(f"    {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
