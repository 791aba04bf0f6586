#!/usr/bin/env python3
"""The window as desktops draw it: the real program on Xvfb with openbox,
one start for each row of a table of desktop fonts, scales and screens.

    layout_table.py PROGRAM [ROW...]

A row is FONT-SCALE-SCREEN, FONT one of designed (the window's own
"MS Sans Serif" 8), default (Qt's own, no platform theme) and large (16
points, set through qt6ct as a desktop theme sets it). Without rows the
whole table runs. For each row, in each view (sheets, analysis, key) and the
match analysis frame, normal, maximised and restored:
  - the window lies in the screen's available area and every control shown
    lies in the window;
  - every caption's advance in its font fits the width its control has;
  - the sheet's bubbles are square in a screenshot, within a device pixel;
and the window, made smaller, springs back to its smallest size.
The program reports its windows (VANTORIM_LAYOUT_REPORT); places and sizes
are read there and from the X server, the bubbles from the screen's pixels.
Exit status 0 passes, 1 fails, 77 skips (no display can be started).
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import SKIP, STEP, Display, Failed, Program, Skip, check, print_logs, wait_for  # noqa: E402

# Each font at each scale, each pair on another screen size, and Qt's own
# font on the smallest screen, where a window too large shows first.
ROWS = [
    "designed-1-1920x1080", "designed-1.5-1366x768", "designed-2-1024x768",
    "default-1-1366x768", "default-1.5-1024x768", "default-2-1920x1080",
    "large-1-1024x768", "large-1.5-1920x1080", "large-2-1366x768",
    "default-1-1024x768",
]
# A sanitized program is several times slower to start and to paint: there
# the table keeps one row of each font, the smallest screen among them, and
# leaves the rest to the normal suite.
SANITIZED_ROWS = ["designed-1-1920x1080", "default-1-1024x768", "large-2-1366x768"]

QT6CT = """[Appearance]
style=Fusion
custom_palette=false
standard_dialogs=default

[Fonts]
fixed="DejaVu Sans Mono,%(size)s,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
general="%(family)s,%(size)s,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
"""

FONTS = {"designed": ("MS Sans Serif", 8), "large": ("DejaVu Sans", 16)}


def font_env(root, font):
    """The environment that gives the program the row's desktop font."""
    if font == "default":
        return {"QT_QPA_PLATFORMTHEME": ""}
    family, size = FONTS[font]
    folder = os.path.join(root, "config", "qt6ct")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "qt6ct.conf"), "w") as f:
        f.write(QT6CT % {"family": family, "size": size})
    return {"QT_QPA_PLATFORMTHEME": "qt6ct"}


def inside(inner, outer, slack=0):
    return (inner["x"] >= outer["x"] - slack and inner["y"] >= outer["y"] - slack and
            inner["x"] + inner["w"] <= outer["x"] + outer["w"] + slack and
            inner["y"] + inner["h"] <= outer["y"] + outer["h"] + slack)


def fmt(r):
    return "%dx%d+%d+%d" % (r["w"], r["h"], r["x"], r["y"])


