"""A real local HTTPS stand-in for the maker's upload service.

grix runs the real curl against "https://app.quorvane.com/...".  The test
reaches this service without touching grix's argument vector: it gives curl a
configuration of its own through CURL_HOME, whose .curlrc redirects
app.quorvane.com:443 to 127.0.0.1:PORT and trusts a throw-away certificate
authority made here with openssl.

Use:

    with Service(scratch_folder) as svc:          # listening on a free port
        svc.script(reply_url("https://app.quorvane.com/p/1"))
        env = box.env(CURL_HOME=svc.curl_home())  # .curlrc for this service
        ... run grix ...
        req = svc.wait_for_requests(1)[0]
        req.fields       -> {"lang": "en"}        (plain text fields, in order)
        req.file         -> Part(name, filename, content_type, data)
        req.path, req.method, req.headers["Host"]

Each request takes the next step of the script; when the script is used up
the service answers 503 with {"error": "no scripted reply"}, so a test that
sends more than it meant to sees it.  Steps:

    reply_url(url)            200 {"url": url}
    reply_json(status, obj)   any status, any JSON object
    reply_error(status, msg)  status {"error": msg}
    reply_raw(status, bytes)  a body that need not be JSON
    close_mid_reply()         status line, headers and half the body, then close
    endless_reply()           200 without a length, then body bytes until the
                              client goes away (or stop())
    slow(seconds, step)       holds the reply for `seconds` (stop() cuts it short)

For "no listener at all", closed_port() gives a port that refuses
connections (a bound socket that never listens, held until stop), and
curl_home(port=...) points curl at it.

Every request is recorded, also one whose body cannot be parsed (then
`error` says why and `body` holds the raw bytes).  Certificates are made once
per folder and reused by every Service given that folder; without a folder
one process-wide temporary folder is used.
"""
import atexit
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading
from collections import namedtuple
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from sandbox import poll

HOST = "app.quorvane.com"

Part = namedtuple("Part", "name filename content_type data")


class Request:
    def __init__(self, method, path, headers, body):
        self.method = method
        self.path = path
        self.headers = headers
        self.body = body
        self.fields = {}      # plain text parts: name -> str, in form order
        self.parts = []       # every part, in form order
        self.file = None      # the first part that carries a file name
        self.error = ""       # why the body could not be read as a form


# --- the script -------------------------------------------------------------

Step = namedtuple("Step", "kind status body content_type hold then")


def reply_raw(status, body, content_type="text/plain"):
    return Step("reply", status, body if isinstance(body, bytes) else body.encode(),
                content_type, 0, None)


def reply_json(status, obj):
    return reply_raw(status, json.dumps(obj), "application/json")


def reply_url(url, status=200):
    return reply_json(status, {"url": url})


def reply_error(status, message):
    return reply_json(status, {"error": message})


def close_mid_reply():
    return Step("close", 200, b'{"url": "https://app.quorvane.com/never-finished"}',
                "application/json", 0, None)


def endless_reply():
    return Step("endless", 200, b'{"url": "https://app.quorvane.com/p/1", "pad": "' + b"x" * 65536,
                "application/json", 0, None)


def slow(seconds, then=None):
    return Step("slow", 0, b"", "", seconds, then or reply_url("https://app.quorvane.com/slow"))


# --- certificates -----------------------------------------------------------

_certs_lock = threading.Lock()
_default_folder = None


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def certificates(folder=None):
    """(ca.pem, server.pem, server.key) for HOST, made in folder/certs once."""
    global _default_folder
    with _certs_lock:
        if folder is None:
            if _default_folder is None:
                _default_folder = tempfile.mkdtemp(prefix="https_service.")
                atexit.register(shutil.rmtree, _default_folder, True)
            folder = _default_folder
        d = os.path.join(folder, "certs")
        ca, crt, key = (os.path.join(d, n) for n in ("ca.pem", "server.pem", "server.key"))
        if os.path.exists(crt):
            return ca, crt, key
        os.makedirs(d, exist_ok=True)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                 "-subj", "/CN=grix test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
        _openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr",
                 "-subj", "/CN=" + HOST, cwd=d)
        with open(os.path.join(d, "ext.cnf"), "w") as f:
            f.write("subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n" % HOST)
        # Written under a temporary name and renamed last, so that "server.pem
        # exists" means the whole set is complete.
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", "ext.cnf",
                 "-out", "server.pem.part", cwd=d)
        os.rename(os.path.join(d, "server.pem.part"), crt)
        return ca, crt, key


