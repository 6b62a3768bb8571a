"""The shipped string tables: every language defines what English defines,
with the same placeholders, in clean UTF-8; and the real executable picks the
table of the user's language from the installed i18n/ folder.

The tables are read here by an independent reading of the file format (trimmed
lines, ";" comments, key before the first "=", backslash-n a line feed), not
by the program's parser."""
import os
import re
import unittest

from flows_world import table_entries
from sandbox import SOURCE_DIR, SandboxTest

I18N = os.path.join(SOURCE_DIR, "i18n")
SHIPPED = ["en", "de", "fr", "es", "it", "pt", "nl", "pl", "ja", "cn", "tw", "kr", "ru"]
KEYS = ["api_disabled", "title", "heading", "intro", "offsite", "save_first", "cda_link",
        "learn_link", "linux_settings_hint", "email", "confirm_email", "send", "save", "cancel",
        "email_mismatch", "email_empty", "email_invalid", "email_saved", "not_saved",
        "send_question", "unsaved_shown", "send_as_saved", "dont_send",
        "sheets_not_sent", "sheets_more", "send_without", "uploading", "packing"]
PLACEHOLDER = re.compile(r"\{\d+\}")


def read_table(code):
    """(first line, [(key, value)]) of i18n/grix_CODE.txt."""
    return table_entries(os.path.join(I18N, "grix_%s.txt" % code))


class ShippedTables(unittest.TestCase):
    def test_english_defines_exactly_the_keys_the_program_uses(self):
        _, entries = read_table("en")
        self.assertEqual([k for k, _ in entries], KEYS)
        english = dict(entries)
        self.assertEqual(PLACEHOLDER.findall(english["title"]), ["{0}"])
        self.assertEqual(PLACEHOLDER.findall(english["offsite"]), ["{0}"])
        self.assertEqual(PLACEHOLDER.findall(english["linux_settings_hint"]), ["{0}"])
        self.assertEqual(PLACEHOLDER.findall(english["uploading"]), ["{0}", "{1}"])
        self.assertEqual(PLACEHOLDER.findall(english["packing"]), ["{0}"])
        self.assertEqual(PLACEHOLDER.findall(english["not_saved"]), ["{0}"])
        self.assertEqual(PLACEHOLDER.findall(english["email_saved"]), ["{0}"])
        self.assertEqual(PLACEHOLDER.findall(english["sheets_not_sent"]), ["{0}"])
        self.assertEqual(PLACEHOLDER.findall(english["sheets_more"]), ["{0}"])

    def test_every_table_is_complete_and_keeps_the_placeholders(self):
        english = dict(read_table("en")[1])
        files = sorted(f for f in os.listdir(I18N) if f.startswith("grix_"))
        self.assertEqual(files, sorted("grix_%s.txt" % c for c in SHIPPED))
        for code in SHIPPED:
            with self.subTest(code=code):
                first, entries = read_table(code)
                self.assertRegex(first, r"^; \S", "first line is a comment naming the language")
                self.assertNotIn("=", first)
                keys = [k for k, _ in entries]
                self.assertEqual(sorted(set(keys)), sorted(keys), "a key defined twice")
                table = dict(entries)
                self.assertEqual(sorted(table), sorted(english), "keys differ from English")
                for key, value in table.items():
                    self.assertTrue(value.strip(), "%s is empty" % key)
                    self.assertEqual(sorted(PLACEHOLDER.findall(value)),
                                     sorted(PLACEHOLDER.findall(english[key])),
                                     "placeholders of %s" % key)
                    # Each placeholder is replaced once, so it must occur once.
                    for p in PLACEHOLDER.findall(value):
                        self.assertEqual(value.count(p), 1, "%s in %s" % (p, key))
                    self.assertNotIn("\r", value)
                    self.assertNotIn("\t", value)
                # The form appends ":" and the link itself after these labels.
                for key in ("cda_link", "learn_link"):
                    self.assertNotRegex(table[key], r"[:：]\s*$", key)
                    self.assertNotIn("\n", table[key])
                for key in ("email", "confirm_email", "send", "cancel", "title"):
                    self.assertNotIn("\n", table[key], key)
                    self.assertNotIn("|", table[key], key)  # the form splits its answer at "|"

    def test_translations_are_translated(self):
        english = dict(read_table("en")[1])
        for code in SHIPPED[1:]:
            with self.subTest(code=code):
                table = dict(read_table(code)[1])
                same = [k for k in english if k != "title" and table[k] == english[k]]
                self.assertEqual(same, [])


class InstalledTables(SandboxTest):
    """Without KICAD_API_SOCKET and without a display, the api_disabled text of
    the chosen table is printed on standard error."""

    def api_disabled(self, **env):
        r = self.box.run(env=self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None, **env))
        self.assertEqual(r.returncode, 1)
        return r.stderr.decode("utf-8")

    def expected(self, code):
        return "Quorvane: " + dict(read_table(code)[1])["api_disabled"] + "\n"

    def test_environment_picks_the_table(self):
        cases = [
            ({"LANG": "de_DE.UTF-8"}, "de"),
            ({"LANG": "zh_TW.UTF-8"}, "tw"),
            ({"LANG": "zh_CN.UTF-8"}, "cn"),
            ({"LANG": "ko_KR.UTF-8"}, "kr"),
            ({"LANG": "pt_BR.UTF-8"}, "pt"),
            ({"LANGUAGE": "ru:en", "LANG": "fr_FR.UTF-8"}, "ru"),
            ({"LC_ALL": "ja_JP.UTF-8", "LANG": "it_IT.UTF-8"}, "ja"),
            ({"LANG": "vi_VN.UTF-8"}, "en"),  # no Vietnamese table: English
            ({"LANG": "C.UTF-8"}, "en"),
        ]
        for env, code in cases:
            with self.subTest(env=env):
                self.assertEqual(self.api_disabled(**env), self.expected(code))

    def test_configured_language_wins_only_in_a_good_configuration(self):
        exe = self.box.install()
        folder = os.path.dirname(exe)
        cases = [
            ('{"stage_path": "/stage", "lang": "PL"}', "pl"),
            ('{"stage_path": "/stage", "lang": "ko"}', "en"),  # taken as written: no grix_ko.txt
            ('{"stage_path": "stage", "lang": "pl"}', "de"),  # bad file: no override
        ]
        for config, code in cases:
            with self.subTest(config=config):
                self.box.write(os.path.relpath(os.path.join(folder, "grix.json"), self.box.root),
                               config)
                self.assertEqual(self.api_disabled(LANG="de_DE.UTF-8"), self.expected(code))

    def test_without_tables_the_key_is_shown(self):
        self.box.install(i18n=False)
        self.assertEqual(self.api_disabled(LANG="de_DE.UTF-8"), "Quorvane: api_disabled\n")

    def test_english_is_the_fallback_for_a_table_of_comments(self):
        exe = self.box.install()
        rel = os.path.relpath(os.path.join(os.path.dirname(exe), "i18n", "grix_de.txt"),
                              self.box.root)
        self.box.write(rel, "; Deutsch, noch leer\n")
        self.assertEqual(self.api_disabled(LANG="de_DE.UTF-8"), self.expected("en"))


if __name__ == "__main__":
    unittest.main()
