#!/usr/bin/env python3
"""Fails when an include runs against the floors of the code.

ui/: every file belongs to a room, its folder under ui/include/davud/ui/ or
ui/src/ (a file at the top of those folders is a room of its own, named by
its stem). ui/README.md lists the floors bottom to top, one table row each;
a file may include headers of its own room and of rooms on lower floors,
never of a room beside it on its floor or above it. Each room's folder says
its floor in its README.md, as the table does. A source that implements a
header of another room (the header of its own name, the header whose class's
members it defines, the header whose free function it defines, else its
first include) is judged on that header's floor: code of a lower floor may
not reach up by living in a higher folder. Only the sources ui/README.md names on its line "Composition root:"
are judged by their folder alone; they wire the features together, and
must be sources of the top floor.

libs/engine/: its README.md lists its floors the same way, a room being a
folder under include/davud/engine/ and src/ (`./` is the top of both); a
room may join several folders ("`./` + `cmd/` + `io/`"), which then include
each other freely. Every folder of the engine must stand on a floor.

Libraries (libs/*, ui/, the program's own library): each is known by the
folder of its headers (davud/audio-io/ belongs to davud_audio_io). The arrows
between them must not close a loop, and with --links (the list CMake writes
at configure time) a library may include only the libraries its CMake target
links. A library's private headers (outside its include/ folder) are its
own: another library reaching one by a relative path is refused, and a
relative include of another library counts as an arrow like any other.

Every offending include is printed as "file -> header" with the reason, and
the exit status is 1 when there is one.
"""

