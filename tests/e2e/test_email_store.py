"""The stored e-mail address seen from outside: grix --settings on a
pseudo-terminal stores what the user confirms, and the test looks at the file
itself: where it is, its exact text, its mode, and what survives a failed
write."""
import os
import re
import stat
import unittest

from flows_world import Pty, read_table, user_file_text
from sandbox import STAMP, SandboxTest


class EmailStore(SandboxTest):
    def setUp(self):
        super().setUp()
        self.exe = self.box.install()
        self.table = read_table(self.exe)

    def settings(self, env, address=None, shell=""):
        """Runs grix --settings (after the shell commands `shell`, when given)
        and answers both prompts with `address`; returns the exit status and
        what the terminal showed before the first prompt."""
        argv = [self.exe, "--settings"]
        if shell:
            argv = ["/bin/sh", "-c", shell + '; exec "$0" --settings', self.exe]
        term = Pty(argv, env, self.box.root)
        self.addCleanup(lambda: term.proc.poll() is None and term.proc.kill())
        shown, rc, _, err = term.answer(self.table, address, address)
        self.assertEqual(err, b"")
        return rc, shown.decode()

    def folder_names(self, path):
        return sorted(os.listdir(os.path.dirname(path)))

    def test_file_location_follows_xdg_and_flatpak_for_writing_and_reading(self):
        root = self.box.root
        cases = [
            ("xdg", {"XDG_CONFIG_HOME": root + "/xdg"}, root + "/xdg"),
            ("home", {"XDG_CONFIG_HOME": None}, self.box.home + "/.config"),
            ("flatpak", {"XDG_CONFIG_HOME": root + "/sandboxed", "FLATPAK_ID": "org.kicad.KiCad"},
             self.box.home + "/.config"),
        ]
        for name, extra, base in cases:
            with self.subTest(name):
                env = self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None, **extra)
                path = os.path.join(base, "Quorvane", "grix_user.json")
                address = 'quo"te\\back@%s.example' % name
                rc, shown = self.settings(env, address)
                self.assertEqual(rc, 0)
                with open(path) as f:
                    self.assertEqual(f.read(), user_file_text(address))
                self.assertEqual(self.folder_names(path), ["grix_user.json"])
                # The next run reads it back from the same place, unescaped.
                rc, shown = self.settings(env, address)
                self.assertIn("Current address: " + address + "\n", shown)
                os.remove(path)
        self.assertFalse(os.path.exists(root + "/sandboxed/Quorvane/grix_user.json"))

    def test_file_is_private_even_under_an_open_umask(self):
        env = self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None)
        path = os.path.join(self.box.config, "Quorvane", "grix_user.json")
        for address in ("first@example.org", "second@example.org"):
            rc, _ = self.settings(env, address, shell="umask 0")
            self.assertEqual(rc, 0)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
            with open(path) as f:
                self.assertEqual(f.read(), user_file_text(address))
            os.chmod(path, 0o666)

    def test_a_failed_write_keeps_the_stored_address(self):
        # No file may grow (ulimit -f 0), and SIGXFSZ is ignored, so writes
        # fail as on a full disk.  The old address must survive whole.
        env = self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None)
        path = os.path.join(self.box.config, "Quorvane", "grix_user.json")
        self.assertEqual(self.settings(env, "old@example.org")[0], 0)
        mark = self.box.log_mark()
        rc, shown = self.settings(env, "new@example.org", shell="trap '' XFSZ; ulimit -f 0")
        # The address the user confirmed is not kept: the run fails (the
        # log cannot grow either).
        self.assertEqual(rc, 1)
        self.assertEqual(self.box.log_since(mark), "")
        self.assertIn("Current address: old@example.org\n", shown)
        with open(path) as f:
            self.assertEqual(f.read(), user_file_text("old@example.org"))
        self.assertEqual(self.folder_names(path), ["grix_user.json"])

    def test_an_address_not_stored_is_logged_as_not_saved(self):
        env = self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None)
        path = os.path.join(self.box.config, "Quorvane", "grix_user.json")
        os.makedirs(path)  # a folder where the file goes
        rc, _ = self.settings(env, "me@example.org")
        self.assertEqual(rc, 1)
        reason = "cannot write " + path + ": Is a directory"
        self.assertRegex(self.box.log(), "^" + STAMP + re.escape(
            "SETTINGS NOT SAVED: " + reason + "\n") + STAMP + re.escape(
            "RESULT:\nThe address was not stored: " + reason + "\n----\n") + "$")
        self.assertEqual(self.folder_names(path), ["grix_user.json"])

    def test_without_a_configuration_folder_nothing_is_stored(self):
        env = self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None, XDG_CONFIG_HOME=None, HOME="")
        before = sorted(os.path.relpath(os.path.join(d, f), self.box.root)
                        for d, _, files in os.walk(self.box.root) for f in files)
        rc, shown = self.settings(env, "me@example.org")
        self.assertEqual(rc, 1)
        self.assertNotIn("Current address", shown)
        after = sorted(os.path.relpath(os.path.join(d, f), self.box.root)
                       for d, _, files in os.walk(self.box.root) for f in files)
        self.assertEqual(sorted(set(after) - set(before)), ["bin/grix_log.txt"])
        reason = "no configuration folder: neither XDG_CONFIG_HOME nor HOME is set"
        self.assertRegex(self.box.log(), "^" + STAMP + re.escape(
            "SETTINGS NOT SAVED: " + reason + "\n") + STAMP + re.escape(
            "RESULT:\nThe address was not stored: " + reason + "\n----\n") + "$")


if __name__ == "__main__":
    unittest.main()
