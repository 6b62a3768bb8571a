"""The dialogs as users see them, under a real X server, for both back-ends:
zenity, and grix's own Gtk script run by Debian's python3 (with zenity hidden
from PATH).  Forms are filled in with xdotool, messages and progress windows
are read back over AT-SPI (the text the user reads, after zenity's markup and
unescaping), and every dialog is saved as a PNG in
<build>/test-output/dialogs/ for a person to look at.

The program's own path (back-end choice, text escaping, finish) is driven by
running grix's default mode without KiCad's socket, which ends in the
"api_disabled" error dialog; a sandbox string table makes that text hold
everything that markup or backslash unescaping would change.
"""
import contextlib
import os
import subprocess
import unittest

from flows_world import zenity_markup
from sandbox import SOURCE_DIR, SandboxTest
from xserver import WAIT, XServer, path_without, poll, require_xvfb

with open(os.path.join(SOURCE_DIR, "src", "ui", "dialog_script.py"), encoding="utf-8") as f:
    SCRIPT = f.read()

# Plain text that zenity would mangle if it were passed on as it is: markup
# characters, an entity, backslash sequences and a link with a query.
TRICKY = ("Fish & chips <b>not bold</b> &amp; 3 > 2, C:\\temp\\quorvane\\build "
          "https://app.quorvane.com/r?id=7&lang=de")


class Backend:
    def __init__(self, name, command, path, app, escape, confirm_keys):
        self.name = name
        self.command = command          # the dialog command
        self.path = path                # PATH for its runs
        self.app = app                  # its application name over AT-SPI
        self.escape = escape            # text as the program hands it over
        self.confirm_keys = confirm_keys  # confirm a form from its last entry


@contextlib.contextmanager
def ended(proc):
    """Kills and reaps `proc` on the way out if it is still running."""
    try:
        yield proc
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            if stream:
                stream.close()


def backends():
    return [
        # zenity's entries do not activate the default button: tab to it.
        Backend("zenity", ["zenity"], "/usr/bin:/bin", "zenity", zenity_markup,
                ("Tab", "Tab", "Return")),
        Backend("script", ["python3", "-c", SCRIPT], path_without("zenity"), "-c",
                lambda text: text, ("Return",)),
    ]


