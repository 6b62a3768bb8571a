"""The archive that `grix --collect` writes, checked by unzip, Python's zipfile
and bsdtar: its members and bytes, its report, and what every failure leaves
behind (never a partial archive, never a write through a planted link, no
partial file after a stop by signal, none of a dead run left for good)."""
import base64
import io
import os
import random
import re
import resource
import signal
import stat
import subprocess
import time
import unittest
import uuid
import zipfile

import zipcheck
from sandbox import STAMP, SandboxTest, poll

HEADER = ('(kicad_sch\n\t(version 20250114)\n\t(generator "eeschema")\n'
          '\t(generator_version "9.0")\n\t(uuid "%s")\n\t(paper "A4")\n\t(lib_symbols)\n')


def sheet_symbol(name, file, y):
    return ('\t(sheet\n\t\t(at 50.8 %s)\n\t\t(size 38.1 20.32)\n\t\t(exclude_from_sim no)\n'
            '\t\t(in_bom yes)\n\t\t(on_board yes)\n\t\t(dnp no)\n\t\t(uuid "%s")\n'
            '\t\t(property "Sheetname" "%s"\n\t\t\t(at 50.8 %s 0)\n\t\t)\n'
            '\t\t(property "Sheetfile" "%s"\n\t\t\t(at 50.8 %s 0)\n\t\t)\n\t)\n'
            % (y, uuid.uuid4(), name, y, file, y))


def wires(count):
    return "".join('\t(wire\n\t\t(pts\n\t\t\t(xy %.2f 50.8) (xy 76.2 %.2f)\n\t\t)\n'
                   '\t\t(stroke\n\t\t\t(width 0)\n\t\t\t(type default)\n\t\t)\n'
                   '\t\t(uuid "%s")\n\t)\n' % (i * 2.54, i * 1.27, uuid.uuid4())
                   for i in range(count))


def sheet(refs=(), body=""):
    """A KiCad 9 sheet whose sheet symbols reference `refs`, in order."""
    return (HEADER % uuid.uuid4()
            + "".join(sheet_symbol("s%d" % i, f, 60 + 30 * i) for i, f in enumerate(refs))
            + body + ")\n")


