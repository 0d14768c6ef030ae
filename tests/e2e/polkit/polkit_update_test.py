"""The administrator path of the update for real: the installed bundle sits in a folder only root
may write, the program runs as an unprivileged user, and pkexec runs the bundle's own installer as
root after asking a polkit daemon on a system message bus that this test hosts for its own
duration. A rules file answers for the test's user, "yes" or "no", at once or after a process of
the user has rewritten everything the user owns while the prompt was pending. Exits 77 (skipped)
when the machine cannot host a system bus."""
import contextlib
import hashlib
import os
import pwd
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import wait_for
from install.desktop_install_test import hold_system_lock  # /usr/share and /etc are shared
from update import update_test  # the release site, the installed bundle, the keyboard

SKIPPED = 77
USER = "plomira-e2e"
SYSTEM_BUS_SOCKET = "/run/dbus/system_bus_socket"
RULES_DIR = "/etc/polkit-1/rules.d"
RULES_FILE = os.path.join(RULES_DIR, "10-plomira-e2e.rules")
POLKITD = "/usr/lib/polkit-1/polkitd"
PKEXEC = "/usr/bin/pkexec"
ACTIONS_DIR = "/usr/share/polkit-1/actions"
# The update variants' identifier (from their origin, https://localhost:...) and so their action.
IDENTIFIER = "localhost.planner"
ACTION = IDENTIFIER + ".update"
ACTION_FILE = os.path.join(ACTIONS_DIR, "plomira-e2e.update.policy")
PROMPT = "Plomira wil een update installeren"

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

# No authentication agent runs, so the rule must decide without asking anyone. It notes in polkitd's
# log what it was asked, and may first hold the answer back (HOLD) the way a prompt the user has
# not answered yet does.
RULES = """polkit.addRule(function(action, subject) {
    if ((action.id == "org.freedesktop.policykit.exec" || action.id == "%(action)s") &&
        subject.user == "%(user)s") {
        polkit.log("plomira-e2e asked: " + action.id + " " + action.lookup("program"));
        %(hold)s
        return polkit.Result.%(answer)s;
    }
});
"""
# Holds the answer until the test says GO (polkitd's own limit for a spawned program is 10 s):
# meanwhile the prompt is pending and PENDING says so.
HOLD = """polkit.spawn(["/bin/sh", "-c", "touch %(pending)s; i=0; """ \
    """while [ ! -e %(go)s ] && [ $i -lt 90 ]; do sleep 0.1; i=$((i+1)); done"]);"""

# What a process of the user does while the prompt is pending, for SECONDS: every file the user owns
# under its TMPDIR and home gets other bytes, every folder is moved away and replaced by a symbolic
# link into the folder of the installed bundle, and folders named like an installation's temporary
# ones are planted, holding a bundle of the attacker's. It prints how much it changed.
ATTACKER = r"""
import os, sys, time
roots, target, seconds = sys.argv[1:3], sys.argv[3], float(sys.argv[4])
uid = os.getuid()
changed = 0
planted = 0
deadline = time.monotonic() + seconds
while time.monotonic() < deadline:
    for root in roots:
        for name in ("plomira_updated_appAAAAAA", "plomira_current_appAAAAAA"):
            fake = os.path.join(root, name, "current_app", "Contents", "MacOS")
            try:
                os.makedirs(fake, exist_ok=True)
                with open(os.path.join(fake, "plomira-planner"), "w") as f:
                    f.write("#!/bin/sh\necho planted\n")
                planted += 1
            except OSError:
                pass
        for folder, dirs, files in os.walk(root, topdown=False):
            for name in files:
                path = os.path.join(folder, name)
                try:
                    if os.lstat(path).st_uid == uid and not os.path.islink(path):
                        with open(path, "wb") as f:
                            f.write(b"planted")
                        changed += 1
                except OSError:
                    pass
            for name in dirs:
                path = os.path.join(folder, name)
                try:
                    if os.lstat(path).st_uid == uid and not os.path.islink(path):
                        os.rename(path, path + ".moved%d" % changed)
                        os.symlink(target, path)
                        changed += 1
                except OSError:
                    pass
print(changed, planted)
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


def contents(root):
    """Every entry under `root` (not `root` itself) with its kind, mode and content: what a release
    is made of, without the owners and times an installation sets."""
    return {path: (mode, content) for path, (mode, _, _, _, content) in snapshot(root).items()
            if path != "."}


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


class PolkitSession(update_test.UpdateSession):
    """The update loop test's session (release site, installed bundle, keyboard) with the program
    run as the test's user."""
    user = None  # set by main()
    system_locked = False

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
        self.installer = os.path.join(self.app, "Contents", "MacOS", "plomira-installer")

    def authorise(self, answer, action_file=True, hold=False):
        """Hosts the system bus and polkitd with a rules file that answers `answer` ("YES" or
        "NO") for the test's user to pkexec, after the test's GO when `hold`; with `action_file`
        the update's polkit action is installed for the bundle's installer first. All of it goes
        away when the test ends."""
        self.hold_system_lock()
        # A folder where polkitd's own user and the test meet.
        self.handshake = tempfile.mkdtemp(prefix="plomira-polkit-")
        os.chmod(self.handshake, 0o777)
        self.addCleanup(shutil.rmtree, self.handshake, True)
        self.pending = os.path.join(self.handshake, "PENDING")
        self.go = os.path.join(self.handshake, "GO")
        if action_file:
            self.install_action()
        rules = RULES % {
            "action": ACTION, "user": USER, "answer": answer,
            "hold": HOLD % {"pending": self.pending, "go": self.go} if hold else ""}
        staged = os.path.join(os.path.dirname(RULES_DIR), ".10-plomira-e2e.rules")
        with open(staged, "w") as f:
            f.write(rules)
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

    def hold_system_lock(self):
        """The machine-wide lock, taken once per test (a second take would wait for the first)."""
        if not self.system_locked:
            hold_system_lock(self)
            self.system_locked = True

    def install_action(self):
        """The update's polkit action, from the repository's template, naming the installed
        bundle's installer."""
        with open(os.path.join(harness.ARGS.source, "resources", "polkit",
                               "update.policy.in")) as f:
            text = f.read()
        text = text.replace("@IDENTIFIER@", IDENTIFIER).replace("@INSTALLER_PATH@", self.installer)
        with open(ACTION_FILE, "w") as f:
            f.write(text)
        self.addCleanup(lambda: os.path.exists(ACTION_FILE) and os.unlink(ACTION_FILE))

    def asked(self):
        """What the rule was asked, from polkitd's log: (action id, program) pairs."""
        return [tuple(line.split("plomira-e2e asked: ")[1].split(" ", 1))
                for line in self.polkitd.output().splitlines() if "plomira-e2e asked: " in line]

    def release_contents(self):
        """The published release, unpacked by GNU tar."""
        unpacked = os.path.join(self.workdir, "expected")
        os.makedirs(unpacked)
        subprocess.run(["tar", "-xzf", os.path.join(self.site, update_test.ARCHIVE), "-C",
                        unpacked], check=True)
        return contents(os.path.join(unpacked, "Plomira.app"))

    def start(self):
        user = self.user
        env = {"PATH": "/usr/bin:/bin", "USER": user.pw_name, "LOGNAME": user.pw_name,
               "SHELL": "/bin/sh", "TMPDIR": self.tmp, "XDG_RUNTIME_DIR": self.runtime}
        self.program = self.launch(self.executable, args=["--kept-argument"], env=env,
                                   inherit_env=False, user=user)
        return self.program

    def program_output(self):
        return "".join(self.program.output())


