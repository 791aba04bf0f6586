#!/usr/bin/env python3
"""The real program on a real X display with a window manager, driven as a
user drives it: Xvfb on a display of its own, openbox, keys from xdotool.
Outcomes are read from the program's own files and settings and from the
pixels of the window.

    desktop_session.py PROGRAM CASE

CASE is keys-after-menus, maximised or session-end. Exit status 0 passes,
1 fails, 77 skips (only when the display cannot be started).
"""

import json
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
STEP = 0.4  # between keys: the program repaints and, under a sanitizer, is slow

# The window manager's own keys for the test: close and maximise.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="W-m"><action name="ToggleMaximize"/></keybind>
  </keyboard>
</openbox_config>
"""


class Failed(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def wait_for(what, predicate, timeout=60.0):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed("timed out waiting for " + what)
        time.sleep(0.1)


def dat_line(head, answers):
    return (head + answers).ljust(205).encode("latin-1") + b"\r\n"


# Key ABCDE, three sheets.
CLASS = (dat_line("999999999|   :   * [0000]", "ABCDE") + dat_line("100000001|001:000* [0001]", "ABCDE") +
         dat_line("100000002|001:000* [0002]", "ABCDA") + dat_line("100000003|001:000* [0003]", "EBCDA"))


class Display:
    """Xvfb on a free display number, with openbox managing its windows."""

    def __init__(self, root, screen="1280x1024"):
        self.root = root
        self.screen = screen
        self.procs = []
        self.log = None

    def start(self):
        root = self.root
        self.log = open(os.path.join(root, "x.log"), "wb")
        read_end, write_end = os.pipe()
        try:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen + "x24",
                                     "-nolisten", "tcp"], pass_fds=(write_end,), stdout=self.log,
                                    stderr=self.log)
        except OSError as e:
            raise Skip("Xvfb cannot be started: %s" % e)
        os.close(write_end)
        self.procs.append(xvfb)
        number = b""
        end = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            ready = select.select([read_end], [], [], max(left, 0))[0] if left > 0 else []
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                raise Skip("Xvfb did not start a display (see %s)" % self.log.name)
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        rc = os.path.join(root, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        ready = os.path.join(root, "wm-ready")
        self.procs.append(subprocess.Popen(["openbox", "--config-file", rc, "--startup", "touch " + ready],
                                           env=self.env, stdout=self.log, stderr=self.log))
        wait_for("the window manager", lambda: os.path.exists(ready))

    def xdotool(self, *args, check_rc=True):
        r = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True)
        if check_rc and r.returncode != 0:
            raise Failed("xdotool %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout.strip() if r.returncode == 0 else ""

    def keys(self, *keys):
        for k in keys:
            self.xdotool("key", k)
            time.sleep(STEP)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, window):
        """The window's pixels: (width, height, rows of (r, g, b) tuples)."""
        data = subprocess.run(["xwd", "-silent", "-id", window], env=self.env, capture_output=True,
                              check=True).stdout
        h = struct.unpack(">25I", data[:100])
        header_size, width, height, byte_order, bits, line_bytes, colours = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
        check(bits == 32, "unexpected screenshot depth %d" % bits)
        pixels = data[header_size + colours * 12:]
        order = "little" if byte_order == 0 else "big"
        rows = []
        for y in range(height):
            line = pixels[y * line_bytes:y * line_bytes + width * 4]
            rows.append([((v >> 16) & 255, (v >> 8) & 255, v & 255)
                         for v in (int.from_bytes(line[x:x + 4], order) for x in range(0, width * 4, 4))])
        return width, height, rows

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.log:
            self.log.close()


