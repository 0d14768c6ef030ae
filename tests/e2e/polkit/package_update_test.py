"""The update of the copy the Debian package installed, for real: the 0.1.4 package is installed
with apt, the maker host serves a signed 0.1.5 package beside the signed archive under all three
keys, the program runs as an unprivileged user, pkexec (asking a polkit daemon on a system bus that
this test hosts) runs the bundle's installer as root, and the installer has apt-get install the
package it verified itself. Then the package system's record is true: dpkg states 0.1.5 and
`dpkg -V` finds nothing changed.

The installer run directly as root refuses a package it must not install, each time leaving 0.1.4
installed, configured and byte for byte unchanged, and nothing behind: a wrong signature; a
package of another name, processor or version; one not newer than the installed one; one whose
dependencies cannot be met; and one offered while another program holds the package system's lock
for longer than the installer waits. It also prints the wall time of the package path against the
archive path. Runs as root and purges the package whatever happens; exits 77 (skipped) where the
machine cannot host a system bus."""
import base64
import fcntl
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import wait_for
from install.debian_package_test import dpkg, package_installed, run
import polkit_update_test as polkit
from polkit_update_test import ACTION, contents, owners, snapshot
from update import update_test

PACKAGE = "plomira-planner"
APP_DIR = "/opt/plomira"
BUNDLE = APP_DIR + "/Plomira.app"
EXECUTABLE = BUNDLE + "/Contents/MacOS/plomira-planner"
INSTALLER = BUNDLE + "/Contents/MacOS/plomira-installer"
MARKER = BUNDLE + "/Contents/Resources/debian-package"
DPKG_FRONTEND_LOCK = "/var/lib/dpkg/lock-frontend"
# How long the installer waits for the package system's lock (kPackageLockWait).
LOCK_WAIT = 30
# The installer's exit statuses (10 + the failure's kind, as installer_test.py has them).
STATUS = {"config": 14, "signature": 15, "io": 16, "archive": 17}


def request(signature, payload):
    """The installer's standard input: the header line, the signature text, the package."""
    return b"plomira-install 1 %d %d\n" % (len(signature), len(payload)) + signature + payload


def package_state():
    """dpkg's status letters and version of the package."""
    return run("dpkg-query", "-W", "-f=${db:Status-Abbrev}|${Version}", PACKAGE,
               check=False).stdout


# The packages of the update variants, made once for all tests (in a folder main() removes).
PACKAGES = {}
PACKAGE_FOLDER = None


def package_of(variant):
    """The package `plomira-release deb` makes of the update variant's bundle."""
    if variant not in PACKAGES:
        made = run(update_test.tool(), "deb", update_test.bundle(variant), "-o",
                   os.path.join(PACKAGE_FOLDER, variant), "--pub-date", "2026-12-17T10:00:00Z")
        PACKAGES[variant] = made.stdout.strip()
    return PACKAGES[variant]


def leftovers():
    """What an installer run could leave: its folders in /tmp and hidden folders beside the
    bundle."""
    return (glob.glob("/tmp/plomira_package*") +
            [name for name in os.listdir(APP_DIR) if name != "Plomira.app"])


