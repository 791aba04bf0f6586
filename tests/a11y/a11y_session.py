#!/usr/bin/python3
"""The real program read through the accessibility tree a screen reader
reads: a private session bus and AT-SPI bus in the test's own folder, the
program on Xvfb with a window manager, the tree read with pyatspi.

    a11y_session.py PROGRAM

Every control shown in each view (Student Scan Sheets, Exam Analysis,
Master Answer Key) must have a name (its caption, or the label beside it
through the label relation; a list's value is no name), every picture a
description, and the sheet picture's description must follow Browse Forward.
Then the events a screen reader speaks from, recorded by a listener: each
arrow on the drawn sheet focuses the bubble it reaches, by a name that says
what it is; Space tells the new state and leaves the keyboard on the sheet;
the sheet list tells the new number; the flag box is a check box whose
state follows Ctrl+Space, PageDown and Shift+Space; a table over the sheets
takes the keyboard, its cell editor is named, and no browsing key reaches
the sheets under it.
Exit status 0 passes, 1 fails, 77 skips (only when the display or the buses
cannot be started).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import desktop_session as ds  # noqa: E402

SKIP = 77


class Buses:
    """A session bus of the test's own and the AT-SPI bus launched on it."""

    def __init__(self, root, display_env):
        self.root = root
        self.procs = []
        self.display_env = display_env

    def start(self):
        for tool in ("dbus-daemon", "/usr/libexec/at-spi-bus-launcher"):
            if not shutil.which(tool):
                raise ds.Skip("%s is not installed (scripts/install-deps installs it)" % tool)
        runtime = os.path.join(self.root, "bus-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.log = open(os.path.join(self.root, "bus.log"), "wb")
        address = "unix:path=" + os.path.join(self.root, "session-bus")
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                                  stdout=self.log, stderr=self.log)
        self.procs.append(daemon)
        try:
            ds.wait_for("the session bus", lambda: os.path.exists(os.path.join(self.root, "session-bus")), 20)
        except ds.Failed:
            raise ds.Skip("the private session bus did not start (see bus.log)")
        self.env = dict(self.display_env, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.procs.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                           env=self.env, stdout=self.log, stderr=self.log))
        # Asked whether the launcher holds its name, not for the address: an
        # early question would have the bus start a second launcher.
        def launched():
            r = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.a11y.Bus"], env=self.env, capture_output=True, text=True)
            return r.returncode == 0 and "true" in r.stdout
        try:
            ds.wait_for("the AT-SPI bus", launched, 20)
        except ds.Failed:
            raise ds.Skip("the AT-SPI bus launcher did not start (see bus.log)")

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# Roles that only hold other objects; a holder without children is a
# control (a picture exposed as an empty pane is one).
HOLDERS = {"frame", "filler", "panel", "scroll pane", "viewport", "window", "layered pane", "root pane",
           "unknown", "dialog"}
# Whose items are read as their contents, not as controls.
LEAVES = {"list", "table", "tree", "tree table", "list box", "menu bar", "combo box", "scroll bar"}


def showing(acc, pyatspi):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def labelled_by(acc, pyatspi):
    names = []
    try:
        for rel in acc.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(rel.getNTargets()):
                    names.append((rel.getTarget(i).name or "").strip())
    except Exception:
        pass
    return [n for n in names if n]


def controls(acc, pyatspi, out):
    """The shown controls under acc, depth first."""
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None or not showing(child, pyatspi):
            continue
        role = child.getRoleName()
        if role == "menu bar":
            continue
        if role in HOLDERS and child.childCount > 0:
            controls(child, pyatspi, out)
            continue
        out.append(child)
        if role not in LEAVES:
            controls(child, pyatspi, out)
    return out


