#!/usr/bin/env python3
"""Keeps the include structure of src/ as it was built.

Fails on an include from a folder to one on the same floor or above it, on a circle between
folders, on a file outside src/flow/ (other than app/main.cpp) that includes a flow header, and
on a header of more than 150 lines (generated tables excepted).

    structure_check.py SRC_FOLDER      checks the tree
    structure_check.py --self-test     shows that each fault is caught
"""

import os
import re
import sys
import tempfile

# The folders of src/ from the top down. A folder includes only folders on lower floors.
FLOORS = [
    ["app"],
    ["flow"],
    ["reconcile_cli"],
    ["store_cli", "export2csv_cli"],
    ["settings", "login", "portal", "record"],
    ["harvest", "reconcile"],
    ["store", "books", "harvest/reader", "harvest/output"],
    ["harvest/table", "keyring", "webdriver"],
    ["platform"],
]

# Includes that break the rules for a reason given, until that reason is gone.
KNOWN = {}

LONGEST_HEADER = 150
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of(folder):
    for number, floor in enumerate(FLOORS):
        if folder in floor:
            return number
    return None


def sources(src):
    for root, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(root, name)
                yield os.path.relpath(path, src).replace(os.sep, "/"), path


def is_generated(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return any("Generated" in text.readline() for _ in range(3))


def circles(edges):
    """The folders of each strongly connected group of more than one folder."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def check(src):
    faults = []
    edges = {}
    for relative, path in sources(src):
        folder = os.path.dirname(relative)
        if floor_of(folder) is None:
            faults.append(f"{relative}: its folder {folder}/ stands on no floor")
        with open(path, encoding="utf-8", errors="replace") as text:
            lines = text.readlines()
        if relative.endswith(".h") and len(lines) > LONGEST_HEADER and not is_generated(path):
            faults.append(f"{relative}: {len(lines)} lines, more than {LONGEST_HEADER}")
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match or not os.path.exists(os.path.join(src, match.group(1))):
                continue
            target = match.group(1)
            target_folder = os.path.dirname(target)
            where = f"{relative}:{number}: includes {target}"
            if target_folder == "flow" and folder != "flow" and relative != "app/main.cpp":
                faults.append(f"{where}: only the flow and app/main.cpp include the flow")
            if target_folder == folder or (relative, target) in KNOWN:
                continue
            edges.setdefault(folder, set()).add(target_folder)
            mine, theirs = floor_of(folder), floor_of(target_folder)
            if mine is not None and theirs is not None and theirs <= mine:
                faults.append(f"{where}: {target_folder}/ is not below {folder}/")
    for group in circles(edges):
        faults.append("folders in a circle: " + ", ".join(group))
    return faults, edges


def self_test():
    """Each kind of fault, in a small tree of its own, is caught; a sound tree passes."""
    trees = {
        "sound": ({"flow/a.h": '#include "harvest/b.h"', "harvest/b.h": "", "app/main.cpp":
                   '#include "flow/a.h"'}, False),
        "include upwards": ({"harvest/b.h": '#include "flow/a.h"', "flow/a.h": ""}, True),
        "include sideways": ({"settings/a.h": '#include "portal/b.h"', "portal/b.h": ""}, True),
        "flow header outside the flow": ({"app/other.cpp": '#include "flow/a.h"',
                                          "flow/a.h": ""}, True),
        "long header": ({"platform/long.h": "\n" * (LONGEST_HEADER + 1)}, True),
        "folder on no floor": ({"extra/a.h": ""}, True),
    }
    ok = True
    for name, (files, faulty) in trees.items():
        with tempfile.TemporaryDirectory() as src:
            for relative, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(relative)), exist_ok=True)
                with open(os.path.join(src, relative), "w", encoding="utf-8") as out:
                    out.write(text + "\n")
            faults, _ = check(src)
        if bool(faults) != faulty:
            print(f"self-test {name}: expected {'a fault' if faulty else 'none'}, got {faults}")
            ok = False
    edges = {"a": {"b"}, "b": {"c"}, "c": {"a"}, "d": {"a"}}
    if circles(edges) != [["a", "b", "c"]]:
        print(f"self-test circle: got {circles(edges)}")
        ok = False
    return ok


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults, edges = check(argv[1])
    for fault in faults:
        print(fault)
    arrows = sum(len(targets) for targets in edges.values())
    print(f"{len(FLOORS)} floors, {arrows} arrows between folders, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
