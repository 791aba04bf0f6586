#!/usr/bin/python3
"""The manual's pages as the build puts them beside the program (HELP_DIR):
Python's HTML parser reads each without error, every element closed and no
end tag without its start; every link and picture resolves to a file of the
manual (and a #name to an id on that page); every picture is a PNG the build
took; no script anywhere; and headless Chromium renders each page with no
console message.

usage: manual_test.py HELP_DIR
"""

import concurrent.futures
import html.parser
import os
import subprocess
import sys
import tempfile
import urllib.parse

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
CHROMIUM = "/usr/bin/chromium"


class StrictPage(html.parser.HTMLParser):
    """Collects errors (unclosed or stray tags), links, pictures and ids."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.links, self.pictures, self.ids = [], [], [], [], set()
        self.title = ""
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script" or any(k.startswith("on") for k in a):
            self.errors.append(f"line {self.getpos()[0]}: script in <{tag}>")
        if "id" in a:
            if a["id"] in self.ids:
                self.errors.append(f"line {self.getpos()[0]}: id {a['id']} twice")
            self.ids.add(a["id"])
        if tag == "a" and "href" in a:
            self.links.append((self.getpos()[0], a["href"]))
        if tag == "link" and "href" in a:
            self.links.append((self.getpos()[0], a["href"]))
        if tag == "img":
            self.pictures.append((self.getpos()[0], a.get("src", "")))
            if not a.get("alt"):
                self.errors.append(f"line {self.getpos()[0]}: picture without alt text")
        if tag == "title":
            self._in_title = True
        if tag not in VOID:
            self.stack.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        if tag in VOID:
            return
        if not self.stack or self.stack[-1][0] != tag:
            open_tag = self.stack[-1] if self.stack else None
            self.errors.append(f"line {self.getpos()[0]}: </{tag}> closes {open_tag}")
            # Recover to the matching start so one fault is named once.
            for i in range(len(self.stack) - 1, -1, -1):
                if self.stack[i][0] == tag:
                    del self.stack[i:]
                    break
            return
        self.stack.pop()

    def handle_data(self, data):
        if self._in_title:
            self.title += data

    def close(self):
        super().close()
        for tag, line in self.stack:
            self.errors.append(f"line {line}: <{tag}> never closed")


def parse(path):
    page = StrictPage()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    return page


def render(path):
    """Console lines Chromium printed while rendering the page, and its DOM."""
    with tempfile.TemporaryDirectory() as profile:
        p = subprocess.run(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--enable-logging=stderr", "--v=0", "--user-data-dir=" + profile, "--dump-dom",
             "file://" + urllib.parse.quote(os.path.abspath(path))],
            capture_output=True, text=True, timeout=240)
    console = [line for line in p.stderr.splitlines() if ":CONSOLE" in line]
    return p.returncode, console, p.stdout


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    help_dir = sys.argv[1]
    pages = sorted(n for n in os.listdir(help_dir) if n.endswith(".html")) if os.path.isdir(help_dir) else []
    failures = []
    if "index.html" not in pages or "UpdatesURL.html" not in pages:
        print(f"FAIL: no index.html and UpdatesURL.html in {help_dir}")
        return 1

    parsed = {}
    for name in pages:
        page = parse(os.path.join(help_dir, name))
        parsed[name] = page
        failures += [f"{name} {e}" for e in page.errors]
        if not page.title.strip():
            failures.append(f"{name}: no title")

    for name, page in parsed.items():
        for line, href in page.links + page.pictures:
            url = urllib.parse.urlsplit(href)
            if url.scheme in ("http", "https", "mailto"):
                continue
            if url.scheme or url.netloc:
                failures.append(f"{name} line {line}: {href} leaves the manual")
                continue
            target = os.path.normpath(os.path.join(help_dir, urllib.parse.unquote(url.path))) if url.path else \
                os.path.join(help_dir, name)
            if not os.path.isfile(target):
                failures.append(f"{name} line {line}: {href} does not resolve")
                continue
            if url.fragment:
                other = parsed.get(os.path.relpath(target, help_dir))
                if other is None or url.fragment not in other.ids:
                    failures.append(f"{name} line {line}: {href} names no id")
        for line, src in page.pictures:
            target = os.path.join(help_dir, src)
            if os.path.isfile(target):
                with open(target, "rb") as f:
                    if f.read(8) != b"\x89PNG\r\n\x1a\n":
                        failures.append(f"{name} line {line}: {src} is not a PNG")

    if not os.access(CHROMIUM, os.X_OK):
        print("SKIP chromium part: no " + CHROMIUM)
    else:
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = dict(zip(pages, pool.map(lambda n: render(os.path.join(help_dir, n)), pages)))
        for name, (status, console, dom) in results.items():
            if status != 0 or "<h1>" not in dom:
                failures.append(f"{name}: Chromium did not render it (status {status})")
            failures += [f"{name}: Chromium console: {c}" for c in console]

    for f in failures:
        print("FAIL: " + f)
    print(f"{len(pages)} pages, {sum(len(p.links) for p in parsed.values())} links, "
          f"{sum(len(p.pictures) for p in parsed.values())} pictures, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