class Collect(SandboxTest):
    def make_project(self, stem="amp", big=400):
        """root -> a, sub/b; a -> c; plus .kicad_pro and an empty .kicad_dru.
        Returns (project folder, expected (name, path) list in archive order)."""
        p = self.box.mkdir("proj")
        files = {
            stem + ".kicad_sch": sheet(["a.kicad_sch", "sub/b.kicad_sch"]),
            "a.kicad_sch": sheet(["c.kicad_sch"], wires(big)),
            "sub/b.kicad_sch": sheet(),
            "c.kicad_sch": sheet(),
            stem + ".kicad_pro": '{\n  "meta": {\n    "filename": "%s.kicad_pro"\n  }\n}\n' % stem,
            stem + ".kicad_dru": "",
        }
        for rel, text in files.items():
            self.box.write("proj/" + rel, text)
        order = [stem + ".kicad_sch", "sub/b.kicad_sch", "a.kicad_sch", "c.kicad_sch"]
        order += [n for n in os.listdir(p) if n.endswith((".kicad_pro", ".kicad_dru"))]
        return p, [(n, os.path.join(p, n)) for n in order]

    def collect(self, project, root="amp.kicad_sch", env=None, preexec_fn=None):
        return self.box.run("--collect", project, root, env=env, timeout=120,
                            preexec_fn=preexec_fn)

    def folder(self):
        return os.path.join(self.box.tmp, "quorvane")

    def assert_failed(self, run, text):
        self.assertEqual(run.returncode, 1, self.box.log())
        log = self.box.log()
        self.assertIn("COLLECT FAILED\n", log)
        self.assertIn("zip failed: " + text + "\n----", log)

    def assert_failed_and_kept(self, run, text, earlier):
        """The run failed with `text` and left the earlier archive as it was,
        with nothing beside it."""
        self.assert_failed(run, text)
        with open(self.box.archive("amp"), "rb") as f:
            self.assertEqual(f.read(), earlier)
        self.assertEqual(self.leftovers(), ["amp.zip"])

    def leftovers(self):
        try:
            return sorted(os.listdir(self.folder()))
        except FileNotFoundError:
            return []

    def test_archive_holds_every_member_byte_for_byte(self):
        project, expected = self.make_project()
        run = self.collect(project)
        self.assertEqual(run.returncode, 0, self.box.log())
        archive = self.box.archive("amp")
        infos = zipcheck.check(self, archive, expected)
        by_name = {i.filename: i for i in infos}
        for info in infos:
            self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
            self.assertEqual(info.flag_bits, 0x0800)
        self.assertEqual(by_name["amp.kicad_dru"].compress_type, zipfile.ZIP_STORED)
        self.assertEqual(by_name["a.kicad_sch"].compress_type, zipfile.ZIP_DEFLATED)
        self.assertLess(by_name["a.kicad_sch"].compress_size, by_name["a.kicad_sch"].file_size)

        total_in = sum(os.path.getsize(path) for _, path in expected)
        self.assertIn("ARCHIVE WRITTEN\n  %s\n  %d files, %d KB in, %d KB archive\n"
                      % (archive, len(expected), total_in // 1024,
                         os.path.getsize(archive) // 1024), self.box.log())
        self.assertEqual(stat.S_IMODE(os.lstat(self.folder()).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.lstat(archive).st_mode), 0o600)
        self.assertEqual(self.leftovers(), ["amp.zip"])

    def test_same_files_twice_give_identical_bytes(self):
        project, expected = self.make_project()
        self.assertEqual(self.collect(project).returncode, 0, self.box.log())
        with open(self.box.archive("amp"), "rb") as f:
            first = f.read()
        other = self.box.mkdir("tmp2")
        run = self.collect(project, env=self.box.env(TMPDIR=other))
        self.assertEqual(run.returncode, 0, self.box.log())
        with open(os.path.join(other, "quorvane", "amp.zip"), "rb") as f:
            self.assertEqual(f.read(), first)
        zipcheck.check(self, self.box.archive("amp"), expected)

    def test_unreadable_member_fails_and_keeps_earlier_archive(self):
        project, expected = self.make_project()
        self.assertEqual(self.collect(project).returncode, 0, self.box.log())
        with open(self.box.archive("amp"), "rb") as f:
            earlier = f.read()
        # The walk takes project files by type alone; packing must read them.
        # Root reads anything, so as root the run is made as nobody.
        os.chmod(os.path.join(project, "amp.kicad_pro"), 0)
        preexec = None
        if os.geteuid() == 0:
            for top, dirs, files in os.walk(self.box.root):
                for name in dirs + files:
                    os.lchown(os.path.join(top, name), 65534, 65534)
            os.chown(self.box.root, 65534, 65534)
            os.chmod(self.box.root, 0o755)

            def preexec():
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
        run = self.collect(project, preexec_fn=preexec)
        self.assert_failed_and_kept(run, "could not read amp.kicad_pro", earlier)

    def test_unwritable_tmpdir(self):
        project, _ = self.make_project()
        plain = self.box.write("plain", "a file, not a folder")
        for tmpdir in (plain, plain + "/below"):
            with self.subTest(tmpdir=tmpdir):
                self.assert_failed(self.collect(project, env=self.box.env(TMPDIR=tmpdir)),
                                   "could not create the archive")
        with open(plain) as f:
            self.assertEqual(f.read(), "a file, not a folder")

    def test_full_disk_leaves_no_partial_file(self):
        project, expected = self.make_project()
        self.assertEqual(self.collect(project).returncode, 0, self.box.log())
        zipcheck.check(self, self.box.archive("amp"), expected)
        with open(self.box.archive("amp"), "rb") as f:
            earlier = f.read()
        # A sheet that deflate cannot shrink below the file size limit.
        noise = base64.b64encode(random.Random(5).randbytes(300000)).decode()
        self.box.write("proj/c.kicad_sch", sheet(body='\t(text "%s")\n' % noise))

        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, 64 * 1024))
        run = self.collect(project, preexec_fn=small_disk)
        self.assert_failed_and_kept(run, "short write to the archive", earlier)

    def test_links_planted_in_the_temporary_directory(self):
        project, expected = self.make_project()
        victim_dir = self.box.mkdir("victim_dir")
        victim = self.box.write("victim_file", "keep me")
        refused = "the archive folder %s is not a private directory of this user" % self.folder()

        os.symlink(victim_dir, self.folder())
        self.assert_failed(self.collect(project), refused)
        self.assertEqual(os.listdir(victim_dir), [])
        os.unlink(self.folder())

        os.mkdir(self.folder(), 0o700)
        os.symlink(victim, self.box.archive("amp"))
        self.assertEqual(self.collect(project).returncode, 0, self.box.log())
        with open(victim) as f:
            self.assertEqual(f.read(), "keep me")
        self.assertFalse(os.path.islink(self.box.archive("amp")))
        zipcheck.check(self, self.box.archive("amp"), expected)

    def test_folder_others_can_write_is_refused(self):
        project, _ = self.make_project()
        os.mkdir(self.folder())
        os.chmod(self.folder(), 0o777)
        self.assert_failed(self.collect(project), "the archive folder %s is not a private "
                           "directory of this user" % self.folder())
        self.assertEqual(self.leftovers(), [])

    def test_two_collects_at_once_never_tear_the_archive(self):
        project, expected = self.make_project(big=20000)
        exe = self.box.install()
        archive = self.box.archive("amp")
        seen = 0
        for _ in range(4):
            runs = [subprocess.Popen([exe, "--collect", project, "amp.kicad_sch"],
                                     env=self.box.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    for _ in range(2)]
            # While they run, whatever sits at the archive path is whole.
            while any(r.poll() is None for r in runs):
                try:
                    with open(archive, "rb") as f:
                        data = f.read()
                except FileNotFoundError:
                    time.sleep(0.001)
                    continue
                with zipfile.ZipFile(io.BytesIO(data)) as zf:
                    self.assertIsNone(zf.testzip())
                seen += 1
            self.assertEqual([r.wait(timeout=120) for r in runs], [0, 0], self.box.log())
            zipcheck.check(self, archive, expected)
            self.assertEqual(self.leftovers(), ["amp.zip"])
        self.assertGreater(seen, 0)

    def test_without_tmpdir_the_archive_goes_to_tmp(self):
        stem = "grixtest-" + uuid.uuid4().hex
        project, expected = self.make_project(stem=stem)
        archive = "/tmp/quorvane/%s.zip" % stem
        self.addCleanup(lambda: os.path.exists(archive) and os.unlink(archive))
        for tmpdir in (None, ""):
            with self.subTest(tmpdir=tmpdir):
                run = self.collect(project, root=stem + ".kicad_sch",
                                   env=self.box.env(TMPDIR=tmpdir))
                st = os.lstat("/tmp/quorvane")
                private = (stat.S_ISDIR(st.st_mode) and st.st_uid == os.geteuid()
                           and not st.st_mode & 0o022)
                if not private:  # left by someone else on this machine: refused
                    self.assert_failed(run, "the archive folder /tmp/quorvane is not a "
                                       "private directory of this user")
                    continue
                self.assertEqual(run.returncode, 0, self.box.log())
                self.assertIn("ARCHIVE WRITTEN\n  %s\n" % archive, self.box.log())
                zipcheck.check(self, archive, expected)
                os.unlink(archive)


    def partials(self):
        return [n for n in self.leftovers() if n.endswith(".partial")]

    def make_slow_project(self):
        """A project with four project files of almost 4 GiB each, holes
        that take no disk space but many seconds of deflate on any machine.
        (The walk only looks at a project file's type; packing reads it.)"""
        p = self.box.mkdir("slow")
        self.box.write("slow/amp.kicad_sch", sheet())
        for n in range(4):
            with open(self.box.write("slow/amp%d.kicad_pro" % n, "{}\n"), "r+b") as f:
                f.truncate(0xFFFFFFF0)
        return p

    def test_stop_by_signal_removes_the_partial_file_and_logs_it(self):
        project = self.make_slow_project()
        exe = self.box.install()
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                run = subprocess.Popen([exe, "--collect", project, "amp.kicad_sch"],
                                       env=self.box.env(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    partial = poll(self.partials, "the partial file")[0]
                    run.send_signal(sig)
                    self.assertEqual(run.wait(timeout=60), -sig)
                finally:
                    run.kill()
                    run.wait()
                self.assertEqual(self.leftovers(), [])
                self.assertRegex(self.box.log(), STAMP + re.escape(
                    "STOPPED by %s while packing; removed the partial archive %s\n"
                    % (sig.name, os.path.join(self.folder(), partial))))

    def test_file_size_limit_fails_with_a_record_instead_of_killing(self):
        # As test_full_disk_leaves_no_partial_file, but with SIGXFSZ left at
        # its default action, which ends the process at the first write past
        # the limit.
        project, _ = self.make_project()
        noise = base64.b64encode(random.Random(5).randbytes(300000)).decode()
        self.box.write("proj/c.kicad_sch", sheet(body='\t(text "%s")\n' % noise))

        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, 64 * 1024))
        run = self.collect(project, preexec_fn=small_disk)
        self.assert_failed(run, "short write to the archive")
        self.assertEqual(self.leftovers(), [])

    def test_partial_files_of_dead_runs_are_swept(self):
        project, expected = self.make_project()
        os.mkdir(self.folder(), 0o700)
        gone = subprocess.Popen(["true"])
        gone.wait()
        dead = ".%d-0.partial" % gone.pid
        alive = ".%d-3.partial" % os.getpid()
        for name in (dead, alive, "notes.partial", ".x-0.partial"):
            with open(os.path.join(self.folder(), name), "w") as f:
                f.write("left behind")
        self.assertEqual(self.collect(project).returncode, 0, self.box.log())
        self.assertEqual(self.leftovers(), sorted([".x-0.partial", alive, "amp.zip", "notes.partial"]))
        zipcheck.check(self, self.box.archive("amp"), expected)

    def test_names_that_are_not_utf8_open_in_every_reader(self):
        latin = b"lat\xe9n.kicad_sch"
        german = "gr\u00f6\u00dfe.kicad_sch"
        p = self.box.mkdir("names")
        texts = {
            b"amp.kicad_sch": sheet(["LATIN", german]).encode().replace(b"LATIN", latin),
            latin: sheet(body=wires(50)).encode(),
            german.encode(): sheet(body=wires(60)).encode(),
        }
        for name, data in texts.items():
            with open(os.path.join(p.encode(), name), "wb") as f:
                f.write(data)
        run = self.collect(p)
        self.assertEqual(run.returncode, 0, self.box.log())
        archive = self.box.archive("amp")
        order = [b"amp.kicad_sch", german.encode(), latin]
        whole = b"".join(texts[n] for n in order)

        self.assertEqual(subprocess.run(["unzip", "-tqq", archive]).returncode, 0)
        unzipped = subprocess.run(["unzip", "-p", archive], capture_output=True, check=True)
        self.assertEqual(unzipped.stdout, whole)
        with zipfile.ZipFile(archive) as zf:
            self.assertIsNone(zf.testzip())
            infos = zf.infolist()
            # Without the flag a reader takes the name as code page 437.
            raw = [i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437") for i in infos]
            self.assertEqual(raw, order)
            self.assertEqual([i.flag_bits for i in infos], [0x800, 0x800, 0])
            self.assertEqual(b"".join(zf.read(i) for i in infos), whole)
        listed = subprocess.run(["bsdtar", "-tf", archive], capture_output=True)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(len(listed.stdout.splitlines()), 3)
        extracted = subprocess.run(["bsdtar", "-xOf", archive], capture_output=True)
        self.assertEqual(extracted.returncode, 0, extracted.stderr)
        self.assertEqual(extracted.stdout, whole)

if __name__ == "__main__":
    unittest.main()
