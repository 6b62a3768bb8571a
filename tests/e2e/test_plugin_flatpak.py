"""grix run by the Flatpak KiCad (FLATPAK_ID set): the sandbox's /tmp is its
own, so the archive goes to the host's cache folder in the shared home,
~/.cache/quorvane, where the host's browser and file manager find it; the
folder is still checked to be private, as the temporary one is.  Where
install.sh puts the plugin for the Flatpak KiCad: test_plugin.py."""
import os
import stat
import unittest
import zipfile

from sandbox import SOURCE_DIR, SandboxTest

FLATPAK_ID = "org.kicad.KiCad"
EXAMPLES = os.path.join(SOURCE_DIR, "examples")


class FlatpakArchive(SandboxTest):
    def collect(self, **env):
        # The sandbox's own XDG folders, as Flatpak sets them.
        app = os.path.join(self.box.home, ".var/app", FLATPAK_ID)
        env = self.box.env(FLATPAK_ID=FLATPAK_ID, XDG_CACHE_HOME=os.path.join(app, "cache"),
                           XDG_CONFIG_HOME=os.path.join(app, "config"), **env)
        return self.box.run("--collect", EXAMPLES, "amp.kicad_sch", env=env)

    def test_archive_in_the_hosts_cache_folder(self):
        r = self.collect()
        self.assertEqual(r.returncode, 0, self.box.log())
        folder = os.path.join(self.box.home, ".cache", "quorvane")
        archive = os.path.join(folder, "amp.zip")
        with zipfile.ZipFile(archive) as z:
            self.assertIn("amp.kicad_sch", z.namelist())
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertIn("ARCHIVE WRITTEN\n  %s\n" % archive, self.box.log())
        self.assertFalse(os.path.exists(os.path.join(self.box.tmp, "quorvane")))
        self.assertFalse(os.path.exists(os.path.join(self.box.home, ".var")))

    def test_the_folder_must_still_be_private(self):
        folder = self.box.mkdir("home/.cache/quorvane")
        os.chmod(folder, 0o777)
        r = self.collect()
        self.assertEqual(r.returncode, 1)
        self.assertIn("zip failed: the archive folder %s is not a private directory of this user"
                      % folder, self.box.log())
        self.assertEqual(os.listdir(folder), [])

    def test_without_home_the_temporary_folder(self):
        r = self.collect(HOME=None)
        self.assertEqual(r.returncode, 0, self.box.log())
        self.assertTrue(zipfile.is_zipfile(self.box.archive("amp")))


if __name__ == "__main__":
    unittest.main()
