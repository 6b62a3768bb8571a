"""grix --settings seen from outside: the form in a real dialog under a test
X server (zenity and our own Gtk script, driven with xdotool), the form on a
pseudo-terminal, and a run that has neither.  What counts is the exit status,
the log line and the stored file."""
import json
import os
import re
import signal
import subprocess
import unittest

from flows_world import Pty, configure_language, read_table, settings_text, store_email, stored, user_file_text
from sandbox import STAMP, SandboxTest
from xserver import XServer, path_without, poll, require_xvfb

NO_FORM = "No email is stored yet. Run `grix --settings` in a terminal once to set it."


class TerminalForm(SandboxTest):
    """No DISPLAY: the form is two prompts on the terminal."""

    def start(self, stored_address=None, config=True):
        exe = self.box.exe or self.box.install(config=config)
        if stored_address is not None:
            store_email(self.box, stored_address)
        self.table = read_table(exe)
        env = self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None)
        term = Pty([exe, "--settings"], env, self.box.root)
        self.addCleanup(lambda: term.proc.poll() is None and term.proc.kill())
        return term

    def prompt(self, key):
        return self.table.get(key) + ": "

    def test_confirmed_address_is_stored_after_the_whole_text(self):
        exe_links = [(True, "https://app.quorvane.com/cda?lang=en",
                      "https://app.quorvane.com/learn?lang=en"),
                     (False, "", "")]
        for config, cda, learn in exe_links:
            with self.subTest(config=config):
                self.box.close()
                self.setUp()
                term = self.start(config=config)
                shown, rc, _, err = term.answer(self.table, "me@example.org", "me@example.org")
                text = settings_text(self.table, self.box.exe, cda, learn)
                title = self.table.format("title", "settings")
                self.assertEqual(shown.decode(), "\n%s\n\n%s\n\n%s" % (title, text,
                                                                       self.prompt("email")))
                self.assertEqual((rc, err), (0, b""))
                self.assertRegex(self.box.log(), "^" + STAMP + re.escape(
                    "SETTINGS saved: me@example.org  (language en)") + "\n$")
                self.assertEqual(stored(self.box), user_file_text("me@example.org"))

    def test_a_configured_language_names_the_table_loaded(self):
        # German is installed; "xx" is not and falls back to English.
        for lang, loaded in (("de", "de"), ("xx", "en")):
            with self.subTest(lang=lang):
                self.box.close()
                self.setUp()
                exe = self.box.install()
                configure_language(exe, lang)
                term = self.start()
                self.table = read_table(exe, loaded)
                shown, rc, _, _ = term.answer(self.table, "me@example.org", "me@example.org")
                self.assertIn(self.table.get("heading") + "\n\n", shown.decode())
                self.assertIn("https://app.quorvane.com/cda?lang=%s\n" % lang, shown.decode())
                self.assertEqual(rc, 0)
                self.assertIn("SETTINGS saved: me@example.org  (language %s)" % loaded,
                              self.box.log())

    def test_current_address_then_mismatch_leaves_it_stored(self):
        term = self.start(stored_address="old@example.org")
        shown, rc, out, _ = term.answer(self.table, " new@example.org", "new@example.org")
        shown = shown.decode()
        self.assertTrue(shown.endswith("\n\nCurrent address: old@example.org\n"
                                       + self.prompt("email")), shown[-200:])
        self.assertEqual(rc, 1)
        self.assertTrue(out.decode().endswith(
            "new@example.org\n" + self.table.get("email_mismatch") + "\n"), out[-200:])
        self.assertRegex(self.box.log(), "^" + STAMP + "SETTINGS refused: the two entries differ\n$")
        self.assertEqual(stored(self.box), user_file_text("old@example.org"))

    def test_equal_answers_that_are_no_address_say_why(self):
        for answer, key, reason in (("", "email_empty", "nothing was typed"),
                                    ("not-an-email", "email_invalid", "no @ in it")):
            with self.subTest(answer=answer):
                self.box.close()
                self.setUp()
                term = self.start()
                _, rc, out, _ = term.answer(self.table, answer, answer)
                self.assertEqual(rc, 1)
                self.assertTrue(out.decode().endswith(self.prompt("confirm_email") + answer
                                                      + "\n" + self.table.get(key) + "\n"),
                                out[-200:])
                self.assertRegex(self.box.log(), "^" + STAMP + "SETTINGS refused: " + reason + "\n$")
                self.assertIsNone(stored(self.box))

    def test_a_stored_address_is_confirmed(self):
        term = self.start()
        _, rc, out, _ = term.answer(self.table, "me@example.org", "me@example.org")
        self.assertEqual(rc, 0)
        self.assertTrue(out.decode().endswith(
            self.prompt("confirm_email") + "me@example.org\n"
            + self.table.format("email_saved", "me@example.org") + "\n"), out[-200:])

    def test_end_of_input_at_the_first_prompt_asks_nothing_more(self):
        term = self.start(stored_address="old@example.org")
        term.expect(self.prompt("email"))
        term.send(b"\x04")  # Ctrl-D at the start of a line: end of input
        rc, out, _ = term.finish()
        self.assertEqual(rc, 1)
        self.assertNotIn(self.prompt("confirm_email").encode(), out)
        self.assertRegex(self.box.log(), "^" + STAMP + "SETTINGS cancelled\n$")
        self.assertEqual(stored(self.box), user_file_text("old@example.org"))

    def test_a_line_longer_than_511_bytes_answers_both_prompts(self):
        # The first answer is cut after 511 bytes; the rest of the same line
        # is read as the second answer, so a doubled 511-byte address matches.
        address = "me@" + "x" * 508
        self.assertEqual(len(address), 511)
        term = self.start()
        term.expect(self.prompt("email"))
        term.send(address + address + "\n")
        rc, out, _ = term.finish()
        self.assertEqual(rc, 0, out[-300:])
        self.assertIn(self.prompt("confirm_email").encode(), out)
        self.assertIn("SETTINGS saved: " + address + "  (language en)", self.box.log())
        self.assertEqual(stored(self.box), user_file_text(address))


