"""scripts/install and scripts/uninstall, per user and system-wide: the files are in place, the
launcher validates and names the installed executable, the installed program starts from it,
updates itself where it lies and relaunches; its window's class and icon are the launcher's; and
uninstall leaves the folders exactly as they were."""
import fcntl
import os
import pwd
import shutil
import stat
import subprocess

import harness
from update import update_test  # the installed bundle, the release site, the relaunch

IDENTIFIER = "localhost.planner"  # the update variants' origin is https://localhost:<port>
ICON_SIZES = (32, 128, 256)
SYSTEM_LOCK = "/tmp/plomira-system-install.lock"


def hold_system_lock(test):
    """Waits until no test of another checkout on this machine writes to /opt and /usr/share, and
    keeps them away until `test` ends."""
    lock = open(SYSTEM_LOCK, "w")
    test.addCleanup(lock.close)
    fcntl.flock(lock, fcntl.LOCK_EX)


def script(name):
    return os.path.join(harness.ARGS.source, "scripts", name)


def tree(root):
    """Every path below root (the folders a desktop reads)."""
    found = set()
    for folder, dirs, files in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, n), root) for n in dirs + files)
    return found


def launcher_entries(path):
    """The keys of a launcher's [Desktop Entry] group, string escapes undone."""
    entries, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                out, chars = "", iter(value)
                for c in chars:
                    if c == "\\":
                        c = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}[next(chars)]
                    out += c
                entries[key.strip()] = out
    return entries


def launcher_command(path):
    """The Exec line of a launcher as an argument list, read as a desktop reads it: arguments
    apart at spaces, in double quotes a backslash takes the next character as it is."""
    exec_line = launcher_entries(path)["Exec"]
    argv, current, quoted, chars = [], None, False, iter(exec_line)
    for c in chars:
        if quoted and c == "\\":
            current += next(chars)
        elif c == '"':
            quoted = not quoted
            current = current or ""
        elif c == " " and not quoted:
            if current is not None:
                argv.append(current)
            current = None
        else:
            current = (current or "") + c
    if current is not None:
        argv.append(current)
    return [a.replace("%%", "%") for a in argv], launcher_entries(path)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def argb_of(png):
    """The pixels of a PNG as _NET_WM_ICON holds them: one 0xAARRGGBB number per pixel."""
    rgba = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout
    return [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
            for i in range(0, len(rgba), 4)]