class PolkitUpdateTest(PolkitSession):

    def test_yes_installs_into_the_root_owned_folder_and_relaunches(self):
        # Without the update's action file pkexec's generic action asks, and it works all the same.
        self.authorise("YES", action_file=False)
        self.publish()
        self.serve()
        program = self.start()
        self.press(self.window(update_test.QUESTION), "Return")
        answered = time.monotonic()
        self.assertEqual(program.process.wait(120), 0, self.program_output())
        wait_for(lambda: "GET /report?version=0.1.5" in self.requests(), 90,
                 "the new version's page")
        # Beside the package path's figure (package_update_test.py).
        print(f"archive path: answer to the new version's page {time.monotonic() - answered:.1f} s",
              flush=True)
        self.assertEqual(self.asked(), [("org.freedesktop.policykit.exec", self.installer)])
        self.assertEqual(contents(self.app), self.release_contents())
        self.assertEqual(update_test.plist_version(self.app), "0.1.5")
        self.assertEqual(owners(self.app), {(0, 0)}, "the new bundle keeps the old owner")
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"])
        relaunched = harness.pids_of(self.executable)
        self.assertEqual(len(relaunched), 1)
        with open(f"/proc/{relaunched[0]}/status") as f:
            uids = next(line for line in f if line.startswith("Uid:")).split()[1:]
        self.assertEqual(set(uids), {str(self.user.pw_uid)}, "the new version runs as the user")
        self.assertEqual(os.listdir(self.tmp), [], "no temporary directory is left")

    def test_the_prompt_names_the_update_and_a_pending_prompt_gives_the_user_nothing_to_change(self):
        """While the prompt is pending, a process of the user rewrites all it owns under its TMPDIR
        and home and replaces its folders with links into the bundle's folder; after "yes" the
        installed bundle is byte for byte the signed release, owned as before."""
        self.authorise("YES", hold=True)
        described = subprocess.run(["pkaction", "--action-id", ACTION, "--verbose"],
                                   capture_output=True, text=True)
        self.assertIn(PROMPT, described.stdout, described.stderr)
        self.publish()
        self.serve()
        expected = self.release_contents()
        program = self.start()
        self.press(self.window(update_test.QUESTION), "Return")
        wait_for(lambda: os.path.exists(self.pending), 120, "the pending prompt")
        attacker = subprocess.run(
            ["/usr/bin/python3", "-c", ATTACKER, self.tmp, self.home, self.applications, "4"],
            user=self.user.pw_uid, group=self.user.pw_gid, extra_groups=[], capture_output=True,
            text=True, env={"PATH": "/usr/bin:/bin"}, cwd="/", timeout=60)
        with open(self.go, "w"):
            pass
        self.assertEqual(attacker.returncode, 0, attacker.stderr)
        changed, planted = map(int, attacker.stdout.split())
        print(f"while the prompt was pending the user changed {changed} files and folders and "
              f"planted {planted} folders", flush=True)
        self.assertGreater(changed, 0, "the user had files and folders of its own to change")
        self.assertGreater(planted, 0)
        self.assertEqual(program.process.wait(120), 0, self.program_output())
        self.assertEqual(self.asked(), [(ACTION, self.installer)])
        self.assertEqual(contents(self.app), expected, "the bundle is the signed release")
        self.assertEqual(owners(self.app), {(0, 0)}, "owned as before")
        self.assertEqual(os.listdir(self.applications), ["Plomira.app"])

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
        PolkitSession.user = user
        program = unittest.main(argv=argv, verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
