"""The plugin as KiCad 9 runs it after `make install`: the installed
executable started from its plugin folder (its working directory) with no
arguments, standard input on /dev/null, standard output and error on pipes,
DISPLAY set and KiCad's KICAD_API_SOCKET/KICAD_API_TOKEN in the environment.
Against the KiCad peer, the local HTTPS service, the real zenity on a test X
server and a recording xdg-open handler, it finds KiCad's 9.0 settings from
its own path, packs the project, uploads it and opens the page."""
import io
import os
import subprocess
import unittest
import zipfile

import flows_world as world
from desktop_handler import DesktopHandler
from https_service import reply_url
from kicad_peer import require_peer
from sandbox import BUILD_DIR, SOURCE_DIR, SandboxTest
from xserver import XServer, require_xvfb

TOKEN = "3c0e9f6a-1d2b-4a8e-b7c5-plugin-token"
URL = "https://app.quorvane.com/p/amp-42"


@require_xvfb
@require_peer
class KiCadStartsThePlugin(SandboxTest):
    def test_button_click_end_to_end(self):
        box = self.box
        x = XServer.start()
        self.addCleanup(x.stop)
        # make install into the KiCad 9 set up below this sandbox's HOME.
        os.makedirs(os.path.join(box.config, "kicad", "9.0"), exist_ok=True)
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "install.sh"), BUILD_DIR],
                       env=box.env(XDG_DATA_HOME=None), check=True, capture_output=True)
        plugin = os.path.join(box.home, ".local/share/kicad/9.0/plugins/com.quorvane.grix")
        exe = os.path.join(plugin, "grix")

        project, peer, service = world.upload_world(self, box, "maker@example.org",
                                                    [reply_url(URL)])
        handler = DesktopHandler(box.root, box.config)

        env = x.env(box.env(**handler.env()), KICAD_API_SOCKET=peer.address,
                    KICAD_API_TOKEN=TOKEN, CURL_HOME=service.curl_home())
        proc = subprocess.Popen([exe], env=env, cwd=plugin, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        # KiCad 9 refuses to save: grix asks whether to send the sheets as
        # saved on disk; Return takes the default, "send".
        x.key(x.wait_window("^Quorvane$"), "Return")
        out, err = proc.communicate(timeout=120)
        r = subprocess.CompletedProcess([exe], proc.returncode, out, err)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(handler.wait_for(1), [[URL]])

        log = box.log(exe)
        self.assertIn("KiCad data version: 9.0\nsettings: %s/kicad/9.0/kicad.json\n"
                      % box.config, log)
        self.assertIn("\nSTAGED\n  %s\n" % URL, log)
        self.assertNotIn(TOKEN, log + r.stdout.decode() + r.stderr.decode())
        [req] = service.wait_for_requests(1)
        with zipfile.ZipFile(io.BytesIO(req.file.data)) as z:
            got = {n: z.read(n) for n in z.namelist()}
        self.assertEqual(got, world.project_members(project))


if __name__ == "__main__":
    unittest.main()
