"""grix.json beside the installed executable, seen through --stage, which logs
why a configuration cannot be used: the file is looked for beside the
executable (not in the working directory), and its full path is named."""
import os
import re
import unittest

from sandbox import STAMP, SandboxTest


class ConfigBesideExecutable(SandboxTest):
    def stage_error(self, cwd=None):
        mark = self.box.log_mark()
        r = self.box.run("--stage", os.path.join(self.box.root, "none.zip"), cwd=cwd)
        self.assertEqual(r.returncode, 1)
        return self.box.log_since(mark)

    def test_missing_file_is_named_with_its_full_path(self):
        exe = self.box.install("opt/grix", config=False)
        # A grix.json in the working directory is not the one beside grix.
        self.box.write("grix.json", '{"stage_path": "/stage"}')
        path = os.path.join(os.path.dirname(exe), "grix.json")
        self.assertRegex(self.stage_error(cwd=self.box.root),
                         "^" + STAMP + re.escape("STAGE CONFIG ERROR: grix.json not found beside grix:\n  "
                                                 + path + "\n") + "$")

    def test_each_check_names_the_file(self):
        exe = self.box.install("opt/grix")
        path = os.path.join(os.path.dirname(exe), "grix.json")
        rel = os.path.relpath(path, self.box.root)
        cases = [
            ("", 'grix.json needs a relative "stage_path" such as "/stage":'),
            ('{"stage_path": 7}', 'grix.json needs a relative "stage_path" such as "/stage":'),
            ('{"stage_path": "/s", "cda_path": "https://x/"}', 'grix.json "cda_path" must be a relative path:'),
            ('{"stage_path": "/s", "learn_path": "\\\\l"}', 'grix.json "learn_path" must be a relative path:'),
        ]
        for config, message in cases:
            with self.subTest(config=config):
                self.box.write(rel, config)
                self.assertIn("STAGE CONFIG ERROR: " + message + "\n  " + path + "\n",
                              self.stage_error())

    def test_shipped_file_passes_the_checks(self):
        # With the shipped grix.json the run gets past the configuration to the
        # archive, which does not exist.
        self.box.install("opt/grix")
        added = self.stage_error()
        self.assertNotIn("CONFIG ERROR", added)
        self.assertIn("STAGE FAILED: no such file: " + os.path.join(self.box.root, "none.zip"),
                      added)


if __name__ == "__main__":
    unittest.main()
