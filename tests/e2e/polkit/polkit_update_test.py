"""The administrator path of the update for real: the installed bundle sits in a folder only root
may write, the program runs as an unprivileged user, and the swap goes through pkexec, which asks a
polkit daemon on a system message bus that this test hosts for its own duration. A rules file
answers for the test's user, once "yes" and once "no". Exits 77 (skipped) when the machine cannot
host a system bus."""
import contextlib
import hashlib
import os
import pwd
import shutil
import socket
import stat
import subprocess
import sys
import time
import unittest

import harness
from harness import wait_for
from update import update_test  # the release site, the installed bundle, the keyboard

SKIPPED = 77
USER = "plomira-e2e"
SYSTEM_BUS_SOCKET = "/run/dbus/system_bus_socket"
RULES_DIR = "/etc/polkit-1/rules.d"
RULES_FILE = os.path.join(RULES_DIR, "10-plomira-e2e.rules")
POLKITD = "/usr/lib/polkit-1/polkitd"
PKEXEC = "/usr/bin/pkexec"

# A bus for this test only: the system bus's type and socket, with everyone allowed everything.
BUS_CONFIG = f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <auth>EXTERNAL</auth>
  <listen>unix:path={SYSTEM_BUS_SOCKET}</listen>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
"""

# No authentication agent runs, so the rule must decide without asking anyone.
RULES = """polkit.addRule(function(action, subject) {
    if (action.id == "org.freedesktop.policykit.exec" && subject.user == "%s") {
        return polkit.Result.%s;
    }
});
"""


def why_no_system_bus():
    """The reason this machine cannot host the test's system bus, or None."""
    if os.geteuid() != 0:
        return "hosting a system message bus and polkitd needs root"
    for program in (POLKITD, PKEXEC, shutil.which("dbus-daemon")):
        if not program or not os.path.exists(program):
            return f"{program or 'dbus-daemon'} is missing (scripts/setup installs it)"
    if os.path.exists(SYSTEM_BUS_SOCKET):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(SYSTEM_BUS_SOCKET)
                return f"a system message bus already answers on {SYSTEM_BUS_SOCKET}"
            except OSError:
                pass  # left by a bus that is gone; ours takes its place
        os.unlink(SYSTEM_BUS_SOCKET)
    return None


def snapshot(root):
    """Every entry from `root` down with its kind, mode, owner, time and content: two equal
    snapshots mean a byte-for-byte unchanged tree."""
    def entry(path):
        info = os.lstat(path)
        content = None
        if stat.S_ISREG(info.st_mode):
            with open(path, "rb") as f:
                content = hashlib.sha256(f.read()).hexdigest()
        elif stat.S_ISLNK(info.st_mode):
            content = os.readlink(path)
        return (info.st_mode, info.st_uid, info.st_gid, info.st_mtime_ns, content)

    entries = {".": entry(root)}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            entries[os.path.relpath(path, root)] = entry(path)
    return entries


def owners(root):
    """The set of (uid, gid) of every entry under `root`, `root` included."""
    found = {(os.lstat(root).st_uid, os.lstat(root).st_gid)}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            info = os.lstat(os.path.join(folder, name))
            found.add((info.st_uid, info.st_gid))
    return found


def processes_of(uid):
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            with contextlib.suppress(OSError):
                if os.stat(f"/proc/{pid}").st_uid == uid:
                    found.append(int(pid))
    return found


def remove_user():
    """Ends what still runs as the test's user (the relaunched program, a session bus its toolkit
    started) and removes the user once nothing does."""
    with contextlib.suppress(KeyError):
        uid = pwd.getpwnam(USER).pw_uid
        for pid in processes_of(uid):
            with contextlib.suppress(OSError):
                os.kill(pid, 9)
        with contextlib.suppress(AssertionError):
            wait_for(lambda: not processes_of(uid), 15, "the user's processes to end")
    removed = subprocess.run(["userdel", USER], capture_output=True, text=True)
    if removed.returncode not in (0, 6):  # 6: no such user
        print(f"could not remove the user {USER}: {removed.stderr.strip()}", file=sys.stderr)


@contextlib.contextmanager
def test_user():
    """The unprivileged user the program runs as: made for the test (after removing one a killed
    run left) and removed after."""
    remove_user()
    subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--shell",
                    "/usr/sbin/nologin", USER], check=True, capture_output=True)
    try:
        yield pwd.getpwnam(USER)
    finally:
        remove_user()


class Daemon:
    """A background process whose output goes to a log file, stopped by `close`."""

    def __init__(self, command, log):
        self.log = log
        with open(log, "w") as out:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT)

    def wait_for_line(self, text, what, timeout=30.0):
        def seen():
            if self.process.poll() is not None:
                raise AssertionError(f"{what} ended early:\n{self.output()}")
            return text in self.output()
        wait_for(seen, timeout, what)

    def output(self):
        with open(self.log) as f:
            return f.read()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)


