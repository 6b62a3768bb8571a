"""Project resolution from the outside.  KiCad names the project where it
can: with the document (newer builds) or in KIPRJMOD (9.0 and 10.0), which are
tried first, with project folders made here.  Otherwise which KiCad settings
grix reads depends on where the executable lies, so copies of the real
executable are placed in folders named like KiCad's versioned data folders
(and unlike them), with XDG_CONFIG_HOME at a fake configuration tree, and
KiCad's peer answering with KiCad 9's and 10's captured replies.  The
report's lines, read from the log's RESULT record, show what was looked at
and the choice."""
import os
import re
import unittest

import kicad_peer
from flows_world import open_documents_reply, result_records
from kicad_peer import document, field, fixture, reply, require_peer
from sandbox import SandboxTest


@require_peer
class Resolution(SandboxTest):
    def run_from(self, folder, *replies, **env):
        """Runs a copy of grix installed at root/folder (without grix.json,
        so that a packed project ends the run before any upload) against a
        peer that answers GetOpenDocuments with `replies[0]` (then
        SaveDocument), with `env` added; returns (exit status, the RESULT
        text)."""
        exe = self.box.install(folder, config=False)
        peer = kicad_peer.start(replies or (fixture("get-open-documents.reply.bin"),
                                            fixture("save-document.reply.bin")))
        self.addCleanup(peer.stop, 0)
        mark = self.box.log_mark(exe)
        # No desktop programs on PATH: the archive's folder is not opened anywhere.
        r = self.box.run(exe=exe, env=self.box.env(
            KICAD_API_SOCKET=peer.address, DISPLAY=None, WAYLAND_DISPLAY=None,
            PATH=self.box.mkdir("no-programs"), **env), timeout=120)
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
        ten = self.settings_at("10.0")
        cases = [
            ("9.0/plugins/grix", "9.0", nine),
            ("8.0/plugins/1.2.3", "1.2.3", os.path.join(cfg, "kicad/1.2.3/kicad.json")),
            ("9.0/10", "9.0", nine),
            # No qualifying folder: the newest readable kicad.json wins,
            # newest as versions count, so 10.0 beats 9.0.
            ("10", "(undetermined)", ten),
            ("9.0-rc/x", "(undetermined)", ten),
            ("ver9.0", "(undetermined)", ten),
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


    # --- what KiCad says first: the document's project, KIPRJMOD -------------

    def project_folder(self, rel, stem):
        """A project folder root/rel holding stem.kicad_pro and its root sheet; returns it."""
        self.box.write(os.path.join(rel, stem + ".kicad_pro"), "{}\n")
        self.box.write(os.path.join(rel, stem + ".kicad_sch"), "(kicad_sch (version 20231120))\n")
        return os.path.join(self.box.root, rel)

    def test_kiprjmod_holding_the_schematics_project_comes_before_kicad_json(self):
        # kicad.json lists one other project: without KIPRJMOD, it would be taken.
        settings = self.settings_at("9.0", '{"system": {"open_projects": ["/p/o/o.kicad_pro"]}}')
        own = self.project_folder("projects/complex_hierarchy", "complex_hierarchy")
        other = self.project_folder("projects/other", "other")
        gone = os.path.join(self.box.root, "projects/gone")
        title = "KiCad's project folder (KIPRJMOD):\n  %s\n"
        resolved = "RESOLVED\n  .kicad_pro : %s\n  project dir: %s\n\n"
        from_settings = ("\nKiCad data version: 9.0\nsettings: %s\n\n" % settings
                         + "open_projects (1):\n  [0] /p/o/o.kicad_pro\n\n"
                         "(stem did not match; only one project open, using it)\n\n"
                         + resolved % ("/p/o/o.kicad_pro", "/p/o"))
        cases = [
            ("matching", own, 0, title % own + "\n"
             + resolved % (own + "/complex_hierarchy.kicad_pro", own)),
            ("another project", other, 1,
             title % other + "  (holds no complex_hierarchy.kicad_pro)\n" + from_settings),
            ("no such folder", gone, 1, title % gone + "  (no such folder)\n" + from_settings),
        ]
        # KiCad 9 and 10 describe the open schematic alike: both resolve the same way.
        for kicad in ("kicad9", "kicad10"):
            for name, folder, status, expected in cases:
                with self.subTest(kicad=kicad, case=name):
                    rc, text = self.run_from(
                        "%s/9.0/plugins/%s" % (kicad, name.replace(" ", "_")),
                        fixture("get-open-documents.reply.bin", kicad),
                        fixture("save-document.reply.bin"), KIPRJMOD=folder)
                    self.assertIn("KiCad reports open schematic:\n  complex_hierarchy.kicad_sch"
                                  "\n\n" + expected, text)
                    self.assertEqual("KiCad data version" in text, name != "matching", text)
                    self.assertEqual(rc, status, text)

    def test_the_project_sent_with_the_document_comes_first(self):
        self.settings_at("9.0", '{"system": {"open_projects": ["/p/amp/amp.kicad_pro"]}}')
        named = self.project_folder("projects/board", "board")
        self.project_folder("projects/board", "amp")
        kiprjmod = self.project_folder("projects/amp", "amp")
        gone = os.path.join(self.box.root, "projects/gone")
        title = "KiCad's project for this document:\n  %s\n"
        cases = [
            # KiCad writes the project's folder with a trailing separator.
            ("name and folder", document("amp.kicad_sch", "board", named + "/"),
             title % (named + "/") + "\nRESOLVED\n  .kicad_pro : %s/board.kicad_pro\n"
             % named),
            ("a folder without a name: the schematic's stem", document("amp.kicad_sch", None, named),
             title % named + "\nRESOLVED\n  .kicad_pro : %s/amp.kicad_pro\n" % named),
            ("a project that is not there", document("amp.kicad_sch", "amp", gone),
             title % gone + "  (no such folder)\n\nKiCad's project folder (KIPRJMOD):\n  %s\n\n"
             "RESOLVED\n  .kicad_pro : %s/amp.kicad_pro\n" % (kiprjmod, kiprjmod)),
            ("a project of another name", document("amp.kicad_sch", "none", named),
             title % named + "  (holds no none.kicad_pro)\n\nKiCad's project folder (KIPRJMOD):"
             "\n  %s\n\nRESOLVED\n  .kicad_pro : %s/amp.kicad_pro\n" % (kiprjmod, kiprjmod)),
        ]
        for name, doc, expected in cases:
            with self.subTest(name):
                rc, text = self.run_from("9.0/plugins/" + name.replace(" ", "_")[:20],
                                         reply(1, payload=field(1, doc)), reply(5),
                                         KIPRJMOD=kiprjmod)
                self.assertIn("KiCad reports open schematic:\n  amp.kicad_sch\n\n" + expected,
                              text)
                self.assertNotIn("KiCad data version", text)
                self.assertEqual(rc, 0, text)


if __name__ == "__main__":
    unittest.main()