class Program:
    """One run of the program on its own home, settings, TEMP and working
    folder, started on a DAT file of the class above."""

    def __init__(self, display, program, root, first_answers=(), extra_env=None):
        self.display = display
        self.root = root
        for d in ("home", "config", "temp", "work", "runtime", "data"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        os.chmod(os.path.join(root, "runtime"), 0o700)
        self.work = os.path.join(root, "work")
        self.temp = os.path.join(root, "temp")
        self.dat = os.path.join(self.work, "exam.dat")
        with open(self.dat, "wb") as f:
            f.write(CLASS)
        self.settings = os.path.join(root, "config", "VANTOR.ini")
        self.data = os.path.join(root, "data")
        env = dict(display.env, HOME=os.path.join(root, "home"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                   XDG_DATA_HOME=self.data,
                   TEMP=self.temp, XDG_RUNTIME_DIR=os.path.join(root, "runtime"), QT_QPA_PLATFORM="xcb",
                   # A desktop with no browser set: the manual opens in the
                   # program's own window, never in a browser of the machine.
                   XDG_DATA_DIRS=os.path.join(root, "share"),
                   # What the windows show, written a moment after each change.
                   VANTORIM_LAYOUT_REPORT=os.path.join(root, "layout.json"))
        self.report_path = os.path.join(root, "layout.json")
        env.update(extra_env or {})
        if "ASAN_OPTIONS" in env:
            # Qt's X11 plugin hands strndup property data that is not
            # NUL-terminated, within its length: the strict check would stop
            # every start in the library before the program runs.
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        self.log = open(os.path.join(root, "program.log"), "wb")
        self.proc = subprocess.Popen([program, self.dat], cwd=self.work, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        # The window shows before the file loads; the load's summary follows.
        # Which of the two is listed first is the X server's business: the
        # main window is told by its size.
        wait_for("the main window", lambda: self.windows()[:1])
        try:
            wait_for("the program's report of its windows", lambda: self.main_report()[1], 15)
        except Failed:
            pass  # a program without the report: the main window is the larger
        # Questions before the load (the offer of kept sheets) come first.
        for key in first_answers:
            wait_for("a question before the load", lambda: len(self.windows()) > 1)
            self.main = self.largest()
            self.answer(key)
        wait_for("the load's message", lambda: len(self.windows()) > 1)
        self.main = self.largest()
        self.answer("Return")

    def largest(self):
        """The main window: the one of the size the program reports for it,
        else the largest (a message box at a large font and scale can be
        larger)."""
        report, main = self.main_report()
        if main:
            ratio = report.get("ratio", 1.0)
            for window in self.windows():
                try:
                    _, _, width, height = self.display.geometry(window)
                except (Failed, KeyError, ValueError):
                    continue
                if abs(width - main["rect"]["w"] * ratio) <= 2 and abs(height - main["rect"]["h"] * ratio) <= 2:
                    return window

        def area(window):
            try:
                _, _, width, height = self.display.geometry(window)
            except (Failed, KeyError, ValueError):  # gone meanwhile
                return 0
            return width * height
        return max(self.windows(), key=area)

    def report(self):
        """The program's last report of its windows, or None before the first."""
        try:
            with open(self.report_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def main_report(self):
        report = self.report()
        if not report:
            return None, None
        mains = [w for w in report["windows"] if w["main"]]
        return report, (mains[0] if mains else None)

    def settled(self, maximised, what, timeout=60):
        """Waits until the window manager's configure of the main window has
        reached the program and it has laid the window out for it: the
        program reports the state asked and the size the X server has, and
        the report stays the same for a moment. Returns the report."""
        ratio = [1.0]

        def agreed():
            report, main = self.main_report()
            if not main or main["maximised"] != maximised:
                return None
            ratio[0] = report.get("ratio", 1.0)
            _, _, width, height = self.display.geometry(self.main)
            r = main["rect"]
            if abs(r["w"] * ratio[0] - width) > 2 or abs(r["h"] * ratio[0] - height) > 2:
                return None
            return report

        end = time.monotonic() + timeout
        last = None
        while True:
            now = agreed()
            if now is not None and now == last:
                return now
            if time.monotonic() > end:
                raise Failed("timed out waiting for %s (report %s, X %s)" %
                             (what, self.main_report()[1] and self.main_report()[1]["rect"],
                              self.display.geometry(self.main)))
            last = now
            time.sleep(0.4)

    def kept(self):
        """The recovery files that an ended session left."""
        folder = os.path.join(self.data, "vantorim")
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, n) for n in os.listdir(folder)
                      if n.startswith("recovered-") and n.endswith(".dat"))

    def windows(self):
        if self.proc.poll() is not None:
            raise Failed("the program ended early with status %s" % self.proc.returncode)
        return self.display.xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid),
                                    check_rc=False).split()

    def answer(self, key):
        """Answers the message box on top of the main window with a key; the
        answer may end the program."""
        box = wait_for("a message box", lambda: [w for w in self.windows() if w != self.main])[0]
        closed = lambda: self.proc.poll() is not None or box not in self.windows()
        # On a loaded machine a box can be mapped before it takes the
        # keyboard, and the key is lost: press again while it stays open.
        end = time.monotonic() + 60
        while True:
            self.display.xdotool("windowfocus", "--sync", box, check_rc=False)
            try:
                wait_for("the message box to take the keyboard",
                         lambda: closed() or self.display.xdotool("getwindowfocus", check_rc=False) == box, 3)
            except Failed:
                pass
            if closed():
                return
            self.display.keys(key)
            try:
                wait_for("the message box to close", closed, 10)
                return
            except Failed:
                if time.monotonic() > end:
                    raise Failed("timed out waiting for the message box %r to close (%s)" %
                                 (self.display.xdotool("getwindowname", box, check_rc=False), self.state()))

    def state(self):
        """The program's windows and where its threads wait, for a failure's message."""
        names = [self.display.xdotool("getwindowname", w, check_rc=False) for w in self.windows()]
        waits = []
        for tid in sorted(os.listdir("/proc/%d/task" % self.proc.pid)):
            try:
                with open("/proc/%d/task/%s/wchan" % (self.proc.pid, tid)) as f:
                    waits.append(f.read().strip())
            except OSError:
                pass
        focus = self.display.xdotool("getwindowfocus", check_rc=False)
        return "windows %s, focus %s %r, threads waiting in %s" % (
            names, focus, self.display.xdotool("getwindowname", focus, check_rc=False) if focus else "", waits)

    def window_named(self, title):
        return [w for w in self.windows() if self.display.xdotool("getwindowname", w, check_rc=False) == title]

    def wait_end(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed("the program did not end")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()

    def flags(self):
        with open(self.dat, "rb") as f:
            lines = [l for l in f.read().split(b"\r\n") if l[:9].isdigit() and l[:9] != b"999999999"]
        return [chr(l[18]) for l in lines]



def print_logs(root):
    """The end of every log a failed case left below root, on stdout."""
    for dirpath, _, files in os.walk(root):
        for name in files:
            if name.endswith(".log"):
                with open(os.path.join(dirpath, name), "rb") as f:
                    sys.stdout.write("--- %s\n%s\n" % (name, f.read().decode("utf-8", "replace")[-3000:]))

def keys_after_menus(display, program, root):
    # Menus opened and left with Escape, then F2 flags, PageDown moves on, F2
    # flags the next sheet and F1 opens the manual, closed with Escape; the
    # flags reach the saved file.
    p = Program(display, program, root)
    try:
        display.keys("alt+e", "Escape", "alt+h", "Escape", "F2", "Next", "F2", "alt+o", "Escape", "F1")
        wait_for("F1's manual", lambda: p.window_named("Vantorim manual"), 10)
        p.answer("Escape")
        display.keys("alt+F4")
        p.answer("y")  # Save First ?
        check(p.wait_end() == 0, "the program did not end normally")
        check(p.flags() == ["1", "1", " "], "flags in the saved file: %s" % p.flags())
    finally:
        p.stop()


def button_rows(shot, background):
    """Runs of rows, from the bottom of the left column, that something other
    than the window's background crosses: the buttons standing there."""
    width, height, rows = shot
    runs, start = [], None
    for y in range(height // 2, height):
        marked = any(max(abs(a - b) for a, b in zip(rows[y][x], background)) > 24 for x in range(2, 78))
        if marked and start is None:
            start = y
        if not marked and start is not None:
            runs.append((start, y))
            start = None
    return [r for r in runs if r[1] - r[0] >= 12]


def maximised(display, program, root):
    # Maximised from the place the window manager gave it, and restored: the
    # two lowest buttons (Find Next ERROR, Flip Page) stand in the window.
    p = Program(display, program, root)
    try:
        _, _, width, height = display.geometry(p.main)
        for state in ("maximised", "restored"):
            display.xdotool("windowfocus", "--sync", p.main)
            display.keys("super+m")
            if state == "maximised":
                wait_for("the maximised window", lambda: display.geometry(p.main)[2] > 1000)
            else:
                wait_for("the restored window", lambda: display.geometry(p.main)[2] < 1000)
            # The window manager's configure reached the program and it laid
            # the window out for it.
            p.settled(state == "maximised", "the %s window's layout" % state)
            shot = display.screenshot(p.main)
            w, h, rows = shot
            background = rows[h - 3][3]
            low = [r for r in button_rows(shot, background) if r[0] > h - 220]
            check(len(low) >= 2, "%s %dx%d: the lowest buttons are missing (rows %s)" % (state, w, h, low))
            check(low[-1][1] < h - 5, "%s: the last button is cut at the bottom" % state)
    finally:
        p.stop()


def ini_values(path):
    values = {}
    if not os.path.exists(path):
        return values
    section = ""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif "=" in line:
                key, value = line.split("=", 1)
                values[(section, key.replace("%20", " "))] = value
    return values


def session_end(display, program, root):
    # The session ends by a signal while the open file has an unsaved flag,
    # also while "Save First ?" is on screen: the settings are there, the work
    # file is gone, the file is untouched, and the unsaved sheets are kept
    # owner-only, byte for byte as a save writes them, for the next start,
    # which offers them. Killed outright, the settings written as they
    # changed are still there.
    ref = Program(display, program, os.path.join(root, "reference"))
    try:
        display.keys("F2", "alt+F4")
        ref.answer("y")  # Save First ?
        check(ref.wait_end() == 0, "the reference save did not end normally")
        with open(ref.dat, "rb") as f:
            saved = f.read()
    finally:
        ref.stop()
    for sig, asking in ((signal.SIGTERM, False), (signal.SIGHUP, False), (signal.SIGTERM, True),
                        (signal.SIGKILL, False)):
        name = sig.name + (" while asking" if asking else "")
        p = Program(display, program, os.path.join(root, name.replace(" ", "-")))
        try:
            with open(p.dat, "rb") as f:
                before = f.read()
            display.keys("F2")
            if asking:
                display.keys("alt+F4")
                wait_for("Save First ?", lambda: len(p.windows()) > 1)
            os.kill(p.proc.pid, sig)
            status = p.wait_end()
            values = ini_values(p.settings)
            check(values.get(("LastUsedDAT", " 1")) == p.dat, "%s: recent file %r" % (name, values))
            check(values.get(("LastUsedPath", "1")) == p.work, "%s: working folder %r" % (name, values))
            with open(p.dat, "rb") as f:
                check(f.read() == before, "%s: the DAT file was changed" % name)
            if sig != signal.SIGKILL:
                check(status == 0, "%s: ended with status %s" % (name, status))
                check(os.listdir(p.temp) == [], "%s: left in TEMP: %s" % (name, os.listdir(p.temp)))
                kept = p.kept()
                check(len(kept) == 1, "%s: recovery files %r" % (name, kept))
                mode = os.stat(kept[0]).st_mode & 0o7777
                check(mode == 0o600, "%s: recovery file mode %o" % (name, mode))
                folder_mode = os.stat(os.path.dirname(kept[0])).st_mode & 0o7777
                check(folder_mode == 0o700, "%s: recovery folder mode %o" % (name, folder_mode))
                with open(kept[0], "rb") as f:
                    check(f.read() == saved, "%s: the recovery file is not what a save writes" % name)
        finally:
            p.stop()
        if sig == signal.SIGKILL:
            continue
        # The next start offers the kept sheets before the command line's
        # file: No keeps them; then Yes opens them and they go.
        again = Program(display, program, os.path.join(root, name.replace(" ", "-")), first_answers=("n",))
        try:
            check(len(again.kept()) == 1, "%s: No did not keep the recovery file" % name)
            os.kill(again.proc.pid, signal.SIGTERM)
            again.wait_end()
            check(len(again.kept()) == 1, "%s: nothing unsaved, yet more was kept" % name)
        finally:
            again.stop()
        if sig == signal.SIGTERM and not asking:
            opened = Program(display, program, os.path.join(root, name.replace(" ", "-")), first_answers=("y",))
            try:
                # The recovery file stays while the opened sheets are unsaved;
                # No to Save First ? lets them go, and it with them.
                check(len(opened.kept()) == 1, "%s: Yes removed the recovery file before a save" % name)
                display.keys("alt+F4")
                opened.answer("n")  # Save First ?: the opened sheets are unsaved
                check(opened.wait_end() == 0, "%s: did not end after Save First ?" % name)
                check(opened.kept() == [], "%s: the sheets let go kept their recovery file" % name)
            finally:
                opened.stop()


CASES = {"keys-after-menus": keys_after_menus, "maximised": maximised, "session-end": session_end}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed, no display can be started (scripts/install-deps installs it)")
        return SKIP
    for tool in ("openbox", "xdotool", "xwd"):
        if not shutil.which(tool):
            print("FAIL: %s is not installed (scripts/install-deps installs it)" % tool)
            return 1
    root = tempfile.mkdtemp(prefix="vantorim-desktop-")
    display = Display(root)
    try:
        display.start()
        CASES[sys.argv[2]](display, program, os.path.join(root, "run"))
        print("PASS", sys.argv[2])
        return 0
    except Skip as e:
        print("SKIP:", e)
        return SKIP
    except Failed as e:
        print("FAIL:", e)
        print_logs(root)
        return 1
    finally:
        display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
