"""A recording "browser and file manager" that the real xdg-open reaches.

xdg-open decides by the desktop environment.  The handler's environment sets
XDG_CURRENT_DESKTOP=X-Generic, so xdg-open (Debian's xdg-utils) takes its
generic path: for a URL it asks `xdg-mime query default x-scheme-handler/https`,
for a folder `xdg-mime query filetype` (inode/directory) and then the default
for that type; both look in $XDG_CONFIG_HOME/mimeapps.list first and then run
the Exec line of the named .desktop file found under
$XDG_DATA_HOME/applications.  The generic path needs DISPLAY (or
WAYLAND_DISPLAY) set, and with X-Generic it never talks to the X server itself
nor starts a D-Bus session.  (With XDG_CURRENT_DESKTOP unset xdg-open probes
D-Bus and `xprop -root` first and then lands on the same generic path.)

Use:

    handler = DesktopHandler(box.root, box.config)   # box.config is XDG_CONFIG_HOME
    env = box.env(DISPLAY=display, **handler.env())
    ... run the program ...
    handler.wait_for(1)  -> [["https://app.quorvane.com/p/1"]]

Every opening is one record: the list of arguments the handler got (xdg-open
passes the target as the only one), and its environment (environments()).  Records come back in the order the
handler ran.  hold(seconds) makes later openings stay alive that long after
recording (a browser that keeps running; stop() ends them); each opening also prints a line on
its standard output and error, which must never reach the program's own.
"""
import os

from sandbox import poll

DESKTOP_ID = "grix-test-opener.desktop"

SCRIPT = """#!/bin/sh
# Records one opening: the arguments, NUL-terminated, renamed into place whole
# under a name that carries the time and this process's id (which a held
# opening keeps, so that stop() can end it).
echo "opener noise on stdout"
echo "opener noise on stderr" >&2
records=%(records)s
stamp=$(date +%%s%%N)
env > "$records/.env.$$"
mv "$records/.env.$$" "$records/env.$stamp.$$"
printf '%%s\\0' "$@" > "$records/.part.$$"
mv "$records/.part.$$" "$records/open.$stamp.$$"
if [ -f "$records/hold" ]; then exec sleep "$(cat "$records/hold")"; fi
"""


class DesktopHandler:
    def __init__(self, root, config_home):
        self.root = os.path.join(root, "desktop-handler")
        self.data_home = os.path.join(self.root, "share")
        self.config_home = config_home
        self.records = os.path.join(self.root, "records")
        apps = os.path.join(self.data_home, "applications")
        for d in (apps, self.records, config_home):
            os.makedirs(d, exist_ok=True)
        self.script = os.path.join(self.root, "record-opening")
        with open(self.script, "w") as f:
            f.write(SCRIPT % {"records": self.records})
        os.chmod(self.script, 0o755)
        with open(os.path.join(apps, DESKTOP_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=grix test opener\n"
                    "Exec=%s %%u\nMimeType=x-scheme-handler/https;inode/directory;\n"
                    % self.script)
        with open(os.path.join(config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=%s\n"
                    "inode/directory=%s\n" % (DESKTOP_ID, DESKTOP_ID))

    def env(self):
        """What the program's environment needs besides DISPLAY and XDG_CONFIG_HOME."""
        return {"XDG_DATA_HOME": self.data_home, "XDG_CURRENT_DESKTOP": "X-Generic"}

    def hold(self, seconds):
        with open(os.path.join(self.records, "hold"), "w") as f:
            f.write(str(seconds))

    def stop(self):
        """Ends openings still held (they belong to init, not to the test)."""
        for n in os.listdir(self.records):
            if n.startswith("open."):
                try:
                    os.kill(int(n.split(".")[2]), 15)
                except (ProcessLookupError, PermissionError):
                    pass

    def openings(self):
        """Every recorded opening so far, oldest first: a list of argument lists."""
        names = sorted((n for n in os.listdir(self.records) if n.startswith("open.")),
                       key=lambda n: int(n.split(".")[1]))
        out = []
        for n in names:
            with open(os.path.join(self.records, n), "rb") as f:
                out.append([a.decode("utf-8", "surrogateescape")
                            for a in f.read().split(b"\0")[:-1]])
        return out

    def environments(self):
        """The environment of every recorded opening, oldest first, as the
        text `env` printed (xdg-open passes on what it was given)."""
        names = sorted((n for n in os.listdir(self.records) if n.startswith("env.")),
                       key=lambda n: int(n.split(".")[1]))
        out = []
        for n in names:
            with open(os.path.join(self.records, n), "rb") as f:
                out.append(f.read().decode("utf-8", "surrogateescape"))
        return out

    def wait_for(self, count, timeout=60):
        """Polls until `count` openings are recorded; returns them."""
        got = []

        def enough():
            got[:] = self.openings()
            return len(got) >= count
        try:
            poll(enough, "%d openings" % count, timeout, interval=0.02)
        except TimeoutError:
            raise AssertionError("opener ran %d of %d times"
                                 % (len(self.openings()), count)) from None
        return got
