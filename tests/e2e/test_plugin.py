"""The KiCad plugin as users install it: plugin.json against KiCad's own
schema, `scripts/install.sh` into a KiCad 9 plugin folder and the installed
program run from there, and the Plugin and Content Manager archive."""
import json
import os
import struct
import subprocess
import unittest
import zipfile

import jsonschema

from sandbox import BUILD_DIR, FIXTURES, SOURCE_DIR, SandboxTest

SCHEMAS = os.path.join(FIXTURES, "kicad9", "schemas")
PLUGIN_FILES = ["grix", "grix.json", "plugin.json", "grix_light_24.png", "grix_light_48.png",
                "grix_dark_24.png", "grix_dark_48.png"]


def load(path):
    with open(path) as f:
        return json.load(f)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG")
    return struct.unpack(">II", data[16:24])


class PluginManifest(unittest.TestCase):
    def test_plugin_json_is_valid_for_kicad(self):
        plugin = load(os.path.join(SOURCE_DIR, "plugin", "plugin.json"))
        jsonschema.validate(plugin, load(os.path.join(SCHEMAS, "api.v1.schema.json")))
        self.assertEqual(plugin["runtime"], {"type": "exec"})
        (action,) = plugin["actions"]
        self.assertEqual((action["scopes"], action["show-button"], action["entrypoint"]),
                         (["schematic"], True, "grix"))
        for key in ("icons-light", "icons-dark"):
            sizes = []
            for name in action[key]:
                with open(os.path.join(SOURCE_DIR, "plugin", "icons", name), "rb") as f:
                    sizes.append(png_size(f.read()))
            self.assertEqual(sizes, [(24, 24), (48, 48)], key)

    def test_schema_rejects_what_kicad_would(self):
        # The validation above means something only if a broken manifest fails.
        plugin = load(os.path.join(SOURCE_DIR, "plugin", "plugin.json"))
        plugin["actions"][0]["scopes"] = ["schematics"]
        with self.assertRaises(jsonschema.ValidationError):
            jsonschema.validate(plugin, load(os.path.join(SCHEMAS, "api.v1.schema.json")))


class Install(SandboxTest):
    def install(self, *args, **env):
        return subprocess.run([os.path.join(SOURCE_DIR, "scripts", "install.sh"), *args],
                              env=self.box.env(**env), capture_output=True, check=True)

    def test_install_run_uninstall(self):
        dest = os.path.join(self.box.root, "share", "kicad", "9.0", "plugins", "com.quorvane.grix")
        self.install(BUILD_DIR, PLUGIN_DIR=dest)
        for name in PLUGIN_FILES + ["i18n/grix_en.txt"]:
            self.assertTrue(os.path.isfile(os.path.join(dest, name)), name)
        self.assertTrue(os.access(os.path.join(dest, "grix"), os.X_OK))

        # As KiCad starts it: working directory the plugin folder, no input.
        exe = os.path.join(dest, "grix")
        r = self.box.run("--collect", os.path.join(SOURCE_DIR, "examples"), "amp.kicad_sch",
                         exe=exe, cwd=dest)
        self.assertEqual(r.returncode, 0, self.box.log(exe))
        self.assertTrue(zipfile.is_zipfile(self.box.archive("amp")))
        self.assertIn("COLLECT OK", self.box.log(exe))

        self.install("--uninstall", PLUGIN_DIR=dest)
        self.assertFalse(os.path.exists(dest))

    def test_default_folder_is_kicad_9_user_plugins(self):
        self.install(BUILD_DIR, XDG_DATA_HOME=None)
        dest = os.path.join(self.box.home, ".local/share/kicad/9.0/plugins/com.quorvane.grix")
        self.assertTrue(os.path.isfile(os.path.join(dest, "plugin.json")))


class Package(SandboxTest):
    def build(self, name):
        out = os.path.join(self.box.root, name)
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "package.py"), BUILD_DIR, out],
                       check=True, capture_output=True)
        with open(out, "rb") as f:
            return out, f.read()

    def test_layout_metadata_and_determinism(self):
        first, data = self.build("a.zip")
        _, again = self.build("b.zip")
        self.assertEqual(data, again)

        with zipfile.ZipFile(first) as z:
            self.assertIsNone(z.testzip())
            names = set(z.namelist())
            for name in PLUGIN_FILES:
                self.assertIn("plugins/" + name, names)
            self.assertIn("plugins/i18n/grix_en.txt", names)
            self.assertEqual(png_size(z.read("resources/icon.png")), (64, 64))
            self.assertEqual(z.getinfo("plugins/grix").external_attr >> 16 & 0o777, 0o755)
            meta = json.loads(z.read("metadata.json"))
        jsonschema.validate(meta, load(os.path.join(SCHEMAS, "pcm.v1.schema.json")))
        self.assertEqual(meta["type"], "plugin")
        (version,) = meta["versions"]
        self.assertEqual((version["version"], version["kicad_version"], version["platforms"]),
                         ("1.3.2", "9.0", ["linux"]))


if __name__ == "__main__":
    unittest.main()
