#!/usr/bin/env python3
"""`cmake --install` into a temporary DESTDIR, every installed desktop file
checked with the tools a desktop reads them with, and `cpack -G DEB` once:
the package checked by lintian as Debian checks one, and unpacked into a
temporary root where its program, manual page and documents are tried.
Usage: install_test.py BUILD_DIR VERSION "ICON_SIZES" BUILD_TYPE
(the hardening is checked in a Release build, the one packages are made from)"""
import gzip
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

build, version, sizes = sys.argv[1], sys.argv[2], sys.argv[3].replace(";", " ").split()
hardened = sys.argv[4] == "Release"
APP = "org.vantorim.Vantorim"
MIME = "application/x-vantorim-dat"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, **kw)
    check(r.returncode == 0, f"{' '.join(args)}: exit {r.returncode}\n{r.stdout}{r.stderr}")
    return r


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def man_warnings(page):
    """What man says while rendering a page, as lintian renders it."""
    r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page], capture_output=True,
                       text=True, env={**os.environ, "LC_ALL": "C.UTF-8", "MANROFFSEQ": "", "MANWIDTH": "80"})
    return r.stderr.strip() if r.returncode == 0 else f"exit {r.returncode} {r.stderr.strip()}"


def debian_gzip(path):
    """A gzip file as Debian wants it: no file name and no time stamp inside
    (gzip -n), best compression; gives its text."""
    with open(path, "rb") as f:
        head = f.read(10)
    check(head[:2] == b"\x1f\x8b" and not head[3] & 0x08 and head[4:8] == b"\0\0\0\0" and head[8] == 2,
          f"{path}: not compressed with gzip -9n")
    return gzip.decompress(open(path, "rb").read()).decode()


def check_documents(root, what):
    """The manual page, changelog and copyright file under root/usr/share."""
    page = os.path.join(root, "usr/share/man/man1/vantorim.1.gz")
    docs = os.path.join(root, "usr/share/doc/vantorim")
    if not check(os.path.isfile(page), f"{what}: no manual page"):
        return
    text = debian_gzip(page)
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT"):
        check(f".SH {section}" in text, f"{what}: the manual page has no {section}")
    for word in ("TEMP", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM", "VANTOR.ini", "\\-\\-help",
                 "\\-\\-version"):
        check(word in text, f"{what}: the manual page does not name {word}")
    # What it points the reader to is what the package installs.
    check("README" not in text, f"{what}: the manual page points to a README the package does not ship")
    for named in re.findall(r"/usr/share/[\w./-]+", text):
        check(os.path.exists(os.path.join(root, named.lstrip("/"))),
              f"{what}: the manual page names {named}, which is not installed")
    warnings = man_warnings(page)
    check(not warnings, f"{what}: man warns: {warnings}")
    changelog = debian_gzip(os.path.join(docs, "changelog.gz"))
    check(changelog.startswith(f"vantorim ({version}) "), f"{what}: the changelog does not start with {version}")
    copyright = open(os.path.join(docs, "copyright")).read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
          f"{what}: the copyright file is not machine-readable")
    for field in ("Files: *", "Vantorim maintainers", "License: "):
        check(field in copyright, f"{what}: the copyright file lacks {field!r}")


# A Standard key line and a student line: the fixed columns "|" 10, ":" 14,
# "*" 18, "[" 20 and "]" 25 of every sheet line.
SHEETS = b"".join(line.ljust(205).encode() + b"\r\n" for line in
                  ["999999999|000:000*1[0000]ABCDEABCDE", "123456789|001:000* [0001]ABCDAABCDD"])