class PolkitUpdateTest(update_test.UpdateSession):
    """The update loop test's session (release site, installed bundle, keyboard) with the program
    run as the test's user."""
    user = None  # set by main()

    def setUp(self):
        super().setUp()
        os.chmod(self.workdir, 0o755)  # the program's user must reach its home and the bundle
        # The installed program sits in a folder that only root may write to.
        self.applications = os.path.dirname(self.app)
        # The user's own folders.
        self.runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(self.runtime)
        for folder in (self.home, os.path.join(self.home, "Downloads"), self.tmp, self.runtime):
            os.chmod(folder, 0o700)
            os.chown(folder, self.user.pw_uid, self.user.pw_gid)

    def authorise(self, answer):
        """Hosts the system bus and polkitd with a rules file that answers `answer` ("YES" or
        "NO") for the test's user to pkexec; all three go away when the test ends."""
        staged = os.path.join(os.path.dirname(RULES_DIR), ".10-plomira-e2e.rules")
        with open(staged, "w") as f:
            f.write(RULES % (USER, answer))
        os.chmod(staged, 0o644)
        os.rename(staged, RULES_FILE)  # whole, so polkitd never reads half a rule
        self.addCleanup(lambda: os.path.exists(RULES_FILE) and os.unlink(RULES_FILE))

        config = os.path.join(self.workdir, "system-bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG)
        bus = Daemon(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                      "--nosyslog", "--print-address"], os.path.join(self.workdir, "bus.log"))
        self.addCleanup(bus.close)
        bus.wait_for_line(SYSTEM_BUS_SOCKET, "the system message bus")

        polkitd = Daemon([POLKITD], os.path.join(self.workdir, "polkitd.log"))
        self.addCleanup(polkitd.close)
        polkitd.wait_for_line("Acquired the name org.freedesktop.PolicyKit1", "polkitd")
        self.polkitd = polkitd

    def start(self):
        user = self.user
        env = {"PATH": "/usr/bin:/bin", "USER": user.pw_name, "LOGNAME": user.pw_name,
               "SHELL": "/bin/sh", "TMPDIR": self.tmp, "XDG_RUNTIME_DIR": self.runtime}
        self.program = self.launch(self.executable, args=["--kept-argument"], env=env,
                                   inherit_env=False, user=user)
        return self.program

    def program_output(self):
        return "".join(self.program.output())

    def test_yes_installs_into_the_root_owned_folder_and_relaunches(self):
        self.authorise("YES")
        self.publish()
        self.serve()
        program = self.start()
        self.press(self.window(update_test.QUESTION), "Return")
        self.assertEqual(program.process.wait(120), 0, self.program_output())
        wait_for(lambda: "GET /report?version=0.1.5" in self.requests(), 90,
                 "the new version's page")
        self.assertEqual(update_test.plist_version(self.app), "0.1.5")
        self.assertEqual(owners(self.app), {(0, 0)}, "the new bundle keeps the old owner")
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"])
        relaunched = harness.pids_of(self.executable)
        self.assertEqual(len(relaunched), 1)
        with open(f"/proc/{relaunched[0]}/status") as f:
            uids = next(line for line in f if line.startswith("Uid:")).split()[1:]
        self.assertEqual(set(uids), {str(self.user.pw_uid)}, "the new version runs as the user")
        self.assertEqual(os.listdir(self.tmp), [], "no temporary directory is left")

    def test_no_shows_the_notice_and_changes_nothing(self):
        self.authorise("NO")
        self.publish()
        self.serve()
        before = snapshot(self.applications)
        program = self.start()
        self.press(self.window(update_test.QUESTION), "Return")
        self.press(self.window(update_test.FAILED), "Return")
        time.sleep(1)
        self.assertIsNone(program.process.poll(), "the old version keeps running")
        self.assertEqual(snapshot(self.applications), before, "the bundle is byte-for-byte unchanged")
        self.assertEqual(os.listdir(self.tmp), [], "no temporary directory is left")
        self.assertIn("GET /downloads/Plomira-0.1.5.tar.gz", self.requests())
        program.kill()
        self.assertEqual(self.program_output(), "", "nothing is printed on the program's streams")


def main():
    argv = harness.parse_args()
    reason = why_no_system_bus()
    if reason:
        print(f"SKIPPED: {reason}", flush=True)
        sys.exit(SKIPPED)
    with test_user() as user:
        PolkitUpdateTest.user = user
        program = unittest.main(argv=argv, verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
