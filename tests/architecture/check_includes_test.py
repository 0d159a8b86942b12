#!/usr/bin/env python3
"""Runs check_includes.py on small trees that break the rules, each beside the
report it must give (<tree>/expected.txt), and fails unless the check fails
with exactly that report.

    check_includes_test.py <build dir> <tree> [<tree> ...]
"""
import pathlib
import subprocess
import sys

CHECK = pathlib.Path(__file__).with_name("check_includes.py")


def main() -> int:
    build, trees = sys.argv[1], [pathlib.Path(tree) for tree in sys.argv[2:]]
    failed = False
    for tree in trees:
        run = subprocess.run([sys.executable, str(CHECK), str(tree), build], capture_output=True, text=True,
                             check=False)
        expected = (tree / "expected.txt").read_text(encoding="utf-8")
        if run.returncode != 1 or run.stdout != expected:
            failed = True
            print(f"{tree.name}: exit {run.returncode}, expected 1; report:\n{run.stdout}{run.stderr}"
                  f"expected report:\n{expected}")
        else:
            print(f"{tree.name}: fails as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
