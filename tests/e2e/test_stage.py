"""--stage end to end: the real grix runs the real curl against the local HTTPS
service, which records the form it got.  Checked: the log record and exit
status of every ending, and the request itself (fields, file part, bytes)."""
import io
import os
import re
import unittest
import zipfile

from https_service import (Service, close_mid_reply, reply_error, reply_json, reply_raw,
                           reply_url)
from sandbox import STAMP, SandboxTest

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

    def stage(self, path, curl_home=None, **env):
        """Runs grix --stage PATH; returns (exit status, the log record it
        added).  Standard error, curl's own messages, is kept in self.stderr."""
        mark = self.box.log_mark()
        r = self.box.run("--stage", path,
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

    def test_archives_that_cannot_be_re_read_never_reach_curl(self):
        cases = [self.box.write("tmp/empty.zip", b""), os.path.join(self.box.tmp, "none.zip"),
                 self.box.tmp]
        for path in cases:
            with self.subTest(path=path):
                self.assertEqual(self.stage(path),
                                 (1, "STAGE FAILED: archive could not be re-read"))
        self.assertEqual(self.svc.requests, [])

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
