#!/usr/bin/python3
"""Every message box the program's source can show has its entry on the
manual's messages page.

The boxes are found in the source, not copied by hand: every call of the
prompter's msgBox, and every call of a function that passes one of its own
parameters on to a box (found the same way, until no new one turns up). The
text of a box is the first string of its argument, followed through the
constants, locals and functions of the source that build it; its head (up to
its first line break) must be the term of an entry, or hold one. A literal
title other than the program's own must be named on the page too. A box
whose text is made elsewhere (a system error, a path alone, a report built
up by another part) is printed as a note, so none escapes unseen.

usage: messages_test.py SRC_DIR MESSAGES_HTML
"""

import html
import html.parser
import os
import re
import sys

# The HTML post-it pages: their two Tools items start hidden and no command
# shows them, so no user meets their boxes.
UNREACHABLE = {"reports/postit.cpp"}
KEYWORDS = {"if", "for", "while", "switch", "catch", "return"}
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
IDENT = re.compile(r"\b[A-Za-z_]\w*\b")
# Names in a message expression that never carry its text.
NOT_TEXT = {"ws", "m_ws", "CrLf", "QStringLiteral", "QLatin1String", "QString", "number", "arg", "vbOKOnly",
            "vbYesNo", "vbOKCancel", "vbYesNoCancel", "vbExclamation", "vbQuestion", "vbInformation",
            "vbCritical", "isEmpty", "common", "const", "true", "false", "int", "size_t", "signedForm",
            "formatPattern", "toString", "fileName", "join", "trimmed", "left", "mid", "right", "isNull"}
FUNC_HEAD = re.compile(r"(?:^|\n)[ \t]*(?:[\w:<>,*& ]+?[\s*&])?(~?[\w:]+)\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)"
                       r"\s*(?:const\s*)?(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{")
LAMBDA_HEAD = re.compile(r"(?:\b(\w+)\s*=\s*)?\[[^\]]*\]\s*\(([^()]*)\)\s*(?:->\s*[\w:<>]+\s*)?\{")


