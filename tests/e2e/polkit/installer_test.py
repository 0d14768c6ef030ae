"""The administrator's installer (Contents/MacOS/plomira-installer) run for real as root, the way
pkexec runs it, without a prompt: it installs only a release it verified itself, newer than the
installed one, and otherwise leaves the bundle byte for byte and nothing beside it. It loads no
desktop toolkit and no web engine."""
import base64
import ctypes
import os
import plistlib
import pwd
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import harness
from polkit_update_test import contents, owners, snapshot  # beside this file

INSTALLER = "plomira-installer"
# The installer's exit status for a failure of each kind (10 + the kind's place in UpdateError).
STATUS = {"config": 14, "signature": 15, "io": 16, "archive": 17, "permission_denied": 18}
# Libraries of the desktop toolkit and the web engine, and what they bring along.
DESKTOP_LIBRARIES = ("libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libglib", "libgobject",
                     "libgio", "libsoup", "libcairo", "libpango", "libX11", "libwayland")


def bundle(variant):
    return os.path.join(harness.ARGS.build, "e2e", "update", variant, "Plomira.app")


def tool():
    return os.path.join(harness.ARGS.build, "plomira-release")


def request(signature, archive):
    """The installer's standard input: the header line, the signature text, the archive."""
    return b"plomira-install 1 %d %d\n" % (len(signature), len(archive)) + signature + archive


class InstallerTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the installer runs as root")
        self.work = tempfile.mkdtemp(prefix="plomira-installer-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)
        os.chmod(self.work, 0o755)
        # The installed 0.1.4 bundle, root's, in a folder only root may write.
        self.applications = os.path.join(self.work, "Applications")
        os.makedirs(self.applications)
        self.app = os.path.join(self.applications, "Plomira.app")
        shutil.copytree(bundle("old"), self.app, symlinks=True)
        os.chown(self.app, 0, 100)  # a group of its own, which the new bundle must get too
        self.installer = os.path.join(self.app, "Contents", "MacOS", INSTALLER)

    def release(self, source, version=None, key="minisign", loose=False, change=None, name=None):
        """(archive bytes, signature text): `source` packed by the release tool, its Info.plist
        stating `version` when given, signed with the test key `key`. `loose`: every entry made
        writable by everyone and packed by GNU tar, which keeps those modes. `change(copy, info)`
        may alter the copy and its Info.plist (a dict) before packing; `name` tells it apart."""
        name = name or f"{version or 'release'}-{key}{'-loose' if loose else ''}"
        copy = os.path.join(self.work, name, "Plomira.app")
        shutil.copytree(source, copy, symlinks=True)
        if version or change:
            plist = os.path.join(copy, "Contents", "Info.plist")
            with open(plist, "rb") as f:
                info = plistlib.load(f)
            if version:
                info["CFBundleShortVersionString"] = info["CFBundleVersion"] = version
            if change:
                change(copy, info)
            with open(plist, "wb") as f:
                plistlib.dump(info, f)
        archive = os.path.join(self.work, name + ".tar.gz")
        if loose:
            subprocess.run(["chmod", "-R", "go+w", copy], check=True)
            subprocess.run(["tar", "--sort=name", "-czf", archive, "-C", os.path.dirname(copy),
                            "Plomira.app"], check=True)
        else:
            subprocess.run([tool(), "pack", copy, "-o", archive], check=True)
        secret = os.path.join(harness.ARGS.pki, key + ".key")
        subprocess.run(["minisign", "-S", "-s", secret, "-m", archive, "-x", archive + ".minisig"],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True)
        with open(archive, "rb") as f, open(archive + ".minisig", "rb") as s:
            return f.read(), base64.b64encode(s.read())

    # What pkexec leaves of the environment, and more: none of it may count.
    def environment(self):
        return {"PATH": "/usr/bin:/bin", "TMPDIR": os.path.join(self.work, "nowhere"),
                "HOME": self.work, "LC_ALL": "C"}

    def run_installer(self, version, stdin, user=None, limits=(), without_sys_resource=False):
        """`limits`: prlimit options the installer starts under, as pkexec passes the caller's.
        `without_sys_resource`: root without the right to raise hard limits, as in a container
        that withholds it."""
        as_user = {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []} if user else {}
        command = ["prlimit", *limits, "--"] if limits else []
        if without_sys_resource:
            command = ["setpriv", "--inh-caps=-sys_resource", "--bounding-set=-sys_resource",
                       "--"] + command
        return subprocess.run(command + [self.installer, version], input=stdin,
                              capture_output=True, env=self.environment(), cwd="/", **as_user)

    def assert_unchanged(self, done, before, status):
        self.assertEqual(done.returncode, status, done.stderr)
        self.assertEqual(snapshot(self.app), before, "the bundle is as it was")
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"], "nothing beside it")

    def assert_installed(self, archive):
        """The bundle is the release `archive` holds, owned as the installed one was, and nothing
        else is beside it."""
        expected = os.path.join(self.work, "expected")
        shutil.rmtree(expected, True)
        os.makedirs(expected)
        subprocess.run(["tar", "-xzf", "-", "-C", expected], input=archive, check=True)
        self.assertEqual(contents(self.app), contents(os.path.join(expected, "Plomira.app")),
                         "the bundle is the signed release")
        self.assertEqual(owners(self.app), {(0, 100)})
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"])

    def test_installs_the_signed_newer_release_with_the_installed_owner(self):
        archive, signature = self.release(bundle("new"))
        done = self.run_installer("0.1.5", request(signature, archive))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_installed(archive)

    def test_installs_a_loosely_packed_release_writable_by_root_alone(self):
        archive, signature = self.release(bundle("new"), loose=True)
        listing = subprocess.run(["tar", "-tvzf", "-"], input=archive, capture_output=True,
                                 check=True).stdout.decode()
        self.assertIn("-rwxrwxrwx", listing, "the release states world-writable modes")
        done = self.run_installer("0.1.5", request(signature, archive))
        self.assertEqual(done.returncode, 0, done.stderr)
        for folder, names, files in os.walk(self.app):
            for path in [folder] + [os.path.join(folder, name) for name in files]:
                mode = os.lstat(path).st_mode
                if not stat.S_ISLNK(mode):
                    self.assertEqual(mode & 0o022, 0, f"{path}: {oct(mode)}")
        for name, mode in (("", 0o755), ("Contents/MacOS/" + INSTALLER, 0o755),
                           ("Contents/MacOS/plomira-planner", 0o755),
                           ("Contents/Info.plist", 0o644)):
            self.assertEqual(stat.S_IMODE(os.lstat(os.path.join(self.app, name)).st_mode), mode,
                             name)
        self.assertEqual(owners(self.app), {(0, 100)})
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"])

    def test_the_callers_resource_limits_do_not_hold_root(self):
        """pkexec passes the caller's limits on. Held, a file-size limit killed the installer
        half-way with SIGXFSZ and a memory limit aborted it in bad_alloc, both leaving root's
        folder beside the bundle. Root lifts them and installs. Where the system withholds the
        right to raise a hard limit (a container without CAP_SYS_RESOURCE, made here on any
        machine by dropping it), root still raises the soft limit to the hard one and installs,
        and under a hard limit too low it fails cleanly: the io status, the bundle as it was,
        nothing beside it."""
        can_raise = subprocess.run(["prlimit", "--fsize=4096", "--", "prlimit",
                                    "--fsize=unlimited", "--", "true"]).returncode == 0
        print("this machine lets root raise hard limits:", can_raise)
        archive, signature = self.release(bundle("new"))
        original = os.path.join(self.work, "original.app")
        shutil.copytree(self.app, original, symlinks=True)
        # The memory limit leaves room to load the libraries, not to hold the archive; the hard
        # limits above the soft ones leave room for the whole run.
        small_memory, room = 48 << 20, 4 << 30
        cases = [  # (limits, without CAP_SYS_RESOURCE, installs)
            (["--fsize=4096"], False, can_raise),
            (["--as=%d" % small_memory], False, can_raise),
            (["--fsize=4096:%d" % room], True, True),
            (["--as=%d:%d" % (small_memory, room)], True, True),
            (["--fsize=4096"], True, False),
            (["--as=%d" % small_memory], True, False),
        ]
        for limits, dropped, installs in cases:
            with self.subTest(" ".join(limits), without_sys_resource=dropped):
                shutil.rmtree(self.app)
                shutil.copytree(original, self.app, symlinks=True)
                os.chown(self.app, 0, 100)
                before = snapshot(self.app)
                done = self.run_installer("0.1.5", request(signature, archive), limits=limits,
                                          without_sys_resource=dropped)
                if installs:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assert_installed(archive)
                else:
                    self.assert_unchanged(done, before, STATUS["io"])

    def test_a_signal_while_unpacking_leaves_nothing_beside_the_bundle(self):
        """Ctrl-C (SIGINT) or SIGTERM while root unpacks: the run stops, root's folder goes, then
        the signal ends the installer; the bundle is as it was."""
        def filler(copy, info):
            # Room to arrive while root unpacks: 256 MiB that pack small.
            with open(os.path.join(copy, "Contents", "filler"), "wb") as f:
                f.truncate(256 << 20)
        archive, signature = self.release(bundle("new"), change=filler, name="large")
        for sent in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(sent).name):
                before = snapshot(self.app)
                with subprocess.Popen([self.installer, "0.1.5"], stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      env=self.environment(), cwd="/") as installer:
                    installer.stdin.write(request(signature, archive))
                    installer.stdin.close()
                    unpacking = False
                    while installer.poll() is None and not unpacking:
                        unpacking = any(n.startswith(".plomira_updated_app")
                                        for n in os.listdir(self.applications))
                        time.sleep(0.002)
                    self.assertTrue(unpacking, "the signal came while root unpacked")
                    installer.send_signal(sent)
                    stderr = installer.stderr.read()
                    installer.wait(60)
                self.assertEqual(installer.returncode, -sent, stderr)
                self.assertIn(b"stopped", stderr)
                self.assertEqual(snapshot(self.app), before, "the bundle is as it was")
                self.assertEqual(os.listdir(self.applications), ["Plomira.app"],
                                 "root's folder is gone")

    def test_refuses_what_it_cannot_verify_and_changes_nothing(self):
        good, good_signature = self.release(bundle("new"))
        _, other_signature = self.release(bundle("new"), key="other")
        older, older_signature = self.release(bundle("new"), version="0.1.3")
        truncated = good[: len(good) // 2]

        def another_program(copy, info):
            info["CFBundleIdentifier"] = "org.example.other"

        def renamed_without_installer(copy, info):
            macos = os.path.join(copy, "Contents", "MacOS")
            os.remove(os.path.join(macos, INSTALLER))
            os.rename(os.path.join(macos, info["CFBundleExecutable"]),
                      os.path.join(macos, "renamed"))
            info["CFBundleExecutable"] = "renamed"
        other = self.release(bundle("new"), change=another_program, name="other-program")
        renamed = self.release(bundle("new"), change=renamed_without_installer, name="renamed")
        cases = [
            ("signed by another key", "0.1.5", request(other_signature, good), "signature"),
            ("an older signed release", "0.1.3", request(older_signature, older), "archive"),
            ("an older release offered as newer", "0.1.5", request(older_signature, older),
             "archive"),
            ("the installed version again", "0.1.4", request(good_signature, good), "archive"),
            ("a truncated archive", "0.1.5", request(good_signature, truncated), "signature"),
            ("a truncated stream", "0.1.5", request(good_signature, good)[:-100], "archive"),
            ("more than the request", "0.1.5", request(good_signature, good) + b"x", "archive"),
            ("an empty stream", "0.1.5", b"", "archive"),
            ("another program signed with the key", "0.1.5", request(other[1], other[0]),
             "archive"),
            ("a release without its installer and started by another name", "0.1.5",
             request(renamed[1], renamed[0]), "archive"),
        ]
        for name, version, stdin, kind in cases:
            with self.subTest(name):
                before = snapshot(self.app)
                done = self.run_installer(version, stdin)
                self.assertEqual(done.returncode, STATUS[kind], done.stderr)
                self.assertTrue(done.stderr.startswith(b"plomira-installer: "), done.stderr)
                self.assertEqual(snapshot(self.app), before, "the bundle is as it was")
                self.assertEqual(os.listdir(self.applications), ["Plomira.app"],
                                 "nothing is left beside it")

    def test_refuses_to_run_as_anyone_but_root_or_from_another_path(self):
        archive, signature = self.release(bundle("new"))
        nobody = pwd.getpwnam("nobody")
        before = snapshot(self.app)
        done = self.run_installer("0.1.5", request(signature, archive), user=nobody)
        self.assertEqual(done.returncode, STATUS["permission_denied"], done.stderr)
        # A copy in a folder its user may write cannot install over anything.
        loose = os.path.join(self.work, "loose", "Plomira.app")
        shutil.copytree(self.app, loose, symlinks=True)
        os.chown(os.path.dirname(loose), nobody.pw_uid, nobody.pw_gid)
        done = subprocess.run([os.path.join(loose, "Contents", "MacOS", INSTALLER), "0.1.5"],
                              input=request(signature, archive), capture_output=True)
        self.assertEqual(done.returncode, STATUS["config"], done.stderr)
        self.assertIn(b"belongs to user", done.stderr)
        self.assertEqual(snapshot(self.app), before)
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"])

    def test_refuses_a_start_path_that_names_another_file(self):
        """The bundle is found from the path the installer was started by, so that path must name
        the very file that runs. Stopped right after its start (a tracer's stop), the path is
        made to name a copy on the same device before it looks: refused, nothing changes."""
        archive, signature = self.release(bundle("new"))
        libc = ctypes.CDLL(None, use_errno=True)
        trace_me, detach = 0, 17  # PTRACE_TRACEME, PTRACE_DETACH

        def traced():
            libc.ptrace(ctypes.c_long(trace_me), 0, None, None)
        installer = subprocess.Popen([self.installer, "0.1.5"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=self.environment(), cwd="/", preexec_fn=traced)
        _, status = os.waitpid(installer.pid, 0)
        self.assertTrue(os.WIFSTOPPED(status), status)  # stopped at its start, nothing run yet
        running = os.path.join(self.work, "running-installer")
        os.rename(self.installer, running)
        shutil.copy2(running, self.installer)
        self.assertEqual(os.stat(running).st_dev, os.stat(self.installer).st_dev)
        before = snapshot(self.app)
        self.assertEqual(libc.ptrace(ctypes.c_long(detach), installer.pid, None, None), 0)
        _, stderr = installer.communicate(request(signature, archive), timeout=60)
        self.assertEqual(installer.returncode, STATUS["config"], stderr)
        self.assertIn(b"was not started by its own path", stderr)
        self.assertEqual(snapshot(self.app), before, "the bundle is as it was")
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"])

    def test_loads_no_desktop_toolkit_and_no_web_engine(self):
        dynamic = subprocess.run(["readelf", "-d", self.installer], capture_output=True,
                                 text=True, check=True).stdout
        needed = [line.split("[")[1].rstrip("]") for line in dynamic.splitlines()
                  if "(NEEDED)" in line]
        self.assertIn("libsodium.so.23", needed, dynamic)
        closure = subprocess.run(["ldd", self.installer], capture_output=True, text=True,
                                 check=True).stdout
        for library in DESKTOP_LIBRARIES:
            self.assertNotIn(library, closure)
        # The program itself does load them: the check above looks at the right names.
        program = subprocess.run(["ldd", os.path.join(self.app, "Contents", "MacOS",
                                                      "plomira-planner")],
                                 capture_output=True, text=True, check=True).stdout
        self.assertIn("libgtk", program)
        self.assertIn("libwebkit", program)


if __name__ == "__main__":
    argv = harness.parse_args()
    unittest.main(argv=argv, verbosity=2)
