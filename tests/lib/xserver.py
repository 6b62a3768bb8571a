"""A private X server for GUI tests: Xvfb, a session bus, and the tools to
drive and inspect real dialogs (xdotool, ImageMagick's import, AT-SPI).

Typical use in a unittest.TestCase:

    from xserver import XServer, require_xvfb

    @require_xvfb
    class MyGuiTest(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            cls.x = XServer.start()          # one server for the whole class
            cls.addClassCleanup(cls.x.stop)

        def test_something(self):
            env = self.x.env(base_env)       # base_env + DISPLAY + session bus
            proc = subprocess.Popen([...], env=env)
            win = self.x.wait_window("Quorvane")        # by title (a regex)
            self.x.screenshot(win, self.x.output_path("dialogs", "my.png"))
            self.assertIn("text", self.x.texts("zenity"))  # what the user reads
            self.x.key(win, "Return")
            self.assertEqual(proc.wait(timeout=60), 0)

What it guarantees:
- The display number is chosen by Xvfb itself (-displayfd), never a fixed
  one, so any number of tests can run at the same time.
- Each server has its own D-Bus session bus, so that GTK programs started
  with env() expose their widgets over AT-SPI to texts() and nothing leaks
  into (or from) the desktop of the person running the tests.
- Every wait polls a condition with a generous limit (60 s by default) and
  raises TimeoutError with what it waited for; there are no fixed sleeps.
- stop() ends everything start() started (Xvfb, the bus and the
  accessibility services the bus started); the server and the bus also end
  when the test process dies without stop().  Programs the test started are
  its own affair (end those processes first).

What it offers:
- require_xvfb: decorator that skips a test or TestCase when Xvfb is missing.
- XServer.start() / stop(); .display, .bus_address; env(base, **extra).
- Driving: windows(name), wait_window(name), wait_gone(name), focus(win),
  key(win, *keys), type(win, text), click(app, button), xdotool(*args).
- Looking: geometry(win) (x, y, width, height on the screen, frame-free);
  screenshot(win, path), screenshot_root(path); accessible_tree(app), texts(app),
  wait_text(app, expected).  AT-SPI application names: "zenity", and "-c"
  for grix's dialog script (python3 -c).
- output_path(*parts): a file below <build>/test-output/ for a person to see.
- path_without(*programs): a PATH folder on which those programs are missing
  (e.g. zenity, to get grix's own dialog script).
- NotificationServer(x): a desktop notification server on the server's
  session bus that records each notification (summary, body) it is sent.
- poll(condition, what): the one wait loop (sandbox's), for conditions of
  your own; WAIT, its limit.

Notes from real runs: zenity's form entries do not activate the default
button on Return (tab to the button: Tab, Tab, Return from the last entry);
our script's entries and kdialog's input boxes do.  A zenity window that failed to parse its text shows
a stock text instead ("All updates are complete.", "Forms dialog", ...),
which texts() then returns.

Only Xvfb may be missing (require_xvfb skips with a message); the other tools
(xdotool, ImageMagick, dbus-daemon, gir1.2-atspi-2.0) are test dependencies
(scripts/deps.sh) and their absence is a failure.
"""
import atexit
import ctypes
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from sandbox import WAIT, poll, with_changes

PYTHON = "/usr/bin/python3"  # Debian's, with the Gtk and AT-SPI bindings


def require_xvfb(cls_or_fn):
    """Skips a test (or TestCase) cleanly when Xvfb is not installed."""
    return unittest.skipUnless(shutil.which("Xvfb") or os.path.exists("/usr/bin/Xvfb"),
                               "Xvfb is not installed: GUI tests skipped")(cls_or_fn)


