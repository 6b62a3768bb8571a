"""The progress windows under a real X server: while the service holds the
upload, a window titled Quorvane shows what is being sent where; as soon as
curl ends, whatever the outcome, it is gone.  While a large project is
packed, a window says so too, and it goes when the run is stopped.  Both
back-ends: the real zenity, and our Gtk script (zenity hidden from PATH)."""
import os
import signal
import subprocess
import unittest

import flows_world as world
from https_service import reply_url, slow
from kicad_peer import require_peer
from sandbox import SandboxTest
from xserver import XServer, output_path, path_without, require_xvfb

EMAIL = "maker@example.org"


@require_xvfb
@require_peer
class ProgressWindow(SandboxTest):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer.start()
        cls.addClassCleanup(cls.x.stop)

    def start_upload(self, path, reply, project=None):
        box = self.box
        exe = box.install("share/kicad/9.0/plugins/com.quorvane.grix")
        upload = world.upload_world(self, box, EMAIL, [reply], project)
        self.service = upload.service
        env = self.x.env(box.env(), PATH=path, KICAD_API_SOCKET=upload.peer.address,
                         KICAD_API_TOKEN="5f0c2a8e-6b1d-4c3e-9a7f-progress",
                         CURL_HOME=self.service.curl_home(),
                         XDG_CURRENT_DESKTOP="X-Generic", BROWSER="/bin/true")
        proc = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=box.root)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def check(self, name, path):
        proc = self.start_upload(path, slow(120, reply_url("https://app.quorvane.com/p/1")))
        # KiCad refused to save (as KiCad 9 does): first the question whether
        # to send the sheets as saved; Return takes its default, "send".
        question = self.x.wait_window("^Quorvane$")
        self.x.key(question, "Return")
        try:
            self.service.wait_for_requests(1)
        except AssertionError:
            proc.kill()
            raise AssertionError("no upload: %r\n%s" % (proc.communicate(), self.box.log()))
        window = self.x.wait_window("^Quorvane$")
        self.x.screenshot(window, output_path("progress", name + ".png"))
        self.assertIsNone(proc.poll())  # the upload is still held
        self.service.stop()              # cuts the hold short: the reply goes out
        self.assertEqual(proc.wait(timeout=120), 0)
        self.x.wait_gone("^Quorvane$")
        self.assertIn("\nSTAGED\n  https://app.quorvane.com/p/1\n", self.box.log())

    def check_packing(self, name, path):
        # Four project files of almost 4 GiB of holes each: no disk space,
        # but many seconds of deflate on any machine, so the window must show
        # while the archive is still a partial file.
        project = world.copy_example(self.box)
        for n in range(4):
            with open(os.path.join(project, "amp%d.kicad_pro" % n), "wb") as f:
                f.truncate(0xFFFFFFF0)
        proc = self.start_upload(path, reply_url("https://app.quorvane.com/p/1"), project)
        window = self.x.wait_window("^Quorvane$")
        folder = os.path.dirname(self.box.archive("amp"))
        self.assertIsNone(proc.poll())
        self.assertTrue(any(n.endswith(".partial") for n in os.listdir(folder)), os.listdir(folder))
        self.assertFalse(os.path.exists(self.box.archive("amp")))
        self.x.screenshot(window, output_path("progress", name + "-packing.png"))
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=60), -signal.SIGTERM)
        self.x.wait_gone("^Quorvane$")
        self.assertEqual(self.service.requests, [])
        self.assertEqual(os.listdir(folder), [])
        self.assertIn("STOPPED by SIGTERM while packing", self.box.log())

    def test_zenity(self):
        self.check("zenity", "/usr/local/bin:/usr/bin:/bin")

    def test_dialog_script(self):
        self.check("script", path_without("zenity"))

    def test_packing_zenity(self):
        self.check_packing("zenity", "/usr/local/bin:/usr/bin:/bin")

    def test_packing_dialog_script(self):
        self.check_packing("script", path_without("zenity"))


if __name__ == "__main__":
    unittest.main()