import argparse
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]davud/([^/">]+)/([^">]+)[">]')
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(folder):
    for base, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith((".h", ".hpp", ".cpp", ".inc")):
                yield os.path.join(base, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            match = INCLUDE.match(line)
            if match:
                yield match.group(1), match.group(2)


def ui_room(relative):
    """The room of a path under ui/include/davud/ui/ or ui/src/."""
    parts = relative.split("/")
    return parts[0] if len(parts) > 1 else os.path.splitext(parts[0])[0]


CLASS = re.compile(r"^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\b(?![^;{]*;)")
MEMBER = re.compile(r"^[A-Za-z_][\w:<>,\s\*&]*?\b(\w+)::~?\w+\s*\(")


def declared_classes(header_path):
    """The classes and structs a header defines (not those it only names)."""
    if not os.path.isfile(header_path):
        return set()
    with open(header_path, encoding="utf-8", errors="replace") as text:
        return {match.group(1) for line in text if (match := CLASS.match(line))}


NAMESPACE = re.compile(r"^\s*(?:inline\s+)?namespace\s*([\w:]*)\s*\{")
USING_NAMESPACE = re.compile(r"^\s*using\s+namespace\s+([\w:]+)\s*;")
# A line that holds only a return type, its function's name on the next line.
RETURN_TYPE = re.compile(r"^\s*(?!return\b|using\b|typedef\b|template\b|public\b|private\b|protected\b|namespace\b)"
                         r"(?:(?:static|inline|constexpr|extern|\[\[\w+\]\])\s+)*[A-Za-z_][\w:<>,\s\*&]*[\w>\*&]\s*$")
FUNCTION = re.compile(r"^\s*(?!return\b|using\b|typedef\b|friend\b|if\b|for\b|while\b|switch\b|case\b|"
                      r"else\b|do\b|static_assert\b|delete\b|new\b|throw\b|co_return\b|template\b)"
                      r"[A-Za-z_][\w:<>,\s\*&\[\]]*?[\s\*&>]((?:\w+::)*)(~?\w+)\s*\(")


def strip_text(line):
    """The line without its comment and the contents of its strings and characters."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])*'", "''", line)
    return line.split("//", 1)[0]


def free_functions(lines):
    """The namespace-qualified names of the functions a file declares or
    defines at namespace scope ("app::widgets::exact_pick"): not members,
    not those of a class body or a function body, nor of an anonymous
    namespace (those are the file's own). A return type may stand on a line
    of its own above the name, and a name qualified only in part counts
    for every namespace a `using namespace` before it opened."""
    names, scopes, commented = set(), [], False
    used, held = [], ""
    for raw in lines:
        line = strip_text(raw)
        if commented:
            if "*/" not in line:
                continue
            line, commented = line.split("*/", 1)[1], False
        if "/*" in line:
            line, rest = line.split("/*", 1)
            commented = "*/" not in rest
        if line.lstrip().startswith("#"):
            continue
        at_namespace = all(scope is not None for scope in scopes)
        opened = NAMESPACE.match(line)
        if opened:
            scopes.append(opened.group(1) if opened.group(1) else "")
            line, held = line[opened.end():], ""
        elif at_namespace and (directive := USING_NAMESPACE.match(line)):
            used.append(directive.group(1).lstrip(":"))
            held = ""
        elif at_namespace and "=" not in line.split("(", 1)[0]:
            match = FUNCTION.match(held + " " + line) if held else FUNCTION.match(line)
            if match and "" not in scopes:
                enclosing = [scope for scope in scopes if scope]
                qualifier = match.group(1).split("::")[:-1]
                names.add("::".join(enclosing + qualifier + [match.group(2)]))
                if qualifier:
                    for space in used:
                        names.add("::".join([space] + qualifier + [match.group(2)]))
            held = line.strip() if not match and RETURN_TYPE.match(line) else ""
        for char in line:
            if char == "{":
                scopes.append(None)
            elif char == "}" and scopes:
                scopes.pop()
    return names


def declared_functions(header_path):
    """The free functions a header declares, namespace-qualified."""
    if not os.path.isfile(header_path):
        return set()
    with open(header_path, encoding="utf-8", errors="replace") as text:
        return free_functions(text.readlines())


def implemented_header(path, headers):
    """The ui header a source implements: the one of its own name, else the
    one whose class's members it defines, else the one whose free function
    it defines, else its first include when that is a ui header. Where the header stands among the includes does not matter: a
    standard header included first hides nothing."""
    stem = os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding="utf-8", errors="replace") as text:
        lines = text.readlines()
    first, ui_headers = None, []
    for line in lines:
        if not re.match(r"\s*#\s*include\b", line):
            continue
        match = INCLUDE.match(line)
        header = match.group(2) if match and match.group(1) == "ui" else None
        if first is None:
            first = header or ""
        if header:
            ui_headers.append(header)
    for header in ui_headers:
        if os.path.splitext(os.path.basename(header))[0] == stem:
            return header
    defined = {match.group(1) for line in lines if (match := MEMBER.match(line))}
    for header in ui_headers:
        if defined & declared_classes(os.path.join(headers, header)):
            return header
    # A free function of another room's header, defined here, is that room's code.
    functions = free_functions(lines)
    for header in ui_headers:
        if functions & declared_functions(os.path.join(headers, header)):
            return header
    return first or None


def composition_root(readme):
    """The sources (paths under ui/) named on the README's "Composition root:" line."""
    with open(readme, encoding="utf-8") as text:
        for line in text:
            if line.startswith("Composition root:"):
                return set(re.findall(r"`([^`]+)`", line))
    return set()


def read_layers(readme, joined=False):
    """(layer name, rooms) bottom to top from the README's layer table. With
    `joined`, the rooms of a cell are separated by commas and a room is the
    list of its folders ("`./` + `cmd/`"); otherwise every name is a room."""
    layers = []
    in_table = False
    with open(readme, encoding="utf-8") as text:
        for line in text:
            if line.startswith("<!-- layers -->"):
                in_table = True
                continue
            if line.startswith("<!-- /layers -->"):
                break
            if not in_table or not line.startswith("|"):
                continue
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if len(cells) < 2 or cells[0] in ("layer", "") or set(cells[0]) <= {"-", ":"}:
                continue
            if joined:
                rooms = [[name.rstrip("/") or "." for name in re.findall(r"`([^`]+)`", piece)]
                         for piece in cells[1].split(",")]
                layers.append((cells[0], [room for room in rooms if room]))
                continue
            rooms = re.findall(r"`([^`]+)`", cells[1])
            layers.append((cells[0], [room.rstrip("/") for room in rooms]))
    return layers


def check_room_notes(root, layers, headers, sources):
    """Every folder of a room says its floor in a README.md, as the table does."""
    problems = []
    for name, rooms in layers:
        for room in rooms:
            folders = [os.path.join(base, room) for base in (sources, headers)]
            folders = [folder for folder in folders if os.path.isdir(folder)]
            if not folders:
                continue
            notes = [os.path.join(folder, "README.md") for folder in folders]
            said = None
            for note in notes:
                if os.path.exists(note):
                    with open(note, encoding="utf-8") as text:
                        match = re.search(r"Floor '([^']+)' of ui/", text.read())
                    said = match.group(1) if match else ""
                    break
            if said is None:
                problems.append(f"{os.path.relpath(notes[0], root)}: missing; the room {room} must say its floor")
            elif said != name:
                problems.append(f"{os.path.relpath(note, root)}: says the floor '{said}', ui/README.md puts {room} on '{name}'")
    return problems


def check_ui(root):
    ui = os.path.join(root, "ui")
    layers = read_layers(os.path.join(ui, "README.md"))
    if not layers:
        return ["ui/README.md: no layer table between <!-- layers --> and <!-- /layers -->"]
    level = {}
    problems = []
    for index, (name, rooms) in enumerate(layers):
        for room in rooms:
            if room in level:
                problems.append(f"ui/README.md: room {room} is listed in two layers")
            level[room] = index
    headers = os.path.join(ui, "include", "davud", "ui")
    sources = os.path.join(ui, "src")
    problems += check_room_notes(root, layers, headers, sources)
    root_sources = composition_root(os.path.join(ui, "README.md"))
    for name in sorted(root_sources):
        if not os.path.exists(os.path.join(ui, name)):
            problems.append(f"ui/README.md: the composition root names {name}, which does not exist")
        elif not name.startswith("src/") or level.get(ui_room(name[len("src/"):])) != len(layers) - 1:
            # One root, on the top floor: a lower room cannot declare its way up.
            problems.append(f"ui/README.md: the composition root names {name}, which is not a source of the top floor")
    seen = set()
    for base in (headers, sources):
        for path in source_files(base):
            room = ui_room(os.path.relpath(path, base))
            shown = os.path.relpath(path, root)
            if room not in level:
                if room not in seen:
                    problems.append(f"{shown}: room {room} is in no layer of ui/README.md")
                    seen.add(room)
                continue
            implemented = implemented_header(path, headers) if path.endswith(".cpp") else None
            if implemented and os.path.relpath(path, ui) not in root_sources:
                home = ui_room(implemented)
                if home in level and home != room:
                    # Judged where its header stands: an include of its own
                    # folder's room counts like any other.
                    shown = f"{shown} (implementing davud/ui/{implemented})"
                    room = home
            for library, header in includes(path):
                if library != "ui":
                    continue
                target = ui_room(header)
                if target == room:
                    continue
                if target not in level:
                    problems.append(f"{shown} -> davud/ui/{header}: room {target} is in no layer")
                    continue
                problem = floor_problem(shown, f"davud/ui/{header}", room, target, layers, level)
                if problem:
                    problems.append(problem)
    return problems


def floor_problem(shown, header, room, target, layers, level, names=None):
    """Why an include of room `target` from room `room` runs against the
    floors, or None when it points down (or stays in its room)."""
    if target == room:
        return None
    name = names or {}
    mine, theirs = name.get(room, room), name.get(target, target)
    if level[target] == level[room]:
        return f"{shown} -> {header}: {mine} and {theirs} stand side by side in the layer '{layers[level[room]][0]}'"
    if level[target] > level[room]:
        return (f"{shown} -> {header}: {mine} ('{layers[level[room]][0]}') includes "
                f"{theirs}, a higher layer ('{layers[level[target]][0]}')")
    return None


def engine_includes(path, base, relative):
    """The engine headers a file includes, as paths under include/davud/engine/
    or src/: <davud/engine/...> and "..." relative to the file when it exists."""
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            match = INCLUDE.match(line)
            if match:
                if match.group(1) == "engine":
                    yield match.group(2), f"davud/engine/{match.group(2)}"
                continue
            match = LOCAL_INCLUDE.match(line)
            if match:
                target = os.path.normpath(os.path.join(os.path.dirname(relative), match.group(1)))
                if os.path.exists(os.path.join(base, target)):
                    yield target, match.group(1)


def check_engine(root):
    """The engine's folders hold to the floors of libs/engine/README.md."""
    engine = os.path.join(root, "libs", "engine")
    readme = os.path.join(engine, "README.md")
    if not os.path.exists(readme):
        return []
    layers = read_layers(readme, joined=True)
    if not layers:
        return ["libs/engine/README.md: no layer table between <!-- layers --> and <!-- /layers -->"]
    problems, room_of, level, names = [], {}, {}, {}
    for index, (_, rooms) in enumerate(layers):
        for folders in rooms:
            room = folders[0]
            names[room] = " + ".join(f"{folder}/" for folder in folders)
            level[room] = index
            for folder in folders:
                if folder in room_of:
                    problems.append(f"libs/engine/README.md: the folder {folder}/ stands on two floors")
                room_of[folder] = room
    unplaced = set()
    for base in (os.path.join(engine, "include", "davud", "engine"), os.path.join(engine, "src")):
        for path in source_files(base):
            relative = os.path.relpath(path, base)
            folder = os.path.dirname(relative) or "."
            shown = os.path.relpath(path, root)
            if folder not in room_of:
                if folder not in unplaced:
                    problems.append(f"{shown}: the folder {folder}/ is on no floor of libs/engine/README.md")
                    unplaced.add(folder)
                continue
            for target, header in engine_includes(path, base, relative):
                target_folder = os.path.dirname(target) or "."
                if target_folder not in room_of:
                    continue
                problem = floor_problem(shown, header, room_of[folder], room_of[target_folder], layers, level, names)
                if problem:
                    problems.append(problem)
    return problems


def read_links(path):
    """{target: (folder, {linked target, ...})} from the file CMake writes."""
    libraries = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            line = line.rstrip("\n")
            if not line:
                continue
            target, folder, links = line.split("|", 2)
            libraries[target] = (folder, {link for link in links.split(";") if link})
    return libraries


def tree_libraries(root):
    """Without CMake's list: every folder of libs/ is a library davud_<name>."""
    libs = os.path.join(root, "libs")
    names = sorted(name for name in os.listdir(libs) if os.path.isdir(os.path.join(libs, name)))
    return {"davud_" + name.replace("-", "_"): (os.path.join("libs", name), None) for name in names}


def include_folders(root, libraries):
    """{include folder: target}: a library is known by the folder its headers
    stand in (davud/audio-io/ is davud_audio_io's), not by its target's name."""
    owners = {}
    for target, (folder, _) in libraries.items():
        headers = os.path.join(root, folder, "include", "davud")
        if os.path.isdir(headers):
            for name in sorted(os.listdir(headers)):
                if os.path.isdir(os.path.join(headers, name)):
                    owners[name] = target
    return owners


def library_arrows(root, libraries):
    """{(from target, to target): ["file -> header", ...]} over the libraries'
    headers and sources (tests link what they like)."""
    owners = include_folders(root, libraries)
    arrows = collections.defaultdict(list)
    for target, (folder, _) in sorted(libraries.items()):
        for part in ("include", "src"):
            for path in source_files(os.path.join(root, folder, part)):
                for library, header in includes(path):
                    owner = owners.get(library)
                    if owner and owner != target:
                        arrows[(target, owner)].append(f"{os.path.relpath(path, root)} -> davud/{library}/{header}")
                for owner, header, _ in relative_includes(root, path, libraries):
                    if owner != target:
                        arrows[(target, owner)].append(f"{os.path.relpath(path, root)} -> {header}")
    return arrows


def library_of(root, path, libraries):
    """(target, the path's part of that library's folder) of the library
    whose folder holds `path`, or None."""
    relative = os.path.relpath(path, root)
    best = None
    for target, (folder, _) in libraries.items():
        if relative.startswith(folder.rstrip("/") + "/") and (best is None or len(folder) > len(best[1])):
            best = (target, folder)
    if best is None:
        return None
    return best[0], relative[len(best[1].rstrip("/")) + 1:].split("/", 1)[0]


def relative_includes(root, path, libraries):
    """(library, include as written, the part it reaches: include, src, ...)
    of every "..." include that names a file of a library by a path relative
    to the including file."""
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            match = LOCAL_INCLUDE.match(line)
            if not match or INCLUDE.match(line):
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), match.group(1)))
            if not os.path.isfile(target):
                continue
            owner = library_of(root, target, libraries)
            if owner:
                yield owner[0], match.group(1), owner[1]


