"""The mode table and the log, seen from outside: argument checks (usage on
standard error and exit 2), exit codes, --help/--version, and the records
grix_log.txt receives."""
import os
import pty
import re
import stat
import subprocess
import unittest

from sandbox import STAMP, SandboxTest


class ModeTable(SandboxTest):
    def test_usage_errors_print_the_usage_and_exit_2(self):
        # No option may start an upload by mistake: each of these used to
        # run the default mode (or ignore the extra argument).
        cases = [
            (["--collect"], "--collect needs <project_dir> <root_sheet_filename>"),
            (["--collect", "/p"], "--collect needs <project_dir> <root_sheet_filename>"),
            (["--collect", "/p", "a.kicad_sch", "extra"],
             "--collect takes <project_dir> <root_sheet_filename> only"),
            (["--stage"], "--stage needs <path_to_zip>"),
            (["--stage", "a.zip", "b.zip"], "--stage takes <path_to_zip> only"),
            (["--settings", "x"], "--settings takes no arguments"),
            (["-h"], "unknown option -h"),
            (["--colect"], "unknown option --colect"),
            (["--COLLECT", "/p", "x.kicad_sch"], "unknown option --COLLECT"),
            (["board.kicad_sch"], "unexpected argument board.kicad_sch"),
            (["--help", "me"], "--help takes no arguments"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                mark = self.box.log_mark()
                # A display is announced: nothing may pop up all the same.
                r = self.box.run(*args, env=self.box.env(DISPLAY=":no-such-display"))
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                err = r.stderr.decode()
                self.assertTrue(err.startswith("grix: " + text + "\n\nUsage: grix [--verbose]\n"), err)
                self.assertIn("grix --collect <project_dir> <root_sheet_filename>", err)
                added = self.box.log_since(mark)
                self.assertRegex(added, "^" + STAMP + re.escape(text) + "\n$")
                self.assertNotIn("started", added)

    def test_help_and_version_answer_on_stdout_and_log_nothing(self):
        r = self.box.run("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"grix 1.3.2\n", b""))
        r = self.box.run("--help", "--verbose")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        out = r.stdout.decode()
        # Both places a record can land: beside the executable, and the
        # temporary folder when that cannot be written.
        for word in ("--collect", "--stage", "--settings", "Enable KiCad API",
                     os.path.join(self.box.tmp, "quorvane"),
                     os.path.join(os.path.dirname(self.box.exe), "grix_log.txt"),
                     os.path.join(self.box.tmp, "grix_log.txt")):
            self.assertIn(word, out)
        self.assertEqual(self.box.log(), "")

    def test_verbose_is_a_flag_wherever_it_stands(self):
        # Without any other argument: the default mode (here without KiCad's
        # socket, so it ends with the api_disabled message on stderr).
        r = self.box.run("--verbose")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"Quorvane: ", r.stderr)
        self.assertRegex(self.box.log(), "^" + STAMP + "started\n")

        # Among a mode's arguments it is not one of them.
        r = self.box.run("--collect", "--verbose", os.path.join(self.box.root, "none"), "top.kicad_sch")
        self.assertEqual(r.returncode, 1)
        self.assertIn("COLLECT FAILED\n--collect %s  root=top.kicad_sch\n\n"
                      % os.path.join(self.box.root, "none"), self.box.log())


class TerminalEcho(SandboxTest):
    """A person at a shell sees the record that --collect and --stage log."""

    def run_on_tty(self, *args):
        master, slave = pty.openpty()
        try:
            proc = subprocess.Popen([self.box.install(), *args], env=self.box.env(),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=slave, cwd=self.box.root)
            os.close(slave)
            out, _ = proc.communicate(timeout=60)
            chunks = []
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:  # EIO once the child side is closed
                    break
                if not data:
                    break
                chunks.append(data)
            return proc.returncode, out, b"".join(chunks).decode().replace("\r\n", "\n")
        finally:
            os.close(master)

    def test_records_reach_a_terminal(self):
        code, _, tty = self.run_on_tty("--collect", os.path.join(self.box.root, "none"), "a.kicad_sch")
        self.assertEqual(code, 1)
        self.assertTrue(tty.startswith("COLLECT FAILED\n--collect "), tty)
        self.assertIn("Nothing packed: the root sheet %s does not exist.\n----\n"
                      % os.path.join(os.path.realpath(self.box.root), "none", "a.kicad_sch"), tty)


class LogFile(SandboxTest):
    def test_records_append_with_one_stamp_each(self):
        self.assertEqual(self.box.run("--stage").returncode, 2)
        self.assertEqual(self.box.run("--collect").returncode, 2)
        log = self.box.log()
        self.assertRegex(log, "^" + STAMP + "--stage needs <path_to_zip>\n" + STAMP
                         + "--collect needs <project_dir> <root_sheet_filename>\n$")

    def test_multi_line_record_has_one_stamp(self):
        self.box.run("--collect", os.path.join(self.box.root, "nowhere"), "a.kicad_sch")
        log = self.box.log()
        self.assertEqual(len(re.findall(STAMP, log)), 1)
        self.assertTrue(log.endswith("\n----\n"))

    def test_falls_back_to_private_file_in_tmpdir(self):
        exe = self.box.install()
        os.mkdir(os.path.join(os.path.dirname(exe), "grix_log.txt"))  # cannot be opened
        self.box.run("--stage")
        fallback = os.path.join(self.box.tmp, "grix_log.txt")
        with open(fallback) as f:
            self.assertRegex(f.read(), "^" + STAMP + "--stage needs <path_to_zip>\n$")
        self.assertEqual(stat.S_IMODE(os.stat(fallback).st_mode), 0o600)

    def test_log_is_private_under_an_open_umask(self):
        exe = self.box.install()
        self.box.run("--stage", preexec_fn=lambda: os.umask(0))
        log = os.path.join(os.path.dirname(exe), "grix_log.txt")
        self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), 0o600)
        # A log an earlier version left readable to all is made private.
        os.chmod(log, 0o644)
        self.box.run("--stage")
        self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), 0o600)

    def test_a_full_log_is_rotated_before_the_next_record(self):
        limit = 1 << 20
        exe = self.box.install()
        blocked = self.box.install("blocked")
        os.mkdir(os.path.join(os.path.dirname(blocked), "grix_log.txt"))  # falls back to TMPDIR
        beside = os.path.join(os.path.dirname(exe), "grix_log.txt")
        fallback = os.path.join(self.box.tmp, "grix_log.txt")
        cases = [  # (which executable, its log, old size, rotated?)
            (exe, beside, limit - 1, False),
            (exe, beside, limit, True),
            (exe, beside, 3 * limit, True),
            (blocked, fallback, limit + 10, True),
        ]
        for which, log, size, rotated in cases:
            with self.subTest(log=log, size=size):
                old = (b"old record\n" * (size // 11 + 1))[:size]
                self.box.write(os.path.relpath(log, self.box.root), old, 0o600)
                self.box.write(os.path.relpath(log + ".1", self.box.root), "older\n", 0o600)
                self.box.run("--stage", exe=which)
                with open(log, "rb") as f:
                    now = f.read()
                with open(log + ".1", "rb") as f:
                    kept = f.read()
                record = re.compile((STAMP + "--stage needs <path_to_zip>\n").encode())
                if rotated:
                    self.assertRegex(now, b"^" + record.pattern + b"$")
                    self.assertEqual(kept, old)
                else:
                    self.assertEqual(now[:size], old)
                    self.assertRegex(now[size:], b"^" + record.pattern + b"$")
                    self.assertEqual(kept, b"older\n")
                self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), 0o600)

    def test_fallback_never_follows_a_planted_link(self):
        exe = self.box.install()
        os.mkdir(os.path.join(os.path.dirname(exe), "grix_log.txt"))
        victim = self.box.write("victim.txt", "precious\n")
        os.symlink(victim, os.path.join(self.box.tmp, "grix_log.txt"))
        r = self.box.run("--stage")
        self.assertEqual(r.returncode, 2)  # the program goes on without a log
        with open(victim) as f:
            self.assertEqual(f.read(), "precious\n")

    def test_fallback_skips_a_file_another_user_made(self):
        if os.geteuid() != 0:
            self.skipTest("making a file of another user needs root")
        exe = self.box.install()
        os.mkdir(os.path.join(os.path.dirname(exe), "grix_log.txt"))
        planted = self.box.write("tmp/grix_log.txt", "theirs\n", 0o666)
        os.chown(planted, 65534, 65534)
        r = self.box.run("--stage")
        self.assertEqual(r.returncode, 2)
        with open(planted) as f:
            self.assertEqual(f.read(), "theirs\n")


if __name__ == "__main__":
    unittest.main()
