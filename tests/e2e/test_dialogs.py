"""The dialogs as users see them, under a real X server: zenity, grix's own
Gtk script run by Debian's python3 (with zenity hidden from PATH), kdialog
and a desktop notification; the form's geometry on a 1366x768 screen in all
13 languages; and the hand-over from a failing back-end to the next.  Forms are filled in with xdotool, messages and progress windows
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
import shutil
import signal
import subprocess
import unittest

from flows_world import configure_language, read_table, stored, user_file_text, zenity_markup
from sandbox import SOURCE_DIR, SandboxTest
from xserver import WAIT, NotificationServer, XServer, path_without, poll, require_xvfb

NO_FORM = "No email is stored yet. Run `grix --settings` in a terminal once to set it."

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

    def test_a_text_too_long_for_one_argument_is_capped_not_lost(self):
        # 5000 lines, about 300 KiB: more than one argument may hold (128 KiB),
        # so an uncapped window could not even start.
        lines = ["skipped /home/user/projects/amp/not_a_sheet_%04d.txt" % i for i in range(5000)]
        self.box.write("bin/i18n/grix_en.txt", "api_disabled=" + "\\n".join(lines) + "\n")
        for backend in self.backends:
            with self.subTest(backend.name):
                mark = self.box.log_mark()
                env = self.x.env(self.box.env(PATH=backend.path), KICAD_API_SOCKET=None)
                proc = subprocess.Popen([self.exe], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                with ended(proc):
                    win = self.x.wait_window("^Quorvane$")
                    texts = self.x.texts(backend.app)
                    self.assertTrue(any(lines[0] in t and "and 4960 more lines (the whole text is "
                                        "in the log)" in t for t in texts), [t[:200] for t in texts])
                    self.x.key(win, "Return")
                    self.assertEqual(proc.wait(timeout=WAIT), 1)
                added = self.box.log_since(mark)
                self.assertIn("RESULT:\n" + "\n".join(lines) + "\n----\n", added)
                self.assertNotIn("failed", added)

    def test_without_display_the_error_goes_to_standard_error(self):
        env = self.box.env(KICAD_API_SOCKET=None, DISPLAY=None, WAYLAND_DISPLAY=None)
        done = self.box.run(env=env)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(), "Quorvane: " + TRICKY + "\nSecond line.\n")




LANGUAGES = ["en", "de", "fr", "es", "it", "pt", "nl", "pl", "ja", "cn", "tw", "kr", "ru"]
SCREEN = (1366, 768)


def ere(text):
    """`text` as a POSIX extended regular expression matching itself."""
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in text)


def fake_program(folder, name, body):
    """folder/name, a shell script with `body`; returns the folder."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return folder


def require_program(name):
    """Skips visibly when `name` is not installed (scripts/deps.sh installs it)."""
    return unittest.skipUnless(shutil.which(name, path="/usr/bin:/bin"),
                               "%s is not installed: its back-end is not tested" % name)


