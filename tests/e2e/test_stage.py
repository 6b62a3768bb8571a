"""--stage end to end: the real grix runs the real curl against the local HTTPS
service, which records the form it got.  Checked: the log record and exit
status of every ending, and the request itself (fields, file part, bytes)."""
import io
import os
import re
import subprocess
import unittest
import zipfile

from https_service import (Service, close_mid_reply, endless_reply, reply_error, reply_json,
                           reply_raw, reply_url, slow)
from sandbox import STAMP, SandboxTest, children_named, poll

PAGE = "https://app.quorvane.com/p/7f3a?lang=en"


def archive_bytes():
    """A real zip whose member holds bytes a form parser could trip on."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        z.writestr("amp.kicad_sch", b"(kicad_sch)\r\n--boundary\r\n\r\n" + bytes(range(256)))
        z.writestr("amp.kicad_pro", b"{}\n")
    return buf.getvalue()


class Stage(SandboxTest):
    def setUp(self):
        super().setUp()
        self.svc = Service().start()
        self.addCleanup(self.svc.stop)
        self.curl_home = self.svc.curl_home(self.box.mkdir("curl"))
        self.exe = self.box.install()

    def stage(self, path, curl_home=None, input=None, cwd=None, **env):
        """Runs grix --stage PATH; returns (exit status, the log record it
        added).  Standard error, curl's own messages, is kept in self.stderr."""
        mark = self.box.log_mark()
        r = self.box.run("--stage", path, input=input, cwd=cwd,
                         env=self.box.env(CURL_HOME=curl_home or self.curl_home, **env))
        self.assertEqual(r.stdout, b"")
        self.stderr = r.stderr.decode("utf-8", "replace")
        added = self.box.log_since(mark)
        m = re.fullmatch(STAMP + r"(.*)\n", added, re.S)
        self.assertTrue(m, added)
        return r.returncode, m.group(1)

    def write_config(self, text):
        with open(os.path.join(os.path.dirname(self.exe), "grix.json"), "w") as f:
            f.write(text)

    def test_upload_sends_lang_and_the_archive_but_never_the_stored_email(self):
        self.box.write("home/.config/Quorvane/grix_user.json",
                       '{\n  "email": "stored@example.com",\n  "accepted": true\n}\n')
        data = archive_bytes()
        path = self.box.write("tmp/quorvane/amp.zip", data)
        self.svc.script(reply_url(PAGE))
        self.assertEqual(self.stage(path), (0, "STAGE OK\n  amp.zip\n  " + PAGE))
        req = self.svc.requests[0]
        self.assertEqual((req.method, req.path, req.headers.get("Host")),
                         ("POST", "/stage", "app.quorvane.com"))
        self.assertEqual(req.error, "")
        self.assertEqual([p.name for p in req.parts], ["lang", "schematic"])
        self.assertEqual(req.fields, {"lang": "en"})
        self.assertEqual(req.file.name, "schematic")
        self.assertEqual(req.file.filename, "amp.zip")
        self.assertEqual(req.file.content_type, "application/zip")
        self.assertEqual(req.file.data, data)
        with zipfile.ZipFile(io.BytesIO(req.file.data)) as z:
            self.assertIsNone(z.testzip())
        self.assertNotIn("stored@example.com", req.body.decode("latin-1"))

    def test_lang_comes_from_grix_json_else_from_the_environment(self):
        path = self.box.write("tmp/amp.zip", archive_bytes())
        cases = [
            ('{"stage_path": "/stage", "lang": "DE"}', {"LANG": "fr_FR.UTF-8"}, "de", "/stage"),
            ('{"stage_path": "/stage"}', {"LANGUAGE": "zh_TW:en", "LANG": "fr_FR.UTF-8"}, "tw",
             "/stage"),
            ('{"stage_path": "/up/load"}', {"LANG": "pt_BR.UTF-8"}, "pt", "/up/load"),
        ]
        for config, env, lang, endpoint in cases:
            with self.subTest(config=config, env=env):
                self.write_config(config)
                self.svc.script(reply_url(PAGE))
                count = len(self.svc.requests)
                self.assertEqual(self.stage(path, **env)[0], 0)
                req = self.svc.requests[count]
                self.assertEqual(req.fields, {"lang": lang})
                self.assertEqual(req.path, endpoint)

    def test_every_failed_upload_is_logged_with_its_reason(self):
        path = self.box.write("tmp/amp.zip", archive_bytes())
        no_url = '{"status": "queued", "note": "' + "n" * 300 + '"}'
        cases = [
            (reply_error(201, "Archive too large"), "server returned HTTP 201 - Archive too large"),
            (reply_raw(500, "<html>Internal Server Error</html>"), "server returned HTTP 500"),
            (reply_error(403, ""), "server returned HTTP 403"),
            (reply_raw(200, no_url, "application/json"), "reply carried no url: " + no_url[:200]),
            (reply_json(200, {"url": ""}), 'reply carried no url: {"url": ""}'),
            (reply_json(200, {"url": "http://app.quorvane.com/p/1"}),
             'reply carried no usable url: {"url": "http://app.quorvane.com/p/1"}'),
            (reply_json(200, {"url": "file:///home/u/evil.desktop"}),
             'reply carried no usable url: {"url": "file:///home/u/evil.desktop"}'),
        ]
        for step, reason in cases:
            with self.subTest(reason=reason):
                self.svc.script(step)
                self.assertEqual(self.stage(path), (1, "STAGE FAILED: " + reason))
                self.assertEqual(self.stderr, "")

    def test_transport_failures_give_curls_exit_code(self):
        path = self.box.write("tmp/amp.zip", archive_bytes())
        # The reply breaks off half way: curl's "partial file", with what
        # curl printed before it gave up.
        self.svc.script(close_mid_reply())
        status, record = self.stage(path)
        self.assertEqual(status, 1)
        self.assertTrue(record.startswith("STAGE FAILED: upload failed (curl exit 18): "), record)
        self.assertIn('{"url"', record)
        # curl's own message goes to standard error, not into the record.
        self.assertIn("curl: (18)", self.stderr)
        self.assertNotIn("curl: (18)", record)

        refused = self.svc.curl_home(self.box.mkdir("curl-refused"), port=self.svc.closed_port())
        self.assertEqual(self.stage(path, curl_home=refused),
                         (1, "STAGE FAILED: upload failed (curl exit 7)"))

        # The test CA not trusted: curl refuses the certificate (exit 60).
        untrusted = self.box.mkdir("curl-untrusted")
        with open(os.path.join(untrusted, ".curlrc"), "w") as f:
            f.write('connect-to = "app.quorvane.com:443:127.0.0.1:%d"\n' % self.svc.port)
        self.assertEqual(self.stage(path, curl_home=untrusted),
                         (1, "STAGE FAILED: upload failed (curl exit 60)"))

        empty_path = self.box.mkdir("no-programs")
        self.assertEqual(self.stage(path, PATH=empty_path),
                         (1, "STAGE FAILED: upload failed (curl exit 127)"))
        self.assertEqual(len(self.svc.requests), 1)

    def test_only_a_non_empty_regular_file_reaches_curl(self):
        fifo = os.path.join(self.box.tmp, "fifo.zip")
        os.mkfifo(fifo)
        cases = [
            (self.box.write("tmp/empty.zip", b""), "empty file: "),
            (os.path.join(self.box.tmp, "none.zip"), "no such file: "),
            (self.box.tmp, "not a regular file: "),
            (fifo, "not a regular file: "),  # no writer ever comes: an open would block
            ("/dev/null", "not a regular file: "),
            # "-" is a file name like any other, never curl's standard input,
            # even with an archive waiting there.
            ("-", "no such file: "),
        ]
        for path, reason in cases:
            with self.subTest(path=path):
                self.assertEqual(self.stage(path, input=archive_bytes()),
                                 (1, "STAGE FAILED: " + reason + path))
        self.assertEqual(self.svc.requests, [])

    def test_a_relative_path_uploads_that_file_and_never_standard_input(self):
        data = archive_bytes()
        folder = self.box.mkdir("work")
        self.box.write("work/-", data)
        for path in ("-", "./-"):
            with self.subTest(path=path):
                self.svc.script(reply_url(PAGE))
                count = len(self.svc.requests)
                self.assertEqual(self.stage(path, input=b"not the archive", cwd=folder),
                                 (0, "STAGE OK\n  -\n  " + PAGE))
                req = self.svc.requests[count]
                self.assertEqual((req.file.filename, req.file.data), ("-", data))

    def test_curl_runs_without_the_users_data_in_its_command_line_or_kicads_variables(self):
        # Any local user can read a process's command line; only its owner
        # can read its environment, but curl is no KiCad plugin either.
        path = self.box.write("tmp/private-project-name/amp.zip", archive_bytes())
        self.svc.script(slow(120, reply_url(PAGE)))
        proc = subprocess.Popen([self.exe, "--stage", path], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=self.box.env(CURL_HOME=self.curl_home,
                                                 KICAD_API_TOKEN="token-5f1e",
                                                 KICAD_API_SOCKET="ipc:///tmp/kicad/api.sock"))
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.svc.wait_for_requests(1)
        [curl] = poll(lambda: children_named(proc.pid, "curl"), "curl")
        with open("/proc/%d/cmdline" % curl, "rb") as f:
            cmdline = f.read()
        with open("/proc/%d/environ" % curl, "rb") as f:
            environ = f.read()
        self.svc.stop()  # cuts the wait short: the reply goes out
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertIn(b"https://app.quorvane.com/stage", cmdline)
        self.assertNotIn(b"private-project-name", cmdline)
        self.assertNotIn(b"amp.zip", cmdline)
        self.assertNotIn(b"KICAD_API", environ)
        self.assertNotIn(b"token-5f1e", environ)

    def test_brackets_and_braces_in_the_endpoint_are_no_url_globs(self):
        path = self.box.write("tmp/amp.zip", archive_bytes())
        for endpoint in ("/stage[1-3]", "/stage{a,b}"):
            with self.subTest(endpoint=endpoint):
                self.write_config('{"stage_path": "%s"}' % endpoint)
                self.svc.script(reply_url(PAGE), reply_url(PAGE), reply_url(PAGE))
                count = len(self.svc.requests)
                self.assertEqual(self.stage(path)[0], 0)
                self.assertEqual([r.path for r in self.svc.requests[count:]], [endpoint])
                self.svc.script()  # the unused replies stay for the next case
        self.assertEqual(len(self.svc.requests), 2)

    def test_a_reply_beyond_the_cap_is_refused_by_name(self):
        path = self.box.write("tmp/amp.zip", archive_bytes())
        big = b'{"url": "' + PAGE.encode() + b'", "pad": "' + b"x" * (2 << 20) + b'"}'
        # With its length announced, curl refuses it at once.
        self.svc.script(reply_raw(200, big, "application/json"))
        self.assertEqual(self.stage(path), (1, "STAGE FAILED: upload failed (curl exit 63): "
                                               "the service's reply is larger than 1 MiB"))
        # Without one, it would go on for ever: the capture stops it.
        self.svc.script(endless_reply())
        self.assertEqual(self.stage(path), (1, "STAGE FAILED: upload failed: "
                                               "the service's reply is larger than 1 MiB"))
        self.assertLess(self.svc.endless_sent, 64 << 20)

    def test_a_missing_configuration_stops_before_curl(self):
        os.remove(os.path.join(os.path.dirname(self.exe), "grix.json"))
        path = self.box.write("tmp/amp.zip", archive_bytes())
        self.assertEqual(self.stage(path),
                         (1, "STAGE CONFIG ERROR: grix.json not found beside grix:\n  "
                          + os.path.join(os.path.dirname(self.exe), "grix.json")))
        self.write_config('{"stage_path": "https://elsewhere.example/stage"}')
        status, record = self.stage(path)
        self.assertEqual(status, 1)
        self.assertTrue(record.startswith("STAGE CONFIG ERROR: grix.json needs a relative"), record)
        self.assertEqual(self.svc.requests, [])

    def test_any_archive_path_and_name_upload(self):
        # curl's -F syntax gives ";", "," and '"' a meaning; none of them may
        # break the upload, in the folder or in the file name.
        data = archive_bytes()
        cases = [
            ('tmp/q"uo,te\\d;dir/a;b.zip', "a;b.zip", "a_b.zip"),
            ("tmp/x/a,b.zip", "a,b.zip", "a,b.zip"),
            ('tmp/x/say "hi".zip', 'say "hi".zip', "say _hi_.zip"),
            ("tmp/x/ lead and trail .zip", " lead and trail .zip", " lead and trail .zip"),
            ("tmp/x/\u00fcber=@1.zip", "\u00fcber=@1.zip", "\u00fcber=@1.zip"),
        ]
        for rel, name, part_name in cases:
            with self.subTest(name=name):
                path = self.box.write(rel, data)
                self.svc.script(reply_url(PAGE))
                count = len(self.svc.requests)
                self.assertEqual(self.stage(path), (0, "STAGE OK\n  %s\n  %s" % (name, PAGE)))
                req = self.svc.requests[count]
                self.assertEqual((req.file.filename, req.file.data), (part_name, data))
                self.assertEqual(req.fields, {"lang": "en"})


if __name__ == "__main__":
    unittest.main()
