#!/usr/bin/env python3
"""Fails when a file under src/ includes one of another module along an edge
that cmake/layers.txt does not allow, or includes a file it cannot find. A module
is a folder under src/, with each folder of src/core counted on its own;
src/main.cpp is the module "main".

Both include forms are read. An include resolves the way the compiler finds it:
"..." first beside the including file, then, like <...>, along the search path
of that file's library as the build's compile_commands.json gives it (the
compiler's own folders last). A header found in src/ or in the build folder's
generated sources belongs to a module; one found anywhere else is a system or
library header and is left alone.

    check_includes.py <source dir> <build dir>           check, list every fault
    check_includes.py <source dir> <build dir> --edges   print the edges in use
"""
import json
import pathlib
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>|(\S.*))', re.M)
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".c")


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


def compiler_folders(compiler: str) -> list:
    """The folders the compiler searches for <...> when told none."""
    run = subprocess.run([compiler, "-xc++", "-std=c++20", "-E", "-v", "-"], input="", capture_output=True,
                         text=True, check=False)
    folders, inside = [], False
    for line in run.stderr.splitlines():
        if line.startswith("#include <...> search starts here:"):
            inside = True
        elif line.startswith("End of search list."):
            break
        elif inside:
            folders.append(pathlib.Path(line.strip().split(" (framework directory)")[0]))
    if not folders:
        sys.exit(f"cannot read the include search list of {compiler}")
    return folders


def search_paths(src: pathlib.Path, build: pathlib.Path) -> tuple:
    """Per module: the -I/-isystem folders its sources compile with; and the compiler's own."""
    commands = json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))
    per_module, compilers = {}, set()
    for entry in commands:
        file = pathlib.Path(entry["directory"], entry["file"]).resolve()
        words = entry.get("arguments") or shlex.split(entry["command"])
        compilers.add(words[0])
        if src.resolve() not in file.parents:
            continue
        folders = per_module.setdefault(module_of(pathlib.PurePosixPath(file.relative_to(src.resolve()).as_posix())),
                                        [])
        for i, word in enumerate(words):
            for flag in ("-I", "-isystem", "-iquote"):
                if word == flag and i + 1 < len(words):
                    folder = words[i + 1]
                elif word.startswith(flag) and len(word) > len(flag):
                    folder = word[len(flag):]
                else:
                    continue
                path = pathlib.Path(entry["directory"], folder)
                if path not in folders:
                    folders.append(path)
    if not compilers:
        sys.exit(f"{build / 'compile_commands.json'} lists no compilation")
    builtin = []
    for compiler in sorted(compilers):
        builtin += [folder for folder in compiler_folders(compiler) if folder not in builtin]
    return per_module, builtin


def project_module(found: pathlib.Path, src: pathlib.Path, build: pathlib.Path, folder: pathlib.Path):
    """The module a found header belongs to; None for a system or library header."""
    found = found.resolve()
    if src.resolve() in found.parents:
        return module_of(pathlib.PurePosixPath(found.relative_to(src.resolve()).as_posix()))
    if build.resolve() in found.parents:  # a generated source, named from its include folder
        return module_of(pathlib.PurePosixPath(found.relative_to(folder.resolve()).as_posix()))
    return None


def check(src: pathlib.Path, build: pathlib.Path) -> tuple:
    per_module, builtin = search_paths(src, build)
    used, unresolved = {}, []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        here = module_of(rel)
        # src/ comes first whatever the build says: the project's own includes start there.
        folders = [src] + [f for f in per_module.get(here, []) if f.resolve() != src.resolve()] + builtin
        for quoted, angled, other in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if other:
                unresolved.append(f"{rel} includes {other.strip()}")
                continue
            name = quoted or angled
            spelled = f'"{name}"' if quoted else f"<{name}>"
            candidates = ([path.parent] if quoted else []) + folders
            hit = next((folder for folder in candidates if (folder / name).is_file()), None)
            if hit is None:
                unresolved.append(f"{rel} includes {spelled}")
                continue
            there = project_module(hit / name, src, build, hit)
            if there is not None and there != here:
                used.setdefault((here, there), []).append(f"{rel} includes {spelled}")
    return used, unresolved


def main() -> int:
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    root, build = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    used, unresolved = check(root / "src", build)
    if "--edges" in sys.argv:
        for left, right in sorted(used):
            print(f"{left} -> {right}")
        return 0
    allowed = allowed_edges(root / "cmake" / "layers.txt")
    bad = {edge: where for edge, where in used.items() if edge not in allowed}
    for line in unresolved:
        print(f"unresolved: {line}")
    for (left, right), where in sorted(bad.items()):
        print(f"forbidden: {left} -> {right}")
        for line in where:
            print(f"  {line}")
    return 1 if bad or unresolved else 0


if __name__ == "__main__":
    sys.exit(main())