def output_path(*parts):
    """A path below the build folder's test-output/ (created), for files a
    person should be able to look at after the run, e.g. screenshots."""
    root = os.environ.get("GRIX_BUILD_DIR") or tempfile.gettempdir()
    path = os.path.join(root, "test-output", *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def path_without(*programs):
    """A folder of symlinks to everything in /usr/bin except `programs`, for a
    PATH on which those programs are missing (Debian's /bin is /usr/bin, so
    PATH must be this folder alone).  Removed at interpreter exit."""
    folder = tempfile.mkdtemp(prefix="path-without.")
    for name in os.listdir("/usr/bin"):
        if name not in programs:
            os.symlink(os.path.join("/usr/bin", name), os.path.join(folder, name))
    atexit.register(shutil.rmtree, folder, True)
    return folder


def _die_with_parent():
    # In the child before exec: SIGTERM when the test process dies, however it
    # dies (a CTest timeout kills it without running any cleanup), so that no
    # server outlives its test.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def _end_group(proc):
    """Ends the process group that `proc` leads (SIGTERM, then SIGKILL)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=WAIT)
            return
        except subprocess.TimeoutExpired:
            continue


class XServer:
    """One Xvfb display with its own session bus."""

    def __init__(self, xvfb, display, bus, bus_address):
        self._xvfb = xvfb
        self._bus = bus
        self.display = display          # e.g. ":3"
        self.bus_address = bus_address  # DBUS_SESSION_BUS_ADDRESS

    output_path = staticmethod(output_path)

    @classmethod
    def start(cls, width=1280, height=1024):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_die_with_parent)
        os.close(write_end)
        try:
            number = cls._read_line(read_end, xvfb, "Xvfb to report its display")
        except BaseException:
            _end_group(xvfb)
            raise
        finally:
            os.close(read_end)
        display = ":" + number
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=_die_with_parent, env={"PATH": "/usr/bin:/bin", "DISPLAY": display})
        try:
            address = cls._read_line(bus.stdout.fileno(), bus, "the session bus address")
        except BaseException:
            _end_group(bus)
            _end_group(xvfb)
            raise
        return cls(xvfb, display, bus, address)

    @staticmethod
    def _read_line(fd, proc, what):
        data = b""
        deadline = time.monotonic() + WAIT
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                proc.kill()
                raise TimeoutError("timed out waiting for " + what)
            chunk = os.read(fd, 256)
            if not chunk:
                raise RuntimeError("%s: the process ended (status %s)" % (what, proc.wait()))
            data += chunk
        return data.decode().strip()

    def stop(self):
        """Ends the bus (and the services it started) and the X server."""
        _end_group(self._bus)
        _end_group(self._xvfb)
        self._bus.stdout.close()

    def env(self, base=None, **extra):
        """`base` (default: this process's environment) with DISPLAY and the
        session bus of this server, no WAYLAND_DISPLAY, accessibility on, and
        `extra` on top (a value of None removes the variable)."""
        env = dict(os.environ if base is None else base)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env["NO_AT_BRIDGE"] = "0"
        env["GTK_A11Y"] = "atspi"
        return with_changes(env, extra)

    # -- driving ---------------------------------------------------------

    def xdotool(self, *args, timeout=WAIT):
        """Runs xdotool on this display; returns its standard output."""
        done = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                              timeout=timeout, check=True)
        return done.stdout.decode()

    def windows(self, name):
        """Ids of the visible windows whose title matches the regex `name`."""
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                              env=self.env(), capture_output=True, timeout=WAIT)
        return done.stdout.decode().split()

    def wait_window(self, name, timeout=WAIT):
        """Waits until a visible window titled `name` (a regex) exists and
        returns its id (the last one when there are several)."""
        return poll(lambda: (self.windows(name) or [None])[-1], "a window named %r" % name, timeout)

    def wait_gone(self, name, timeout=WAIT):
        """Waits until no visible window titled `name` is left."""
        poll(lambda: not self.windows(name), "the window %r to go away" % name, timeout)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def key(self, window, *keys):
        """Focuses `window`, then presses `keys` (xdotool names: Return,
        Escape, Tab, ctrl+a, ...) through the XTEST extension."""
        self.focus(window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, window, text):
        """Focuses `window` and types `text` into its focused widget."""
        self.focus(window)
        self.xdotool("type", "--clearmodifiers", "--delay", "20", text)

    def geometry(self, window):
        """(x, y, width, height) of `window` on the screen, from xwininfo."""
        done = subprocess.run(["xwininfo", "-id", window], env=self.env(), capture_output=True,
                              timeout=WAIT, check=True)
        info = dict(line.strip().split(":", 1) for line in done.stdout.decode().splitlines()
                    if ":" in line)
        return tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y",
                                                "Width", "Height"))

    def screenshot_root(self, path):
        """Saves a PNG of the whole screen to `path`."""
        return self.screenshot("root", path)

    def screenshot(self, window, path):
        """Saves a PNG of `window` to `path` (see output_path)."""
        subprocess.run(["import", "-window", window, path], env=self.env(), check=True,
                       timeout=WAIT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def click(self, app, button):
        """Clicks with the mouse, as a person would, the middle of the push
        button named `button` in the application `app` (found over AT-SPI)."""
        def extents():
            done = subprocess.run([PYTHON, "-c", _ATSPI_BUTTON, app, button], env=self.env(),
                                  capture_output=True, timeout=WAIT)
            return json.loads(done.stdout.decode() or "null")
        x, y, width, height = poll(extents, "a button %r of %r" % (button, app))
        self.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2))
        self.xdotool("click", "1")

    # -- inspecting ------------------------------------------------------

    def accessible_tree(self, app):
        """The widgets of the running application named `app` as seen over
        AT-SPI: a list of [role, name, text, showing] for every widget, in tree
        order; empty while the application is not there yet.  The name is
        the program's: "zenity", or "-c" for a script run by python3 -c."""
        done = subprocess.run([PYTHON, "-c", _ATSPI_DUMP, app], env=self.env(),
                              capture_output=True, timeout=WAIT)
        if done.returncode != 0:
            raise RuntimeError("AT-SPI dump failed: " + done.stderr.decode(errors="replace"))
        return json.loads(done.stdout.decode() or "[]")

    def texts(self, app, role="label", timeout=WAIT):
        """The texts of the `role` widgets of `app` as the user reads them
        (after any markup was applied); waits until there is at least one."""
        def found():
            return [row[2] for row in self.accessible_tree(app) if row[0] == role and row[2]]
        return poll(found, "%s widgets of %r over AT-SPI" % (role, app), timeout)

    def wait_text(self, app, expected, role="label", timeout=WAIT):
        """Waits until a `role` widget of `app` reads exactly `expected`;
        raises AssertionError with the texts it saw instead."""
        seen = []

        def found():
            seen[:] = [row[2] for row in self.accessible_tree(app) if row[0] == role]
            return expected in seen
        try:
            poll(found, "the text %r" % expected, timeout)
        except TimeoutError:
            raise AssertionError("%r never showed %r; its %s widgets read %r"
                                 % (app, expected, role, seen)) from None


class NotificationServer:
    """org.freedesktop.Notifications on the session bus of `x`, as a desktop
    has it: every Notify call is appended to a file as JSON [summary, body].
    stop() ends it."""

    def __init__(self, x):
        self._file = tempfile.NamedTemporaryFile(prefix="notifications.", delete=False)
        self._file.close()
        self._proc = subprocess.Popen([PYTHON, "-c", _NOTIFICATION_SERVER, self._file.name],
                                      env=x.env(), stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, start_new_session=True,
                                      preexec_fn=_die_with_parent)
        # It says "ready" once it owns the name.
        XServer._read_line(self._proc.stdout.fileno(), self._proc, "the notification server")

    def received(self):
        with open(self._file.name) as f:
            return [json.loads(line) for line in f]

    def stop(self):
        _end_group(self._proc)
        self._proc.stdout.close()
        os.unlink(self._file.name)


_NOTIFICATION_SERVER = r'''
import json, sys
from gi.repository import Gio, GLib
XML = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
<arg type="u" direction="out"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
</interface></node>"""
def call(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        with open(sys.argv[1], "a") as f:
            f.write(json.dumps([params[3], params[4]]) + "\n")
        invocation.return_value(GLib.Variant("(u)", (1,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("test", "grix", "1", "1.2")))
def acquired(conn, name):
    print("ready", flush=True)
def bus(conn, name):
    conn.register_object("/org/freedesktop/Notifications",
                         Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, bus, acquired, None)
GLib.MainLoop().run()
'''


# Prints [x, y, width, height] on the screen of the showing push button named
# argv[2] of the application named argv[1], or null.
_ATSPI_BUTTON = r'''
import json, sys, warnings
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
warnings.simplefilter("ignore")

def find(acc):
    if (acc.get_role_name() == "push button" and acc.get_name() == sys.argv[2]
            and acc.get_state_set().contains(Atspi.StateType.SHOWING)):
        return acc
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        found = child is not None and find(child)
        if found:
            return found
    return None

desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_name() == sys.argv[1]:
        button = find(app)
        if button:
            r = button.get_extents(Atspi.CoordType.SCREEN)
            print(json.dumps([r.x, r.y, r.width, r.height]))
            break
'''


# Prints the widget tree of the application named argv[1] as JSON.
_ATSPI_DUMP = r'''
import json, sys, warnings
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
warnings.simplefilter("ignore")

def text_of(acc):
    try:
        t = acc.get_text_iface()
        return t.get_text(0, t.get_character_count()) if t else None
    except Exception:
        return None

def walk(acc, out):
    showing = acc.get_state_set().contains(Atspi.StateType.SHOWING)
    out.append([acc.get_role_name(), acc.get_name(), text_of(acc), showing])
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is not None:
            walk(child, out)

rows = []
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    try:
        if app is not None and app.get_name() == sys.argv[1]:
            walk(app, rows)
    except Exception:
        pass
print(json.dumps(rows))
'''
