"""Telling the truth about saving.  KiCad 9 and 10 answer SaveDocument with
status 5, so grix sends what is on disk; before anything is sent the user is
asked, with the time of the newest sheet, unless KiCad's own window titles
show that nothing is unsaved.  The run happens as KiCad starts it: grix is
the child of a window titled like KiCad's schematic editor (a Gtk stand-in
on a test X server, "*" before the name when modified), talking to a KiCad
peer over real nng and uploading with real curl to a local service."""
import os
import shutil
import subprocess
import unittest

import flows_world as world
import kicad_peer
from flows_world import dialogs_shown, open_documents_reply, result_records
from https_service import reply_url
from kicad_peer import require_peer
from sandbox import SandboxTest
from xserver import PYTHON, WAIT, XServer, path_without, poll, require_xvfb

EMAIL = "maker@example.org"
URL = "https://app.quorvane.com/p/amp-7"
SAVED = (kicad_peer.field(1, kicad_peer.field(1, world.INSTANCE_TOKEN))
         + kicad_peer.field(2, kicad_peer.number_field(1, 1)))

# Shows a window titled argv[1] (none for an empty title), then runs argv[2:]
# as its child, as KiCad runs a plugin, and ends with the child's status.
KICAD = r'''
import subprocess, sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
if sys.argv[1]:
    window = Gtk.Window(title=sys.argv[1])
    window.show_all()
    while Gtk.events_pending():
        Gtk.main_iteration()
sys.exit(subprocess.call(sys.argv[2:], stdin=subprocess.DEVNULL))
'''