def check_private(root, libraries):
    """A library's private headers (under src/ or tests/) are its own: another
    library that reaches them by a relative path bypasses its interface."""
    problems = []
    for target, (folder, _) in sorted(libraries.items()):
        for part in ("include", "src"):
            for path in source_files(os.path.join(root, folder, part)):
                for owner, header, reached in relative_includes(root, path, libraries):
                    if owner != target and reached != "include":
                        problems.append(f"{os.path.relpath(path, root)} -> {header}: a private header of "
                                        f"{libraries[owner][0]}, which only its own code may include")
    return problems


def strongly_connected(nodes, graph):
    """Tarjan's components of more than one node: an arrow inside one closes a loop."""
    index, low, stack, on_stack, loops = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph[node]):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.add(member)
                if member == node:
                    break
            if len(component) > 1:
                loops.append(component)

    sys.setrecursionlimit(10000)
    for node in nodes:
        if node not in index:
            visit(node)
    return loops


def check_loops(libraries, arrows):
    graph = collections.defaultdict(set)
    for (source, target) in arrows:
        graph[source].add(target)
    problems = []
    for component in strongly_connected(sorted(libraries), graph):
        inside = {pair: where for pair, where in arrows.items() if pair[0] in component and pair[1] in component}
        # Of two libraries that include each other, the side with fewer
        # include lines is the likely wrong way; a longer loop is shown whole.
        wrong = {pair for pair in inside if (pair[1], pair[0]) in inside and
                 (len(inside[pair]), pair) < (len(inside[(pair[1], pair[0])]), (pair[1], pair[0]))}
        for (source, target), where in sorted(inside.items()):
            if wrong and (source, target) not in wrong:
                continue
            for line in where:
                problems.append(f"{line}: {libraries[source][0]} includes {libraries[target][0]}, "
                                "which includes it back")
    return problems


