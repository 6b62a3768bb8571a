"""Shared pieces of the settings and default-mode end-to-end tests: the
string table read independently of grix, the settings text as the user must
see it, the stored e-mail file, a pseudo-terminal to talk to grix, and the
world of an upload (KiCad's settings, the KiCad peer, the service)."""
import collections
import json
import os
import pty
import re
import select
import shutil
import subprocess
import time

import kicad_peer
from https_service import Service
from kicad_peer import field, number_field
from sandbox import BUILD_DIR, SOURCE_DIR, STAMP

BANNER = "Grix 1.3.2  \u00a9 Quorvane. All rights reserved."
HOST = "app.quorvane.com"


def _trim(text):
    return text.rstrip(" \r").lstrip(" ")


def table_entries(path):
    """(first line, [(key, value)] in file order) of the string table file
    at `path`, read the way the format is defined: trimmed lines, ';'
    comments, the first '=' splits, '\\n' in a value is a line feed.  Raises
    UnicodeDecodeError on a byte that is not UTF-8."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    entries = []
    for raw in lines:
        line = _trim(raw)
        if not line or line.startswith(";") or "=" not in line:
            continue
        key, value = line.split("=", 1)
        entries.append((_trim(key), _trim(value).replace("\\n", "\n")))
    return lines[0], entries


def read_table(exe, lang="en"):
    """The table of i18n/grix_LANG.txt beside `exe` (the first value of a
    key wins)."""
    table = {}
    path = os.path.join(os.path.dirname(exe), "i18n", "grix_%s.txt" % lang)
    for key, value in table_entries(path)[1]:
        table.setdefault(key, value)
    return Table(table)


class Table:
    def __init__(self, entries):
        self.entries = entries

    def get(self, key):
        return self.entries.get(key, key)

    def format(self, key, argument):
        return self.get(key).replace("{0}", argument, 1)


def configure_language(exe, lang):
    """Sets "lang" in the grix.json beside `exe`."""
    config = os.path.join(os.path.dirname(exe), "grix.json")
    with open(config) as f:
        settings = json.load(f)
    settings["lang"] = lang
    with open(config, "w") as f:
        json.dump(settings, f)


def settings_text(table, exe, cda_link, learn_link):
    """The form's text: the paragraphs in their order, a blank line apart."""
    return "\n\n".join([
        table.get("heading"), table.get("intro"), table.format("offsite", HOST),
        table.get("save_first"), table.get("cda_link") + ":\n" + cda_link,
        table.get("learn_link") + ":\n" + learn_link,
        table.format("linux_settings_hint", exe + " --settings"), BANNER])


def zenity_markup(text):
    """A text as zenity must get it to show it verbatim (it undoes backslash
    escapes, then reads Pango markup)."""
    return (text.replace("\\", "\\\\").replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;"))


def user_file(box):
    return os.path.join(box.config, "Quorvane", "grix_user.json")


def user_file_text(address):
    escaped = address.replace("\\", "\\\\").replace('"', '\\"')
    return '{\n  "email": "%s",\n  "accepted": true\n}\n' % escaped


def store_email(box, address):
    box.write(os.path.relpath(user_file(box), box.root), user_file_text(address), 0o600)


def stored(box):
    try:
        with open(user_file(box), "rb") as f:
            return f.read().decode("utf-8")
    except FileNotFoundError:
        return None


class Pty:
    """grix with its standard input and output on a pseudo-terminal (echo
    and line editing as a terminal has them), standard error on a pipe."""

    def __init__(self, argv, env, cwd):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                     env=env, cwd=cwd, start_new_session=True)
        os.close(slave)
        self.seen = b""

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError:  # EIO: every slave end is closed
            chunk = b""
        if not chunk:
            return None
        self.seen += chunk
        return True

    def expect(self, text, timeout=30):
        """Waits until `text` has been written since the start; returns the
        output so far with line ends as written (CR LF made LF)."""
        want = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while want not in self.output():
            left = deadline - time.monotonic()
            if left <= 0 or self._read(left) is None:
                raise AssertionError("never saw %r in %r" % (want, self.output()))
        return self.output()

    def send(self, data):
        os.write(self.master, data.encode() if isinstance(data, str) else data)

    def output(self):
        return self.seen.replace(b"\r\n", b"\n")

    def answer(self, table, first, second):
        """Answers the settings form's two prompts (as `table` words them)
        with the lines `first` and `second`, then reads to the end; returns
        (what was shown up to the first prompt, exit status, output,
        standard error)."""
        shown = self.expect(table.get("email") + ": ")
        self.send(first + "\n")
        self.expect(table.get("confirm_email") + ": ")
        self.send(second + "\n")
        return (shown,) + self.finish()

    def finish(self, timeout=30):
        """Reads to the end; returns (exit status, output, standard error)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self._read(deadline - time.monotonic()):
            pass
        rc = self.proc.wait(timeout=max(1, deadline - time.monotonic()))
        err = self.proc.stderr.read()
        self.proc.stderr.close()
        os.close(self.master)
        return rc, self.output(), err


# --- the default mode's world ------------------------------------------------

PEERS = os.path.join(BUILD_DIR, "peers")
INSTANCE_TOKEN = b"0834f318-8c09-435f-a737-6be8603a8864"  # KiCad's, in its replies


def open_documents_reply(*file_names, status=1):
    """KiCad 9's reply to GetOpenDocuments, shaped as the captured one, with
    one schematic document per file name."""
    docs = b"".join(field(1, number_field(1, 1) + field(4, name)) for name in file_names)
    wrapper = field(1, "type.googleapis.com/kiapi.common.commands.GetOpenDocumentsResponse")
    return (field(1, field(1, INSTANCE_TOKEN)) + field(2, number_field(1, status))
            + field(3, wrapper + field(2, docs)))


FAKE_ZENITY = r'''#!/usr/bin/python3
# Stands in for zenity: records its arguments, answers a form from the
# environment ("|" there stands for the form's --separator), says yes to a
# question unless FAKE_ZENITY_QUESTION_RC says otherwise, closes every
# message at once.
import json, os, sys
with open(os.environ["FAKE_ZENITY_LOG"], "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
if "--forms" in sys.argv:
    separator = next((a[len("--separator="):] for a in sys.argv if a.startswith("--separator=")), "|")
    sys.stdout.write(os.environ.get("FAKE_ZENITY_FORM", "").replace("|", separator))
    sys.exit(int(os.environ.get("FAKE_ZENITY_FORM_RC", "1")))
if "--question" in sys.argv:
    sys.exit(int(os.environ.get("FAKE_ZENITY_QUESTION_RC", "0")))
'''


def install_fake_zenity(folder):
    """folder/zenity, the recording stand-in; returns the folder."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "zenity")
    with open(path, "w") as f:
        f.write(FAKE_ZENITY)
    os.chmod(path, 0o755)
    return folder


