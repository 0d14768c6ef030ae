"""The start-up update check in the real program: question, install, relaunch, refusals."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import Display, wait_for

PORT = 18471
QUESTION = "Plomira-update beschikbaar"
FAILED = "Plomira-update mislukt"
ARCHIVE = "downloads/Plomira-0.1.5.tar.gz"


def bundle(variant):
    return os.path.join(harness.ARGS.build, "e2e", "update", variant, "Plomira.app")


def tool():
    return os.path.join(harness.ARGS.build, "plomira-release")


def plist_version(app):
    with open(os.path.join(app, "Contents", "Info.plist")) as f:
        text = f.read()
    return text.split("<key>CFBundleVersion</key>")[1].split("<string>")[1].split("</string>")[0]


def pids_of(executable):
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink(f"/proc/{pid}/exe") == executable:
                    found.append(int(pid))
            except OSError:
                pass
    return found


class UpdateSession(unittest.TestCase):
    """A private display, work folder and maker host with a signed 0.1.5 release; the installed
    0.1.4 bundle is a copy at self.app unless a test installs it elsewhere (set_installed)."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="plomira-update-e2e-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.display = Display()
        self.addCleanup(self.display.close)
        # The installed program: a copy of the 0.1.4 bundle that may replace itself.
        self.app = os.path.join(self.workdir, "Applications", "Plomira.app")
        shutil.copytree(bundle("old"), self.app, symlinks=True)
        self.set_installed(self.app)
        self.addCleanup(self.kill_installed)
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(self.home)
        self.tmp = os.path.join(self.workdir, "tmp")
        os.makedirs(self.tmp)
        self.site = os.path.join(self.workdir, "site")
        shutil.copytree(os.path.join(os.path.dirname(__file__), "site"), self.site)
        os.makedirs(os.path.join(self.site, "downloads", "updates"))
        self.log = os.path.join(self.workdir, "requests.log")
        open(self.log, "w").close()

    def set_installed(self, app):
        self.app = app
        self.executable = os.path.join(app, "Contents", "MacOS", "plomira-planner")

    def publish(self, version="0.1.5", good_signature=True):
        archive = os.path.join(self.site, ARCHIVE)
        subprocess.run([tool(), "pack", bundle("new"), "-o", archive], check=True)
        signed = archive
        if not good_signature:  # a valid signature, but of other bytes
            signed = os.path.join(self.workdir, "other.bin")
            with open(signed, "wb") as f:
                f.write(b"not the release")
        key = os.path.join(harness.ARGS.pki, "minisign.key")
        subprocess.run(["minisign", "-S", "-s", key, "-m", signed, "-x", archive + ".minisig"],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True)
        subprocess.run([tool(), "manifest", "--version", version, "--pub-date", "now",
                        "--platform", "linux-x86_64-app", f"https://localhost:{PORT}/{ARCHIVE}",
                        archive + ".minisig",
                        "-o", os.path.join(self.site, "downloads", "updates", "latest.json")],
                       check=True)

    def serve(self):
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(harness.ARGS.source, "demo", "server.py"), "--root", self.site,
             "--cert", os.path.join(harness.ARGS.pki, "server.pem"),
             "--key", os.path.join(harness.ARGS.pki, "server.key"),
             "--port", str(PORT), "--log", self.log], stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.server.wait, 10)
        self.addCleanup(self.server.terminate)
        self.assertTrue(self.server.stdout.readline().startswith("port"))

    def requests(self):
        with open(self.log) as f:
            return [line.strip() for line in f]

    def start(self, executable=None, extra_env=None):
        env = dict(os.environ, DISPLAY=self.display.name, HOME=self.home, TMPDIR=self.tmp,
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"), **(extra_env or {}))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.out = open(os.path.join(self.workdir, "stdout"), "w+")
        self.err = open(os.path.join(self.workdir, "stderr"), "w+")
        self.addCleanup(self.out.close)
        self.addCleanup(self.err.close)
        self.program = subprocess.Popen([executable or self.executable, "--kept-argument"], env=env,
                                        stdout=self.out, stderr=self.err, cwd=self.workdir)
        return self.program

    def window(self, name, timeout=120.0):
        def find():
            ids = self.display.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout.split()
            return ids[0] if ids else None
        return wait_for(find, timeout, f"a window named {name!r}")

    def press(self, window, key):
        self.display.run("xdotool", "windowfocus", "--sync", window)
        self.display.run("xdotool", "key", "--clearmodifiers", key)

    def kill_installed(self):
        for pid in pids_of(self.executable):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def assert_no_program_output(self):
        for stream in (self.out, self.err):
            stream.seek(0)
            ours = [line for line in stream if "update" in line.lower() or "plomira" in line.lower()]
            self.assertEqual(ours, [])

    def accept_and_relaunch(self, extra_env=None):
        self.publish()
        self.serve()
        program = self.start(extra_env=extra_env)
        self.press(self.window(QUESTION), "Return")
        self.assertEqual(program.wait(120), 0)
        wait_for(lambda: "GET /report?version=0.1.5" in self.requests(), 60, "the new version's page")
        self.assertEqual(plist_version(self.app), "0.1.5")
        relaunched = pids_of(self.executable)
        self.assertEqual(len(relaunched), 1)
        with open(f"/proc/{relaunched[0]}/cmdline", "rb") as f:
            self.assertEqual(f.read().split(b"\0")[1:-1], [b"--kept-argument"])
        self.assertEqual(os.listdir(self.tmp), [], "no temporary directory is left")
        self.assert_no_program_output()
        return relaunched[0]


class UpdateLoopTest(UpdateSession):
    def test_accepting_installs_and_relaunches_into_the_new_version(self):
        self.accept_and_relaunch()

    def test_with_tmpdir_on_another_file_system_it_still_installs_and_relaunches(self):
        # A tmpfs /tmp: the temporary directories go beside the bundle, and leave nothing there.
        self.tmp = tempfile.mkdtemp(prefix="plomira-update-e2e-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.assertNotEqual(os.stat(self.tmp).st_dev, os.stat(self.app).st_dev)
        self.accept_and_relaunch()
        self.assertEqual(os.listdir(os.path.dirname(self.app)), ["Plomira.app"])

    def test_a_bad_signature_shows_the_failure_and_keeps_the_old_version(self):
        self.publish(good_signature=False)
        self.serve()
        program = self.start()
        self.press(self.window(QUESTION), "Return")
        self.press(self.window(FAILED), "Return")
        time.sleep(1)
        self.assertIsNone(program.poll(), "the old version keeps running")
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertIn(f"GET /{ARCHIVE}", self.requests())
        self.assert_no_program_output()

    def test_later_leaves_the_bundle_unchanged(self):
        self.publish()
        self.serve()
        program = self.start()
        self.press(self.window(QUESTION), "Escape")
        wait_for(lambda: not self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                              f"^{QUESTION}$").stdout.strip(), 10, "the question to go")
        time.sleep(1)
        self.assertIsNone(program.poll())
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        self.assert_no_program_output()

    def test_quit_while_the_question_is_up_installs_nothing(self):
        self.publish()
        self.serve()
        program = self.start()
        self.window(QUESTION)
        self.press(self.window("Plomira"), "ctrl+q")
        self.assertEqual(program.wait(30), 0)
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        self.assertEqual(pids_of(self.executable), [])
        self.assert_no_program_output()

    def test_nothing_newer_asks_nothing(self):
        self.publish(version="0.1.4")
        self.serve()
        program = self.start()
        wait_for(lambda: "GET /downloads/updates/latest.json" in self.requests(), 60, "the feed request")
        time.sleep(2)
        self.assertEqual(self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                          f"^{QUESTION}$").stdout.strip(), "")
        self.assertIsNone(program.poll())
        self.assert_no_program_output()

    def test_a_number_out_of_range_in_the_feed_asks_nothing_and_keeps_running(self):
        self.publish()
        feed = os.path.join(self.site, "downloads", "updates", "latest.json")
        with open(feed) as f:
            text = f.read()
        with open(feed, "w") as f:
            f.write(text.replace("{", '{"ignored": 1e400, ', 1))
        self.serve()
        program = self.start()
        self.window("Plomira")
        wait_for(lambda: "GET /downloads/updates/latest.json" in self.requests(), 60, "the feed request")
        time.sleep(3)
        self.assertIsNone(program.poll(), "the program keeps running")
        self.assertEqual(self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                          f"^{QUESTION}$").stdout.strip(), "")
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        program.terminate()
        self.assertEqual(program.wait(30), 0)
        self.assert_no_program_output()

    def test_a_system_terminate_runs_the_exit_step_and_ends_with_status_zero(self):
        offline = os.path.join(self.workdir, "Offline", "Plomira.app")
        shutil.copytree(bundle("offline"), offline, symlinks=True)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                program = self.start(os.path.join(offline, "Contents", "MacOS", "plomira-planner"))
                self.window("Plomira")
                program.send_signal(sig)
                self.assertEqual(program.wait(30), 0)
                self.assert_no_program_output()

    def test_a_system_terminate_while_the_question_is_up_installs_nothing(self):
        self.publish()
        self.serve()
        program = self.start()
        self.window(QUESTION)
        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(30), 0)
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        self.assertEqual(pids_of(self.executable), [])
        self.assert_no_program_output()

    def test_an_unreachable_feed_opens_the_window_and_asks_nothing(self):
        offline = os.path.join(self.workdir, "Offline", "Plomira.app")
        shutil.copytree(bundle("offline"), offline, symlinks=True)
        program = self.start(os.path.join(offline, "Contents", "MacOS", "plomira-planner"))
        self.window("Plomira")
        time.sleep(3)
        self.assertEqual(self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                          f"^{QUESTION}$").stdout.strip(), "")
        self.assertIsNone(program.poll())
        program.kill()
        self.assert_no_program_output()


if __name__ == "__main__":
    unittest.main(argv=harness.parse_args(), verbosity=2)