class SettingsRun:
    """grix --settings in a session of its own, ended on the way out."""

    def __init__(self, test, box, env):
        self.proc = subprocess.Popen([box.exe, "--settings"], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     cwd=box.root, start_new_session=True)
        test.addCleanup(self.end)

    def end(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.communicate()

    def wait(self):
        return self.proc.wait(timeout=WAIT)


@require_xvfb
class FormFitsALaptopScreen(SandboxTest):
    """The first-run form on a 1366x768 screen, in every language grix
    carries, through every window back-end: the whole window (and so its
    buttons) is on the screen.  Measured by the window's real geometry."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer.start(*SCREEN)
        cls.addClassCleanup(cls.x.stop)
        cls.paths = {"zenity": "/usr/bin:/bin", "script": path_without("zenity"),
                     "kdialog": path_without("zenity", "python3")}

    def configure(self, lang):
        exe = self.box.install()
        configure_language(exe, lang)
        return read_table(exe, lang)

    def start(self, backend, lang):
        table = self.configure(lang)
        run = SettingsRun(self, self.box, self.x.env(self.box.env(PATH=self.paths[backend])))
        # kdialog's windows add the program's name after the title.
        title = "^" + ere(table.format("title", "settings")) + ("" if backend == "kdialog" else "$")
        return run, table, self.x.wait_window(title)

    def check_fits(self, backend):
        sizes = {}
        for lang in LANGUAGES:
            with self.subTest(backend=backend, lang=lang):
                self.box.close()
                self.setUp()
                run, _, win = self.start(backend, lang)
                # The window may settle its size once mapped: measure twice.
                poll(lambda: self.x.geometry(win) == self.x.geometry(win), "a settled window")
                x, y, width, height = self.x.geometry(win)
                sizes[lang] = (width, height)
                if lang in ("en", "ru", "cn"):
                    self.x.screenshot_root(self.x.output_path(
                        "dialogs", "fit-%s-%s.png" % (backend, lang)))
                self.assertGreaterEqual(min(x, y), 0, (x, y, width, height))
                self.assertLessEqual(x + width, SCREEN[0], (x, y, width, height))
                self.assertLessEqual(y + height, SCREEN[1], (x, y, width, height))
                self.x.key(win, "Escape")
                self.assertEqual(run.wait(), 1)
                self.assertIn("SETTINGS cancelled", self.box.log())
        print("\n%s form sizes: %s" % (backend, sizes))

    def test_zenity(self):
        self.check_fits("zenity")

    def test_script(self):
        self.check_fits("script")

    @require_program("kdialog")
    def test_kdialog(self):
        self.check_fits("kdialog")

    def test_return_in_the_last_field_saves(self):
        # zenity's form cannot do it (its entries do not activate the
        # default button): the script's and kdialog's can.
        backends = ["script"] + (["kdialog"] if shutil.which("kdialog") else [])
        for backend in backends:
            with self.subTest(backend):
                self.box.close()
                self.setUp()
                run, table, win = self.start(backend, "en")
                self.x.type(win, "me@example.org")
                if backend == "kdialog":
                    self.x.key(win, "Return")
                    win = self.x.wait_window("^" + ere(table.format("title", "settings")))
                else:
                    self.x.key(win, "Tab")
                self.x.type(win, "me@example.org")
                self.x.key(win, "Return")
                self.assertEqual(run.wait(), 0)
                self.assertIn("SETTINGS saved: me@example.org  (language en)", self.box.log())
                self.assertEqual(stored(self.box), user_file_text("me@example.org"))


@require_xvfb
class HandOver(SandboxTest):
    """A window program that fails hands the same dialog to the next one, and
    the log names what failed; "cancelled" is said only when the user did."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer.start(*SCREEN)
        cls.addClassCleanup(cls.x.stop)

    def path(self, *fakes, hide=("zenity",)):
        """A PATH: a folder of the given (name, script body) fakes, then
        /usr/bin without `hide`."""
        folder = self.box.mkdir("fakebin")
        for name, body in fakes:
            fake_program(folder, name, body)
        return folder + ":" + path_without(*hide)

    def settings(self, path, **env):
        exe = self.box.install()
        self.table = read_table(exe)
        return SettingsRun(self, self.box, self.x.env(self.box.env(PATH=path), **env))

    def fill_script_form(self, run):
        win = self.x.wait_window("^" + ere(self.table.format("title", "settings")) + "$")
        self.x.type(win, "me@example.org")
        self.x.key(win, "Tab")
        self.x.type(win, "me@example.org")
        self.x.key(win, "Return")
        self.assertEqual(run.wait(), 0)
        self.assertIn("SETTINGS saved: me@example.org", self.box.log())

    def test_a_failing_zenity_hands_the_form_to_the_script(self):
        cases = [
            ("exit 255, as with a locale that is not installed",
             "echo 'This option is not available.' >&2; exit 255", "exited with 255"),
            ("killed by a signal", "kill -KILL $$", "was killed by a signal"),
        ]
        for name, body, why in cases:
            with self.subTest(name):
                self.box.close()
                self.setUp()
                run = self.settings(self.path(("zenity", body)))
                self.fill_script_form(run)
                log = self.box.log()
                self.assertIn("dialog zenity failed: %s; trying script\n" % why, log)
                self.assertNotIn("cancelled", log)

    def test_the_real_zenity_in_a_locale_that_is_not_installed(self):
        # zenity then refuses any non-ASCII argument ("This option is not
        # available", exit 255); the title holds an en dash and the text a
        # copyright sign.  No locale is named xx_YY on any system.
        run = self.settings("/usr/bin:/bin", LANG="xx_YY.UTF-8")
        self.fill_script_form(run)
        self.assertIn("dialog zenity failed: exited with 255; trying script\n", self.box.log())

    def test_a_missing_zenity_is_no_failure(self):
        run = self.settings(path_without("zenity"))
        self.fill_script_form(run)
        self.assertNotIn("failed", self.box.log())

    @require_program("kdialog")
    def test_zenity_and_the_script_failing_hand_over_to_kdialog(self):
        # A python3 that passes the Gtk probe but then fails.
        python = 'if [ $# -eq 2 ]; then exit 0; fi; exit 3'
        run = self.settings(self.path(("zenity", "exit 255"), ("python3", python),
                                      hide=("zenity", "python3")))
        title = "^" + ere(self.table.format("title", "settings"))
        win = self.x.wait_window(title)
        self.x.type(win, "me@example.org")
        self.x.key(win, "Return")
        win = self.x.wait_window(title)
        self.x.type(win, "me@example.org")
        self.x.key(win, "Return")
        self.assertEqual(run.wait(), 0)
        log = self.box.log()
        self.assertIn("dialog zenity failed: exited with 255; trying script\n", log)
        self.assertIn("dialog script failed: exited with 3; trying kdialog\n", log)
        self.assertIn("SETTINGS saved: me@example.org", log)

    @require_program("notify-send")
    def test_without_any_window_program_a_notification_still_reaches_the_user(self):
        server = NotificationServer(self.x)
        self.addCleanup(server.stop)
        # No zenity, no python3 with Gtk, no kdialog; notify-send is there.
        python = "exit 1"
        path = self.path(("python3", python), hide=("zenity", "python3", "kdialog"))
        run = self.settings(path)
        self.assertEqual(run.wait(), 1)
        self.assertEqual(server.received(), [["Quorvane", NO_FORM]])
        self.assertIn("SETTINGS not asked", self.box.log())

        # The default mode's errors reach the user the same way.
        env = self.x.env(self.box.env(PATH=path), KICAD_API_SOCKET=None)
        r = self.box.run(env=env)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(server.received()[1:],
                         [["Quorvane", read_table(self.box.exe).get("api_disabled")
                           .replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")]])
        self.assertEqual(r.stderr, b"")

    def test_without_a_notification_server_standard_error_is_last(self):
        # notify-send with no server on the bus fails: the text goes to
        # standard error, and the log says why it went no further.
        path = self.path(("python3", "exit 1"), ("notify-send", "exit 1"),
                         hide=("zenity", "python3", "kdialog"))
        exe = self.box.install()
        env = self.x.env(self.box.env(PATH=path), KICAD_API_SOCKET=None)
        r = self.box.run(exe=exe, env=env)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.decode().startswith("Quorvane: "), r.stderr)
        self.assertIn("dialog notification failed: exited with 1; trying standard error",
                      self.box.log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