class Row:
    def __init__(self, display, program, root, name, font):
        self.display = display
        self.name = name
        self.faults = []
        self.p = Program(display, program, root, extra_env=dict(font_env(root, font), **self.scale_env))

    def fault(self, text):
        self.faults.append("%s: %s" % (self.name, text))

    def check_report(self, report, where):
        """The window in the available area, its controls in it, each caption
        whole."""
        available = report["available"]
        for window in report["windows"]:
            title = "main window" if window["main"] else "window %r" % window["title"]
            if not inside(window["frame"], available, 1):
                self.fault("%s, %s %s is not inside the available area %s" %
                           (where, title, fmt(window["frame"]), fmt(available)))
            client = dict(window["rect"], x=0, y=0)
            for c in window["controls"]:
                label = c["name"] or c["class"]
                # Controls inside a scrolled area or a list scroll with it.
                if c["class"] in ("QScrollBar", "QWidget", "QHeaderView") or not c["rect"]["w"]:
                    continue
                if not inside(c["rect"], client, 1):
                    self.fault("%s, %s: %s %s lies outside the window's %dx%d" %
                               (where, title, label, fmt(c["rect"]), client["w"], client["h"]))
                if "need" in c and c["need"] > c["room"]:
                    self.fault("%s, %s: %s %r needs %d px, has %d" %
                               (where, title, label, c["text"], c["need"], c["room"]))

    def bubble(self, report):
        """Width and height in device pixels of question 1's first bubble as
        the screenshot shows it."""
        _, main = self.p.main_report()
        page = [c for c in main["controls"] if c["name"] == "Picture1_0" and "bubble" in c]
        if not page:
            return None
        ratio = report.get("ratio", 1.0)
        b, at = page[0]["bubble"], page[0]["rect"]
        width, height, rows = self.display.screenshot(self.p.main)

        def purple(x, y):
            if not (0 <= x < width and 0 <= y < height):
                return False
            r, g, bl = rows[y][x]
            return r > 70 and bl > 70 and g < 60

        left, top = (at["x"] + b["x"]) * ratio, (at["y"] + b["y"]) * ratio
        right, bottom = left + b["w"] * ratio, top + b["h"] * ratio
        cx, cy = int((left + right) / 2), int((top + bottom) / 2)
        reach = 2
        # From outside the bubble inwards to its outline, each way.
        xs = [x for x in range(int(left) - reach, int(right) + reach) if purple(x, int(top + 1 * ratio) + 1)]
        ys = [y for y in range(int(top) - reach, int(bottom) + reach) if purple(int(left + 1 * ratio) + 1, y)]
        if not xs or not ys:
            return None
        return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1, cx, cy

    def check_bubbles(self, report, where):
        # The drawing follows the layout's report by a moment.
        seen = None
        for _ in range(8):
            seen = self.bubble(report)
            if seen is not None and abs(seen[0] - seen[1]) <= 1:
                break
            time.sleep(STEP)
        if seen is None:
            self.fault("%s: no bubble outline found where question 1 stands" % where)
            return
        w, h = seen[0], seen[1]
        if abs(w - h) > 1:
            self.fault("%s: the bubble is %dx%d device pixels" % (where, w, h))

    def view(self, letter):
        p = self.p
        p.display.xdotool("windowfocus", "--sync", p.main, check_rc=False)
        p.display.keys("alt+v", letter)
        time.sleep(STEP)

    def views(self, state):
        """Every view in the window's present state."""
        maximised = state == "maximised"
        report = self.p.settled(maximised, "the %s window" % state)
        self.check_report(report, "sheets, " + state)
        self.check_bubbles(report, "sheets, " + state)
        for letter, name in (("e", "analysis"), ("m", "key")):
            self.view(letter)
            report = self.p.settled(maximised, "the %s view" % name)
            self.check_report(report, "%s, %s" % (name, state))
        self.check_bubbles(report, "key, " + state)
        self.view("s")

    def match_frame(self):
        p = self.p
        p.display.xdotool("windowfocus", "--sync", p.main, check_rc=False)
        # Two students of the class, compared.
        p.display.keys("alt+t", "c", "t")
        for number in ("100000001", "100000002"):
            box = wait_for("the student number box", lambda: [w for w in p.windows() if w != p.main])[0]
            p.display.xdotool("windowfocus", "--sync", box, check_rc=False)
            p.display.xdotool("type", "--delay", "40", number)
            p.answer("Return")
        time.sleep(STEP)
        while len(p.windows()) > 1:
            p.answer("Return")
        report = p.settled(False, "the match frame")
        _, main = p.main_report()
        shown = {c["name"] for c in main["controls"]}
        if "Frame6" not in shown:
            self.fault("the match analysis frame is not shown")
        self.check_report(report, "match frame")
        # Closed by its Close button, as a user closes it.
        self.click(report, "Command4")
        wait_for("the match frame to close", lambda: not self.shown("Frame6"), 20)
        self.view("s")

    def click(self, report, name):
        """A click in the middle of the main window's control `name`."""
        _, main = self.p.main_report()
        found = [c for c in main["controls"] if c["name"] == name]
        check(found, "no control %s is shown" % name)
        r, ratio = found[0]["rect"], report.get("ratio", 1.0)
        self.p.display.xdotool("mousemove", "--window", self.p.main, str(int((r["x"] + r["w"] / 2) * ratio)),
                               str(int((r["y"] + r["h"] / 2) * ratio)), "click", "1")

    def shown(self, name):
        return name in {c["name"] for c in self.p.main_report()[1]["controls"]}

    def option_table(self):
        """Options > Custom Weights: the table editor over the sheet."""
        p = self.p
        p.display.xdotool("windowfocus", "--sync", p.main, check_rc=False)
        p.display.keys("alt+o", "g")
        time.sleep(STEP)
        while len(p.windows()) > 1:
            p.answer("Return")
        report = p.settled(False, "the weights table")
        if not self.shown("Frame3"):
            self.fault("the weights table is not shown")
            return
        self.check_report(report, "weights table")
        self.click(report, "Command3")
        time.sleep(STEP)
        while len(p.windows()) > 1:  # what OK asks about the weights given
            p.answer("Return")
        wait_for("the weights table to close", lambda: not self.shown("Frame3"), 20)

    def spring_back(self):
        p = self.p
        p.display.xdotool("windowsize", p.main, "200", "150", check_rc=False)
        report, _ = p.main_report()
        smallest = report["minimumWindow"]
        ratio = report.get("ratio", 1.0)

        def back():
            _, _, w, h = p.display.geometry(p.main)
            return abs(w - smallest["w"] * ratio) <= 2 and abs(h - smallest["h"] * ratio) <= 2

        try:
            wait_for("the window to spring back", back, 20)
        except Failed:
            self.fault("made smaller, the window is %s, its smallest %dx%d" %
                       (p.display.geometry(p.main)[2:], smallest["w"] * ratio, smallest["h"] * ratio))

    def run(self):
        p, display = self.p, self.display
        # What the X server shows first: the window on the screen.
        screen_w, screen_h = (int(v) for v in display.screen.split("x"))
        x, y, w, h = display.geometry(p.main)
        if x < 0 or y < 0 or x + w > screen_w or y + h > screen_h:
            self.fault("the window %dx%d+%d+%d is not on the %s screen" % (w, h, x, y, display.screen))
        self.views("normal")
        self.match_frame()
        self.option_table()
        for state in ("maximised", "restored"):
            display.xdotool("windowfocus", "--sync", p.main)
            display.keys("super+m")
            self.views(state)
        self.spring_back()
        report, main = p.main_report()
        print("%s: factor %.3f (font %.3f), window %s" %
              (self.name, report["factor"], report["fontFactor"], fmt(main["frame"])), flush=True)


