#!/usr/bin/env python3
"""Reads the project's includes and fails on a circle between the rooms of the code.

A room is a top-level folder's logic, or one of its subfolders that builds a library of its own:
`ui/` (its windows) and `ciclo/` (a connection service's turn). An arrow A -> B stands when a
file of room A (tests, fuzz targets, benchmarks and test support left out) includes a file of
room B. The arrows must point one way: a circle of rooms is reported with the includes that
close it. A file and its header count as one unit: a circle of units that spans two rooms fails
too, and so does any circle of units in CHECKED_ROOMS and one that holds two units of APART. It also fails when a logic
file (outside `ui/` folders, `widgets/` and the programs) includes a header of the window kit.

    check-folders.py SOURCE_DIR            the check (exit 1 on a circle or a kit include)
    check-folders.py SOURCE_DIR --arrows   every arrow with the number of includes behind it
    check-folders.py SOURCE_DIR --files    also every other circle between units of one room
"""
import re
import sys
from collections import defaultdict
from pathlib import Path

SKIP_DIRS = {"build", ".git", "docs", "schema", "templates", "packaging", "cmake", "scripts"}
# Not rooms of the program: they may use anything (tests, timing tools, fuzz targets).
SKIP_TOP = {"bench", "testsupport"}
SKIP_PARTS = {"tests", "fuzz"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
# Subfolders that build a library of their own.
OWN_ROOMS = {"ui", "ciclo"}
# Rooms whose units include each other in no circle (the postings, the invoice module with its
# rules and runs), and units that are never in one circle together.
CHECKED_ROOMS = {"accounting", "sales"}
# Rooms that use each other while their files form no circle, with the reason (printed, not failed).
KNOWN_ROOM_CIRCLES = {
    frozenset({"accounting", "ledgrid"}):
        "the accounting library (ledgrid) reads the program's facts (accounting/HechoContable.h, "
        "RegistrosHechos.h, XMLDataset.h); the program's link loads it (ledgrid/Ledgrid.h) and reads "
        "its settings as it does (ledgrid/GeneralConexion.h)",
}
APART = [("trips/ComposicionLineas", "trips/ValoracionTarifa")]


def sources(root):
    for p in sorted(root.rglob("*")):
        if p.suffix not in SUFFIXES or not p.is_file():
            continue
        rel = p.relative_to(root)
        parts = rel.parts
        if len(parts) < 2 or parts[0] in SKIP_DIRS or parts[0] in SKIP_TOP or parts[0].startswith("build"):
            continue
        if any(x in SKIP_PARTS for x in parts[:-1]):
            continue
        yield rel


def includes(root, rel):
    text = (root / rel).read_text(encoding="utf-8", errors="replace")
    for m in INCLUDE.finditer(text):
        inc = m.group(1)
        if (root / inc).is_file():
            yield Path(inc)
        elif (root / rel.parent / inc).is_file():
            yield (rel.parent / inc)


def room(rel):
    parts = rel.parts
    if len(parts) > 2 and parts[1] in OWN_ROOMS:
        return parts[0] + "/" + parts[1]
    return parts[0]


def unit(rel):
    return str(rel.with_suffix(""))


def is_logic(rel):
    parts = rel.parts
    return parts[0] not in ("widgets", "apps", "tools", "setup") and "ui" not in parts[:-1]


def strongly_connected(nodes, edges):
    """Tarjan's components of more than one node (or a node with an arrow to itself)."""
    index, low, on, stack, out = {}, {}, set(), [], []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = Path(argv[1]).resolve()
    unit_edges = defaultdict(set)
    folder_edges = defaultdict(lambda: defaultdict(list))
    kit = []
    for rel in sources(root):
        for inc in includes(root, rel):
            if inc.parts[0] in SKIP_TOP:
                continue
            if unit(rel) != unit(inc):
                unit_edges[unit(rel)].add(unit(inc))
            a, b = room(rel), room(inc)
            if a != b:
                folder_edges[a][b].append(f"{rel} -> {inc}")
            if b == "widgets" and is_logic(rel):
                kit.append(f"{rel} -> {inc}")
    if "--arrows" in argv:
        for a in sorted(folder_edges):
            for b in sorted(folder_edges[a]):
                print(f"{a} -> {b} ({len(folder_edges[a][b])})")
        return 0
    failed = False
    folders = set(folder_edges) | {b for a in folder_edges for b in folder_edges[a]}
    for comp in strongly_connected(folders, {a: set(bs) for a, bs in folder_edges.items()}):
        if frozenset(comp) in KNOWN_ROOM_CIRCLES:
            print("Known circle between rooms: " + ", ".join(comp) + ": " + KNOWN_ROOM_CIRCLES[frozenset(comp)])
            continue
        failed = True
        print("Circle between rooms: " + ", ".join(comp))
        members = set(comp)
        for a in comp:
            for b in sorted(folder_edges[a]):
                if b in members:
                    for line in folder_edges[a][b]:
                        print("  " + line)
    for line in kit:
        failed = True
        print("A logic file includes the window kit: " + line)
    units = set(unit_edges) | {b for a in unit_edges for b in unit_edges[a]}
    for comp in strongly_connected(units, unit_edges):
        rooms = {room(Path(u + ".h")) for u in comp}
        if len(rooms) > 1 or rooms & CHECKED_ROOMS or any(a in comp and b in comp for a, b in APART):
            failed = True
            print("Circle between files: " + ", ".join(comp))
        elif "--files" in argv:
            print("Circle between files of one room: " + ", ".join(comp))
    if not failed:
        arrows = sum(len(bs) for bs in folder_edges.values())
        print(f"{len(folders)} rooms, {arrows} includes between them, no circle")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