def strip_comments(text):
    """The source with comments blanked, strings and offsets kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text[i] == '"':
            m = LITERAL.match(text, i)
            j = m.end() if m else i + 1
            out.append(text[i:j])
            i = j
        elif text[i] == "'":
            m = re.compile(r"'(?:[^'\\]|\\.)*'").match(text, i)
            j = m.end() if m else i + 1
            out.append(text[i:j])
            i = j
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def code(text, start):
    """(index, character) of the text from start on, string literals stepped over."""
    i = start
    while i < len(text):
        if text[i] == '"':
            m = LITERAL.match(text, i)
            i = m.end() if m else i + 1
            continue
        yield i, text[i]
        i += 1


def arguments(text, open_paren):
    """The top-level arguments of the call whose '(' is at open_paren."""
    args, depth, start = [], 0, open_paren + 1
    for i, c in code(text, open_paren):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:i].strip())
                return args
        elif c == "," and depth == 1:
            args.append(text[start:i].strip())
            start = i + 1
    return args


def unescape(s):
    return s.replace('\\"', '"').replace("\\\\", "\\").replace("\\r", "\r").replace("\\n", "\n").replace(
        "\\t", "\t")


class Source:
    def __init__(self, src_dir):
        self.files = {}
        for root, _, names in os.walk(src_dir):
            for name in names:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(root, name)
                    with open(path, encoding="utf-8") as f:
                        self.files[os.path.relpath(path, src_dir)] = strip_comments(f.read())

    def enclosing(self, name, pos):
        """(function name, parameter names) of the function or lambda around pos."""
        text = self.files[name]
        best = None
        for rx in (FUNC_HEAD, LAMBDA_HEAD):
            for m in rx.finditer(text, 0, pos):
                if self.block_end(text, m.end() - 1) >= pos and (best is None or m.start() > best[0]):
                    params = m.group(2)
                    if m.group(1) in KEYWORDS:
                        continue
                    best = (m.start(), m.group(1),
                            [IDENT.findall(p)[-1] if IDENT.findall(p) else "" for p in params.split(",")])
        return (best[1], best[2]) if best else (None, [])

    @staticmethod
    def block_end(text, brace):
        depth = 0
        for i, c in code(text, brace):
            if c == "{":
                depth += 1
            elif c == "}":
                depth -= 1
                if depth == 0:
                    return i
        return len(text)

    def definition(self, ident, name, pos, params):
        """(expression, file, offset) that gives ident its text, or None."""
        if ident in params:
            return None
        text = self.files[name]
        # A local or constant of this file, nearest before the call first.
        rx = re.compile(r"\b" + re.escape(ident) + r"\s*(?:=(?!=)|\()")
        candidates = [(name, m) for m in reversed(list(rx.finditer(text, 0, pos)))]
        for other, t in self.files.items():
            candidates += [(other, m) for m in rx.finditer(t) if (other, m.start()) != (name, pos)]
        for where, m in candidates:
            t = self.files[where]
            before = t[max(0, m.start() - 40):m.start()]
            if m.group(0).endswith("("):
                # A function definition: its body, or a constant built by a constructor.
                close = arguments(t, m.end() - 1)
                rest = t[m.end() - 1:]
                head = re.match(r"\((?:[^()]|\([^()]*\))*\)\s*(?:const\s*)?\{", rest)
                if head:
                    body_start = m.end() - 1 + head.end() - 1
                    body = t[body_start:self.block_end(t, body_start)]
                    if "return" in body:
                        at = body.find("return") + 6
                        return body[at:], where, body_start + at
                    continue
                if re.search(r"QString\s*$", before) and close and LITERAL.search(close[0]):
                    return close[0], where, m.start()
                continue
            value = t[m.end():]
            if value.lstrip().startswith("["):
                # A lambda: what it returns.
                brace = t.find("{", m.end())
                body = t[brace:self.block_end(t, brace)]
                if "return" in body:
                    at = body.find("return") + 6
                    return body[at:], where, brace + at
                continue
            end = t.find(";", m.end())
            return t[m.end():end], where, m.start()
        return None

    def text_of(self, expr, name, pos, params, depth=0):
        """The first string the expression shows, or None."""
        flat = re.sub(r"\b(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1)\s*\(\s*(\"(?:[^\"\\\\]|\\\\.)*\")\s*\)",
                      r"\1", expr)
        # A text that starts with a local of the function that made its head.
        lead = re.match(r"\s*(\w+)\s*\+", flat)
        if lead and lead.group(1) not in params and depth < 6:
            text = self.files[name]
            begin = max((h.start() for h in FUNC_HEAD.finditer(text, 0, pos)), default=0)
            local = re.search(r"\bQString\s+" + re.escape(lead.group(1)) + r"\s*=([^;]*);", text[begin:pos])
            shown = self.text_of(local.group(1), name, pos, [], depth + 1) if local else None
            if shown is not None:
                return shown
        # A string at the expression's own level; one inside a call (a number
        # format, say) is not the message.
        level, i = 0, 0
        while i < len(flat):
            c = flat[i]
            if c == '"':
                m = LITERAL.match(flat, i)
                if level == 0:
                    return unescape(m.group(1))
                i = m.end()
                continue
            level += c in "([{"
            level -= c in ")]}"
            i += 1
        m = re.match(r"\s*(?:[\w.]+(?:->|\.))?(\w+)\s*(\(|\+|$)", flat)
        if m and depth < 6:
            defn = self.definition(m.group(1), name, pos, params)
            shown = self.text_of(defn[0], defn[1], defn[2], [], depth + 1) if defn is not None else None
            if shown is not None:
                return shown
            # A text built up piece by piece: its first piece in this function.
            text = self.files[name]
            begin = max((h.start() for h in FUNC_HEAD.finditer(text, 0, pos)), default=0)
            for piece in re.finditer(r"\b" + re.escape(m.group(1)) + r"\s*\+=", text[begin:pos]):
                stmt = text[begin + piece.end():text.find(";", begin + piece.end())]
                shown = self.text_of(stmt, name, pos, [], depth + 1)
                if shown is not None:
                    return shown
        if m and m.group(2) == "(":
            # A call that joins strings given to it.
            lit = LITERAL.search(flat)
            if lit:
                return unescape(lit.group(1))
        return None


def boxes(source):
    """[(where, head, title)] of every box; [(where, expr)] of the ones not followed."""
    # (name, the file it is private to or None) -> (index of the text
    # argument, index of the title argument or None, its fixed title or None)
    # A wrapper that gives its box a title of its own keeps it: (index, None, title).
    sinks = {("msgBox", None): (0, 2, None)}
    found, unresolved, seen = [], [], set()
    changed = True
    while changed:
        changed = False
        for name, text in source.files.items():
            if name in UNREACHABLE:
                continue
            for (sink, scope), (ti, title_i, fixed_title) in list(sinks.items()):
                if scope is not None and scope != name:
                    continue
                for m in re.finditer(r"(?<![\w:])" + re.escape(sink) + r"\s*\(", text):
                    start = m.start()
                    prefix = text[max(0, start - 2):start]
                    if sink != "msgBox" and (prefix == "->" or prefix.endswith(".")):
                        continue  # a method of some other object
                    if re.search(r"(?:bool|int|void|QString)\s+(?:\w+::)?$", text[max(0, start - 30):start]):
                        continue  # the definition itself
                    args = arguments(text, m.end() - 1)
                    if len(args) <= ti:
                        continue
                    func, params = source.enclosing(name, start)
                    expr = args[ti]
                    # "x ? a : b": the text is a's (b adds to it).
                    choice = re.fullmatch(r"[^?\"]*\?\s*(\w+)\s*:.*", expr, re.S)
                    bare = choice.group(1) if choice else expr.strip()
                    # "text + more": the box shows the parameter first.
                    lead = re.match(r"(\w+)\s*\+", bare)
                    if lead and lead.group(1) in params:
                        bare = lead.group(1)
                    args_title = None
                    if title_i is not None and len(args) > title_i:
                        named = args[title_i].strip()
                        if re.fullmatch(r"QStringLiteral\(.*\)|k\w+", named):
                            # A literal, or a constant that names one.
                            args_title = source.text_of(named, name, start, params)
                    title = args_title or fixed_title
                    if bare in params and func:
                        # A function that hands its parameter to a box is a box too.
                        index = params.index(bare)
                        # A free function a header declares is called anywhere; a
                        # member or a file's own function only in its file.
                        public = "::" not in func and any(
                            re.search(r"\b" + func + r"\s*\([^;]*QString", t)
                            for f, t in source.files.items() if f.endswith(".h"))
                        func = func.split("::")[-1]
                        key = (func, None if public else name)
                        title_param = args[title_i].strip() if title_i is not None and len(args) > title_i else ""
                        new_title_i = params.index(title_param) if title_param in params else None
                        if key not in sinks:
                            sinks[key] = (index, new_title_i, title)
                            changed = True
                        continue
                    key = (name, start)
                    if key in seen:
                        continue
                    seen.add(key)
                    line = text.count("\n", 0, start) + 1
                    where = f"src/{name}:{line}"
                    head = source.text_of(bare if choice else expr, name, start, params)
                    if head is None and title is None:
                        unresolved.append((where, expr))
                        continue
                    found.append((where, head or "", title))
    return found, unresolved


class Terms(html.parser.HTMLParser):
    """The terms (dt) of the page, and its whole text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.terms, self.text, self._dt = [], [], None

    def handle_starttag(self, tag, attrs):
        if tag == "dt":
            self._dt = []

    def handle_endtag(self, tag):
        if tag == "dt" and self._dt is not None:
            self.terms.append(" ".join("".join(self._dt).split()))
            self._dt = None

    def handle_data(self, data):
        self.text.append(data)
        if self._dt is not None:
            self._dt.append(data)


