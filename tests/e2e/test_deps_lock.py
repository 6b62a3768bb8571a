"""scripts/deps.sh while another package manager holds apt's lock (as
unattended upgrades do on a fresh machine): it waits and tries again instead
of failing at once, and still fails on any other apt error.  apt-get,
dpkg-query and sudo are stand-ins on PATH that record their calls."""
import os
import subprocess
import unittest

from sandbox import SOURCE_DIR, SandboxTest

LOCKED = ("E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 "
          "(unattended-upgr)\nE: Unable to lock directory /var/lib/apt/lists/\n")

APT_GET = """#!/bin/sh
echo "$*" >>"%(root)s/calls"
n=$(cat "%(root)s/left" 2>/dev/null || echo 0)
if [ "$n" -gt 0 ]; then echo $((n - 1)) >"%(root)s/left"; printf '%%s' "%(message)s" >&2; exit 100; fi
exit 0
"""


class DepsWaitsForTheLock(SandboxTest):
    def run_deps(self, failures, message=LOCKED):
        bin_dir = self.box.mkdir("bin")
        self.box.write("bin/apt-get", APT_GET % {"root": self.box.root, "message": message},
                       mode=0o755)
        self.box.write("bin/dpkg-query", "#!/bin/sh\nexit 1\n", mode=0o755)  # nothing installed
        self.box.write("bin/sudo", '#!/bin/sh\nexec "$@"\n', mode=0o755)
        self.box.write("left", str(failures))
        env = self.box.env(PATH=bin_dir + ":/usr/bin:/bin", APT_LOCK_POLL="0")
        r = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "deps.sh"), "demo"], env=env,
                           capture_output=True, timeout=60)
        with open(os.path.join(self.box.root, "calls")) as f:
            calls = f.read().splitlines()
        return r, calls

    def test_waits_while_locked(self):
        r, calls = self.run_deps(3)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"waiting for another package manager", r.stderr)
        # Three refused tries of update, then update and install.
        self.assertEqual([c.split()[2] for c in calls], ["update"] * 4 + ["install"])
        self.assertTrue(all("DPkg::Lock::Timeout=600" in c for c in calls))

    def test_other_errors_fail_at_once(self):
        r, calls = self.run_deps(1, message="E: Unable to locate package cmake\n")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"Unable to locate package", r.stderr)
        self.assertEqual(len(calls), 1)


if __name__ == "__main__":
    unittest.main()
