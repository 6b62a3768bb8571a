"""Independent checks of an archive that grix wrote.

Three readers that share no code with grix (Info-ZIP's unzip, Python's
zipfile, libarchive's bsdtar) must each accept the archive, and every member
must hold exactly the bytes of the file it was packed from.
"""
import shutil
import subprocess
import zipfile


def check(test, archive, expected):
    """Checks `archive` with every reader; `expected` lists (name, disk path)
    in archive order.  Returns zipfile's list of ZipInfo for further checks."""
    names = [name for name, _ in expected]

    run = subprocess.run(["unzip", "-tqq", archive], capture_output=True, timeout=120)
    test.assertEqual(run.returncode, 0, "unzip -t: %r %r" % (run.stdout, run.stderr))

    with zipfile.ZipFile(archive) as zf:
        test.assertIsNone(zf.testzip(), "zipfile CRC test")
        infos = zf.infolist()
        test.assertEqual([i.filename for i in infos], names)
        for info, (name, path) in zip(infos, expected):
            with open(path, "rb") as f:
                want = f.read()
            with zf.open(info) as member:
                test.assertEqual(member.read(), want, "member %s differs from %s" % (name, path))

    if shutil.which("bsdtar"):
        run = subprocess.run(["bsdtar", "-tvf", archive], capture_output=True, timeout=120)
        test.assertEqual(run.returncode, 0, "bsdtar -tvf: %r" % run.stderr)
        run = subprocess.run(["bsdtar", "-tf", archive], capture_output=True, timeout=120)
        test.assertEqual(run.returncode, 0, "bsdtar -tf: %r" % run.stderr)
        test.assertEqual(run.stdout.decode("utf-8", "replace").splitlines(), names)
    return infos
