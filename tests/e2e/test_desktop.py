"""The desktop hand-off for real: the real xdg-open reaching a recording
handler, the real xclip and xsel against the test's own Xvfb, read back with
`xclip -o`.  The calls are driven by peers/desktop_probe, one per run."""
import os
import subprocess
import unittest

from desktop_handler import DesktopHandler
from sandbox import BUILD_DIR, SandboxTest, poll
from xserver import PYTHON, XServer, require_xvfb

PROBE = os.path.join(BUILD_DIR, "peers", "desktop_probe")
PROMPT = 30  # seconds; far more than any of these calls needs, far less than a hang


# Holds the X server grabbed (no other client is served) until its standard
# input closes: a clipboard tool started meanwhile cannot take the selection.
GRAB = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGrabServer.argtypes = x.XUngrabServer.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
x.XGrabServer(d)
x.XSync(d, 0)
print("grabbed", flush=True)
sys.stdin.read()
x.XUngrabServer(d)
x.XSync(d, 0)
"""


def processes_with(variable, value):
    """(pid, parent pid, name) of every process we may read whose environment
    holds variable=value: whatever a program started with it has running,
    detached or not."""
    want = ("%s=%s" % (variable, value)).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if want not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:  # gone meanwhile, or not ours to read
            continue
        # pid (name) state ppid ...: the name may hold blanks and brackets.
        name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 1:]
        found.append((int(entry), int(rest.split()[1]), name))
    return found


@require_xvfb
class Desktop(SandboxTest):
    def setUp(self):
        super().setUp()
        self.x = XServer.start()
        self.addCleanup(self.x.stop)
        self.handler = DesktopHandler(self.box.root, self.box.config)
        self.addCleanup(self.handler.stop)

    def env(self, **extra):
        settings = {"DISPLAY": self.x.display, "WAYLAND_DISPLAY": None, **self.handler.env()}
        settings.update(extra)
        return self.box.env(**settings)

    def tools(self, *names):
        """A PATH of one folder that offers only the programs `names`."""
        folder = self.box.mkdir("tools-" + "-".join(names or ("none",)))
        for name in names:
            os.symlink("/usr/bin/" + name, os.path.join(folder, name))
        return folder

    def start_probe(self, call, arg, env=None):
        return subprocess.Popen([PROBE, call, arg], env=env or self.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def probe(self, call, arg, env=None):
        p = self.start_probe(call, arg, env)
        try:
            out, err = p.communicate(timeout=PROMPT)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            raise AssertionError("desktop_probe %s did not return" % call)
        self.assertEqual((p.returncode, out, err), (0, b"children=0\n", b""))

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env(),
                           capture_output=True, timeout=PROMPT)
        return r.stdout if r.returncode == 0 else None

    def set_clipboard(self, data):
        subprocess.run(["xclip", "-selection", "clipboard"], input=data, env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=PROMPT,
                       check=True)

    def test_open_url_returns_at_once_and_leaves_nothing_behind(self):
        # The opener stays alive (a browser that keeps running) and prints on
        # both its streams: the call must neither wait for it nor hand it our
        # pipes, and no child of ours may be left, defunct or not.
        self.handler.hold(120)
        url = "https://app.quorvane.com/p/7f3a?lang=en&x=1"
        self.probe("open", url)
        self.assertEqual(self.handler.wait_for(1), [[url]])

    def test_clipboard_tools_take_exactly_the_text_and_let_the_run_end(self):
        # xclip and xsel leave a server holding the selection; the run still
        # ends at once, and the text is there afterwards, byte for byte.
        text = "/tmp/quor vane/\u00fcber;b.zip"
        cases = [
            ("xclip and xsel", self.tools("xclip", "xsel"), {}),
            ("xsel only", self.tools("xsel"), {}),
            ("Wayland named but no wl-copy", self.tools("xclip"), {"WAYLAND_DISPLAY": ""}),
        ]
        for name, path, extra in cases:
            with self.subTest(name):
                self.set_clipboard(b"before")
                self.probe("clip", text + " " + name, self.env(PATH=path, **extra))
                self.assertEqual(self.clipboard(), (text + " " + name).encode())

    def test_without_a_clipboard_tool_the_clipboard_is_left_alone(self):
        self.set_clipboard(b"untouched")
        self.probe("clip", "/tmp/x.zip", self.env(PATH=self.tools()))
        self.assertEqual(self.clipboard(), b"untouched")

    def test_reveal_puts_the_path_on_the_clipboard_before_opening_its_folder(self):
        path = self.box.write("tmp/quorvane/board.zip", b"PK\x05\x06" + bytes(18))
        self.set_clipboard(b"before")
        # While the X server is grabbed the clipboard tool cannot finish, so
        # the folder must not be opened yet; xdg-open itself (X-Generic)
        # never talks to the X server, so it would get through if it came
        # first.  Everything the probe starts inherits a variable of its
        # environment: once its clipboard tool runs, nothing else of the
        # probe's may be running (a detached xdg-open, its handler) nor
        # have recorded an opening.
        mark = ("GRIX_TEST_REVEAL", self.box.root)
        grab = subprocess.Popen([PYTHON, "-c", GRAB], env=self.env(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        try:
            self.assertEqual(grab.stdout.readline(), b"grabbed\n")
            p = self.start_probe("reveal", path, self.env(**{mark[0]: mark[1]}))

            def clipboard_tool_running():
                found = processes_with(*mark)
                tool = [f for f in found if f[1] == p.pid and f[2] in ("xclip", "xsel")]
                return (found, tool) if tool else None
            found, tool = poll(clipboard_tool_running, "the clipboard tool to start", PROMPT)
            self.assertEqual([f for f in found if f[0] != p.pid and f not in tool], [])
            self.assertEqual(self.handler.openings(), [])
            self.assertIsNone(p.poll())
        finally:
            grab.stdin.close()
            grab.wait(PROMPT)
            grab.stdout.close()
        out, err = p.communicate(timeout=PROMPT)
        self.assertEqual((p.returncode, out, err), (0, b"children=0\n", b""))
        self.assertEqual(self.handler.wait_for(1), [[os.path.dirname(path)]])
        self.assertEqual(self.clipboard(), path.encode())


if __name__ == "__main__":
    unittest.main()