class PackageSession(polkit.PolkitSession):
    """The polkit session of the update tests with the 0.1.4 package installed from its .deb, and
    signed 0.1.5 releases (a package and an archive) at hand."""

    def setUp(self):
        self.hold_system_lock()
        if os.path.lexists(APP_DIR) or package_installed():
            self.skipTest(f"{APP_DIR} or the package is there: a real installation is not touched")
        super().setUp()
        self.addCleanup(lambda: dpkg("dpkg", "--purge", PACKAGE, check=False))
        self.arch = run("dpkg", "--print-architecture").stdout.strip()
        # Copies: a test signs them, which writes beside them.
        self.old_deb, self.new_deb = (shutil.copy(package_of(variant), os.path.join(self.workdir))
                                      for variant in ("old", "new"))
        dpkg("apt-get", "install", "-y", "-q", "--no-install-recommends", self.old_deb,
             env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(package_state(), "ii |0.1.4")
        self.set_installed(BUNDLE)
        self.installer = INSTALLER
        self.applications = APP_DIR

    def sign(self, path, key="minisign"):
        """The minisign signature text of `path` with the test key `key`, also written beside it."""
        subprocess.run(["minisign", "-S", "-s", os.path.join(harness.ARGS.pki, key + ".key"), "-m",
                        path, "-x", path + ".minisig"], check=True, stdin=subprocess.DEVNULL,
                       capture_output=True)
        with open(path + ".minisig", "rb") as f:
            return base64.b64encode(f.read())

    def changed_package(self, name, **fields):
        """The 0.1.5 package with control fields replaced (Package=…, Version=…, and Depends to
        add one), rebuilt by dpkg-deb."""
        tree = os.path.join(self.workdir, "changed", name)
        os.makedirs(os.path.dirname(tree), exist_ok=True)
        run("dpkg-deb", "-R", self.new_deb, tree)
        control = os.path.join(tree, "DEBIAN", "control")
        with open(control) as f:
            text = f.read()
        for field, value in fields.items():
            if field == "Depends":
                text = re.sub(r"(?m)^Depends: ", f"Depends: {value}, ", text)
            else:
                text = re.sub(rf"(?m)^{field}: .*$", f"{field}: {value}", text)
        with open(control, "w") as f:
            f.write(text)
        out = os.path.join(self.workdir, "changed", name + ".deb")
        run("dpkg-deb", "--root-owner-group", "-b", tree, out)
        return out

    def publish_package(self):
        """The site's manifest offers 0.1.5 under all three keys: the archive for both bundle keys,
        the package for the package key."""
        archive = os.path.join(self.site, update_test.ARCHIVE)
        run(update_test.tool(), "pack", update_test.bundle("new"), "-o", archive)
        package = os.path.join(self.site, "downloads", os.path.basename(self.new_deb))
        shutil.copy(self.new_deb, package)
        for path in (archive, package):
            self.sign(path)
        base = f"https://localhost:{update_test.port()}/downloads/"
        run(update_test.tool(), "manifest", "--version", "0.1.5", "--pub-date", "now",
            "--platform", "linux-x86_64-app", base + os.path.basename(archive), archive + ".minisig",
            "--platform", "linux-x86_64", base + os.path.basename(archive), archive + ".minisig",
            "--platform", "linux-x86_64-deb", base + os.path.basename(package),
            package + ".minisig",
            "-o", os.path.join(self.site, "downloads", "updates", "latest.json"))

    def package_contents(self, deb):
        """The bundle the package `deb` holds, unpacked by dpkg-deb."""
        unpacked = tempfile.mkdtemp(dir=self.workdir)
        run("dpkg-deb", "-x", deb, unpacked)
        return contents(os.path.join(unpacked, BUNDLE.lstrip("/")))

    def run_installer(self, version, stdin):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.workdir, "LC_ALL": "C"}
        started = time.monotonic()
        done = subprocess.run([INSTALLER, version], input=stdin, capture_output=True, env=env,
                              cwd="/")
        return done, time.monotonic() - started


