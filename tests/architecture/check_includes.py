#!/usr/bin/env python3
"""Fails when a file under src/ includes one of another module along an edge
that cmake/layers.txt does not allow. A module is a folder under src/, with
each folder of src/core counted on its own; src/main.cpp is the module "main".

    check_includes.py <source dir>            check, list every forbidden edge
    check_includes.py <source dir> --edges    print the edges in use
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def module_of(rel: pathlib.PurePosixPath) -> str:
    parts = rel.parts
    if len(parts) == 1:
        return rel.stem
    if parts[0] == "core" and len(parts) > 2:
        return "core/" + parts[1]
    return parts[0]


def allowed_edges(table: pathlib.Path) -> set:
    edges = set()
    for number, line in enumerate(table.read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        left, arrow, right = line.partition("->")
        if not arrow or not left.strip() or not right.strip():
            sys.exit(f"{table}:{number}: expected 'from -> to', got {line!r}")
        edges.add((left.strip(), right.strip()))
    return edges


def edges_in_use(src: pathlib.Path) -> dict:
    used = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h", ".c"):
            continue
        rel = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        here = module_of(rel)
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target_path = pathlib.PurePosixPath(target)
            if not (src / target_path).exists():
                continue  # generated or relative to another root
            there = module_of(target_path)
            if there != here:
                used.setdefault((here, there), []).append(f"{rel} includes {target}")
    return used


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    used = edges_in_use(root / "src")
    if "--edges" in sys.argv:
        for left, right in sorted(used):
            print(f"{left} -> {right}")
        return 0
    allowed = allowed_edges(root / "cmake" / "layers.txt")
    bad = {edge: where for edge, where in used.items() if edge not in allowed}
    for (left, right), where in sorted(bad.items()):
        print(f"forbidden: {left} -> {right}")
        for line in where:
            print(f"  {line}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
