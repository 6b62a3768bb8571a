"""nng is opened at run time, never linked: the executable names no libnng in
its dynamic section, every mode but the default one runs where no nng can be
loaded, and the default mode says so when it needs nng and finds none."""
import os
import subprocess
import unittest
import zipfile

import kicad_peer
from sandbox import BIN, BUILD_DIR, SandboxTest

TOKEN = "nng-unlinked-token-4c1d8e"  # distinctive, so any leak is found
STUBS = os.path.join(BUILD_DIR, "peers")


def tool(*argv):
    return subprocess.run(argv, capture_output=True, check=True).stdout.decode()


class Executable(unittest.TestCase):
    def test_no_libnng_needed_and_no_nng_symbol_bound_or_built_in(self):
        dynamic = tool("readelf", "-d", "-W", BIN)
        self.assertIn("(NEEDED)", dynamic)  # the listing is the one we think it is
        self.assertNotIn("libnng", dynamic)
        self.assertNotIn("libnng", tool("ldd", BIN))
        # Neither imported (linked against the shared library) nor defined
        # (linked statically against libnng.a).
        symbols = tool("readelf", "-W", "--syms", "--dyn-syms", BIN)
        self.assertIn(" main\n", symbols)
        self.assertNotRegex(symbols, r"(?m) nng_\w*(@\S*)?$")


class WithoutNng(SandboxTest):
    def setUp(self):
        super().setUp()
        # Files named like nng that are no libraries: the loader stops at the
        # first file of a name it finds, so no nng at all can be loaded.
        self.nowhere = self.box.mkdir("nonng")
        self.box.write("nonng/libnng.so.1", b"")
        self.box.write("nonng/libnng.so", b"not an ELF file")

    def test_collect_packs(self):
        project = self.box.mkdir("tiny")
        self.box.write("tiny/tiny.kicad_sch", "(kicad_sch (version 20231120))\n")
        self.box.write("tiny/tiny.kicad_pro", "{}\n")
        r = self.box.run("--collect", project, "tiny.kicad_sch",
                         env=self.box.env(LD_LIBRARY_PATH=self.nowhere))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("COLLECT OK", self.box.log())
        with zipfile.ZipFile(self.box.archive("tiny")) as z:
            self.assertEqual(sorted(z.namelist()), ["tiny.kicad_pro", "tiny.kicad_sch"])

    def test_default_mode_reports_it_and_sends_nothing(self):
        peer = kicad_peer.start([kicad_peer.fixture("get-open-documents.reply.bin")],
                                limit=30)
        self.addCleanup(peer.stop, 0)
        r = self.box.run(env=self.box.env(LD_LIBRARY_PATH=self.nowhere,
                                          KICAD_API_SOCKET=peer.address,
                                          KICAD_API_TOKEN=TOKEN))
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"libnng.so.1 could not be loaded.", r.stderr)
        self.assertIn("RESULT:\nlibnng.so.1 could not be loaded.\n----", self.box.log())
        self.assertEqual(peer.requests(), [])


class WithOtherNng(SandboxTest):
    def test_default_mode_uses_the_libnng_so_1_it_finds(self):
        # A stand-in first on LD_LIBRARY_PATH, lacking nng_socket_set_ms: the
        # exchange goes on without timeouts and KiCad's refusal is reported.
        peer = kicad_peer.start([kicad_peer.fixture("token-mismatch.reply.bin")])
        self.addCleanup(peer.stop, 0)
        r = self.box.run(env=self.box.env(LD_LIBRARY_PATH=os.path.join(STUBS, "nng-no-set-ms"),
                                          KICAD_API_SOCKET=peer.address,
                                          KICAD_API_TOKEN=TOKEN))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(peer.stop(), 0)
        (request,) = [kicad_peer.parse_request(b) for b in peer.requests()]
        self.assertEqual(request, kicad_peer.Request(
            token=TOKEN, client="grix",
            type_url="type.googleapis.com/kiapi.common.commands.GetOpenDocuments",
            type_name="kiapi.common.commands.GetOpenDocuments", payload=b"\x08\x01"))
        log = self.box.log()
        self.assertIn("GetOpenDocuments status=6\n", log)
        self.assertNotIn(TOKEN, log)
        self.assertNotIn(TOKEN.encode(), r.stderr + r.stdout)


class PeerHelper(unittest.TestCase):
    def test_reply_builder_writes_kicads_bytes(self):
        # The captured refusal after its 40-byte header (KiCad's instance token).
        with open(kicad_peer.fixture("token-mismatch.reply.bin"), "rb") as f:
            captured = f.read()
        text = "the provided kicad_token did not match this KiCad instance's token"
        self.assertEqual(kicad_peer.reply(6, text), captured[40:])


if __name__ == "__main__":
    unittest.main()