class PackageUpdateTest(PackageSession):
    def test_yes_has_the_package_system_install_the_release_and_relaunches(self):
        # The package installed the update's polkit action; the rule answers it.
        self.authorise("YES", action_file=False)
        self.publish_package()
        self.serve()
        expected = self.package_contents(self.new_deb)
        program = self.start()
        self.press(self.window(update_test.QUESTION), "Return")
        answered = time.monotonic()
        self.assertEqual(program.process.wait(180), 0, self.program_output())
        wait_for(lambda: "GET /report?version=0.1.5" in self.requests(), 90,
                 "the new version's page")
        print(f"package path: answer to the new version's page {time.monotonic() - answered:.1f} s",
              flush=True)
        requests = self.requests()
        self.assertIn("GET /downloads/" + os.path.basename(self.new_deb), requests)
        self.assertNotIn("GET /" + update_test.ARCHIVE, requests, "the archive is never fetched")
        self.assertEqual(self.asked(), [(ACTION, INSTALLER)])
        self.assertEqual(package_state(), "ii |0.1.5")
        self.assertEqual(run("dpkg", "-V", PACKAGE, check=False).stdout, "")
        self.assertEqual(contents(BUNDLE), expected, "the bundle is the package's")
        self.assertEqual(owners(BUNDLE), {(0, 0)})
        self.assertEqual(leftovers(), [])
        self.assertTrue(os.path.isfile(MARKER), "the new copy is the package's too")
        relaunched = harness.pids_of(EXECUTABLE)
        self.assertEqual(len(relaunched), 1)
        with open(f"/proc/{relaunched[0]}/status") as f:
            uids = next(line for line in f if line.startswith("Uid:")).split()[1:]
        self.assertEqual(set(uids), {str(self.user.pw_uid)}, "the new version runs as the user")
        self.assertEqual(os.listdir(self.tmp), [], "no temporary directory is left")

    def test_a_feed_without_a_package_asks_nothing(self):
        """Archives only: the package's copy is offered nothing and keeps running."""
        self.authorise("NO", action_file=False)  # the same system bus as a real desktop's
        self.publish()  # the archive under linux-x86_64-app alone
        self.serve()
        program = self.start()
        wait_for(lambda: "GET /downloads/updates/latest.json" in self.requests(), 60,
                 "the feed request")
        time.sleep(3)
        self.assertIsNone(program.process.poll())
        self.assertEqual(self.display.windows(update_test.QUESTION), [])
        self.assertEqual(package_state(), "ii |0.1.4")
        self.assertNotIn("GET /" + update_test.ARCHIVE, self.requests())