def zenity_calls(log_path):
    """The argument lists the stand-in zenity recorded, in order."""
    try:
        with open(log_path) as f:
            return [json.loads(line) for line in f]
    except FileNotFoundError:
        return []


def option_value(argv, prefix, default=""):
    """The rest of the first argument that starts with `prefix`."""
    return next((a[len(prefix):] for a in argv if a.startswith(prefix)), default)


def dialogs_shown(log_path):
    """Each recorded zenity call as (kind option, title, text)."""
    shown = []
    for argv in zenity_calls(log_path):
        if "--progress" in argv:  # the upload's progress window: see progress_shown
            continue
        kind = next((a for a in argv if a in ("--error", "--warning", "--info", "--forms",
                                              "--question")), "")
        title = option_value(argv, "--title=")
        if "--text" in argv:
            text = argv[argv.index("--text") + 1]
        else:
            text = option_value(argv, "--text=")
        shown.append((kind, title, text, argv))
    return shown


def progress_shown(log_path):
    """The --text= of each progress window asked for, in order."""
    return [option_value(argv, "--text=", None)
            for argv in zenity_calls(log_path) if "--progress" in argv]


def write_kicad_json(box, version, projects):
    """The captured kicad.json with its open projects replaced, at
    <config>/kicad/VERSION/kicad.json; returns its path."""
    with open(kicad_peer.fixture("kicad.json")) as f:
        settings = json.load(f)
    settings["system"]["open_projects"] = projects
    rel = os.path.join("home/.config/kicad", version, "kicad.json")
    return box.write(rel, json.dumps(settings, indent=2))


def copy_example(box, rel="projects/amp"):
    """A copy of the example project; returns its folder."""
    dest = os.path.join(box.root, rel)
    shutil.copytree(os.path.join(SOURCE_DIR, "examples"), dest)
    return dest


UploadWorld = collections.namedtuple("UploadWorld", "project peer service")


def upload_world(test, box, email, replies, project=None):
    """What a default-mode run needs to reach the upload, each part ended by
    a cleanup of `test`: the example project (copied unless `project` names
    a copy already made), KiCad 9.0's kicad.json listing it, `email` stored
    (none when None), a KiCad peer that names amp.kicad_sch and refuses to
    save it as KiCad 9 does, and a local service answering with `replies`."""
    project = project or copy_example(box)
    write_kicad_json(box, "9.0", [os.path.join(project, "amp.kicad_pro")])
    if email:
        store_email(box, email)
    peer = kicad_peer.start([open_documents_reply("amp.kicad_sch"),
                             kicad_peer.fixture("save-document.reply.bin")])
    test.addCleanup(peer.stop, 0)
    service = Service(box.root).start()
    test.addCleanup(service.stop)
    service.script(*replies)
    return UploadWorld(project, peer, service)


def project_members(folder):
    """What an archive of the project must hold: every sheet, and the
    .kicad_pro and .kicad_dru files at the top, as name -> bytes."""
    members = {}
    for dirpath, _, files in os.walk(folder):
        for name in files:
            rel = os.path.relpath(os.path.join(dirpath, name), folder)
            top = os.sep not in rel
            if name.endswith(".kicad_sch") or (top and name.endswith((".kicad_pro", ".kicad_dru"))):
                with open(os.path.join(folder, rel), "rb") as f:
                    members[rel.replace(os.sep, "/")] = f.read()
    return members


def result_records(log):
    """The texts of the RESULT records in a log."""
    return re.findall(STAMP + r"RESULT:\n(.*?)\n----\n", log, re.S)

