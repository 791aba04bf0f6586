#!/usr/bin/env python3
"""`cmake --install` into a temporary DESTDIR, every installed desktop file
checked with the tools a desktop reads them with, and `cpack -G DEB` once.
Usage: install_test.py BUILD_DIR VERSION "ICON_SIZES" """
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

build, version, sizes = sys.argv[1], sys.argv[2], sys.argv[3].replace(";", " ").split()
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

    # The file type as the desktop sees it: by the sheet lines' columns,
    # whatever the name; a ".dat" of other bytes is not taken.
    run(["update-mime-database", os.path.join(share, "mime")])
    files = {"class.dat": SHEETS, "sheets-from-scanner.omr": SHEETS, "noname": SHEETS,
             "other.dat": b"some other program's data\r\n" * 4,
             "short.dat": SHEETS[:24] + b"\r\n"}
    env = {**os.environ, "XDG_DATA_DIRS": share + ":/usr/share", "XDG_DATA_HOME": os.path.join(tmp, "nothing"),
           "GIO_USE_VFS": "local"}
    for name, data in files.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        out = run(["gio", "info", "-a", "standard::content-type", path], env=env).stdout
        seen = out.split("standard::content-type:")[-1].strip()
        check((seen == MIME) == (data == SHEETS), f"{name} is taken as {seen}")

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

for f in failures:
    print(f)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
