#!/usr/bin/env python3
"""What the build reads and runs comes from the packages scripts/install-deps
names, so a fresh machine set up by it builds, tests and packages: the
headers the compiler read (ninja's dependency log), the libraries the built
programs load, and the tools the build, cpack and the tests call. Each file's
owner (dpkg -S) must be a listed package, one that a listed package pulls in
(its Depends, as installed), or part of every Debian system (Essential).
Usage: build_deps_test.py BUILD_DIR SOURCE_DIR"""
import os
import re
import shutil
import subprocess
import sys

build, source = (os.path.realpath(p) for p in sys.argv[1:3])
failures = []
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"

# The tools by the group of install-deps that must bring them: the build
# group builds and packages (cpack -G DEB runs file, dpkg-shlibdeps, strip),
# the test group runs the suite and its private peers.
TOOLS = {
    "build": ["cmake", "ninja", "c++", "pkg-config", "gzip", "file", "dpkg-deb", "dpkg-shlibdeps", "strip",
              "/usr/lib/qt6/libexec/moc"],
    "test": ["/usr/bin/python3", "clang-format", "lintian", "man", "pdftotext", "pdfinfo", "cupsd", "lpadmin",
             "lpstat", "gs", "chromium", "Xvfb", "xauth", "openbox", "xdotool", "xwd", "perf", "strace",
             "mkfs.ext4", "mkfs.exfat", "mount.exfat-fuse", "losetup", "unshare", "ip", "ss", "postfix",
             "saslpasswd2", "openssl", "gio", "xmllint", "appstreamcli", "desktop-file-validate",
             "update-mime-database", "xdg-open"],
}
# Python modules the tests import from Debian's python3.
MODULES = {"test": ["aiosmtpd"]}


def fail(what):
    failures.append(what)


def listed(group):
    args = [f"{source}/scripts/install-deps", "--list"] + ([group] if group != "build" else [])
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"{' '.join(args)}: exit {r.returncode}")
    return set(r.stdout.split())


def closure(packages):
    """The installed packages these pull in through Depends and Pre-Depends."""
    r = subprocess.run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                        "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *sorted(packages)],
                       capture_output=True, text=True)
    return {l.strip() for l in r.stdout.splitlines() if l and not l[0].isspace() and not l.startswith("<")}


def owners(paths):
    """Each path's owning package, as dpkg -S tells it; None when no package
    owns it. A merged /usr is looked up under both spellings."""
    found = {}
    queries = {}
    for p in paths:
        for alt in {p, os.path.realpath(p), re.sub(r"^/usr(/(?:lib|lib64|bin|sbin)/)", r"\1", p),
                    re.sub(r"^/(lib|lib64|bin|sbin)/", r"/usr/\1/", p)}:
            queries.setdefault(alt, set()).add(p)
    names = sorted(queries)
    for i in range(0, len(names), 500):
        out = subprocess.run(["dpkg", "-S", *names[i:i + 500]], capture_output=True, text=True).stdout
        for line in out.splitlines():
            pkgs, _, path = line.partition(": ")
            if path in queries and not pkgs.startswith("diversion by"):
                for p in queries[path]:
                    found.setdefault(p, set()).update(x.strip().split(":")[0] for x in pkgs.split(","))
    return {p: found.get(p) for p in paths}


groups = {"build": listed("build"), "test": listed("test")}
essential = {l.split()[0] for l in subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\n"],
                                                  capture_output=True, text=True).stdout.splitlines()
             if l.endswith(" yes")}
covered = {g: closure(groups[g] | essential) | groups[g] for g in groups}

# The headers the compiler read, outside the source and build folders, by
# the group that must bring them: the program's own objects (what scripts/run
# builds) need the build group alone.
PROGRAM_OBJECTS = re.compile(r"CMakeFiles/(vantorim(_core|_draw|_shell|_ui|_app)?|vantorim-samples)\.dir/")
deps = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True)
headers = {}
group = "test"
for line in deps.stdout.splitlines():
    if line and not line[0].isspace():
        group = "build" if PROGRAM_OBJECTS.search(line) else "test"
    elif line.startswith("    "):
        path = os.path.normpath(os.path.join(build, line.strip()))
        if not (path.startswith(source + "/") or path.startswith(build + "/")):
            if headers.get(path) != "build":
                headers[path] = group
if len(headers) < 100:
    fail(f"ninja's dependency log names {len(headers)} system headers: is {build} a complete Ninja build?")

# The libraries the built programs load: the program, a test program of
# widgets, the scenario runner and a benchmark.
programs = [os.path.join(build, p) for p in ("vantorim", "vantorim-scenario", "tests/analysisview_qtest",
                                             "bench/bench_load")]
libraries = {}
for prog in programs:
    if not os.path.exists(prog):
        fail(f"not built: {prog}")
        continue
    for line in subprocess.run(["ldd", prog], capture_output=True, text=True).stdout.splitlines():
        m = re.search(r"=> (/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if m and libraries.get(m.group(1)) != "build":
            libraries[m.group(1)] = "build" if prog == programs[0] else "test"

tools = {}
for group, names in TOOLS.items():
    for name in names:
        path = name if name.startswith("/") else shutil.which(name, path=SYSTEM_PATH)
        if not path or not os.path.exists(path):
            fail(f"{name} ({group}) is not installed")
        else:
            tools[path] = group
for group, modules in MODULES.items():
    for m in modules:
        r = subprocess.run(["/usr/bin/python3", "-c", f"import {m}; print({m}.__file__)"], capture_output=True,
                           text=True)
        if r.returncode != 0:
            fail(f"the python3 module {m} ({group}) is not installed")
        else:
            tools[r.stdout.strip()] = group

need = {**headers, **libraries, **tools}
owned = owners(need)
uncovered = {}
for path, group in sorted(need.items()):
    pkgs = owned[path]
    if not pkgs:
        fail(f"{path} ({group}) belongs to no Debian package")
    elif not pkgs & covered[group]:
        uncovered.setdefault((group, ",".join(sorted(pkgs))), []).append(path)
for (group, pkgs), paths in sorted(uncovered.items()):
    fail(f"scripts/install-deps {'--list' if group == 'build' else '--list test'} brings no {pkgs}, "
         f"which holds {paths[0]}" + (f" and {len(paths) - 1} more" if len(paths) > 1 else ""))

for f in failures:
    print(f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