class InstallSession(update_test.UpdateSession):
    SCOPE = []  # extra arguments of both scripts

    def install(self, env):
        result = subprocess.run(["bash", script("install"), *self.SCOPE, "--bundle-from",
                                 os.path.abspath(os.path.dirname(update_test.bundle("old")))],
                                env=env, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def uninstall(self, env):
        result = subprocess.run(["bash", script("uninstall"), *self.SCOPE], env=env,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def check_installed(self, app_dir, applications, icons):
        """The bundle, launcher and icons are in place; the launcher validates and starts the
        installed executable. Returns the launcher's path."""
        bundle = os.path.join(app_dir, "Plomira.app")
        self.assertEqual(update_test.plist_version(bundle), "0.1.4")
        for size in ICON_SIZES:
            icon = os.path.join(icons, f"{size}x{size}", "apps", IDENTIFIER + ".png")
            self.assertEqual(png_size(icon), (size, size))
        launcher = os.path.join(applications, IDENTIFIER + ".desktop")
        self.check_launcher(launcher, bundle)
        return launcher

    def check_launcher(self, launcher, bundle):
        validation = subprocess.run(["desktop-file-validate", launcher], capture_output=True, text=True)
        self.assertEqual(validation.returncode, 0, validation.stdout + validation.stderr)
        argv, keyfile = launcher_command(launcher)
        self.assertEqual(argv, [os.path.join(bundle, "Contents", "MacOS", "plomira-planner")])
        self.assertTrue(os.access(argv[0], os.X_OK))
        self.assertEqual(keyfile["Icon"], IDENTIFIER)
        self.assertEqual(keyfile["StartupWMClass"], IDENTIFIER)

    def start_update_and_check_window(self, launcher, icons):
        """Starts the program by the launcher's command, lets it update itself and checks that the
        relaunched window belongs to the launcher: its class and its icons."""
        argv, _ = launcher_command(launcher)
        self.set_installed(os.path.dirname(os.path.dirname(os.path.dirname(argv[0]))))
        self.accept_and_relaunch()
        self.check_launcher(launcher, self.app)  # the launcher outlives the update
        window = self.window("Plomira")
        wm_class = self.display.run("xprop", "-id", window, "WM_CLASS").stdout
        self.assertEqual(wm_class.split("=", 1)[1].strip(), f'"{IDENTIFIER}", "{IDENTIFIER}"')
        numbers = self.display.run("xprop", "-len", "2000000", "-id", window, "-notype", "32c",
                                   "_NET_WM_ICON").stdout
        values = [int(v) for v in numbers.split("=", 1)[1].replace(",", " ").split()]
        images = {}
        while values:
            width, height = values[0], values[1]
            images[width] = values[2:2 + width * height]
            values = values[2 + width * height:]
        self.assertEqual(sorted(images), list(ICON_SIZES))
        for size in ICON_SIZES:
            icon = os.path.join(icons, f"{size}x{size}", "apps", IDENTIFIER + ".png")
            self.assertEqual(images[size], argb_of(icon), f"the {size} px window icon")
        self.kill_installed()


class PerUserInstallTest(InstallSession):
    def test_install_start_update_uninstall(self):
        # A home whose path needs quoting in the launcher.
        home = os.path.join(self.workdir, "home of $USER 'x'")
        os.makedirs(home)
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        before = tree(home)
        self.install(env)
        data = os.path.join(home, ".local", "share")
        icons = os.path.join(data, "icons", "hicolor")
        launcher = self.check_installed(os.path.join(data, "plomira"),
                                        os.path.join(data, "applications"), icons)
        self.assertFalse([p for p in tree(home) if "polkit" in p], "a user's copy asks no one")
        self.start_update_and_check_window(launcher, icons)
        self.uninstall(env)
        self.assertEqual(tree(home), before)


class SystemInstallTest(InstallSession):
    SCOPE = ["--system"]
    PLACES = ("/opt", "/usr/share/applications", "/usr/share/icons/hicolor",
              "/usr/share/polkit-1/actions")

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing for every user needs root")
        hold_system_lock(self)
        if os.path.exists("/opt/plomira"):
            self.skipTest("/opt/plomira exists: a real installation is not touched")
        super().setUp()

    def test_install_start_update_uninstall(self):
        env = dict(os.environ)
        before = {place: tree(place) for place in self.PLACES}
        self.addCleanup(self.uninstall, env)
        self.install(env)
        launcher = self.check_installed("/opt/plomira", "/usr/share/applications",
                                        "/usr/share/icons/hicolor")
        bundle = "/opt/plomira/Plomira.app"
        # The administrator's update prompt: the polkit action for the bundle's installer.
        with open(f"/usr/share/polkit-1/actions/{IDENTIFIER}.update.policy") as f:
            policy = f.read()
        self.assertIn(f'<action id="{IDENTIFIER}.update">', policy)
        self.assertIn(f">{bundle}/Contents/MacOS/plomira-installer</annotate>", policy)
        for folder, dirs, files in os.walk(bundle):
            for name in [folder] + [os.path.join(folder, n) for n in files]:
                info = os.lstat(name)
                self.assertEqual((info.st_uid, info.st_mode & 0o022), (0, 0), name)
        self.start_update_and_check_window(launcher, "/usr/share/icons/hicolor")
        self.uninstall(env)
        self.assertFalse(os.path.exists("/opt/plomira"))
        self.assertEqual({place: tree(place) for place in self.PLACES}, before)

    def test_installs_nothing_with_set_id_bits(self):
        """A bundle folder another user owns, holding a set-user-id program and set-group-id
        entries: installed by root, none keeps its bit (it would run as root) and all is root's."""
        env = dict(os.environ)
        source = os.path.join(self.workdir, "foreign", "Plomira.app")
        shutil.copytree(update_test.bundle("old"), source, symlinks=True)
        macos = os.path.join(source, "Contents", "MacOS")
        shutil.copy(os.path.join(macos, "plomira-planner"), os.path.join(macos, "helper"))
        os.makedirs(os.path.join(source, "Contents", "Shared"))
        nobody = pwd.getpwnam("nobody")
        subprocess.run(["chown", "-R", f"{nobody.pw_uid}:{nobody.pw_gid}",
                        os.path.dirname(source)], check=True)
        for path, mode in (("Contents/MacOS/helper", 0o6755), ("Contents/Shared", 0o2755),
                           ("Contents/MacOS/plomira-planner", 0o2755)):
            os.chmod(os.path.join(source, path), mode)
        self.addCleanup(self.uninstall, env)
        result = subprocess.run(["bash", script("install"), "--system", "--bundle-from",
                                 os.path.dirname(source)], env=env, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        bundle = "/opt/plomira/Plomira.app"
        for folder, dirs, files in os.walk(bundle):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                info = os.lstat(name)
                self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode) & 0o7022), (0, 0),
                                 f"{name}: {oct(info.st_mode)}")
        self.assertEqual(stat.S_IMODE(os.lstat(os.path.join(bundle, "Contents/MacOS/helper"))
                                      .st_mode), 0o755)
        self.assertEqual(sorted(os.listdir("/opt/plomira")), ["Plomira.app", "installed-files"])


if __name__ == "__main__":
    harness.main()
