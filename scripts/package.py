#!/usr/bin/python3
"""Builds the Plugin and Content Manager archive ("Install from File...").

    scripts/package.py BUILD_DIR OUTPUT_DIR

writes OUTPUT_DIR/grix-<version>-kicad-pcm.zip and prints its path.  The
plugin's files are what `cmake --install BUILD_DIR --component plugin
--strip` lays out, so the package and `make install` cannot differ; the
version is the build's (project(VERSION), read from its CMakeCache.txt).

Layout: metadata.json, plugins/<the plugin folder's files>, resources/icon.png.
The archive is deterministic: members in sorted order, a fixed time stamp and
modes fixed from the staged files (0755 for an executable, else 0644), so the
same inputs always give the same bytes.
"""
import os
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STAMP = (1980, 1, 1, 0, 0, 0)


def version(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("no CMAKE_PROJECT_VERSION in %s/CMakeCache.txt" % build)


def staged(build, stage):
    """{relative path: (bytes, mode)} of the installed plugin folder."""
    subprocess.run(["cmake", "--install", build, "--prefix", stage, "--component", "plugin",
                    "--strip"], check=True, stdout=subprocess.DEVNULL)
    out = {}
    for folder, _, names in os.walk(stage):
        for name in names:
            path = os.path.join(folder, name)
            mode = 0o755 if os.stat(path).st_mode & 0o100 else 0o644
            with open(path, "rb") as f:
                out[os.path.relpath(path, stage)] = (f.read(), mode)
    return out


def members(build, stage):
    with open(os.path.join(ROOT, "plugin/metadata.json")) as f:
        meta = f.read().replace("@VERSION@", version(build)).encode()
    with open(os.path.join(ROOT, "plugin/icons/icon_64.png"), "rb") as f:
        icon = f.read()
    out = {"metadata.json": (meta, 0o644), "resources/icon.png": (icon, 0o644)}
    for rel, entry in staged(build, stage).items():
        out["plugins/" + rel] = entry
    return out


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: package.py BUILD_DIR OUTPUT_DIR")
    build, outdir = (os.path.abspath(a) for a in sys.argv[1:])
    output = os.path.join(outdir, "grix-%s-kicad-pcm.zip" % version(build))
    tmp = output + ".part"
    with tempfile.TemporaryDirectory() as stage:
        entries = members(build, stage)
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, (data, mode) in sorted(entries.items()):
            info = zipfile.ZipInfo(name, STAMP)
            info.create_system = 3  # Unix, so that the mode below is honoured
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    os.replace(tmp, output)
    print(output)


if __name__ == "__main__":
    main()