def check_declared(libraries, arrows):
    """LLVM's rule: a library's headers and sources use only the libraries its
    CMake target links, so the link line holds the layers as the includes do."""
    problems = []
    for (source, target), where in sorted(arrows.items()):
        links = libraries[source][1]
        if links is None or target in links:
            continue
        for line in where:
            problems.append(f"{line}: {source} does not link {target} "
                            f"(add it to the dependencies in {libraries[source][0]}/CMakeLists.txt)")
    return problems


def listed(readme, label):
    """The targets named on the README's line "<label>: `a`, `b`." (None without one)."""
    with open(readme, encoding="utf-8") as text:
        for line in text:
            if line.startswith(label + ":"):
                return set(re.findall(r"`([^`]+)`", line))
    return None


def check_readmes(root, libraries):
    """Every library's README says what it may use and who uses it, as CMake has it."""
    if any(links is None for _, links in libraries.values()):
        return []
    users = collections.defaultdict(set)
    for target, (_, links) in libraries.items():
        for link in links & libraries.keys():
            users[link].add(target)
    problems = []
    for target, (folder, links) in sorted(libraries.items()):
        readme = os.path.join(root, folder, "README.md")
        shown = os.path.relpath(readme, root)
        if not os.path.exists(readme):
            problems.append(f"{shown}: missing; {target} must say what it holds, may use and is used by")
            continue
        for label, wanted in (("May use", links & libraries.keys()), ("Used by", users[target])):
            said = listed(readme, label)
            if said is None:
                problems.append(f"{shown}: no line \"{label}: ...\"")
            elif said != wanted:
                names = ", ".join(f"`{name}`" for name in sorted(wanted)) or "nothing of the project"
                problems.append(f"{shown}: \"{label}\" should name {names} as CMake has it")
    return problems


def check_libraries(root, links_file):
    libraries = read_links(links_file) if links_file else tree_libraries(root)
    arrows = library_arrows(root, libraries)
    return (check_loops(libraries, arrows) + check_declared(libraries, arrows) + check_private(root, libraries) +
            check_readmes(root, libraries))


def main():
    parser = argparse.ArgumentParser(description="Fails when an include runs against the floors of the code.")
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--links", help="the library list CMake writes (build/<preset>/library_links.txt)")
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)
    problems = check_ui(root) + check_engine(root) + check_libraries(root, arguments.links)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the floors")
        return 1
    print("every include of ui/, libs/engine/ and libs/ points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
