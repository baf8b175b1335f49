#!/usr/bin/env python3
"""Checks the include graph of the sources against the layers.

    tools/check_layers.py [SOURCE_ROOT]

Every file of the program belongs to one layer, and a layer includes only its
own headers and those of the layers below it:

    core < index < trees < grammar < toolkit < view < app

(each layer is the folder of its name); the batch companion
(tools/batch) uses the engine only: core, index, trees and grammar. Besides,
no folder may include a header of a folder that includes one of its own.
Prints each violation and exits 1; exits 0 with a summary when there is none.
"""

import os
import re
import sys

ORDER = ["core", "index", "trees", "grammar", "toolkit", "view", "app"]
BATCH_USES = {"core", "index", "trees", "grammar", "batch"}
SOURCE_SUFFIXES = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The layer of a path relative to the source root, or None when it is in none."""
    parts = path.split("/")
    if parts[0] in ORDER and len(parts) == 2:
        return parts[0]
    if parts[:2] == ["tools", "batch"] and len(parts) == 3:
        return "batch"
    return None


def folder_of(path):
    return "tools/batch" if path.startswith("tools/batch/") else path.split("/")[0]


def may_include(layer, used):
    if layer == "batch":
        return used in BATCH_USES
    if used == "batch":
        return False
    return ORDER.index(used) <= ORDER.index(layer)


def program_files(root):
    for folder in ORDER + ["tools/batch"]:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if name.endswith(SOURCE_SUFFIXES):
                yield f"{folder}/{name}"


def circles(edges):
    """The groups of folders that reach each other through includes (each sorted)."""
    def reach(start):
        seen, todo = set(), [start]
        while todo:
            for succ in edges.get(todo.pop(), ()):
                if succ not in seen:
                    seen.add(succ)
                    todo.append(succ)
        return seen

    reached = {node: reach(node) for node in edges}
    groups = {tuple(sorted(n for n in reached if n in reached[node] and node in reached[n]))
              for node in reached if node in reached[node]}
    return sorted(groups)


def check(root):
    problems = []
    edges = {}
    files = includes = 0
    for path in program_files(root):
        files += 1
        layer = layer_of(path)
        if layer is None:
            problems.append(f"{path}: belongs to no layer")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                includes += 1
                target = m.group(1)
                where = f"{path}:{number}"
                if not os.path.isfile(os.path.join(root, target)):
                    problems.append(f'{where}: "{target}" is not a path from the source root')
                    continue
                used = layer_of(target)
                if used is None:
                    problems.append(f'{where}: "{target}" belongs to no layer')
                elif not may_include(layer, used):
                    problems.append(f'{where}: {layer} may not include "{target}" ({used})')
                if folder_of(target) != folder_of(path):
                    edges.setdefault(folder_of(path), set()).add(folder_of(target))
    for group in circles(edges):
        problems.append("folders include each other: " + ", ".join(group))
    return problems, files, includes, edges


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems, files, includes, edges = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layers")
        return 1
    graph = "; ".join(f"{a} -> {', '.join(sorted(b))}" for a, b in sorted(edges.items()))
    print(f"{files} files, {includes} includes within the layers; folders: {graph}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
