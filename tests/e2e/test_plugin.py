"""The KiCad plugin as users install it: plugin.json against KiCad's own
schema; `scripts/install.sh` choosing the KiCad folders of a home (native and
Flatpak, as versions: 10.0 is newer than 9.0), the installed program run from
there, and an uninstall that removes only what install placed; and the Plugin
and Content Manager archive: its files, their modes and its metadata."""
import json
import os
import stat
import struct
import subprocess
import unittest
import zipfile

import jsonschema

from sandbox import BIN, BUILD_DIR, FIXTURES, SOURCE_DIR, SandboxTest

SCHEMAS = os.path.join(FIXTURES, "kicad9", "schemas")
INSTALL = os.path.join(SOURCE_DIR, "scripts", "install.sh")
ID = "com.quorvane.grix"
PLUGIN_FILES = ["grix", "grix.json", "plugin.json", "grix_light_24.png", "grix_light_48.png",
                "grix_dark_24.png", "grix_dark_48.png", "i18n/grix_en.txt"]
FLATPAK = ".var/app/org.kicad.KiCad"


def load(path):
    with open(path) as f:
        return json.load(f)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG")
    return struct.unpack(">II", data[16:24])


def is_stripped(data):
    """True when the ELF image has no .symtab section."""
    sections = subprocess.run(["readelf", "-S", "-W", "-"], input=data, capture_output=True)
    if sections.returncode != 0:  # older readelf cannot read standard input
        path = "/tmp/grix-elf-%d" % os.getpid()
        with open(path, "wb") as f:
            f.write(data)
        sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, check=True)
        os.unlink(path)
    return b".symtab" not in sections.stdout


class PluginManifest(unittest.TestCase):
    def test_plugin_json_is_valid_for_kicad(self):
        plugin = load(os.path.join(SOURCE_DIR, "plugin", "plugin.json"))
        jsonschema.validate(plugin, load(os.path.join(SCHEMAS, "api.v1.schema.json")))
        self.assertEqual(plugin["runtime"], {"type": "exec"})
        self.assertEqual(plugin["identifier"], ID)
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


class InstallTest(SandboxTest):
    def install(self, *args, check=True, **env):
        env.setdefault("XDG_DATA_HOME", None)
        r = subprocess.run([INSTALL, *args], env=self.box.env(**env), capture_output=True)
        if check and r.returncode != 0:
            self.fail("install.sh %s: %s" % (" ".join(args), r.stderr.decode()))
        return r

    def kicad_config(self, *folders):
        """Makes KiCad's per-user configuration folders (relative to HOME)."""
        for folder in folders:
            os.makedirs(os.path.join(self.box.home, folder), exist_ok=True)

    def plugin_folders(self):
        """Every folder below HOME holding a plugin.json, relative to HOME."""
        found = set()
        for folder, _, names in os.walk(self.box.home):
            if "plugin.json" in names:
                found.add(os.path.relpath(folder, self.box.home))
        return found


def native(version):
    return ".local/share/kicad/%s/plugins/%s" % (version, ID)


def flatpak(version):
    return "%s/data/kicad/%s/plugins/%s" % (FLATPAK, version, ID)


class InstallTargets(InstallTest):
    def test_which_kicad_folders_get_the_plugin(self):
        cfg = ".config/kicad/"
        fcfg = FLATPAK + "/config/kicad/"
        cases = [
            # (KiCad configuration folders, environment, plugin folders)
            ([], {}, {native("10.0")}),
            ([cfg + "9.0"], {}, {native("9.0")}),
            # Compared as versions: 10.0 is newer than 9.0 (as text it sorts first).
            ([cfg + "10.0"], {}, {native("10.0")}),
            ([fcfg + "10.0"], {}, {flatpak("10.0")}),
            ([cfg + "9.0", cfg + "10.0"], {}, {native("9.0"), native("10.0")}),
            # Older than the first KiCad with IPC plugins, or not a version: passed over.
            ([cfg + "8.0", cfg + "9.0-rc", cfg + "ver9.0", cfg + "9.0"], {}, {native("9.0")}),
            ([fcfg + "9.0"], {}, {flatpak("9.0")}),
            ([cfg + "9.0", fcfg + "10.0"], {}, {native("9.0"), flatpak("10.0")}),
            ([cfg + "9.0", cfg + "10.0"], {"KICAD_VERSION": "9.0"}, {native("9.0")}),
            ([], {"KICAD_VERSION": "9.0"}, {native("9.0")}),
            ([cfg + "9.0", cfg + "10.0"], {"PLUGIN_DIR": "mine/grix"}, {"mine/grix"}),
        ]
        for folders, env, want in cases:
            with self.subTest(folders=folders, env=env):
                self.setUp()  # a fresh home for each case
                self.kicad_config(*folders)
                if "PLUGIN_DIR" in env:
                    env = dict(env, PLUGIN_DIR=os.path.join(self.box.home, env["PLUGIN_DIR"]))
                r = self.install(BUILD_DIR, **env)
                self.assertEqual(self.plugin_folders(), want)
                for folder in want:
                    self.assertIn(os.path.join(self.box.home, folder), r.stdout.decode())

    def test_xdg_config_home_decides_the_native_kicad(self):
        xdg = os.path.join(self.box.root, "xdg")
        os.makedirs(os.path.join(xdg, "kicad", "9.0"))
        self.kicad_config(".config/kicad/10.0")  # not KiCad's folder while XDG_CONFIG_HOME is set
        self.install(BUILD_DIR, XDG_CONFIG_HOME=xdg)
        self.assertEqual(self.plugin_folders(), {native("9.0")})


