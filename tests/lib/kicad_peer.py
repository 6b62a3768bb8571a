"""A KiCad-like IPC API server for end-to-end tests: starts the built
kicad_peer (GRIX_BUILD_DIR/peers/kicad_peer, a real nng REP socket) and reads
back what the program sent it.

    import kicad_peer
    peer = kicad_peer.start([kicad_peer.fixture("get-open-documents.reply.bin"),
                             kicad_peer.fixture("save-document.reply.bin")])
    env = box.env(KICAD_API_SOCKET=peer.address, KICAD_API_TOKEN="t")
    ... run grix ...
    peer.stop()
    first = kicad_peer.parse_request(peer.requests()[0])
    assert first.type_name == "kiapi.common.commands.GetOpenDocuments"

fixture(name, kicad="kicad9") -> str
    The path of a reply captured from KiCad 9.0.8 ("kicad9") or 10.0.7
    ("kicad10") in the shared fixtures.

start(script, folder=None) -> KicadPeer
    Listens on "ipc://<folder>/kicad.sock" (keep `folder` short: a socket
    path has at most 107 bytes; without one the peer makes a short folder
    of its own in the temporary directory and removes it in stop(), keeping
    the requests it recorded) and returns once the peer listens, so the
    program may connect at once; `peer.address` is the value for
    KICAD_API_SOCKET.  Every request is answered by the next step of
    `script`, in order:
      a path (str)  the bytes of that file, e.g. fixture("token-mismatch.reply.bin")
      bytes         exactly these bytes (a reply built by the test; see reply())
      "none"        no reply: the program runs into its 5 s receive timeout
      "empty"       a reply of 0 bytes
      "huge"        a plausible reply (status 1) of 16 MiB + 1 bytes
      "junk"        bytes that are no protobuf message
    Requests beyond the script are recorded but not answered.  The peer ends
    by itself once the script is done and the program has hung up, or after
    `limit` seconds.

require_peer
    Decorator that skips a test (or TestCase) when the peer is not built.

peer.requests() -> [bytes]
    The requests received so far, in order (files folder/request-N.bin).

peer.stop() -> int
    Waits up to `wait` seconds for the peer to end by itself, then ends it;
    returns its exit status (0: script done and client gone, 3: the time limit
    ran out before the script was done; negative: ended by a signal).
    Call it before asserting on requests() when the run should be over.

parse_request(data) -> Request(token, client, type_url, type_name, payload)
    Splits a recorded request envelope with a small protobuf reader of its
    own (independent of the program's).  reply(status, message="",
    payload=b"") builds a reply envelope for a script step, with the writers
    varint(n), field(number, payload) and number_field(number, value) that
    tests may use for messages of their own.
"""
import collections
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD_DIR = os.environ.get("GRIX_BUILD_DIR", "")
FIXTURES = os.environ.get("GRIX_FIXTURES", "")
PEER = os.path.join(BUILD_DIR, "peers", "kicad_peer")
TYPE_URL_PREFIX = "type.googleapis.com/"

Request = collections.namedtuple("Request", "token client type_url type_name payload")


def require_peer(cls_or_fn):
    """Skips a test (or TestCase) cleanly when the peer is not built."""
    return unittest.skipUnless(os.access(PEER, os.X_OK), "the KiCad peer is not built")(cls_or_fn)


def fixture(name, kicad="kicad9"):
    """The path of a reply captured from KiCad 9 ("kicad9") or KiCad 10
    ("kicad10") in the shared fixtures."""
    return os.path.join(FIXTURES, kicad, name)


class KicadPeer:
    def __init__(self, script, folder=None, limit=120):
        self.own_folder = folder is None
        self.folder = tempfile.mkdtemp(prefix="kp.") if self.own_folder else folder
        self.address = "ipc://" + os.path.join(self.folder, "kicad.sock")
        self._kept = None  # the requests, once an own folder is removed
        steps = ["hex:" + s.hex() if isinstance(s, (bytes, bytearray)) else s for s in script]
        self.proc = subprocess.Popen(
            [PEER, "--limit", str(limit), self.address, self.folder, *steps],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        line = self.proc.stdout.readline()
        if line != b"ready\n":
            code = self.proc.wait()
            self.proc.stdout.close()
            self._remove_folder()
            raise RuntimeError("kicad_peer did not start (exit %s)" % code)

    def requests(self):
        if self._kept is not None:
            return list(self._kept)
        found = []
        while True:
            path = os.path.join(self.folder, "request-%d.bin" % (len(found) + 1))
            if not os.path.exists(path):
                return found
            with open(path, "rb") as f:
                found.append(f.read())

    def stop(self, wait=10):
        try:
            return self.proc.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            self.proc.terminate()
            return self.proc.wait()
        finally:
            self.proc.stdout.close()
            self._remove_folder()

    def _remove_folder(self):
        # Only once the peer has ended: nothing can be recorded after that.
        if self.own_folder and self._kept is None:
            self._kept = self.requests()
            shutil.rmtree(self.folder, ignore_errors=True)


def start(script, folder=None, limit=120):
    """Starts a peer answering with `script`; see the module's text."""
    return KicadPeer(script, folder, limit)


def _read_varint(data, i):
    value = shift = 0
    while True:
        byte = data[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, i


def fields(data):
    """{field number: [values]} of a message whose fields are all
    length-delimited (wire type 2) or varints (wire type 0)."""
    out, i = {}, 0
    while i < len(data):
        key, i = _read_varint(data, i)
        if key & 7 == 0:
            value, i = _read_varint(data, i)
        elif key & 7 == 2:
            size, i = _read_varint(data, i)
            value, i = data[i:i + size], i + size
        else:
            raise ValueError("unexpected wire type %d" % (key & 7))
        out.setdefault(key >> 3, []).append(value)
    return out


def parse_request(data):
    envelope = fields(data)
    header = fields(envelope[1][0])
    wrapper = fields(envelope[2][0])
    type_url = wrapper[1][0].decode()
    return Request(token=header[1][0].decode(), client=header[2][0].decode(),
                   type_url=type_url, type_name=type_url[len(TYPE_URL_PREFIX):],
                   payload=wrapper.get(2, [b""])[0])


def varint(n):
    """`n` (not negative) as a protobuf varint."""
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def field(number, payload):
    """A length-delimited field (wire type 2); a str is written as UTF-8."""
    payload = payload.encode() if isinstance(payload, str) else payload
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def number_field(number, value):
    """A varint field (wire type 0)."""
    return varint(number << 3) + varint(value)


def reply(status, message="", payload=b""):
    """A reply envelope: status message (field 2) with the status code and
    KiCad's text, and the reply wrapper (field 3) holding `payload`."""
    status_msg = number_field(1, status) + (field(2, message) if message else b"")
    return field(2, status_msg) + (field(3, field(2, payload)) if payload else b"")


def document(file_name, project_name=None, project_path=None):
    """A schematic's DocumentSpecifier as KiCad writes it (type 1, the file
    name in field 4), with its project (field 5: name, folder) when
    `project_path` is given."""
    out = number_field(1, 1) + field(4, file_name)
    if project_path is not None:
        project = (field(1, project_name) if project_name else b"") + field(2, project_path)
        out += field(5, project)
    return out
