#!/usr/bin/env python3
"""The package sets the set-up scripts install, as scripts/install-deps
--list prints them for the groups each script asks for: scripts/run gets
what building and running the program needs and none of the tests' peers;
scripts/test, the sanitized suite and the fuzzing build get theirs.
Usage: script_deps_test.py SOURCE_DIR"""
import re
import subprocess
import sys

source = sys.argv[1]
# What only the tests use, above all the servers that Debian's packages start
# as the machine's own services when installed.
TEST_PEERS = {"postfix", "cups", "cups-client", "printer-driver-cups-pdf", "chromium", "xvfb", "openbox",
              "xdotool", "linux-perf", "python3-aiosmtpd", "libgtest-dev", "libbenchmark-dev", "lintian"}
# The program and its package (cpack -G DEB runs file and dpkg-shlibdeps).
PROGRAM = {"cmake", "qt6-base-dev", "qt6-qpa-plugins", "libcups2-dev", "fonts-liberation2", "file", "dpkg-dev"}
failures = []


def packages(groups):
    run = subprocess.run([f"{source}/scripts/install-deps", "--list", *groups], capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"install-deps --list {' '.join(groups)}: exit {run.returncode} {run.stderr.strip()}")
        return set()
    return set(run.stdout.split())


def groups_of(script):
    """The groups a script passes to install-deps (each call of it)."""
    text = open(f"{source}/scripts/{script}").read()
    calls = re.findall(r'scripts/install-deps"?((?:[ \t]+[a-z]+)*)[ \t]*$', text, re.M)
    if not calls:
        failures.append(f"scripts/{script} does not call scripts/install-deps")
    return [c.split() for c in calls]


for groups in groups_of("run"):
    got = packages(groups)
    if TEST_PEERS & got:
        failures.append(f"scripts/run installs test peers: {sorted(TEST_PEERS & got)}")
    if not PROGRAM <= got:
        failures.append(f"scripts/run misses what the program needs: {sorted(PROGRAM - got)}")
for script in ("test", "test-sanitize"):
    for groups in groups_of(script):
        got = packages(groups)
        if not (TEST_PEERS | PROGRAM) <= got:
            failures.append(f"scripts/{script} misses {sorted((TEST_PEERS | PROGRAM) - got)}")
for groups in groups_of("fuzz"):
    got = packages(groups)
    if not {"clang", "libclang-rt-14-dev"} | PROGRAM <= got:
        failures.append(f"scripts/fuzz misses {sorted(({'clang', 'libclang-rt-14-dev'} | PROGRAM) - got)}")
if subprocess.run([f"{source}/scripts/install-deps", "--list", "nosuchgroup"], capture_output=True).returncode != 2:
    failures.append("an unknown group is not refused")

for f in failures:
    print(f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