def unnamed(window, pyatspi):
    """Each shown control without a name, as "role (value)"; a list's shown
    value is no name: lists need a name of their own or a label."""
    missing, seen = [], []
    for c in controls(window, pyatspi, []):
        role = c.getRoleName()
        name = (c.name or "").strip()
        labels = labelled_by(c, pyatspi)
        seen.append("%s %r%s" % (role, name, " labelled %r" % labels if labels else ""))
        if role == "combo box":
            ok = bool(labels)
        else:
            ok = bool(name) or bool(labels)
        if not ok:
            missing.append("%s %r" % (role, name))
    return missing, seen


def find(acc, pyatspi, predicate, depth=0):
    if predicate(acc):
        return acc
    if depth > 12:
        return None
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        found = find(child, pyatspi, predicate, depth + 1)
        if found:
            return found
    return None


def act(acc, names):
    """Runs the first of the named actions the object offers."""
    action = acc.queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for i, n in enumerate(offered):
        if n.lower() in names:
            action.doAction(i)
            return
    raise ds.Failed("%s %r offers no %s (only %s)" % (acc.getRoleName(), acc.name, names, offered))


def run(display, program, root):
    buses = Buses(root, display.env)
    buses.start()
    try:
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=buses.env["DBUS_SESSION_BUS_ADDRESS"],
                          DISPLAY=display.name, XDG_RUNTIME_DIR=buses.env["XDG_RUNTIME_DIR"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        try:
            import pyatspi
        except ImportError:
            raise ds.Failed("python3-pyatspi is not installed (scripts/install-deps installs it)")
        display.env.update(DBUS_SESSION_BUS_ADDRESS=buses.env["DBUS_SESSION_BUS_ADDRESS"],
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        p = ds.Program(display, program, os.path.join(root, "run"))
        try:
            check_views(p, pyatspi)
        finally:
            p.stop()
    finally:
        buses.close()


def app_window(pyatspi, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for j in range(app.childCount):
            w = app.getChildAtIndex(j)
            if w is not None and w.getRoleName() == "frame" and showing(w, pyatspi):
                return w
    return None


def check_views(p, pyatspi):
    window = ds.wait_for("the main window in the accessibility tree", lambda: app_window(pyatspi, p.proc.pid), 30)
    menubar = ds.wait_for("the menu bar", lambda: find(window, pyatspi, lambda a: a.getRoleName() == "menu bar"))

    def menu_item(caption):
        item = find(menubar, pyatspi,
                    lambda a: a.getRoleName() in ("menu item", "check menu item", "radio menu item") and
                    (a.name or "").replace("&", "") == caption)
        ds.check(item is not None, "no menu item %r in the accessibility tree" % caption)
        return item

    def picture(name):
        return find(window, pyatspi, lambda a: showing(a, pyatspi) and (a.name or "") == name)

    failures = []
    for view in ("Student Scan Sheets", "Exam Analysis", "Master Answer Key"):
        if view != "Student Scan Sheets":
            act(menu_item(view), ("press", "toggle", "click", "activate"))
            ds.wait_for("the view " + view, lambda: menu_item(view).getState().contains(pyatspi.STATE_CHECKED), 20)
        time.sleep(1.0)
        missing, seen = unnamed(window, pyatspi)
        if missing:
            failures.append("%s: controls without a name: %s (shown: %s)" % (view, "; ".join(missing),
                                                                            "; ".join(seen)))
        if view == "Student Scan Sheets":
            sheet = picture("Scan sheet, front page")
            if sheet is None:
                failures.append("no picture named 'Scan sheet, front page' (shown: %s)" % "; ".join(seen))
                continue
            first = sheet.description or ""
            for part in ("Student number 100000001", "serial 0001", "not flagged", "Number correct 5"):
                if part not in first:
                    failures.append("the sheet's description lacks %r: %r" % (part, first))
            # Short: the answers are read bubble by bubble.
            if "Answers" in first:
                failures.append("the sheet's description lists the answers: %r" % first)
            if bubble(sheet, "Question 1, A, marked, right") is None:
                failures.append("the sheet has no bubble 'Question 1, A, marked, right' (%d children)" %
                                sheet.childCount)
            forward = find(window, pyatspi, lambda a: a.getRoleName() == "push button" and
                           (a.name or "").split() == ["Browse", "Forward"])
            ds.check(forward is not None, "no Browse Forward button")
            act(forward, ("press", "click", "activate"))
            try:
                ds.wait_for("the sheet's description to follow Browse Forward",
                            lambda: (sheet.description or "") != first, 10)
            except ds.Failed as e:
                failures.append(str(e))
            second = sheet.description or ""
            if "Student number 100000002" not in second:
                failures.append("after Browse Forward the description lacks the number: %r" % second)
            if bubble(sheet, "Question 5, A, marked, wrong (key E)") is None:
                failures.append("after Browse Forward no bubble 'Question 5, A, marked, wrong (key E)'")
        if view == "Exam Analysis":
            for name in ("Letter grade graph", "Letter grade pie", "Score histogram", "Statistics"):
                box = picture(name)
                if box is None or not (box.description or "").strip():
                    failures.append("Exam Analysis: the picture %r is missing or has no description" % name)
        if view == "Master Answer Key":
            key = picture("Master answer key, front page")
            if key is None or "Master answer key, 5 questions" not in (key.description or ""):
                failures.append("the master key's picture is not described: %r" %
                                (key.description if key else None))
            elif bubble(key, "Question 1, A, marked") is None:
                failures.append("the master key has no bubble 'Question 1, A, marked'")
    act(menu_item("Student Scan Sheets"), ("press", "toggle", "click", "activate"))
    ds.wait_for("the sheet view", lambda: picture("Scan sheet, front page"), 20)
    try:
        check_events(p, pyatspi, window, menu_item, picture)
    except ds.Failed as e:
        failures.append(str(e))
    if failures:
        raise ds.Failed("\n".join(failures))


def bubble(page, name):
    for i in range(page.childCount):
        child = page.getChildAtIndex(i)
        if child is not None and child.name == name:
            return child
    return None


class Listener:
    """What a screen reader hears: focus, checked and name events, each as
    (kind, role, name, detail)."""

    KINDS = ("object:state-changed:focused", "object:state-changed:checked",
             "object:property-change:accessible-name")

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.pyatspi = pyatspi
        self.heard = []
        pyatspi.Registry.registerEventListener(self.on_event, *self.KINDS)

    def on_event(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name or ""
        except Exception:
            role, name = "?", "?"
        if event.type.startswith("object:state-changed") and not event.detail1 and "focused" in event.type:
            return  # focus leaving
        self.heard.append((event.type.split(":")[-1], role, name, event.detail1))

    def pump(self, seconds=1.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.context.pending():
                self.context.iteration(False)
            time.sleep(0.05)

    def after(self, display, *keys):
        """The events the keys raise."""
        self.pump(0.3)
        self.heard = []
        display.keys(*keys)
        self.pump(1.5)
        return list(self.heard)

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(self.on_event, *self.KINDS)


def shown_entry(combo, pyatspi):
    """The entry a list shows, as a screen reader finds it: the selected
    line of its drop-down list (its name alone is not read)."""
    for i in range(combo.childCount):
        items = combo.getChildAtIndex(i)
        for j in range(items.childCount if items else 0):
            item = items.getChildAtIndex(j)
            if item is not None and item.getState().contains(pyatspi.STATE_SELECTED):
                return item.name
    return None


def focused_names(heard):
    return [name for kind, role, name, _ in heard if kind == "focused"]


def check_events(p, pyatspi, window, menu_item, picture):
    display = p.display
    listener = Listener(pyatspi)
    failures = []
    try:
        sheet = picture("Scan sheet, front page")
        students = find(window, pyatspi, lambda a: a.getRoleName() == "combo box" and showing(a, pyatspi) and
                        labelled_by(a, pyatspi) == ["Student #"])
        ds.check(students is not None, "no Student # list")
        listener.pump(0.3)
        listener.heard = []
        sheet.queryComponent().grabFocus()
        ds.wait_for("the sheet to take the keyboard",
                    lambda: sheet.getState().contains(pyatspi.STATE_FOCUSED), 10)
        listener.pump(1.0)
        # The sheet itself is what is read first, by its short description.
        if ("focused", "image", "Scan sheet, front page", 1) not in listener.heard:
            failures.append("the sheet taking the keyboard was not heard: %r" % listener.heard)
        # The cursor starts on the student number's first digit 0.
        heard = listener.after(display, "Right")
        if focused_names(heard) != ["Student number digit 2, 0, marked"]:
            failures.append("Right on the sheet: heard %r" % heard)
        heard = listener.after(display, "Down")
        if focused_names(heard) != ["Student number digit 2, 1, not marked"]:
            failures.append("Down on the sheet: heard %r" % heard)
        heard = listener.after(display, "space")
        told = [(kind, name, detail) for kind, role, name, detail in heard if role == "check box"]
        if ("checked", "Student number digit 2, 1, marked", 1) not in told:
            failures.append("Space on a digit did not tell it is marked: heard %r" % heard)
        if [name for kind, role, name, _ in heard if kind == "focused" and role == "combo box"]:
            failures.append("the edit gave the keyboard to a list: heard %r" % heard)
        if not sheet.getState().contains(pyatspi.STATE_FOCUSED):
            failures.append("after the edit the sheet lost the keyboard: heard %r" % heard)
        if shown_entry(students, pyatspi) != "110000002":
            failures.append("the Student # list does not tell its number 110000002: %r" %
                            shown_entry(students, pyatspi))

        flag = find(window, pyatspi, lambda a: showing(a, pyatspi) and (a.name or "") == "Flag")
        ds.check(flag is not None, "no Flag box")
        if flag.getRoleName() != "check box":
            failures.append("the Flag box is a %r, not a check box" % flag.getRoleName())
        flag.queryComponent().grabFocus()
        ds.wait_for("the flag box to take the keyboard",
                    lambda: flag.getState().contains(pyatspi.STATE_FOCUSED), 10)

        def checks(heard):
            return [detail for kind, role, name, detail in heard if kind == "checked" and name == "Flag"]
        heard = listener.after(display, "ctrl+space")
        if checks(heard) != [1] or not flag.getState().contains(pyatspi.STATE_CHECKED):
            failures.append("Ctrl+Space on the flag box: heard %r" % heard)
        heard = listener.after(display, "Next")
        if checks(heard) != [0] or shown_entry(students, pyatspi) != "100000003":
            failures.append("PageDown on the flag box: heard %r, the list tells %r" %
                            (heard, shown_entry(students, pyatspi)))
        listener.after(display, "shift+space")
        p.answer("Return")  # Block Flag Completed, shown before the box is drawn again
        listener.pump(1.5)
        heard = list(listener.heard)
        if checks(heard) != [1]:
            failures.append("Shift+Space on the flag box: heard %r" % heard)

        act(menu_item("Custom Weights"), ("press", "toggle", "click", "activate"))
        editor = ds.wait_for("the weights table's editor", lambda: find(
            window, pyatspi, lambda a: a.getRoleName() in ("text", "entry") and showing(a, pyatspi) and
            a.getState().contains(pyatspi.STATE_FOCUSED)), 10)
        if editor.name != "Weight, Question 1":
            failures.append("the Custom Weights cell editor is named %r, not by its cell" % editor.name)
        before = shown_entry(students, pyatspi)
        listener.after(display, "Prior", "Home", "ctrl+Home")
        if shown_entry(students, pyatspi) != before:
            failures.append("keys in the weights table browsed the sheets under it: %r -> %r" %
                            (before, shown_entry(students, pyatspi)))
    finally:
        listener.close()
    if failures:
        raise ds.Failed("\n".join(failures))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed, no display can be started (scripts/install-deps installs it)")
        return SKIP
    root = tempfile.mkdtemp(prefix="vantorim-a11y-")
    display = ds.Display(root)
    try:
        display.start()
        run(display, program, root)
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
        display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
