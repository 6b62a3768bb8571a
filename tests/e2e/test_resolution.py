"""Project resolution from the outside.  Which KiCad settings grix reads
depends on where the executable lies, so copies of the real executable are
placed in folders named like KiCad's versioned data folders (and unlike them),
with XDG_CONFIG_HOME at a fake configuration tree, and KiCad's peer answering
with KiCad 9's captured reply.  The report's lines, read from the log's RESULT
record, show the version, the settings file, the projects and the choice."""
import os
import re
import unittest

import kicad_peer
from flows_world import open_documents_reply, result_records
from kicad_peer import fixture, require_peer
from sandbox import SandboxTest


@require_peer
class Resolution(SandboxTest):
    def run_from(self, folder, *replies):
        """Runs a copy of grix installed at root/folder against a peer that
        answers GetOpenDocuments with `replies[0]` (then SaveDocument);
        returns (exit status, the RESULT text)."""
        exe = self.box.install(folder)
        peer = kicad_peer.start(replies or (fixture("get-open-documents.reply.bin"),
                                            fixture("save-document.reply.bin")))
        self.addCleanup(peer.stop, 0)
        mark = self.box.log_mark(exe)
        r = self.box.run(exe=exe, env=self.box.env(
            KICAD_API_SOCKET=peer.address, DISPLAY=None, WAYLAND_DISPLAY=None), timeout=120)
        [text] = result_records(self.box.log_since(mark, exe))
        return r.returncode, text

    def settings_at(self, version, text=None):
        rel = os.path.join("home/.config/kicad", version, "kicad.json")
        if text is None:
            with open(fixture("kicad.json")) as f:
                text = f.read()
        return self.box.write(rel, text)

    def lines(self, text):
        version = re.search(r"^KiCad data version: (.*)$", text, re.M).group(1)
        settings = re.search(r"^settings: (.*)$", text, re.M).group(1)
        return version, settings

    def test_the_version_comes_from_the_nearest_versioned_folder(self):
        cfg = self.box.config
        nine = self.settings_at("9.0")
        self.settings_at("8.0")
        self.settings_at("10.0")
        cases = [
            ("9.0/plugins/grix", "9.0", nine),
            ("8.0/plugins/1.2.3", "1.2.3", os.path.join(cfg, "kicad/1.2.3/kicad.json")),
            ("9.0/10", "9.0", nine),
            # No qualifying folder: the byte-wise greatest readable
            # kicad.json wins, and "9.0" sorts after "10.0".
            ("10", "(undetermined)", nine),
            ("9.0-rc/x", "(undetermined)", nine),
            ("ver9.0", "(undetermined)", nine),
        ]
        for folder, version, settings in cases:
            with self.subTest(folder=folder):
                rc, text = self.run_from(folder)
                self.assertEqual(self.lines(text), (version, settings))
                self.assertEqual(rc, 1)

    def test_an_unreadable_candidate_is_passed_over_and_none_is_unresolved(self):
        self.box.mkdir("home/.config/kicad/9.1")  # a folder without kicad.json
        rc, text = self.run_from("9.0-rc/x")
        self.assertEqual(self.lines(text), ("(undetermined)", "(unresolved)"))
        self.assertTrue(text.endswith(
            "settings: (unresolved)\n\n"
            "Could not read kicad.json - cannot resolve the project directory."), text)
        self.assertEqual(rc, 1)

    def test_a_version_without_a_settings_file_cannot_be_read(self):
        self.settings_at("8.0")
        rc, text = self.run_from("9.0/plugins/grix")
        missing = os.path.join(self.box.config, "kicad/9.0/kicad.json")
        self.assertEqual(self.lines(text), ("9.0", missing))
        self.assertTrue(text.endswith(
            "\n\nCould not read kicad.json - cannot resolve the project directory."), text)
        self.assertEqual(rc, 1)

    def test_the_captured_kicad_json_resolves_kicads_own_project(self):
        self.settings_at("9.0")
        rc, text = self.run_from("9.0/plugins/grix")
        pro = "/home/user/projects/complex_hierarchy/complex_hierarchy.kicad_pro"
        self.assertIn("open_projects (1):\n  [0] %s\n\nRESOLVED\n  .kicad_pro : %s\n"
                      "  project dir: %s\n\n" % (pro, pro, os.path.dirname(pro)), text)
        # That folder does not exist here: nothing to pack.
        last = text.rsplit("\n", 1)[-1]
        self.assertTrue(last.startswith("Nothing packed: the root sheet %s/" % os.path.dirname(pro)), text)
        self.assertTrue(last.endswith(" does not exist."), text)
        self.assertEqual(rc, 1)

    def test_hand_made_settings(self):
        no_match = ("Could not match 'amp.kicad_sch' to an open project.\n"
                    "The user would be asked to pick the project here.")
        amp = open_documents_reply("amp.kicad_sch")
        cases = [
            ("escapes", r'{"system": {"open_projects": ["C:\\Users\\\u00e9\/x\\amp.kicad_pro"]}}',
             "open_projects (1):\n  [0] C:\\Users\\\u00e9/x\\amp.kicad_pro\n\n"
             "RESOLVED\n  .kicad_pro : C:\\Users\\\u00e9/x\\amp.kicad_pro\n"
             "  project dir: C:\\Users\\\u00e9/x\n\n"),
            ("no key", '{"system": {"working_dir": "/p"}}', "open_projects (0):\n\n" + no_match),
            ("empty array", '{"system": {"open_projects": []}}',
             "open_projects (0):\n\n" + no_match),
            ("case and order", '{"system": {"open_projects": '
             '["/p/a/Amp.kicad_pro", "/p/b/amp.kicad_pro"]}}',
             "open_projects (2):\n  [0] /p/a/Amp.kicad_pro\n  [1] /p/b/amp.kicad_pro\n\n"
             "RESOLVED\n  .kicad_pro : /p/a/Amp.kicad_pro\n  project dir: /p/a\n\n"),
        ]
        for name, settings, expected in cases:
            with self.subTest(name):
                path = self.settings_at("9.0", settings)
                rc, text = self.run_from("9.0/plugins/" + name.replace(" ", "_"), amp,
                                         fixture("save-document.reply.bin"))
                self.assertEqual(self.lines(text), ("9.0", path))
                self.assertIn("\n\n" + expected, text)
                self.assertEqual(rc, 1)


if __name__ == "__main__":
    unittest.main()
