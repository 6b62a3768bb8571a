#!/usr/bin/python3
"""Builds the Plugin and Content Manager archive ("Install from File...").

Layout: metadata.json, plugins/<the plugin folder's files>, resources/icon.png.
The archive is deterministic: members in sorted order, a fixed time stamp and
fixed permissions, so the same inputs always give the same bytes.

    scripts/package.py BUILD_DIR OUTPUT.zip
"""
import os
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STAMP = (1980, 1, 1, 0, 0, 0)


def version():
    with open(os.path.join(ROOT, "src/foundation/product.h")) as f:
        for line in f:
            if "kVersion" in line:
                return line.split('"')[1]
    raise SystemExit("no version in product.h")


def members(build):
    icons = ["grix_light_24.png", "grix_light_48.png", "grix_dark_24.png", "grix_dark_48.png"]
    with open(os.path.join(ROOT, "plugin/metadata.json")) as f:
        meta = f.read().replace("@VERSION@", version()).encode()
    out = {"metadata.json": (meta, 0o644),
           "resources/icon.png": (read("plugin/icons/icon_64.png"), 0o644),
           "plugins/grix": (read(os.path.join(build, "grix")), 0o755),
           "plugins/grix.json": (read("grix.json"), 0o644),
           "plugins/plugin.json": (read("plugin/plugin.json"), 0o644)}
    for icon in icons:
        out["plugins/" + icon] = (read("plugin/icons/" + icon), 0o644)
    for name in sorted(os.listdir(os.path.join(ROOT, "i18n"))):
        if name.endswith(".txt"):
            out["plugins/i18n/" + name] = (read("i18n/" + name), 0o644)
    return out


def read(rel):
    with open(os.path.join(ROOT, rel), "rb") as f:
        return f.read()


def main():
    build, output = sys.argv[1], sys.argv[2]
    tmp = output + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, (data, mode) in sorted(members(build).items()):
            info = zipfile.ZipInfo(name, STAMP)
            info.create_system = 3  # Unix, so that the mode below is honoured
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    os.replace(tmp, output)
    print(output)


if __name__ == "__main__":
    main()