class InstallAndUninstall(InstallTest):
    def test_install_run_uninstall(self):
        self.kicad_config(".config/kicad/9.0")
        self.install(BUILD_DIR)
        dest = os.path.join(self.box.home, native("9.0"))
        for name in PLUGIN_FILES:
            self.assertTrue(os.path.isfile(os.path.join(dest, name)), name)
        exe = os.path.join(dest, "grix")
        self.assertEqual(stat.S_IMODE(os.stat(exe).st_mode), 0o755)
        with open(exe, "rb") as f:
            self.assertTrue(is_stripped(f.read()))

        # As KiCad starts it: working directory the plugin folder, no input.
        r = self.box.run("--collect", os.path.join(SOURCE_DIR, "examples"), "amp.kicad_sch",
                         exe=exe, cwd=dest)
        self.assertEqual(r.returncode, 0, self.box.log(exe))
        self.assertTrue(zipfile.is_zipfile(self.box.archive("amp")))
        self.assertIn("COLLECT OK", self.box.log(exe))

        # The log the run wrote is not install's: it stays, and so does its folder.
        r = self.install("--uninstall")
        self.assertEqual(sorted(os.listdir(dest)), ["grix_log.txt"])
        self.assertIn("kept", r.stdout.decode())

    def test_reinstall_replaces_and_uninstall_cleans_up(self):
        self.kicad_config(".config/kicad/10.0")
        self.install(BUILD_DIR)
        dest = os.path.join(self.box.home, native("10.0"))
        # A file an older version installed (it is in the record) goes on reinstall.
        with open(os.path.join(dest, ".grix-installed"), "a") as f:
            f.write("i18n/grix_xx.txt\n")
        self.box.write(os.path.join(dest, "i18n", "grix_xx.txt"), "old\n")
        self.install(BUILD_DIR)
        self.assertFalse(os.path.exists(os.path.join(dest, "i18n", "grix_xx.txt")))
        self.install("--uninstall")
        self.assertFalse(os.path.exists(dest))
        self.assertTrue(os.path.isdir(os.path.dirname(dest)))  # KiCad's plugins folder stays

    def test_plugin_dir_at_kicads_plugins_folder_loses_no_other_plugin(self):
        plugins = os.path.join(self.box.home, ".local/share/kicad/9.0/plugins")
        other = self.box.write(os.path.join(plugins, "org.other.tool", "plugin.json"),
                               '{"identifier": "org.other.tool"}')
        self.install(BUILD_DIR, PLUGIN_DIR=plugins)
        self.install("--uninstall", PLUGIN_DIR=plugins)
        self.assertEqual(os.listdir(plugins), ["org.other.tool"])
        self.assertTrue(os.path.isfile(other))

    def test_another_plugins_folder_is_left_alone(self):
        folder = os.path.join(self.box.home, ".local/share/kicad/9.0/plugins/org.other.tool")
        self.box.write(os.path.join(folder, "plugin.json"), '{"identifier": "org.other.tool"}')
        self.box.write(os.path.join(folder, "grix"), "theirs")
        before = {n: open(os.path.join(folder, n)).read() for n in os.listdir(folder)}

        r = self.install(BUILD_DIR, PLUGIN_DIR=folder, check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("another plugin's plugin.json", r.stderr.decode())
        r = self.install("--uninstall", PLUGIN_DIR=folder, check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("not grix's", r.stderr.decode())
        self.assertEqual({n: open(os.path.join(folder, n)).read() for n in os.listdir(folder)},
                         before)

    def test_uninstall_without_a_record_removes_nothing(self):
        # Ours by its plugin.json, but what was placed there is unknown.
        folder = os.path.join(self.box.home, native("9.0"))
        self.box.write(os.path.join(folder, "plugin.json"), '{"identifier": "%s"}' % ID)
        self.box.write(os.path.join(folder, "notes.txt"), "mine")
        r = self.install("--uninstall", check=False)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(sorted(os.listdir(folder)), ["notes.txt", "plugin.json"])

    def test_a_package_install_beside_is_named(self):
        # KiCad loads the package's copy and skips this one: the user must know.
        self.kicad_config(".config/kicad/9.0")
        pcm = os.path.join(self.box.home, ".local/share/kicad/9.0/3rdparty/plugins/com_quorvane_grix")
        self.box.write(os.path.join(pcm, "plugin.json"), '{"identifier": "%s"}' % ID)
        r = self.install(BUILD_DIR)
        self.assertIn("also installed there as a package (%s)" % pcm, r.stdout.decode())

    def test_uninstall_reaches_every_kicad(self):
        self.kicad_config(".config/kicad/9.0", ".config/kicad/10.0", FLATPAK + "/config/kicad/9.0")
        self.install(BUILD_DIR)
        self.assertEqual(len(self.plugin_folders()), 3)
        self.install("--uninstall")
        self.assertEqual(self.plugin_folders(), set())


class Package(SandboxTest):
    def build(self, name):
        out = self.box.mkdir(name)
        r = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "package.py"), BUILD_DIR, out],
                           check=True, capture_output=True)
        path = r.stdout.decode().strip()
        with open(path, "rb") as f:
            return path, f.read()

    def test_files_modes_and_metadata(self):
        version = subprocess.run([BIN, "--version"], capture_output=True,
                                 check=True).stdout.decode().split()[1]
        first, data = self.build("a")
        _, again = self.build("b")
        self.assertEqual(data, again)
        self.assertEqual(os.path.basename(first), "grix-%s-kicad-pcm.zip" % version)

        with zipfile.ZipFile(first) as z:
            self.assertIsNone(z.testzip())
            names = set(z.namelist())
            self.assertEqual(names, {"metadata.json", "resources/icon.png"}
                             | {"plugins/" + n for n in PLUGIN_FILES}
                             | {n for n in names if n.startswith("plugins/i18n/grix_")})
            modes = {n: z.getinfo(n).external_attr >> 16 for n in names}
            self.assertEqual(png_size(z.read("resources/icon.png")), (64, 64))
            self.assertTrue(is_stripped(z.read("plugins/grix")))
            self.assertEqual(z.read("plugins/plugin.json"),
                             open(os.path.join(SOURCE_DIR, "plugin", "plugin.json"), "rb").read())
            meta = json.loads(z.read("metadata.json"))
        for name, mode in modes.items():
            want = 0o100755 if name == "plugins/grix" else 0o100644
            self.assertEqual(mode, want, name)
        # unzip reads the same modes.
        listing = subprocess.run(["unzip", "-Z", first], capture_output=True,
                                 check=True).stdout.decode()
        self.assertRegex(listing, r"\n-rwxr-xr-x .* plugins/grix\n")

        jsonschema.validate(meta, load(os.path.join(SCHEMAS, "pcm.v1.schema.json")))
        self.assertEqual((meta["type"], meta["identifier"]), ("plugin", ID))
        (entry,) = meta["versions"]
        # KiCad 9's manager drops the execute bit (see README): the package is
        # declared for KiCad 10 and later, so that KiCad 9 warns before it installs.
        self.assertEqual((entry["version"], entry["kicad_version"], entry["platforms"],
                          entry["runtime"]), (version, "10.0", ["linux"], "ipc"))
        self.assertNotIn("kicad_version_max", entry)

    def test_schema_rejects_a_wrong_kicad_version(self):
        meta = load(os.path.join(SOURCE_DIR, "plugin", "metadata.json"))
        meta["versions"][0].update(version="1.0.0", kicad_version="10")
        jsonschema.validate(meta, load(os.path.join(SCHEMAS, "pcm.v1.schema.json")))
        meta["versions"][0]["kicad_version"] = "ten"
        with self.assertRaises(jsonschema.ValidationError):
            jsonschema.validate(meta, load(os.path.join(SCHEMAS, "pcm.v1.schema.json")))


if __name__ == "__main__":
    unittest.main()