def squeezed(text):
    """`text` with every run of blanks and line ends made one blank."""
    return re.sub(r"\s+", " ", text or "").strip()


def ere(text):
    """`text` as a POSIX extended regular expression matching itself."""
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in text)


@require_xvfb
class DialogForm(SandboxTest):
    """A test X server: the form is a dialog, driven with xdotool as a user
    would, once through zenity and once through our own Gtk script."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer.start()
        cls.addClassCleanup(cls.x.stop)
        cls.no_zenity = path_without("zenity")

    def start(self, backend):
        # Markup characters in the executable's path reach the form's text:
        # the user must read them as they are.
        exe = self.box.install("R&D <tools>")
        self.table = read_table(exe)
        # Without zenity on PATH, python3 with Gtk takes over.
        path = self.no_zenity if backend == "script" else "/usr/local/bin:/usr/bin:/bin"
        env = self.x.env(self.box.env(PATH=path))
        # A session of its own, so that ending it also ends a dialog it left.
        proc = subprocess.Popen([exe, "--settings"], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                cwd=self.box.root, start_new_session=True)
        return proc

    @staticmethod
    def end(proc):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()

    def test_the_form_both_ways(self):
        cases = [
            # name, first, second, the warning's key, stored afterwards
            ("confirmed", "me@example.org", "me@example.org", None, "me@example.org"),
            ("mismatch", "me@example.org", "me@example.com", "email_mismatch", None),
            ("an address with a bar", "a|b@x.org", "a|b@x.org", None, "a|b@x.org"),
            ("empty", "", "", "email_empty", None),
            ("no at sign", "me.example.org", "me.example.org", "email_invalid", None),
            ("cancelled", None, None, None, None),
        ]
        for backend, app in (("zenity", "zenity"), ("script", "-c")):
            for name, first, second, warned, result in cases:
                with self.subTest(backend=backend, case=name):
                    self.box.close()
                    self.setUp()
                    store_email(self.box, "old@example.org")
                    proc = self.start(backend)
                    try:
                        self.run_case(proc, app, backend, name, first, second, warned, result)
                    finally:
                        self.end(proc)

    def run_case(self, proc, app, backend, name, first, second, warned, result):
        form = self.x.wait_window("^%s$" % ere(self.table.format("title", "settings")))
        if name == "confirmed":
            # What the user reads: the whole text, markup undone (zenity's is
            # wrapped into lines by grix, so blanks and line ends may differ).
            cda = "https://app.quorvane.com/cda?lang=en"
            learn = "https://app.quorvane.com/learn?lang=en"
            want = squeezed(settings_text(self.table, self.box.exe, cda, learn))
            poll(lambda: want in [squeezed(t) for t in self.x.texts(app)], "the settings text")
            buttons = [row[1] for row in self.x.accessible_tree(app) if row[0] == "push button"]
            self.assertIn(self.table.get("save"), buttons)
            self.assertNotIn(self.table.get("send"), buttons)
        if first is None:
            self.x.key(form, "Escape")
        else:
            if first:
                self.x.type(form, first)
            self.x.key(form, "Tab")
            if second:
                self.x.type(form, second)
            # zenity's entries do not confirm on Enter: its Save button is
            # two tabs on.  The script's entries do.
            confirm = ["Tab", "Tab", "Return"] if backend == "zenity" else ["Return"]
            self.x.key(form, *confirm)
        if warned:
            warning = self.x.wait_window("^Quorvane$")
            self.x.wait_text(app, self.table.get(warned))
            self.x.key(warning, "Return")
        rc = proc.wait(timeout=60)
        log = self.box.log()
        if result:
            self.assertEqual(rc, 0)
            self.assertRegex(log, "^" + STAMP + re.escape(
                "SETTINGS saved: %s  (language en)" % result) + "\n$")
            self.assertEqual(stored(self.box), user_file_text(result))
        else:
            self.assertEqual(rc, 1)
            if warned:
                self.assertRegex(log, "^" + STAMP + "SETTINGS refused: ")
            else:
                self.assertRegex(log, "^" + STAMP + "SETTINGS cancelled\n$")
            self.assertEqual(stored(self.box), user_file_text("old@example.org"))

class NoDisplayNoTerminal(SandboxTest):
    def test_says_how_to_set_it_and_changes_nothing(self):
        self.box.install()
        store_email(self.box, "old@example.org")
        r = self.box.run("--settings", env=self.box.env(DISPLAY=None, WAYLAND_DISPLAY=None))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr.decode(), "Quorvane: " + NO_FORM + "\n")
        self.assertRegex(self.box.log(), "^" + STAMP + re.escape("RESULT:\n" + NO_FORM + "\n----")
                         + "\n" + STAMP + "SETTINGS not asked: no window and no terminal\n$")
        self.assertEqual(stored(self.box), user_file_text("old@example.org"))


if __name__ == "__main__":
    unittest.main()
