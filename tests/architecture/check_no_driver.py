#!/usr/bin/env python3
"""Fails when the shipped executable carries the test driver: a line of
`strings --data <pelmora>` (its loaded data; the debug names hold words such as
`resize` of its own) is one of the driver's request names. The driven executable
must show every name, so a name this check looks for cannot go stale unnoticed.

    check_no_driver.py <pelmora> <pelmora-driven> <request name>...
"""
import subprocess
import sys


def string_lines(executable: str) -> set:
    run = subprocess.run(["strings", "--data", executable], capture_output=True, text=True, errors="replace", check=False)
    if run.returncode != 0:
        sys.exit(f"strings {executable} failed: {run.stderr.strip()}")
    return set(run.stdout.splitlines())


def main() -> int:
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    shipped, driven, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    in_shipped, in_driven = string_lines(shipped), string_lines(driven)
    faults = [f"{shipped} carries the driver's request {name!r}" for name in names if name in in_shipped]
    faults += [f"{driven} lacks the driver's request {name!r}: the list here is stale" for name in names
               if name not in in_driven]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