def run_row(program, root, name):
    font, scale, screen = name.split("-")
    display = Display(os.path.join(root, name), screen)
    os.makedirs(display.root, exist_ok=True)
    try:
        display.start()
        Row.scale_env = {"QT_SCALE_FACTOR": scale}
        row = Row(display, program, os.path.join(display.root, "run"), name, font)
        try:
            row.run()
        except Failed as e:
            row.fault(str(e))
            print_logs(display.root)
        finally:
            row.p.stop()
        return row.faults
    finally:
        display.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    rows = sys.argv[2:]
    if not rows and "ASAN_OPTIONS" in os.environ:
        rows = SANITIZED_ROWS
        print("sanitized build: rows %s; the normal suite runs all %d" % (", ".join(rows), len(ROWS)), flush=True)
    rows = rows or ROWS
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed, no display can be started (scripts/install-deps installs it)")
        return SKIP
    for tool in ("openbox", "xdotool", "xwd", "qt6ct"):
        if not shutil.which(tool):
            print("FAIL: %s is not installed (scripts/install-deps installs it)" % tool)
            return 1
    root = tempfile.mkdtemp(prefix="vantorim-layout-")
    faults, skipped = [], []
    try:
        for name in rows:
            try:
                faults += run_row(program, root, name)
            except Failed as e:
                faults.append("%s: %s" % (name, e))
                print_logs(os.path.join(root, name))
            except Skip as e:
                # A row whose display cannot start never hides another row's fault.
                skipped.append("%s: %s" % (name, e))
        for f in faults:
            print("FAIL:", f)
        for s in skipped:
            print("SKIP:", s)
        if faults:
            return 1
        if skipped:
            return SKIP
        print("PASS", len(rows), "rows")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
