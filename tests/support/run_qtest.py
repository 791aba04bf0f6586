#!/usr/bin/python3
"""Runs one QtTest program and gives ctest its outcome: the program's own
status when it failed, 77 (skipped) when it passed but skipped a case, so a
case that could not run never counts as passed.

    run_qtest.py PROGRAM [ARGS...]
"""

import subprocess
import sys

SKIPPED = 77


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    skipped = []
    for raw in proc.stdout:
        sys.stdout.buffer.write(raw)
        sys.stdout.flush()
        if raw.startswith(b"SKIP   :"):
            skipped.append(raw.decode("utf-8", "replace").strip())
    status = proc.wait()
    if status != 0:
        return status if status > 0 else 128 - status
    if skipped:
        print("%d case(s) skipped; the program counts as skipped:" % len(skipped))
        for line in skipped:
            print("  " + line)
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
