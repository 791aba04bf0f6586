#!/usr/bin/env python3
"""The real program's command line: --help, -h, --version and -v print on
standard output and end with status 0 before any window opens, leaving the
settings, the temporary folder and the current folder as they were; any
other command line is a DAT path for the window.
Usage: commandline_test.py PROGRAM VERSION"""
import os
import subprocess
import sys
import tempfile
import time

program, version = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def snapshot(folder):
    """Every file below folder with its bytes and modification time."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            data = open(path, "rb").read() if os.path.isfile(path) else None
            seen[os.path.relpath(path, folder)] = (data, st.st_mtime_ns)
    return seen


def run(args, **kw):
    """The program's exit status and output, or None when it still runs after
    30 s (a window opened and waits)."""
    try:
        return subprocess.run([program, *args], cwd=work, env=env, timeout=30, **kw)
    except subprocess.TimeoutExpired:
        return None


with tempfile.TemporaryDirectory() as tmp:
    home, config, temp, work = (os.path.join(tmp, d) for d in ("home", "config", "temp", "work"))
    for d in (home, config, temp, work):
        os.mkdir(d)
    # A user's settings with a recent file: a word that entered the list, or
    # a setting written back at the end, changes this file.
    with open(os.path.join(config, "VANTOR.ini"), "w") as f:
        f.write("[LastUsedDAT]\n%201=/somewhere/class.dat\n\n[LastUsedPath]\n1=/somewhere\n")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, XDG_CONFIG_HOME=config, TEMP=temp, QT_QPA_PLATFORM="offscreen")
    before = {d: snapshot(d) for d in (home, config, temp, work)}

    help_words = ["Usage: vantorim [FILE]", "--help", "--version", "TEMP", "XDG_CONFIG_HOME", "VANTOR.ini",
                  "QT_QPA_PLATFORM"]
    for args, expected in [(["--help"], None), (["-h"], None), (["--version"], f"Vantorim {version}\n"),
                           (["-v"], f"Vantorim {version}\n")]:
        r = run(args, capture_output=True, text=True)
        if not check(r is not None, f"{args}: still running after 30 s (a window opened?)"):
            continue
        check(r.returncode == 0, f"{args}: exit {r.returncode}\n{r.stderr}")
        check(r.stderr == "", f"{args}: writes on standard error: {r.stderr!r}")
        if expected is not None:
            check(r.stdout == expected, f"{args}: prints {r.stdout!r}, not {expected!r}")
        else:
            missing = [w for w in help_words if w not in r.stdout]
            check(not missing, f"{args}: the usage lacks {missing}: {r.stdout!r}")
    for d in (home, config, temp, work):
        check(snapshot(d) == before[d], f"{os.path.basename(d)}/ changed: {before[d]} -> {snapshot(d)}")

    # Standard output that cannot be written is a failure, not a silent 0.
    with open("/dev/full", "w") as full:
        r = run(["--version"], stdout=full, stderr=subprocess.DEVNULL)
    check(r is not None and r.returncode != 0, "--version into a full standard output does not fail at once")

    # A longer command line, or another word, is a DAT path: the window
    # starts on it (and says the file cannot be loaded) instead of printing.
    running = {}
    for args in (["--helpx"], ["-h", "extra"], ["-V"]):
        running[tuple(args)] = subprocess.Popen([program, *args], cwd=work, env=env, stdout=subprocess.PIPE,
                                                stderr=subprocess.DEVNULL, text=True)
    time.sleep(5)
    for args, p in running.items():
        alive = p.poll() is None
        p.kill()
        out = p.communicate()[0]
        check(alive and "Usage" not in out and "Vantorim " + version not in out,
              f"{list(args)}: exit {p.returncode}, printed {out!r}; not taken as a DAT path")

for f in failures:
    print(f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