def write_curlrc(folder, port, cacert):
    """Writes folder/.curlrc sending HOST:443 to 127.0.0.1:port and trusting
    cacert; returns folder, the value for CURL_HOME."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".curlrc"), "w") as f:
        f.write('connect-to = "%s:443:127.0.0.1:%d"\n' % (HOST, port))
        f.write('cacert = "%s"\n' % cacert.replace("\\", "\\\\").replace('"', '\\"'))
    return folder


# --- multipart/form-data ----------------------------------------------------

# Quoted values are taken literally: multipart/form-data writes a quote in a
# file name as %22 and gives the backslash no meaning (curl does the same).
_PARAM = re.compile(r';\s*([A-Za-z0-9_*-]+)\s*=\s*("[^"]*"|[^;]*)')


def _header_params(value):
    """'form-data; name="a"; filename="b"' -> ('form-data', {'name': 'a', ...})."""
    main = value.split(";", 1)[0].strip().lower()
    params = {}
    for key, raw in _PARAM.findall(value):
        raw = raw.strip()
        if raw.startswith('"'):
            raw = raw[1:-1]
        params[key.lower()] = raw
    return main, params


def parse_form(content_type, body, request):
    kind, params = _header_params(content_type or "")
    if kind != "multipart/form-data" or not params.get("boundary"):
        request.error = "not a multipart form: %r" % content_type
        return
    delim = b"--" + params["boundary"].encode("latin-1")
    if not body.startswith(delim):
        request.error = "body does not start with the boundary"
        return
    pos = len(delim)
    while body[pos:pos + 2] != b"--":
        if body[pos:pos + 2] != b"\r\n":
            request.error = "no line break after a boundary"
            return
        pos += 2
        end = body.find(b"\r\n" + delim, pos)
        if end < 0:
            request.error = "part without a closing boundary"
            return
        head, sep, data = body[pos:end].partition(b"\r\n\r\n")
        if not sep:
            request.error = "part without a header block"
            return
        headers = {}
        for line in head.decode("utf-8", "surrogateescape").split("\r\n"):
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        _, disp = _header_params(headers.get("content-disposition", ""))
        part = Part(disp.get("name", ""), disp.get("filename"),
                    headers.get("content-type"), data)
        request.parts.append(part)
        if part.filename is None:
            request.fields[part.name] = data.decode("utf-8", "surrogateescape")
        elif request.file is None:
            request.file = part
        pos = end + 2 + len(delim)


# --- the server -------------------------------------------------------------

class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # so that curl's "Expect: 100-continue" is answered

    def log_message(self, *args):
        pass

    def do_GET(self):
        self._serve(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = b""
        while len(body) < length:
            chunk = self.rfile.read(length - len(body))
            if not chunk:
                break
            body += chunk
        self._serve(body)

    def _serve(self, body):
        svc = self.server.service
        req = Request(self.command, self.path, dict(self.headers.items()), body)
        if self.command == "POST":
            parse_form(self.headers.get("Content-Type"), body, req)
        step = svc._record(req)
        self.close_connection = True
        while step.kind == "slow":
            svc._stopping.wait(step.hold)
            step = step.then
        if step.kind == "endless":
            self.wfile.write(("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nConnection: close\r\n\r\n"
                              % step.content_type).encode())
            svc.endless_sent = 0
            while not svc._stopping.is_set():
                self.wfile.write(step.body)  # ends with an error once curl is gone
                svc.endless_sent += len(step.body)
            return
        if step.kind == "close":
            head = ("HTTP/1.1 %d OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
                    % (step.status, step.content_type, len(step.body) * 2)).encode()
            self.wfile.write(head + step.body[:len(step.body) // 2])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_response(step.status)
        self.send_header("Content-Type", step.content_type)
        self.send_header("Content-Length", str(len(step.body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(step.body)


class _Server(ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, so a
        # stalled client cannot hold up accept().
        try:
            tls = self.service._tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.service.handshake_errors.append(str(e))
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass


class Service:
    def __init__(self, folder=None):
        self.folder = folder
        self.ca, self.cert, self.key = certificates(folder)
        self._tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._tls.load_cert_chain(self.cert, self.key)
        self._lock = threading.Lock()
        self._steps = []
        self._requests = []
        self._stopping = threading.Event()
        self._closed = []
        self.handshake_errors = []
        self.endless_sent = 0  # bytes an endless reply got out so far
        self._server = None
        self._thread = None
        self.port = 0

    # lifecycle
    def start(self):
        self._server = _Server(("127.0.0.1", 0), _Handler)
        self._server.service = self
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.05}, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stopping.set()
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._thread.join(10)
            self._server = None
        for s in self._closed:
            s.close()
        self._closed = []

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # script and record
    def script(self, *steps):
        """Appends steps; each request takes the next one."""
        with self._lock:
            self._steps.extend(steps)

    def _record(self, req):
        with self._lock:
            self._requests.append(req)
            if self._steps:
                return self._steps.pop(0)
        return reply_error(503, "no scripted reply")

    @property
    def requests(self):
        with self._lock:
            return list(self._requests)

    def wait_for_requests(self, count, timeout=60):
        """Polls until `count` requests are recorded; returns them all."""
        got = []

        def enough():
            got[:] = self.requests
            return len(got) >= count
        try:
            poll(enough, "%d requests" % count, timeout, interval=0.02)
        except TimeoutError:
            raise AssertionError("service got %d of %d requests"
                                 % (len(self.requests), count)) from None
        return got

    # curl's side
    def closed_port(self):
        """A port on 127.0.0.1 that refuses connections until stop()."""
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", 0))
        self._closed.append(s)
        return s.getsockname()[1]

    def curl_home(self, folder=None, port=None):
        """A CURL_HOME folder whose .curlrc sends HOST to this service (or to
        `port`); made below the service's folder when none is given."""
        if folder is None:
            folder = tempfile.mkdtemp(prefix="curl_home.", dir=self.folder)
        return write_curlrc(folder, port or self.port, self.ca)
