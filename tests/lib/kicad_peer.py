"""A KiCad-like IPC API server for end-to-end tests: starts the built
kicad_peer (GRIX_BUILD_DIR/peers/kicad_peer, a real nng REP socket) and reads
back what the program sent it.

    import kicad_peer
    peer = kicad_peer.start([kicad_peer.fixture("get-open-documents.reply.bin"),
                             kicad_peer.fixture("save-document.reply.bin")], folder)
    env = box.env(KICAD_API_SOCKET=peer.address, KICAD_API_TOKEN="t")
    ... run grix ...
    peer.stop()
    first = kicad_peer.parse_request(peer.requests()[0])
    assert first.type_name == "kiapi.common.commands.GetOpenDocuments"

start(script, folder) -> KicadPeer
    Listens on "ipc://<folder>/kicad.sock" (keep `folder` short: a socket
    path has at most 107 bytes) and returns once the peer listens, so the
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
    payload=b"") builds a reply envelope for a script step.
"""
import collections
import os
import subprocess

BUILD_DIR = os.environ.get("GRIX_BUILD_DIR", "")
FIXTURES = os.environ.get("GRIX_FIXTURES", "")
PEER = os.path.join(BUILD_DIR, "peers", "kicad_peer")
TYPE_URL_PREFIX = "type.googleapis.com/"

Request = collections.namedtuple("Request", "token client type_url type_name payload")


def fixture(name):
    """The path of a captured KiCad 9 reply in the shared fixtures."""
    return os.path.join(FIXTURES, "kicad9", name)


class KicadPeer:
    def __init__(self, script, folder, limit=120):
        self.folder = folder
        self.address = "ipc://" + os.path.join(folder, "kicad.sock")
        steps = ["hex:" + s.hex() if isinstance(s, (bytes, bytearray)) else s for s in script]
        self.proc = subprocess.Popen(
            [PEER, "--limit", str(limit), self.address, folder, *steps],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        line = self.proc.stdout.readline()
        if line != b"ready\n":
            code = self.proc.wait()
            raise RuntimeError("kicad_peer did not start (exit %s)" % code)

    def requests(self):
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


def start(script, folder, limit=120):
    """Starts a peer answering with `script`; see the module's text."""
    return KicadPeer(script, folder, limit)


def _varint(data, i):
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
        key, i = _varint(data, i)
        if key & 7 == 0:
            value, i = _varint(data, i)
        elif key & 7 == 2:
            size, i = _varint(data, i)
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


def _field(number, value):
    out, key, size = bytearray(), number * 8 + 2, len(value)
    for v in (key, size):
        while v >= 0x80:
            out.append(v & 0x7F | 0x80)
            v >>= 7
        out.append(v)
    return bytes(out) + value


def reply(status, message="", payload=b""):
    """A reply envelope: status message (field 2) with the status code and
    KiCad's text, and the reply wrapper (field 3) holding `payload`."""
    assert 0 <= status < 128, "a one-byte varint"
    status_msg = bytes([0x08, status]) + (_field(2, message.encode()) if message else b"")
    return _field(2, status_msg) + (_field(3, _field(2, payload)) if payload else b"")
