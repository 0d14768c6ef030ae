"""The start-up update check in the real program: question, install, relaunch, refusals."""
import hashlib
import os
import shutil
import signal
import subprocess
import tempfile
import time

import harness
from harness import wait_for

QUESTION = "Plomira-update beschikbaar"
FAILED = "Plomira-update mislukt"
ARCHIVE = "downloads/Plomira-0.1.5.tar.gz"
IDENTIFIER = "localhost.planner"  # the update variants' origin is https://localhost:<port>
INSTALLATION = "8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0f"  # a known installation identifier


def port():
    """The origin port of the update variants (tests/e2e/update.cmake)."""
    return harness.port("update")


def bundle(variant):
    return os.path.join(harness.ARGS.build, "e2e", "update", variant, "Plomira.app")


def tool():
    return os.path.join(harness.ARGS.build, "plomira-release")


def plist_version(app):
    with open(os.path.join(app, "Contents", "Info.plist")) as f:
        text = f.read()
    return text.split("<key>CFBundleVersion</key>")[1].split("<string>")[1].split("</string>")[0]


class UpdateSession(harness.ProgramTest):
    """A private display, work folder and maker host with a signed 0.1.5 release; the installed
    0.1.4 bundle is a copy at self.app unless a test installs it elsewhere (set_installed)."""

    def setUp(self):
        super().setUp()
        # The installed program: a copy of the 0.1.4 bundle that may replace itself.
        self.app = os.path.join(self.workdir, "Applications", "Plomira.app")
        shutil.copytree(bundle("old"), self.app, symlinks=True)
        self.set_installed(self.app)
        self.addCleanup(self.kill_installed)
        self.tmp = os.path.join(self.workdir, "tmp")
        os.makedirs(self.tmp)
        self.site = os.path.join(self.workdir, "site")
        shutil.copytree(os.path.join(os.path.dirname(__file__), "site"), self.site)
        os.makedirs(os.path.join(self.site, "downloads", "updates"))

    def set_installed(self, app):
        self.app = app
        self.executable = os.path.join(app, "Contents", "MacOS", "plomira-planner")

    def publish(self, version="0.1.5", good_signature=True, rollout=None):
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
        share = [] if rollout is None else ["--rollout", str(rollout)]
        subprocess.run([tool(), "manifest", "--version", version, "--pub-date", "now",
                        "--platform", "linux-x86_64-app", f"https://localhost:{port()}/{ARCHIVE}",
                        archive + ".minisig", *share,
                        "-o", os.path.join(self.site, "downloads", "updates", "latest.json")],
                       check=True)

    def serve(self):
        self.host = harness.Host(port(), self.workdir, self.site, copy=False)
        self.addCleanup(self.host.close)

    def requests(self):
        return self.host.requests()

    def start(self, executable=None):
        self.program = self.launch(executable or self.executable, args=["--kept-argument"],
                                   env={"TMPDIR": self.tmp})
        return self.program

    def window(self, name, timeout=120.0):
        try:
            return self.display.window(name, timeout=timeout)
        except AssertionError as missing:
            status = self.program.process.poll()
            raise AssertionError(f"{missing} (the program started last: status {status}, "
                                 f"errors {self.program.output()[1][-2000:]!r})") from None

    def press(self, window, key):
        self.display.run("xdotool", "windowfocus", "--sync", window)
        self.display.run("xdotool", "key", "--clearmodifiers", key)

    def kill_installed(self):
        harness.kill_every(self.executable)

    def assert_no_program_output(self):
        for stream in self.program.output():
            ours = [line for line in stream.splitlines()
                    if "update" in line.lower() or "plomira" in line.lower()]
            self.assertEqual(ours, [])

    def accept_and_relaunch(self):
        self.publish()
        self.serve()
        program = self.start()
        self.press(self.window(QUESTION), "Return")
        self.assertEqual(program.process.wait(120), 0)
        wait_for(lambda: "GET /report?version=0.1.5" in self.requests(), 60, "the new version's page")
        self.assertEqual(plist_version(self.app), "0.1.5")
        relaunched = harness.pids_of(self.executable)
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
        self.assertIsNone(program.process.poll(), "the old version keeps running")
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertIn(f"GET /{ARCHIVE}", self.requests())
        self.assert_no_program_output()

    def test_later_leaves_the_bundle_unchanged(self):
        self.publish()
        self.serve()
        program = self.start()
        self.press(self.window(QUESTION), "Escape")
        wait_for(lambda: not self.display.windows(QUESTION), 10, "the question to go")
        time.sleep(1)
        self.assertIsNone(program.process.poll())
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        self.assert_no_program_output()

    def test_quit_while_the_question_is_up_installs_nothing(self):
        self.publish()
        self.serve()
        program = self.start()
        self.window(QUESTION)
        self.press(self.window("Plomira"), "ctrl+q")
        self.assertEqual(program.process.wait(30), 0)
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        self.assertEqual(harness.pids_of(self.executable), [])
        self.assert_no_program_output()

    def test_nothing_newer_asks_nothing(self):
        self.publish(version="0.1.4")
        self.serve()
        program = self.start()
        wait_for(lambda: "GET /downloads/updates/latest.json" in self.requests(), 60, "the feed request")
        time.sleep(2)
        self.assertEqual(self.display.windows(QUESTION), [])
        self.assertIsNone(program.process.poll())
        self.assert_no_program_output()

    def keep_installation_id(self, text):
        """Writes the rollout identifier file as an earlier run left it; returns its path."""
        path = os.path.join(self.home, ".local", "state", IDENTIFIER, "rollout-id")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o600)
        return path

    def test_a_rollout_asks_the_installations_below_its_share_only(self):
        # This installation's place for 0.1.5, worked out here as the maker's documentation says.
        digest = hashlib.sha256(f"{INSTALLATION}/0.1.5".encode()).digest()
        bucket = int.from_bytes(digest[:4], "big") % 100
        self.assertLess(bucket, 99)
        id_file = self.keep_installation_id(INSTALLATION + "\n")
        self.serve()
        for rollout, asked in ((bucket, False), (bucket + 1, True)):
            with self.subTest(rollout=rollout):
                self.publish(rollout=rollout)
                before = self.requests().count("GET /downloads/updates/latest.json")
                program = self.start()
                self.window("Plomira")
                wait_for(lambda: self.requests().count("GET /downloads/updates/latest.json") > before,
                         60, "the feed request")
                if asked:
                    self.press(self.window(QUESTION), "Escape")
                    wait_for(lambda: not self.display.windows(QUESTION), 10, "the question to go")
                else:
                    time.sleep(3)
                    self.assertEqual(self.display.windows(QUESTION), [])
                self.assertIsNone(program.process.poll(), "the program keeps running")
                self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
                program.process.terminate()
                self.assertEqual(program.process.wait(30), 0)
                self.assert_no_program_output()
                with open(id_file) as f:
                    self.assertEqual(f.read(), INSTALLATION + "\n", "the identifier is kept")
        # Never sent: no request carries it, in its address or its headers.
        self.assertNotIn(INSTALLATION, "\n".join(self.requests()))
        self.assertEqual(plist_version(self.app), "0.1.4")

    def test_a_missing_identifier_is_made_privately_and_a_halted_release_asks_nothing(self):
        self.publish(rollout=0)
        self.serve()
        program = self.start()
        self.window("Plomira")
        wait_for(lambda: "GET /downloads/updates/latest.json" in self.requests(), 60, "the feed request")
        time.sleep(3)
        self.assertEqual(self.display.windows(QUESTION), [])
        program.process.terminate()
        self.assertEqual(program.process.wait(30), 0)
        # Halted: nobody is asked, so no identifier was needed.
        id_file = os.path.join(self.home, ".local", "state", IDENTIFIER, "rollout-id")
        self.assertFalse(os.path.exists(id_file))
        # Half the installations: now this one needs its identifier, made 0600 on first need.
        self.publish(rollout=50)
        program = self.start()
        self.window("Plomira")
        wait_for(lambda: os.path.exists(id_file), 60, "the identifier file")
        with open(id_file) as f:
            text = f.read()
        self.assertRegex(text, r"^[0-9a-f]{32}\n$")
        self.assertEqual(os.stat(id_file).st_mode & 0o7777, 0o600)
        self.assertNotIn(text.strip(), "\n".join(self.requests()))
        program.process.terminate()
        program.process.wait(30)
        for stream in program.output():
            self.assertNotIn(text.strip(), stream)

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
        self.assertIsNone(program.process.poll(), "the program keeps running")
        self.assertEqual(self.display.windows(QUESTION), [])
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        program.process.terminate()
        self.assertEqual(program.process.wait(30), 0)
        self.assert_no_program_output()

    def test_a_system_terminate_runs_the_exit_step_and_ends_with_status_zero(self):
        offline = os.path.join(self.workdir, "Offline", "Plomira.app")
        shutil.copytree(bundle("offline"), offline, symlinks=True)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                program = self.start(os.path.join(offline, "Contents", "MacOS", "plomira-planner"))
                self.window("Plomira")
                program.process.send_signal(sig)
                self.assertEqual(program.process.wait(30), 0)
                self.assert_no_program_output()

    def test_a_system_terminate_while_the_question_is_up_installs_nothing(self):
        self.publish()
        self.serve()
        program = self.start()
        self.window(QUESTION)
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.process.wait(30), 0)
        self.assertEqual(plist_version(self.app), "0.1.4")
        self.assertNotIn(f"GET /{ARCHIVE}", self.requests())
        self.assertEqual(harness.pids_of(self.executable), [])
        self.assert_no_program_output()

    def test_an_unreachable_feed_opens_the_window_and_asks_nothing(self):
        offline = os.path.join(self.workdir, "Offline", "Plomira.app")
        shutil.copytree(bundle("offline"), offline, symlinks=True)
        program = self.start(os.path.join(offline, "Contents", "MacOS", "plomira-planner"))
        self.window("Plomira")
        time.sleep(3)
        self.assertEqual(self.display.windows(QUESTION), [])
        self.assertIsNone(program.process.poll())
        program.kill()
        self.assert_no_program_output()


if __name__ == "__main__":
    harness.main()
