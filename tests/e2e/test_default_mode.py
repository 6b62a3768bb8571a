"""The default mode end to end, as KiCad launches it: the real executable
installed in a KiCad 9.0 plugin folder, a KiCad peer answering with KiCad 9's
replies over real nng, KiCad's kicad.json listing the example project, the
real curl against a local HTTPS service, the real xdg-open with a recording
handler and the real clipboard on a test X server.  Dialogs are recorded by a
stand-in zenity first on PATH, which shows which kind of message each ending
gets."""
import io
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest
import zipfile

import flows_world as world
import kicad_peer
from desktop_handler import DesktopHandler
from https_service import reply_raw, reply_url, slow
from flows_world import dialogs_shown, open_documents_reply, result_records, zenity_markup
from kicad_peer import field, fixture, number_field, parse_request, require_peer
from xserver import XServer
from sandbox import STAMP, SandboxTest, children_named, poll

TOKEN = "grix-test-token-7f3c9e1d5b"  # distinctive, so any leak is found
EMAIL = "maker@example.org"
SAVE_5 = ("SaveDocument: status=5  (AS_UNHANDLED - eeschema has no handler)\n"
          "  no handler available for request of type kiapi.common.commands.SaveDocument\n\n")
NOTHING_OPEN = "No schematic is open, so there is nothing to submit."
BROWSER = ("Opening the browser.  Choose the Design-for-Test options and\n"
           "press Analyze there - that is what starts the job.\n")
BY_HAND = "The archive is in the file manager and its path is on the\nclipboard, so it can "