def head_of(text):
    """The message's first line, blanks collapsed; the numbers a path or count puts before it left out."""
    for line in re.split(r"[\r\n]+", text):
        line = " ".join(line.split())
        if line:
            return line
    return ""


def has_entry(head, terms):
    for term in terms:
        for alternative in term.split(" / "):
            # "..." in a term stands for what changes: each piece in turn.
            pieces = [p.strip() for p in alternative.split("...") if p.strip()]
            if not pieces:
                continue
            if head in alternative:
                return True
            # The head is the text's first string only: the term's first piece
            # must be in it, long enough to name the message.
            if pieces[0] in head and len(pieces[0]) >= min(len(head), 8):
                return True
    return False


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source = Source(sys.argv[1])
    page = Terms()
    with open(sys.argv[2], encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    whole = " ".join("".join(page.text).split())
    found, unresolved = boxes(source)
    # A box of a system error or a path alone, or of a text some other part
    # hands over, is named so it is seen, not counted as missing.
    for where, expr in unresolved:
        print(f"NOTE: {where}: the text of this box is made elsewhere: {' '.join(expr.split())}")
    failures = []
    for where, text, title in found:
        head = head_of(text)
        if title:
            # A box with a title of its own is named by it (its text may be a
            # path alone).
            if title not in whole:
                failures.append(f"{where}: the title \"{title}\" is not on the page")
            continue
        if head and not has_entry(head, page.terms):
            failures.append(f"{where}: no entry for \"{head}\"")
    for f in failures:
        print("FAIL: " + f)
    print(f"{len(found)} boxes, {len(page.terms)} entries, {len(failures)} failures")
    return 1 if failures or len(found) < 50 else 0


if __name__ == "__main__":
    sys.exit(main())