class PackageRefusalTest(PackageSession):
    """The installer as root on packages it must refuse: 0.1.4 stays, unchanged."""

    def refused(self, version, stdin, status, text):
        before = snapshot(APP_DIR)
        done, _ = self.run_installer(version, stdin)
        self.assertEqual(done.returncode, status, done.stderr.decode())
        self.assertIn(text, done.stderr.decode())
        self.assertEqual(package_state(), "ii |0.1.4")
        self.assertEqual(run("dpkg", "-V", PACKAGE, check=False).stdout, "")
        self.assertEqual(snapshot(APP_DIR), before, "the bundle is byte for byte unchanged")
        self.assertEqual(leftovers(), [])
        return done

    def test_refusals_leave_the_installed_version(self):
        with open(self.new_deb, "rb") as f:
            good = f.read()
        cases = [
            ("a signature of another key", "0.1.5", self.new_deb, "other", STATUS["signature"],
             "plomira-installer: "),
            ("another package", "0.1.5", self.changed_package("name", Package="plomira-other"),
             "minisign", STATUS["archive"], 'Package is "plomira-other", not "plomira-planner"'),
            ("another processor", "0.1.5",
             self.changed_package("arch", Architecture="arm64" if self.arch != "arm64" else "amd64"),
             "minisign", STATUS["archive"], "Architecture is"),
            ("another version than offered", "0.1.5", self.changed_package("version",
                                                                         Version="0.1.6"),
             "minisign", STATUS["archive"], 'Version is "0.1.6", not "0.1.5"'),
            ("the installed version again", "0.1.4", self.old_deb, "minisign", STATUS["archive"],
             "is not newer than the installed 0.1.4"),
            ("an older version", "0.1.3", self.changed_package("older", Version="0.1.3"),
             "minisign", STATUS["archive"], "is not newer than the installed 0.1.4"),
            ("dependencies that cannot be met", "0.1.5",
             self.changed_package("depends", Depends="plomira-missing-dependency (>= 1)"),
             "minisign", STATUS["io"], "apt-get ended with status"),
            ("an archive in a package's place", "0.1.5",
             os.path.join(self.workdir, "archive.tar.gz"), "minisign", STATUS["archive"],
             "is no Debian package"),
        ]
        run(update_test.tool(), "pack", update_test.bundle("new"), "-o", cases[-1][2])
        for name, version, deb, key, status, text in cases:
            with self.subTest(name):
                signature = self.sign(deb, key)
                with open(deb, "rb") as f:
                    payload = f.read()
                self.refused(version, request(signature, payload), status, text)
        # The signature is of the package, not of another file.
        signature = self.sign(self.old_deb)
        self.refused("0.1.5", request(signature, good), STATUS["signature"], "plomira-installer: ")

    def test_a_lock_held_longer_than_the_wait_refuses(self):
        signature = self.sign(self.new_deb)
        with open(self.new_deb, "rb") as f:
            payload = f.read()
        holder = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, sys, time\n"
             f"f = open({DPKG_FRONTEND_LOCK!r}, 'w')\n"
             "fcntl.lockf(f, fcntl.LOCK_EX)\n"
             "print('held', flush=True)\n"
             f"time.sleep({LOCK_WAIT + 30})\n"],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(lambda: holder.poll() is None and (holder.kill(), holder.wait()))
        self.assertEqual(holder.stdout.readline().strip(), "held")
        started = time.monotonic()
        done = self.refused("0.1.5", request(signature, payload), STATUS["io"],
                            "apt-get ended with status")
        waited = time.monotonic() - started
        self.assertIn("lock", done.stderr.decode())
        self.assertGreaterEqual(waited, LOCK_WAIT - 1, "the installer waited for the lock")
        self.assertLess(waited, LOCK_WAIT + 25, "and no longer than its bound")
        print(f"refused after waiting {waited:.1f} s for the package system's lock", flush=True)

    def test_wall_time_of_the_package_path_against_the_archive_path(self):
        """Both administrator paths from the same signed 0.1.5 release, as root, without a
        prompt: the archive into a root-owned copy of the bundle, the package over the installed
        one."""
        applications = tempfile.mkdtemp(prefix="plomira-archive-path-")
        self.addCleanup(shutil.rmtree, applications, True)
        os.chmod(applications, 0o755)
        copy = os.path.join(applications, "Plomira.app")
        shutil.copytree(update_test.bundle("old"), copy, symlinks=True)
        archive = os.path.join(self.workdir, "Plomira-0.1.5.tar.gz")
        run(update_test.tool(), "pack", update_test.bundle("new"), "-o", archive)
        with open(archive, "rb") as f:
            archive_request = request(self.sign(archive), f.read())
        started = time.monotonic()
        by_archive = subprocess.run([os.path.join(copy, "Contents", "MacOS", "plomira-installer"),
                                     "0.1.5"], input=archive_request, capture_output=True,
                                    env={"PATH": "/usr/bin:/bin"}, cwd="/")
        archive_time = time.monotonic() - started
        self.assertEqual(by_archive.returncode, 0, by_archive.stderr.decode())
        with open(self.new_deb, "rb") as f:
            package_request = request(self.sign(self.new_deb), f.read())
        by_package, package_time = self.run_installer("0.1.5", package_request)
        self.assertEqual(by_package.returncode, 0, by_package.stderr.decode())
        self.assertEqual(package_state(), "ii |0.1.5")
        self.assertEqual(run("dpkg", "-V", PACKAGE, check=False).stdout, "")
        print(f"installer wall time: archive {archive_time:.2f} s ({len(archive_request)} bytes), "
              f"package {package_time:.2f} s ({len(package_request)} bytes)", flush=True)


def main():
    argv = harness.parse_args()
    reason = polkit.why_no_system_bus()
    if reason:
        print(f"SKIPPED: {reason}", flush=True)
        sys.exit(polkit.SKIPPED)
    global PACKAGE_FOLDER
    PACKAGE_FOLDER = tempfile.mkdtemp(prefix="plomira-packages-")
    with polkit.test_user() as user:
        polkit.PolkitSession.user = user
        program = unittest.main(argv=argv, verbosity=2, exit=False)
    shutil.rmtree(PACKAGE_FOLDER, True)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