@require_xvfb
class Dialogs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer.start()
        cls.addClassCleanup(cls.x.stop)
        cls.backends = backends()

    def env(self, backend, **extra):
        return self.x.env({"PATH": backend.path, "LANG": "C.UTF-8", "HOME": os.environ["HOME"]},
                          **extra)

    @contextlib.contextmanager
    def show(self, backend, args, stdin=subprocess.DEVNULL):
        """Runs the back-end with `args`; a dialog left open by a failed
        check is ended on the way out, so the next case starts clean."""
        proc = subprocess.Popen([*backend.command, *args], env=self.env(backend), stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        with ended(proc):
            yield proc

    def shot(self, window, backend, name):
        self.x.screenshot(window, self.x.output_path("dialogs", "%s-%s.png" % (backend.name, name)))

    def finished(self, proc):
        out = proc.stdout.read()
        return proc.wait(timeout=WAIT), out

    def form(self, backend, title):
        return self.show(backend, ["--forms", "--title=" + title,
                                   "--text=" + backend.escape("Your address, twice: " + TRICKY),
                                   "--add-entry=E-mail address", "--add-entry=Confirm e-mail address",
                                   "--ok-label=Send", "--cancel-label=Cancel"])

    def test_form_confirmed_prints_both_entries(self):
        for backend in self.backends:
            title = "Grix form " + backend.name
            with self.subTest(backend.name), self.form(backend, title) as proc:
                win = self.x.wait_window("^%s$" % title)
                self.x.wait_text(backend.app, "Your address, twice: " + TRICKY)
                # The focus starts in the first entry; a "|" is passed on as it is.
                self.x.type(win, "ann|lee@example.org")
                self.x.key(win, "Tab")
                self.x.type(win, "second@example.org")
                self.shot(win, backend, "form-filled")
                self.x.key(win, *backend.confirm_keys)
                self.assertEqual(self.finished(proc),
                                 (0, b"ann|lee@example.org|second@example.org\n"))
                self.x.wait_gone("^%s$" % title)

    def test_form_cancelled_prints_nothing(self):
        for backend in self.backends:
            title = "Grix cancel " + backend.name
            with self.subTest(backend.name), self.form(backend, title) as proc:
                win = self.x.wait_window("^%s$" % title)
                self.x.type(win, "typed@example.org")
                self.x.key(win, "Escape")
                self.assertEqual(self.finished(proc), (1, b""))

    def test_message_kinds(self):
        kinds = {"info": "Information", "warning": "Warning", "error": "Error"}
        for backend in self.backends:
            for kind, word in kinds.items():
                text = "Message of kind %s.\nSecond line." % kind
                args = ["--" + kind, "--title=Quorvane", "--no-wrap", "--text", backend.escape(text)]
                with self.subTest(backend=backend.name, kind=kind), self.show(backend, args) as proc:
                    win = self.x.wait_window("^Quorvane$")
                    self.x.wait_text(backend.app, text)
                    names = [row[1] for row in self.x.accessible_tree(backend.app)]
                    self.assertIn(word, names)  # the kind's icon or alert role
                    self.shot(win, backend, kind)
                    self.x.key(win, "Return")
                    self.assertEqual(self.finished(proc), (0, b""))
                    self.x.wait_gone("^Quorvane$")

    def test_message_closed_by_escape_still_succeeds_with_script(self):
        backend = self.backends[1]
        with self.show(backend, ["--warning", "--title=Quorvane", "--text", "x"]) as proc:
            win = self.x.wait_window("^Quorvane$")
            self.x.key(win, "Escape")
            self.assertEqual(self.finished(proc), (0, b""))

    def test_script_reads_options_like_zenity(self):
        backend = self.backends[1]
        # A form without entries prints an empty line; a title keeps every
        # "=" after the first.
        with self.show(backend, ["--forms", "--title=T=1=2", "--text=No entries"]) as proc:
            win = self.x.wait_window("^T=1=2$")
            self.x.wait_text(backend.app, "No entries")
            self.x.key(win, "Return")
            self.assertEqual(self.finished(proc), (0, b"\n"))
        # The last kind wins; "--text" as the last argument is no text at all.
        with self.show(backend, ["--error", "--info", "--title=K", "--no-wrap", "--text"]) as proc:
            win = self.x.wait_window("^K$")

            def information_shown():
                tree = self.x.accessible_tree(backend.app)
                return tree if "Information" in [row[1] for row in tree] else None
            tree = poll(information_shown, "an information message")
            self.assertEqual([row[2] for row in tree if row[0] == "label" and row[2]], [])
            self.x.key(win, "Return")
            self.assertEqual(self.finished(proc), (0, b""))

    def test_progress_window_stays_until_its_input_ends_or_it_is_terminated(self):
        text = "Uploading a&b <1>.zip to app.quorvane.com\u2026"
        args = ["--progress", "--pulsate", "--no-cancel", "--auto-close", "--title=Grix upload"]
        for backend in self.backends:
            for ending in ("end of input", "SIGTERM"):
                shown = self.show(backend, args + ["--text=" + backend.escape(text)],
                                  stdin=subprocess.PIPE)
                with self.subTest(backend=backend.name, ending=ending), shown as proc:
                    win = self.x.wait_window("^Grix upload$")
                    self.x.wait_text(backend.app, text)
                    tree = self.x.accessible_tree(backend.app)
                    self.assertIn("progress bar", [row[0] for row in tree])
                    self.assertEqual([row[1] for row in tree if row[0] == "push button" and row[3]],
                                     [], "no button may be offered")
                    if ending == "end of input":
                        self.shot(win, backend, "progress")
                    self.assertIsNone(proc.poll(), "the window must stay while its input is open")
                    if ending == "end of input":
                        proc.stdin.close()
                        self.assertEqual(proc.wait(timeout=WAIT), 0)
                    else:
                        proc.terminate()
                        proc.wait(timeout=WAIT)
                    self.x.wait_gone("^Grix upload$")


@require_xvfb
class ProgramDialogs(SandboxTest):
    """grix itself: its back-end choice, its escaping and finish."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer.start()
        cls.addClassCleanup(cls.x.stop)
        cls.backends = backends()

    def setUp(self):
        super().setUp()
        exe = self.box.install()
        # The only key the run needs; its value is read with "\n" as a line break.
        self.box.write("bin/i18n/grix_en.txt",
                       "; test table\napi_disabled=" + TRICKY + "\\nSecond line.\n")
        self.exe = exe

    def test_error_text_reaches_the_user_verbatim(self):
        shown = TRICKY + "\nSecond line."
        for runs, backend in enumerate(self.backends, 1):
            with self.subTest(backend.name):
                env = self.x.env(self.box.env(PATH=backend.path), KICAD_API_SOCKET=None)
                proc = subprocess.Popen([self.exe], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                with ended(proc):
                    win = self.x.wait_window("^Quorvane$")
                    self.x.wait_text(backend.app, shown)
                    self.x.screenshot(win, self.x.output_path("dialogs", "grix-%s-verbatim.png"
                                                              % backend.name))
                    self.x.key(win, "Return")
                    out, err = proc.communicate(timeout=WAIT)
                    self.assertEqual((proc.returncode, out, err), (1, b"", b""))
                    self.x.wait_gone("^Quorvane$")
                self.assertEqual(self.box.log().count("RESULT:\n" + shown + "\n----\n"), runs)

    def test_without_display_the_error_goes_to_standard_error(self):
        env = self.box.env(KICAD_API_SOCKET=None, DISPLAY=None, WAYLAND_DISPLAY=None)
        done = self.box.run(env=env)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(), "Quorvane: " + TRICKY + "\nSecond line.\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