@require_xvfb
@require_peer
class SaveQuestion(SandboxTest):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer.start(1366, 768)
        cls.addClassCleanup(cls.x.stop)

    def start(self, title, save_reply, path=None, gone=None, **env):
        """grix started from a KiCad-like window titled `title`; KiCad's
        answer to SaveDocument is `save_reply`.  Returns the process."""
        box = self.box
        exe = box.install("share/kicad/9.0/plugins/com.quorvane.grix")
        self.table = world.read_table(exe)
        self.project = world.copy_example(box)
        if gone:
            os.remove(os.path.join(self.project, gone))
        # The newest sheet on disk, whose time the question names.
        for folder, _, files in os.walk(self.project):
            for name in files:
                os.utime(os.path.join(folder, name), (1600000000, 1600000000))
        os.utime(os.path.join(self.project, "amp.kicad_sch"), (1700000000, 1700000000))
        world.write_kicad_json(box, "9.0", [os.path.join(self.project, "amp.kicad_pro")])
        world.store_email(box, EMAIL)
        self.peer = kicad_peer.start([open_documents_reply("amp.kicad_sch"), save_reply])
        self.addCleanup(self.peer.stop, 0)
        self.service = world.Service(box.root).start()
        self.addCleanup(self.service.stop)
        self.service.script(reply_url(URL))
        fake_bin = world.install_fake_zenity(box.mkdir("fakebin"))
        self.dialog_log = os.path.join(box.root, "dialogs.jsonl")
        values = dict(PATH=path or fake_bin + ":/usr/bin:/bin", FAKE_ZENITY_LOG=self.dialog_log,
                      KICAD_API_SOCKET=self.peer.address, KICAD_API_TOKEN="t-5a",
                      CURL_HOME=self.service.curl_home(), XDG_CURRENT_DESKTOP="X-Generic",
                      BROWSER="/bin/true", TZ="UTC")
        values.update(env)
        proc = subprocess.Popen([PYTHON, "-c", KICAD, title, exe], env=self.x.env(box.env(**values)),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=box.root)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def questions(self):
        return [text for kind, _, text, argv in dialogs_shown(self.dialog_log) if kind == "--question"]

    def report(self):
        [text] = result_records(self.box.log())
        return text

    def expected_question(self, unsaved):
        text = self.table.format("not_saved", "2023-11-14 22:13")
        if unsaved:
            text += "\n\n" + self.table.get("unsaved_shown")
        return text + "\n\n" + self.table.get("send_question")

    def test_asked_unless_the_titles_show_nothing_unsaved(self):
        cases = [
            # name, window title, answer, asked (with the unsaved line), sent
            ("no KiCad window to read: asked, user sends", "", "0", (False,), True),
            ("modified: asked with the reason, user stops", "*amp \u2014 Schematic Editor", "1",
             (True,), False),
            ("saved in KiCad's title: not asked", "amp \u2014 Schematic Editor", None, (), True),
            ("another project's title proves nothing", "other \u2014 Schematic Editor", "0",
             (False,), True),
        ]
        for name, title, answer, asked, sent in cases:
            with self.subTest(name):
                self.box.close()
                self.setUp()
                proc = self.start(title, kicad_peer.fixture("save-document.reply.bin"),
                                  FAKE_ZENITY_QUESTION_RC=answer or "0")
                self.assertEqual(proc.wait(timeout=120), 0, proc.stderr.read())
                self.assertEqual([w.split() for w in self.questions()],
                                 [self.expected_question(u).split() for u in asked])
                report = self.report()
                if sent:
                    self.service.wait_for_requests(1)
                    self.assertIn("\nSTAGED\n  %s\n" % URL, report)
                else:
                    self.assertEqual(self.service.requests, [])
                    self.assertTrue(report.endswith(
                        "\nStopped - nothing was sent (the user chose not to send the sheets as they are on disk).\n"),
                        report)
                verdict = "some (\"*\")" if "*" in title else "none" if not asked else "not known"
                self.assertIn("unsaved edits in KiCad's window titles: %s\n" % verdict, report)

    def test_a_confirmed_save_asks_nothing(self):
        proc = self.start("*amp \u2014 Schematic Editor", SAVED)
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertEqual(self.questions(), [])
        self.service.wait_for_requests(1)
        self.assertIn("SaveDocument: status=1  (saved)", self.report())

    def test_sheets_that_do_not_travel_are_named_before_sending(self):
        # KiCad saved, but a sub-sheet is gone: the user sees which, and why,
        # and decides whether the rest goes.
        for answer, sent in (("1", False), ("0", True)):
            with self.subTest(answer=answer):
                self.box.close()
                self.setUp()
                proc = self.start("", SAVED, FAKE_ZENITY_QUESTION_RC=answer, gone="tone.kicad_sch")
                self.assertEqual(proc.wait(timeout=120), 0, proc.stderr.read())
                missing = os.path.join(self.project, "tone.kicad_sch")
                want = (self.table.format("sheets_not_sent", "1") + "\n  " + missing
                        + " (missing)\n\n" + self.table.get("send_without"))
                self.assertEqual([q.split() for q in self.questions()], [want.split()])
                report = self.report()
                self.assertIn("sheet(s) missing, not sent:\n    %s\n" % missing, report)
                if sent:
                    self.service.wait_for_requests(1)
                    self.assertIn("sent without the sheets left out, as the user chose\n", report)
                else:
                    self.assertEqual(self.service.requests, [])
                    self.assertIn("Stopped - nothing was sent (the user chose not to send without"
                                  " the sheets left out).\n", report)

    def test_the_question_in_a_real_window(self):
        # grix's own Gtk script: the user reads the question and presses
        # Escape, which stops before anything is sent.
        proc = self.start("*amp \u2014 Schematic Editor",
                          kicad_peer.fixture("save-document.reply.bin"), path=path_without("zenity"))
        window = self.x.wait_window("^Quorvane$")
        want = self.expected_question(True)
        found = []

        def shown():
            found[:] = self.x.texts("-c")
            return any(t.split() == want.split() for t in found)
        try:
            poll(shown, "the question")
        except TimeoutError:
            raise AssertionError("the question read %r" % found) from None
        self.x.screenshot(window, self.x.output_path("dialogs", "save-question.png"))
        buttons = [row[1] for row in self.x.accessible_tree("-c") if row[0] == "push button"]
        self.assertEqual(sorted(buttons), sorted([self.table.get("send_as_saved"),
                                                  self.table.get("dont_send")]))
        self.x.key(window, "Escape")
        self.assertEqual(proc.wait(timeout=WAIT), 0)
        self.assertEqual(self.service.requests, [])
        self.assertIn("Stopped - nothing was sent", self.report())

    def test_clicking_send_as_saved_sends(self):
        for backend, path, app in (("zenity", "/usr/bin:/bin", "zenity"),
                                   ("script", path_without("zenity"), "-c")):
            with self.subTest(backend):
                self.box.close()
                self.setUp()
                proc = self.start("", kicad_peer.fixture("save-document.reply.bin"), path=path)
                self.x.wait_window("^Quorvane$")
                self.x.click(app, self.table.get("send_as_saved"))
                self.assertEqual(proc.wait(timeout=120), 0)
                self.service.wait_for_requests(1)
                self.assertIn("sent as saved on disk, as the user chose\n", self.report())

    @unittest.skipUnless(shutil.which("kdialog", path="/usr/bin:/bin"),
                         "kdialog is not installed: its question is not tested")
    def test_the_question_through_kdialog(self):
        # A KDE desktop without zenity and Python's Gtk: kdialog asks; its
        # window fits the screen, and Escape stops before anything is sent.
        proc = self.start("*amp \u2014 Schematic Editor",
                          kicad_peer.fixture("save-document.reply.bin"),
                          path=path_without("zenity", "python3"))
        window = self.x.wait_window("^Quorvane")
        poll(lambda: self.x.geometry(window) == self.x.geometry(window), "a settled window")
        x, y, width, height = self.x.geometry(window)
        self.assertTrue(x >= 0 and y >= 0 and x + width <= 1366 and y + height <= 768,
                        (x, y, width, height))
        self.x.screenshot(window, self.x.output_path("dialogs", "save-question-kdialog.png"))
        self.x.key(window, "Escape")
        self.assertEqual(proc.wait(timeout=WAIT), 0)
        self.assertEqual(self.service.requests, [])
        self.assertIn("Stopped - nothing was sent", self.report())


if __name__ == "__main__":
    unittest.main()