with tempfile.TemporaryDirectory() as tmp:
    dest = os.path.join(tmp, "dest")
    run(["cmake", "--install", build, "--prefix", "/usr"], env={**os.environ, "DESTDIR": dest})
    share = os.path.join(dest, "usr/share")
    program = os.path.join(dest, "usr/bin/vantorim")
    desktop = os.path.join(share, "applications", APP + ".desktop")
    metainfo = os.path.join(share, "metainfo", APP + ".metainfo.xml")
    mimexml = os.path.join(share, "mime/packages", APP + ".xml")
    svg = os.path.join(share, "icons/hicolor/scalable/apps", APP + ".svg")
    check(os.access(program, os.X_OK), "no program in bin/")
    for f in (desktop, metainfo, mimexml, svg):
        check(os.path.isfile(f), f"not installed: {f}")
    if failures:
        sys.exit("\n".join(failures) + "\n0 passed, 1 failed")

    # The menu entry, the AppStream data, the file type and the icons, each
    # by its own validator.
    run(["desktop-file-validate", desktop])
    run(["appstreamcli", "validate", "--no-net", "--explain", metainfo])
    run(["xmllint", "--noout", mimexml, svg])
    entry = dict(l.split("=", 1) for l in open(desktop).read().splitlines() if "=" in l)
    check(entry.get("Exec", "").split()[0] == "vantorim", f"Exec={entry.get('Exec')}")
    check(entry.get("Icon") == APP, f"Icon={entry.get('Icon')}")
    check(MIME in entry.get("MimeType", "").split(";"), f"MimeType={entry.get('MimeType')}")
    component = ET.parse(metainfo).getroot()
    check(component.findtext("id") == APP, "metainfo id")
    check(component.findtext("launchable") == APP + ".desktop", "metainfo launchable")
    check(component.find("releases/release").get("version") == version, "metainfo release is not " + version)
    check(ET.parse(svg).getroot().tag.endswith("svg"), "the scalable icon is no SVG")
    for s in sizes:
        png = os.path.join(share, f"icons/hicolor/{s}x{s}/apps", APP + ".png")
        check(os.path.exists(png) and png_size(png) == (int(s), int(s)), f"icon {s}x{s}: {png}")
    check_documents(dest, "cmake --install")
    release = component.find("releases/release")
    check(release.findtext("description/p", "").strip() != "", "the metainfo release says nothing")
    check(component.findtext("url[@type='homepage']", "").startswith("https://"), "metainfo: no homepage")
    check(component.findtext("developer_name", "").strip() != "", "metainfo: no developer")
    # The screenshots are the manual's pictures, which the build takes from
    # the window; each one named must be installed with the manual.
    shots = [i.text.strip() for i in component.iterfind("screenshots/screenshot/image")]
    check(len(shots) >= 2 and all(u.startswith("https://") for u in shots), f"metainfo screenshots: {shots}")
    pictures = os.path.join(share, "vantorim/help/images")
    if os.path.isdir(pictures):
        for u in shots:
            png = os.path.join(pictures, u.rsplit("/", 1)[-1])
            check(png_size(png) if os.path.isfile(png) else False, f"the screenshot {u} is not installed as {png}")
    else:
        print(f"screenshots not compared: no manual installed in {pictures}")

    # The file type as the desktop sees it: by the sheet lines' columns,
    # whatever the name, after a UTF-8 byte order mark too; a ".dat" of other
    # bytes is not taken, and a ".txt" name is told by its name.
    run(["update-mime-database", os.path.join(share, "mime")])
    BOM = b"\xef\xbb\xbf"
    files = {"class.dat": (SHEETS, MIME), "sheets-from-scanner.omr": (SHEETS, MIME), "noname": (SHEETS, MIME),
             "bom.dat": (BOM + SHEETS, MIME), "bom-noname": (BOM + SHEETS, MIME),
             "other.dat": (b"some other program's data\r\n" * 4, None),
             "other-bom.dat": (BOM + b"some other program's data\r\n" * 4, None),
             "short.dat": (SHEETS[:24] + b"\r\n", None), "class.txt": (SHEETS, "text/plain"),
             "bom.txt": (BOM + SHEETS, "text/plain")}
    env = {**os.environ, "XDG_DATA_DIRS": share + ":/usr/share", "XDG_DATA_HOME": os.path.join(tmp, "nothing"),
           "GIO_USE_VFS": "local"}
    for name, (data, expected) in files.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        out = run(["gio", "info", "-a", "standard::content-type", path], env=env).stdout
        seen = out.split("standard::content-type:")[-1].strip()
        check(seen == expected if expected else seen != MIME, f"{name} is taken as {seen}, not {expected or 'other'}")

    # The Debian package: the same files, and the runtime packages of Qt and
    # libcups as dependencies.
    packs = os.path.join(tmp, "packages")
    run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", packs])
    debs = [f for f in os.listdir(packs) if f.endswith(".deb")] if os.path.isdir(packs) else []
    if check(len(debs) == 1, f"cpack made {debs}"):
        deb = os.path.join(packs, debs[0])
        listing = run(["dpkg-deb", "-c", deb]).stdout
        for f in ["./usr/bin/vantorim", f"./usr/share/applications/{APP}.desktop",
                  f"./usr/share/metainfo/{APP}.metainfo.xml", f"./usr/share/mime/packages/{APP}.xml",
                  f"./usr/share/icons/hicolor/scalable/apps/{APP}.svg",
                  f"./usr/share/icons/hicolor/48x48/apps/{APP}.png"]:
            check(f in listing, f"the package lacks {f}")
        check(run(["dpkg-deb", "-f", deb, "Package"]).stdout.strip() == "vantorim", "package name")
        check(run(["dpkg-deb", "-f", deb, "Version"]).stdout.strip() == version, "package version")
        depends = [d.split()[0] for d in run(["dpkg-deb", "-f", deb, "Depends"]).stdout.replace("|", ",").split(",")
                   if d.strip()]
        for p in ["libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6", "libqt6printsupport6",
                  "qt6-qpa-plugins", "libcups2"]:
            check(p in depends, f"the package does not depend on {p}: {depends}")
        description = run(["dpkg-deb", "-f", deb, "Description"]).stdout.splitlines()
        check(len(description) >= 3, f"the package has no extended description: {description}")

        # lintian as Debian runs it on a package, the informational tags
        # shown too: no error, no warning, and the hardening and the
        # stripped program it looks for.
        lint = subprocess.run(["lintian", "--pedantic", "--info", "--display-info", "--no-tag-display-limit",
                               deb], capture_output=True, text=True)
        tags = [l for l in lint.stdout.splitlines() if re.match(r"[EWIPX]: ", l)]
        check(lint.returncode == 0 or tags, f"lintian: exit {lint.returncode}\n{lint.stderr}")
        # hardening-no-fortify-functions stays: every libc call of the program
        # is one the compiler proves safe, so none needs a checked variant
        # (the compile commands carry -D_FORTIFY_SOURCE=2, checked below).
        bad = [t for t in tags if t[0] in "EW" or " unstripped-" in t
               or (hardened and re.search(r" hardening-(?!no-fortify-functions)", t))]
        check(not bad, "lintian says:\n" + "\n".join(bad))

        # Unpacked into a temporary root, as dpkg would install it.
        root = os.path.join(tmp, "root")
        run(["dpkg-deb", "-x", deb, root])
        installed = os.path.join(root, "usr/bin/vantorim")
        kind = run(["file", "-b", installed]).stdout
        check("ELF" in kind and "pie executable" in kind and ", stripped" in kind,
              f"the packaged program is not a stripped PIE: {kind}")
        if hardened:
            dynamic = run(["readelf", "-d", "-W", installed]).stdout
            check(re.search(r"\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW", dynamic) is not None,
                  "the packaged program is not bound at start (-z now)")
            check("GNU_RELRO" in run(["readelf", "-l", "-W", installed]).stdout, "no read-only relocations")
            check("__stack_chk_fail" in run(["readelf", "--dyn-syms", "-W", installed]).stdout,
                  "the packaged program has no stack protector")
            commands = json.load(open(os.path.join(build, "compile_commands.json")))
            unhardened = [c["file"] for c in commands if "/src/" in c["file"] and not (
                "-D_FORTIFY_SOURCE=2" in c["command"] and "-fstack-protector-strong" in c["command"])]
            check(commands and not unhardened, f"compiled without fortify or stack protector: {unhardened[:3]}")
        else:
            print(f"hardening not checked in a {sys.argv[4]} build")
        r = subprocess.run([installed, "--version"], capture_output=True, text=True, timeout=30)
        check(r.returncode == 0 and r.stdout == f"Vantorim {version}\n",
              f"the packaged program --version: exit {r.returncode} {r.stdout!r}")
        check_documents(root, "the package")

for f in failures:
    print(f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
