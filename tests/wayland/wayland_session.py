#!/usr/bin/python3
"""The program on Wayland: a private weston of the test's own, in its own
runtime folder, with QT_QPA_PLATFORM=wayland.

    wayland_session.py SCENARIO_RUNNER CLIPBOARD_QTEST SCENARIO_FOLDER

First the window's smoke scenarios on a headless weston, each transcript
compared with its golden and nothing written on standard error; then the
map clipboard both ways against wl-copy and wl-paste, on a weston shown on a
private X server (the headless one has no seat, and a clipboard belongs to
a seat). Exit status 0 passes, 1 fails, 77 skips (only when weston or the X
server cannot start).
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop_session as ds  # noqa: E402

SKIP = 77
# Played as the golden tests play them offscreen: start-up, loading, the
# views, the analysis, saving. Scenarios that press keys or click at a place
# are left out: a headless compositor has no seat to give the window the
# keyboard, and the runner's pointer moves cannot be made on Wayland.
SMOKE = ("startup_cmdline", "load_clean", "views_switch", "views_flip", "analysis_view", "files_open_save")
# The runner's own pointer moves (QTest), not the program, write this.
RUNNER_NOISE = b"qt.qpa.wayland: Setting cursor position is not possible on wayland"
# The window draws into shared memory, whether or not the machine's EGL
# initialises under a headless compositor: where Mesa's EGL does, its driver
# keeps allocations of a module it unloads again, which the sanitized build
# reports as leaks with no frame of ours. Naming a client buffer integration
# that does not exist keeps Qt's EGL one from loading; Qt says so in the two
# lines below, which are this setting's doing, not the program's.
BUFFER_ENV = {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION": "shared-memory-only"}
BUFFER_NOISE = (b"qt.qpa.wayland: Failed to load client buffer integration:",
                b"qt.qpa.wayland: Available client buffer integrations:")


def noise(line):
    line = line.strip()
    return not line or line == RUNNER_NOISE or line.startswith(BUFFER_NOISE)


class Weston:
    def __init__(self, root, name, backend, env):
        self.root = root
        self.name = name
        self.backend = backend
        self.runtime = os.path.join(root, name + "-runtime")
        os.makedirs(self.runtime, mode=0o700)
        os.chmod(self.runtime, 0o700)
        self.env = dict(env, XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.proc = None

    def start(self):
        self.log = open(os.path.join(self.root, self.name + "-weston.log"), "wb")
        args = ["weston", "--backend=" + self.backend, "--socket=" + self.name, "--idle-time=0", "--no-config",
                "--width=1024", "--height=768"]
        try:
            self.proc = subprocess.Popen(args, env=self.env, stdout=self.log, stderr=self.log)
        except OSError as e:
            raise ds.Skip("weston cannot be started: %s" % e)
        socket = os.path.join(self.runtime, self.name)
        try:
            ds.wait_for("weston's socket", lambda: self.proc.poll() is not None or os.path.exists(socket), 30)
        except ds.Failed:
            raise ds.Skip("weston (%s) did not open its socket (see %s)" % (self.backend, self.log.name))
        if self.proc.poll() is not None:
            raise ds.Skip("weston (%s) ended at start with status %s (see %s)" %
                          (self.backend, self.proc.returncode, self.log.name))
        self.env.update(WAYLAND_DISPLAY=self.name, QT_QPA_PLATFORM="wayland")

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.log.close()


def program_env(env, root):
    home = os.path.join(root, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), **BUFFER_ENV)
    env.pop("DISPLAY", None)  # Wayland alone, no fallback to an X server
    return env


def smoke(runner, scenarios, root):
    weston = Weston(root, "vantorim-headless", "headless-backend.so", dict(os.environ))
    weston.start()
    try:
        env = program_env(weston.env, root)
        failures = []
        for name in SMOKE:
            r = subprocess.run([runner, os.path.join(scenarios, name + ".scn")], env=env, cwd=root,
                               capture_output=True, timeout=120)
            with open(os.path.join(scenarios, name + ".expected"), "rb") as f:
                expected = f.read()
            if r.returncode != 0 or r.stdout != expected:
                failures.append("%s: status %d, transcript %s golden\n%s" %
                                (name, r.returncode, "differs from its" if r.stdout != expected else "as",
                                 r.stderr.decode("utf-8", "replace")[-2000:]))
            elif [l for l in r.stderr.splitlines() if not noise(l)]:
                failures.append("%s wrote on standard error:\n%s" % (name, r.stderr.decode("utf-8", "replace")))
        if failures:
            raise ds.Failed("\n".join(failures))
    finally:
        weston.close()


def clipboard(qtest, root):
    for tool in ("wl-copy", "wl-paste"):
        if not shutil.which(tool):
            raise ds.Failed("%s is not installed (scripts/install-deps installs wl-clipboard)" % tool)
    display = ds.Display(root)
    try:
        display.start()
        weston = Weston(root, "vantorim-x11", "x11-backend.so", display.env)
        weston.start()
        try:
            env = program_env(weston.env, root)
            r = subprocess.run([qtest], env=env, cwd=root, capture_output=True, timeout=120)
            out = r.stdout.decode("utf-8", "replace")
            if r.returncode != 0 or "SKIP" in out:
                raise ds.Failed("the clipboard test failed (status %d):\n%s\n%s" %
                                (r.returncode, out, r.stderr.decode("utf-8", "replace")[-2000:]))
        finally:
            weston.close()
    finally:
        display.close()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    runner, qtest, scenarios = (os.path.abspath(a) for a in sys.argv[1:])
    if not shutil.which("weston"):
        print("SKIP: weston is not installed, no compositor can be started (scripts/install-deps installs it)")
        return SKIP
    root = tempfile.mkdtemp(prefix="vantorim-wayland-")
    try:
        for part in ("smoke", "clipboard"):
            os.makedirs(os.path.join(root, part))
        smoke(runner, scenarios, os.path.join(root, "smoke"))
        if "ASAN_OPTIONS" in os.environ:
            # A sanitized window is slow enough that the compositor has no
            # keyboard focus of its to take a selection from, nor to offer one.
            print("clipboard round trip not run in the sanitized build; the normal suite runs it")
        else:
            clipboard(qtest, os.path.join(root, "clipboard"))
        print("PASS")
        return 0
    except ds.Skip as e:
        print("SKIP:", e)
        return SKIP
    except ds.Failed as e:
        print("FAIL:", e)
        ds.print_logs(root)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