@require_peer
class DefaultMode(SandboxTest):
    def setUp(self):
        super().setUp()
        box = self.box
        self.project = world.copy_example(box)
        self.pro = os.path.join(self.project, "amp.kicad_pro")
        self.fake_bin = world.install_fake_zenity(box.mkdir("fakebin"))
        self.dialog_log = os.path.join(box.root, "dialogs.jsonl")
        self.peer = None

    # --- the world ---------------------------------------------------------

    def install(self, folder="share/kicad/9.0/plugins/com.quorvane.grix", config=True):
        return self.box.install(folder, config=config)

    def start_peer(self, *steps):
        self.peer = kicad_peer.start(steps)
        self.addCleanup(self.peer.stop, 0)
        return self.peer

    def env(self, **extra):
        values = {
            "KICAD_API_SOCKET": self.peer.address if self.peer else None,
            "KICAD_API_TOKEN": TOKEN,
            "PATH": self.fake_bin + ":/usr/local/bin:/usr/bin:/bin",
            "FAKE_ZENITY_LOG": self.dialog_log,
            "DISPLAY": ":flows-no-such-display",
            "WAYLAND_DISPLAY": None,
        }
        values.update(extra)
        return self.box.env(**values)

    def run_grix(self, *args, env=None):
        return self.box.run(*args, env=env or self.env(), timeout=120)

    def dialogs(self):
        """The dialogs shown, without the question about sending the sheets
        as saved on disk that KiCad's refusal to save brings (the stand-in
        says yes; test_save_question.py drives that question)."""
        return [(kind, title, text) for kind, title, text, _ in dialogs_shown(self.dialog_log)
                if kind != "--question"]

    def ends_with(self, r, kind, text, status=1):
        """The run ended through one dialog of `kind` showing `text`, logged
        as the run's one RESULT record, with exit `status`."""
        self.assertEqual(r.returncode, status, r.stderr)
        self.assertEqual(self.dialogs(), [(kind, "Quorvane", zenity_markup(text))])
        log = self.box.log()
        self.assertRegex(log, "^" + STAMP + "started\n")
        self.assertEqual(result_records(log), [text])
        self.assertNoToken(r)

    def assertNoToken(self, r):
        shown = "".join(" ".join(argv) for argv in world.zenity_calls(self.dialog_log))
        for where, text in (("log", self.box.log()), ("stderr", r.stderr.decode()),
                            ("stdout", r.stdout.decode()), ("dialogs", shown)):
            self.assertNotIn(TOKEN, text, where)

    def assertAskedKiCad(self, file_name):
        """KiCad got the two requests: the open schematics, with our token,
        then the save of the very document it named."""
        asked = [parse_request(r) for r in self.peer.requests()]
        document = number_field(1, 1) + field(4, file_name)
        self.assertEqual([(a.token, a.client, a.type_name, a.payload) for a in asked], [
            (TOKEN, "grix", "kiapi.common.commands.GetOpenDocuments", b"\x08\x01"),
            (TOKEN, "grix", "kiapi.common.commands.SaveDocument", field(1, document))])

    def discovery_head(self, file_name="amp.kicad_sch", projects=None, save=SAVE_5):
        settings = os.path.join(self.box.config, "kicad", "9.0", "kicad.json")
        projects = [self.pro] if projects is None else projects
        listing = "".join("  [%d] %s\n" % (i, p) for i, p in enumerate(projects))
        return (save + "KiCad reports open schematic:\n  %s\n\n" % file_name
                + "KiCad data version: 9.0\nsettings: %s\n\n" % settings
                + "open_projects (%d):\n%s\n" % (len(projects), listing))

    # --- discovery: every ending before the archive -------------------------

    def test_without_kicads_socket_the_api_disabled_message(self):
        exe = self.install()
        r = self.run_grix(env=self.env(KICAD_API_SOCKET=None))
        self.ends_with(r, "--error", world.read_table(exe).get("api_disabled"))

    def test_without_nng_the_library_message(self):
        stub = os.path.join(world.PEERS, "nng-no-dial")
        if not os.path.exists(os.path.join(stub, "libnng.so.1")):
            self.skipTest("the nng stand-in without nng_dial is not built")
        self.install()
        self.start_peer(open_documents_reply("amp.kicad_sch"))
        r = self.run_grix(env=self.env(LD_LIBRARY_PATH=stub))
        self.ends_with(r, "--error", "libnng.so.1 could not be loaded.")
        self.assertEqual(self.peer.requests(), [])

    def test_nothing_listening_the_dial_message(self):
        self.install()
        # A short folder: an ipc:// path must fit in sun_path.
        folder = tempfile.mkdtemp(prefix="kp.")
        self.addCleanup(shutil.rmtree, folder, True)
        nobody = "ipc://" + os.path.join(folder, "nobody.sock")
        r = self.run_grix(env=self.env(KICAD_API_SOCKET=nobody))
        self.assertEqual(r.returncode, 1)
        [(kind, _, text)] = self.dialogs()
        self.assertEqual(kind, "--error")
        self.assertRegex(text, r"^nng_dial failed: \S.*$")

    def test_a_reply_that_is_no_reply_is_an_ipc_failure(self):
        self.install()
        self.start_peer("empty")
        r = self.run_grix()
        self.ends_with(r, "--error", "IPC failed: empty or implausible reply")

    def test_refusals_and_empty_answers_end_before_anything_is_read(self):
        mismatch = ("the provided kicad_token did not match this KiCad instance's token")
        cases = [
            ("no schematic open", open_documents_reply(),
             "KiCad reports open schematic:\n  (none)\n\nGetOpenDocuments status=1\n"
             + NOTHING_OPEN),
            ("token refused", fixture("token-mismatch.reply.bin"),
             "KiCad reports open schematic:\n  (none)\n\nGetOpenDocuments status=6\n  "
             + mismatch + "\n" + NOTHING_OPEN),
            ("refused while naming a file", open_documents_reply("amp.kicad_sch", status=5),
             "SaveDocument: status=1  (saved)\n\n"
             "KiCad reports open schematic:\n  amp.kicad_sch\n\nGetOpenDocuments status=5\n"
             + NOTHING_OPEN),
        ]
        saved = field_reply_status_1()
        for name, reply, text in cases:
            with self.subTest(name):
                self.setUp()
                self.install()
                steps = [reply, saved] if "naming" in name else [reply]
                self.start_peer(*steps)
                r = self.run_grix()
                self.ends_with(r, "--error", text)
                self.assertEqual(len(self.peer.requests()), len(steps))

    def test_a_busy_or_loading_kicad_is_asked_again(self):
        # KiCad answers AS_BUSY (7) while an edit or a dialog holds its editor
        # and AS_NOT_READY (4) while it loads: grix waits and asks again, up
        # to three times, 200, 400 and 800 ms apart.
        projects = ["/p/one/one.kicad_pro", "/p/two/two.kicad_pro"]
        again = "GetOpenDocuments status=%d (%s) - asked again after %d ms\n"
        busy = "".join(again % (7, "AS_BUSY", ms) for ms in (200, 400, 800))
        loading = "".join(again % (4, "AS_NOT_READY", ms) for ms in (200, 400, 800))
        gave_up = "KiCad reports open schematic:\n  (none)\n\nGetOpenDocuments status=%d\n"
        cases = [
            ("busy twice, then the answer", [kicad_peer.reply(7), kicad_peer.reply(7),
                                             open_documents_reply("amp.kicad_sch"),
                                             fixture("save-document.reply.bin")],
             "--warning", again % (7, "AS_BUSY", 200) + again % (7, "AS_BUSY", 400) + "\n{head}"
             "Could not match 'amp.kicad_sch' to an open project.\n"
             "The user would be asked to pick the project here."),
            ("always busy", [kicad_peer.reply(7)] * 4, "--error",
             busy + "\n" + gave_up % 7 + "KiCad stayed busy (AS_BUSY) - finish or close what is "
             "open in KiCad, then click again."),
            ("never ready", [kicad_peer.reply(4)] * 4, "--error",
             loading + "\n" + gave_up % 4 + "KiCad was not ready (AS_NOT_READY) - wait until it "
             "has loaded the project, then click again."),
        ]
        for name, steps, kind, text in cases:
            with self.subTest(name):
                self.setUp()
                self.install()
                world.write_kicad_json(self.box, "9.0", projects)
                self.start_peer(*steps)
                r = self.run_grix()
                self.ends_with(r, kind, text.replace("{head}", self.discovery_head(
                    projects=projects)))
                self.assertEqual(len(self.peer.requests()), len(steps))

    def test_a_save_without_an_answer_is_said_and_the_run_goes_on(self):
        projects = ["/p/one/one.kicad_pro", "/p/two/two.kicad_pro"]
        cases = [("junk", "reply carried no status"), ("empty", "empty or implausible reply")]
        for step, why in cases:
            with self.subTest(step):
                self.setUp()
                self.install()
                world.write_kicad_json(self.box, "9.0", projects)
                self.start_peer(open_documents_reply("amp.kicad_sch"), step)
                r = self.run_grix()
                save = "SaveDocument: transport error - %s\n\n" % why
                self.ends_with(r, "--warning", self.discovery_head(projects=projects, save=save)
                               + "Could not match 'amp.kicad_sch' to an open project.\n"
                               "The user would be asked to pick the project here.")

    def test_undetermined_version_and_no_kicad_folder(self):
        self.install("bin")
        self.start_peer(open_documents_reply("amp.kicad_sch"), fixture("save-document.reply.bin"))
        r = self.run_grix()
        self.ends_with(r, "--error", SAVE_5 + "KiCad reports open schematic:\n  amp.kicad_sch\n\n"
                       "KiCad data version: (undetermined)\nsettings: (unresolved)\n\n"
                       "Could not read kicad.json - cannot resolve the project directory.")

    def test_two_projects_neither_matching_is_a_warning(self):
        self.install()
        projects = ["/p/one/one.kicad_pro", "/p/two/two.kicad_pro"]
        world.write_kicad_json(self.box, "9.0", projects)
        self.start_peer(open_documents_reply("amp.kicad_sch"), fixture("save-document.reply.bin"))
        r = self.run_grix()
        self.ends_with(r, "--warning", self.discovery_head(projects=projects)
                       + "Could not match 'amp.kicad_sch' to an open project.\n"
                       "The user would be asked to pick the project here.")
        self.assertFalse(os.path.exists(self.box.archive("amp")))

    # --- the whole run, with KiCad 9's own replies ---------------------------

    def test_kicad9_save_refusal_and_another_name_pack_nothing_without_the_schematic(self):
        # KiCad 9 names its demo schematic and refuses SaveDocument with
        # status 5; the only open project is amp, so amp it is - but amp's
        # folder does not hold that schematic, and an archive without the
        # open schematic is never written.
        self.install(config=False)
        world.write_kicad_json(self.box, "9.0", [self.pro])
        self.start_peer(fixture("get-open-documents.reply.bin"),
                        fixture("save-document.reply.bin"))
        r = self.run_grix()
        root = os.path.join(os.path.realpath(self.project), "complex_hierarchy.kicad_sch")
        self.ends_with(r, "--error", self.discovery_head(file_name="complex_hierarchy.kicad_sch")
                       + "(stem did not match; only one project open, using it)\n\n"
                       + "RESOLVED\n  .kicad_pro : %s\n  project dir: %s\n\n" % (self.pro, self.project)
                       + "Nothing packed: the root sheet %s does not exist." % root)
        self.assertFalse(os.path.exists(self.box.archive("amp")))
        self.assertAskedKiCad("complex_hierarchy.kicad_sch")
        self.assertNoToken(r)

    # --- submission: every ending after the archive --------------------------

    def submit(self, *args, stored=EMAIL, config=True, replies=(), port=None, background=False,
               **env):
        """A run that reaches the archive (the example project, KiCad naming
        amp.kicad_sch, KiCad 9's SaveDocument refusal) and goes on to submit
        it; returns the finished process."""
        exe = self.box.exe or self.install(config=config)
        self.table = world.read_table(exe)
        upload = world.upload_world(self, self.box, stored, replies, self.project)
        self.peer, self.service = upload.peer, upload.service
        if port == -1:
            port = self.service.closed_port()
        self.handler = DesktopHandler(self.box.root, self.box.config)
        values = dict(self.handler.env(), DISPLAY=self.display(),
                      CURL_HOME=self.service.curl_home(port=port))
        values.update(env)
        if background:
            proc = subprocess.Popen([self.box.exe, *args], env=self.env(**values),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, cwd=self.box.root)
            self.addCleanup(lambda: proc.poll() is None and proc.kill())
            return proc
        return self.run_grix(*args, env=self.env(**values))

    def display(self):
        cls = type(self)
        if not hasattr(cls, "xserver"):
            cls.xserver = XServer.start()
            cls.addClassCleanup(cls.xserver.stop)
        return cls.xserver.display

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                           env=dict(os.environ, DISPLAY=self.display()), timeout=30)
        return r.stdout.decode()

    def report(self):
        [text] = result_records(self.box.log())
        return text

    def assertRevealed(self, r):
        """The run ended well and left the archive for an upload by hand: its
        path on the clipboard, its folder opened; returns the report."""
        self.assertEqual(r.returncode, 0, r.stderr)
        folder = os.path.dirname(self.box.archive("amp"))
        self.assertEqual(self.handler.wait_for(1), [[folder]])
        self.assertEqual(self.clipboard(), self.box.archive("amp"))
        report = self.report()
        self.assertDiscoveredAndPacked(report)
        return report

    def assertDiscoveredAndPacked(self, report):
        head = (self.discovery_head() + "RESOLVED\n  .kicad_pro : %s\n  project dir: %s\n\n"
                % (self.pro, self.project))
        self.assertTrue(report.startswith(head), report)
        self.assertIn("ARCHIVE WRITTEN\n  %s\n" % self.box.archive("amp"), report)

    def test_staged_the_archive_goes_up_and_the_page_opens(self):
        url = "https://app.quorvane.com/p/amp-1"
        for args in ([], ["--verbose"]):
            with self.subTest(args=args):
                self.setUp()
                r = self.submit(*args, replies=[reply_url(url)])
                self.assertEqual(r.returncode, 0, r.stderr)
                [req] = self.service.wait_for_requests(1)
                self.assertEqual((req.method, req.path), ("POST", "/stage"))
                self.assertEqual(req.fields, {"email": EMAIL, "lang": "en"})
                self.assertEqual((req.file.name, req.file.filename), ("schematic", "amp.zip"))
                with zipfile.ZipFile(io.BytesIO(req.file.data)) as z:
                    got = {n: z.read(n) for n in z.namelist()}
                self.assertEqual(got, world.project_members(self.project))
                with open(self.box.archive("amp"), "rb") as f:
                    self.assertEqual(f.read(), req.file.data)
                self.assertEqual(self.handler.wait_for(1), [[url]])
                # The browser lives on after the run: it must not hold KiCad's token.
                [browser_env] = self.handler.environments()
                self.assertNotIn(TOKEN, browser_env)
                self.assertNotIn("\nKICAD_API_SOCKET=", "\n" + browser_env)

                report = self.report()
                self.assertDiscoveredAndPacked(report)
                self.assertTrue(report.endswith("language: site=en  dialog=en\n\nSTAGED\n  %s\n\n"
                                                % url + BROWSER), report)
                self.assertNotIn(EMAIL, self.box.log())
                self.assertEqual(self.dialogs(),
                                 [("--info", "Quorvane", zenity_markup(report))] if args else [])
                self.assertEqual(world.progress_shown(self.dialog_log),
                                 [zenity_markup(self.table.get("uploading")
                                                .replace("{1}", "app.quorvane.com")
                                                .replace("{0}", "amp.zip"))])
                self.assertAskedKiCad("amp.kicad_sch")
                self.assertNoToken(r)

    def test_the_address_reaches_the_service_whole_but_never_curls_command_line(self):
        # Every byte that curl's configuration syntax gives a meaning, and
        # those of its form syntax.
        address = 'q"uo\\te\ttab\nline\rcr\vvt;type=x,y @me@example.org'
        proc = self.submit(stored=address, background=True,
                           replies=[slow(120, reply_url("https://app.quorvane.com/p/q"))])
        [req] = self.service.wait_for_requests(1)
        self.assertEqual(req.fields, {"email": address, "lang": "en"})
        [curl] = poll(lambda: children_named(proc.pid, "curl"), "curl")
        with open("/proc/%d/cmdline" % curl, "rb") as f:
            cmdline = f.read()
        with open("/proc/%d/environ" % curl, "rb") as f:
            environ = f.read()
        self.service.stop()  # cuts the wait short: the reply goes out
        proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 0)
        self.assertNotIn(b"me@example.org", cmdline)
        self.assertNotIn(TOKEN.encode(), environ)

    def stop_during_the_upload(self):
        """A run stopped by SIGTERM while the service holds its upload (a
        logout, KiCad closed): returns curl's pid, once the run has ended."""
        proc = self.submit(background=True, replies=[slow(120, reply_url("https://app.quorvane.com/p/s"))])
        self.addCleanup(self.service.stop)
        self.service.wait_for_requests(1)
        [curl] = poll(lambda: children_named(proc.pid, "curl"), "curl")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=60), -signal.SIGTERM)
        return curl

    def test_a_stop_during_the_upload_ends_curl(self):
        curl = self.stop_during_the_upload()
        poll(lambda: not os.path.exists("/proc/%d" % curl), "curl to end", timeout=10)

    # Not only the packing: a stop anywhere in the run leaves its record.
    def test_a_stop_during_the_upload_is_logged(self):
        self.stop_during_the_upload()
        self.assertRegex(self.box.log(), STAMP + "STOPPED by SIGTERM; the run ended there\n$")

    def test_an_address_too_long_to_send_is_refused_before_curl(self):
        address = "a" * (3 << 20) + "@example.org"
        r = self.submit(stored=address, replies=[reply_url("https://app.quorvane.com/p/q")])
        report = self.assertRevealed(r)
        self.assertIn("\nUPLOAD FAILED\n  e-mail address too long to send"
                      " (%d bytes, at most 32768)\n" % len(address), report)
        self.assertEqual(self.service.requests, [])

    def test_a_configured_language_without_a_table_keeps_english_dialogs(self):
        self.install()
        config = os.path.join(os.path.dirname(self.box.exe), "grix.json")
        with open(config) as f:
            settings = json.load(f)
        settings["lang"] = "XX"
        with open(config, "w") as f:
            json.dump(settings, f)
        url = "https://app.quorvane.com/p/xx"
        r = self.submit(stored=None, FAKE_ZENITY_FORM="me@example.org|me@example.org\n",
                        FAKE_ZENITY_FORM_RC="0", replies=[reply_url(url)])
        self.assertEqual(r.returncode, 0, r.stderr)
        [req] = self.service.wait_for_requests(1)
        self.assertEqual(req.fields, {"email": "me@example.org", "lang": "xx"})
        self.assertIn("language: site=xx  dialog=en\n\nSTAGED\n", self.report())
        [(kind, title, text)] = [d for d in self.dialogs() if d[0] == "--forms"]
        self.assertEqual(title, self.table.format("title", "amp"))
        self.assertIn("https://app.quorvane.com/cda?lang=xx\n", text)

    def test_first_run_asks_for_the_address_and_keeps_it_even_when_the_upload_fails(self):
        typed = "new@example.org"
        proc = self.submit(stored=None, FAKE_ZENITY_FORM=typed + "|" + typed + "\n",
                           FAKE_ZENITY_FORM_RC="0", replies=[slow(120, reply_raw(503, b"busy"))],
                           background=True)
        # While the service holds its reply, the address is already stored.
        [req] = self.service.wait_for_requests(1)
        self.assertEqual(req.fields["email"], typed)
        self.assertEqual(world.stored(self.box), world.user_file_text(typed))
        self.service.stop()  # the reply never comes: the upload fails
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertEqual(world.stored(self.box), world.user_file_text(typed))
        self.assertIn("\nUPLOAD FAILED\n  ", self.report())

        [(kind, title, text)] = self.dialogs()
        self.assertEqual((kind, title), ("--forms", self.table.format("title", "amp")))
        cda, learn = ("https://app.quorvane.com/cda?lang=en",
                      "https://app.quorvane.com/learn?lang=en")
        # zenity gets the text wrapped into lines: compare it word by word.
        self.assertEqual(text.split(), zenity_markup(world.settings_text(self.table, self.box.exe,
                                                                         cda, learn)).split())

    def test_a_form_without_an_address_sends_nothing(self):
        cases = [
            ("cancelled", {"FAKE_ZENITY_FORM_RC": "1"}, [], "\nCancelled - nothing was sent.\n"),
            ("mismatch", {"FAKE_ZENITY_FORM_RC": "0", "FAKE_ZENITY_FORM": "a@b.org|a@b.com\n"},
             ["email_mismatch"],
             "\nThe address was refused (the two entries differ) - nothing was sent.\n"),
            ("no at sign", {"FAKE_ZENITY_FORM_RC": "0", "FAKE_ZENITY_FORM": "ab.org|ab.org\n"},
             ["email_invalid"], "\nThe address was refused (no @ in it) - nothing was sent.\n"),
        ]
        for name, form, after, ending in cases:
            with self.subTest(name):
                self.setUp()
                r = self.submit(stored=None, **form)
                self.assertEqual(r.returncode, 0, r.stderr)
                report = self.report()
                self.assertDiscoveredAndPacked(report)
                self.assertTrue(report.endswith(ending), report)
                shown = self.dialogs()
                self.assertEqual(shown[0][0], "--forms")
                expected = [("--warning", "Quorvane", zenity_markup(self.table.get(key)))
                            for key in after]
                self.assertEqual(shown[1:], expected)
                self.assertEqual(self.service.requests, [])
                self.assertEqual(world.progress_shown(self.dialog_log), [])
                self.assertEqual(self.handler.openings(), [])
                self.assertIsNone(world.stored(self.box))
                self.assertTrue(os.path.exists(self.box.archive("amp")))

    def test_failed_uploads_reveal_the_archive_for_an_upload_by_hand(self):
        cases = [
            ("no listener", None, r"upload failed \(curl exit \d+\).*"),
            ("server error", reply_raw(500, b"<html>down</html>"), r"server returned HTTP 500.*"),
            ("not a web page", reply_url("file:///etc/passwd"),
             r"reply carried no usable url: .*file:///etc/passwd.*"),
        ]
        for name, reply, error in cases:
            with self.subTest(name):
                self.setUp()
                if reply is None:
                    r = self.submit(port=-1)
                else:
                    r = self.submit(replies=[reply])
                report = self.assertRevealed(r)
                self.assertRegex(report, r"language: site=en  dialog=en\n\nUPLOAD FAILED\n  "
                                 + error + r"\n\n" + re.escape(BY_HAND
                                                               + "still be uploaded by hand.\n")
                                 + r"$")
                self.assertEqual(self.dialogs(), [])
                self.assertNoToken(r)

    def test_missing_configuration_reveals_the_archive(self):
        r = self.submit(config=False)
        report = self.assertRevealed(r)
        self.assertRegex(report, r"\n\nCONFIGURATION MISSING\n  grix.json not found beside grix:"
                         r"\n  .*\n\n" + re.escape(BY_HAND + "be uploaded by hand.\n") + "$")
        self.assertEqual(self.service.requests, [])
        self.assertEqual(self.dialogs(), [])


def field_reply_status_1():
    """A SaveDocument reply with status 1 and nothing else."""
    return field(1, field(1, world.INSTANCE_TOKEN)) + field(2, number_field(1, 1))


if __name__ == "__main__":
    unittest.main()
