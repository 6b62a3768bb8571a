"""A private world for one end-to-end run of the real grix executable.

Each Sandbox has its own HOME, XDG_CONFIG_HOME and TMPDIR, and installs a copy
of the built executable (with grix.json and i18n/ beside it, as the build
folder has them) wherever a test wants it, so that the log file beside the
executable belongs to that test alone.  Beside it: poll(), the one wait
loop of the tests, STAMP, the time stamp that opens every log record, and
children_named(), which finds the programs a run of grix has started.
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("GRIX_BIN", "")
BUILD_DIR = os.environ.get("GRIX_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("GRIX_SOURCE_DIR", "")
FIXTURES = os.environ.get("GRIX_FIXTURES", "")
WAIT = 60.0  # seconds; generous for a loaded 2-core machine
STAMP = r"\[\d\d:\d\d:\d\d\] "  # opens every log record (a regex)


def with_changes(env, changes):
    """`env` (changed in place and returned) with `changes` on top; a value of
    None removes the variable."""
    for key, value in changes.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def poll(condition, what, timeout=WAIT, interval=0.05):
    """Calls condition() until it returns a true value, which is returned;
    raises TimeoutError naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def children_named(pid, name):
    """The pids of the processes whose parent is `pid` and whose name is `name`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == pid and comm == name:
            found.append(int(entry))
    return found


class Sandbox:
    def __init__(self, name="grix"):
        self.root = tempfile.mkdtemp(prefix=name + ".")
        self.home = self.mkdir("home")
        self.config = self.mkdir("home/.config")
        self.tmp = self.mkdir("tmp")
        self.exe = None

    def mkdir(self, rel):
        path = os.path.join(self.root, rel)
        os.makedirs(path, exist_ok=True)
        return path

    def write(self, rel, data, mode=None):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def install(self, rel="bin", config=True, i18n=True):
        """Copies grix (and grix.json, i18n/) into root/rel; returns its path."""
        folder = self.mkdir(rel)
        exe = os.path.join(folder, "grix")
        shutil.copy2(BIN, exe)
        src = os.path.dirname(BIN)
        if config:
            shutil.copy2(os.path.join(src, "grix.json"), folder)
        if i18n:
            shutil.copytree(os.path.join(src, "i18n"), os.path.join(folder, "i18n"),
                            dirs_exist_ok=True)
        self.exe = exe
        return exe

    def env(self, **extra):
        """The environment of a run: only what the test gives, nothing of ours."""
        env = {
            "PATH": os.environ.get("GRIX_TEST_PATH", "/usr/local/bin:/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "TMPDIR": self.tmp,
            "LANG": "C.UTF-8",
        }
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        return with_changes(env, extra)

    def run(self, *args, exe=None, env=None, input=None, timeout=60, cwd=None, preexec_fn=None):
        """Runs the installed grix (installing it first if needed);
        `preexec_fn` runs in the child before grix starts (limits, a user)."""
        exe = exe or self.exe or self.install()
        return subprocess.run([exe, *args], env=env if env is not None else self.env(),
                              input=input if input is not None else b"",
                              capture_output=True, timeout=timeout, cwd=cwd or self.root,
                              preexec_fn=preexec_fn)

    def log(self, exe=None):
        """The text of grix_log.txt beside the executable ('' when absent)."""
        path = os.path.join(os.path.dirname(exe or self.exe), "grix_log.txt")
        try:
            with open(path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def log_mark(self, exe=None):
        """Where the log beside the executable ends now (0 while none is
        installed); log_since(mark) is what a run adds after it."""
        exe = exe or self.exe
        return len(self.log(exe)) if exe else 0

    def log_since(self, mark, exe=None):
        """The text the log beside the executable gained after `mark`."""
        return self.log(exe)[mark:]

    def archive(self, stem):
        return os.path.join(self.tmp, "quorvane", stem + ".zip")

    def close(self):
        for dirpath, dirnames, _ in os.walk(self.root):
            for d in dirnames:
                try:
                    os.chmod(os.path.join(dirpath, d), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.root, ignore_errors=True)


class SandboxTest(unittest.TestCase):
    """A TestCase with a fresh Sandbox in self.box for every test."""

    def setUp(self):
        self.box = Sandbox(self.id().split(".")[-1])
        self.addCleanup(self.box.close)
