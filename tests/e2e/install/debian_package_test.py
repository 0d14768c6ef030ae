"""The Debian package a person installs Plomira with: made by `plomira-release deb` from the test
build's bundle, lintian finds no error, apt installs it, the launcher and the software-centre
metadata validate, the program starts from the launcher's command and shows its window; a newer
package over a self-updated bundle leaves exactly its own files (never writing through a link the
update left), and purging leaves nothing of the package anywhere. Runs as root (it installs into
/opt and /usr/share) and purges the package whatever happens."""
import hashlib
import os
import re
import shutil
import subprocess
import time

import harness
from install.desktop_install_test import hold_system_lock, launcher_command, tree

PACKAGE = "plomira-planner"
APP_DIR = "/opt/plomira"
BUNDLE = APP_DIR + "/Plomira.app"
ICON_CACHE = "/usr/share/icons/hicolor/icon-theme.cache"
PLACES = ("/opt", "/usr/share/applications", "/usr/share/icons/hicolor", "/usr/share/metainfo",
          "/usr/share/polkit-1/actions", "/usr/share/doc", "/usr/share/lintian/overrides")


def run(*command, check=True, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} ended with {result.returncode}:\n"
                             f"{result.stdout}{result.stderr}")
    return result


def dpkg(*command, check=True, env=None):
    """A package command that waits while another one (apt on this machine) holds dpkg's lock."""
    deadline = time.monotonic() + 300
    while True:
        result = run(*command, check=False, env=env)
        if result.returncode == 0 or "lock" not in result.stderr or time.monotonic() > deadline:
            break
        time.sleep(2)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} ended with {result.returncode}:\n"
                             f"{result.stdout}{result.stderr}")
    return result


def in_icon_cache(name):
    """Whether the desktop's icon cache, where there is one, knows the icon `name`."""
    with open(ICON_CACHE, "rb") as f:
        return name.encode() in f.read()


def package_installed():
    status = run("dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE, check=False)
    return status.returncode == 0 and status.stdout.strip() not in ("", "un")


def digest_tree(root):
    """Every path below root with its contents' digest (links and folders by what they are)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                found[path] = "link:" + os.readlink(path)
            elif os.path.isdir(path):
                found[path] = "dir"
            else:
                with open(path, "rb") as f:
                    found[path] = hashlib.sha256(f.read()).hexdigest()
    return found


class DebianPackageTest(harness.ProgramTest):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        hold_system_lock(self)
        if os.path.lexists(APP_DIR) or package_installed():
            self.skipTest(f"{APP_DIR} or the package is there: a real installation is not touched")
        super().setUp()
        # Whatever happens, the machine's package state ends as it began.
        self.addCleanup(lambda: dpkg("dpkg", "--purge", PACKAGE, check=False))
        self.tool = os.path.join(harness.ARGS.build, "plomira-release")
        self.arch = run("dpkg", "--print-architecture").stdout.strip()

    def make_package(self, bundle, name):
        out = os.path.join(self.workdir, name)
        made = run(self.tool, "deb", bundle, "-o", out, "--pub-date", "2026-12-17T10:00:00Z")
        deb = made.stdout.strip()
        self.assertEqual(os.path.dirname(deb), out)
        self.assertTrue(os.path.isfile(deb), made.stdout + made.stderr)
        return deb

    def bundle_at(self, version):
        """A copy of the test build's bundle stating `version`."""
        copy = os.path.join(self.workdir, "bundles", version, "Plomira.app")
        shutil.copytree(os.path.join(harness.ARGS.build, "Plomira.app"), copy, symlinks=True)
        plist = os.path.join(copy, "Contents", "Info.plist")
        with open(plist) as f:
            text = f.read()
        text = re.sub(r"(<key>CFBundle(Short)?Version(String)?</key>\s*<string>)[^<]*",
                      lambda m: m.group(1) + version, text)
        with open(plist, "w") as f:
            f.write(text)
        return copy

    def identifier(self):
        with open(os.path.join(BUNDLE, "Contents", "Info.plist")) as f:
            return f.read().split("<key>CFBundleIdentifier</key>")[1].split("<string>")[1].split(
                "</string>")[0]

    def package_paths(self):
        return [line for line in run("dpkg-query", "-L", PACKAGE).stdout.splitlines()
                if line.startswith("/")]

    def check_exactly_the_package(self):
        """The bundle folder holds the package's files and nothing else, each as packaged."""
        self.assertEqual(run("dpkg", "--verify", PACKAGE, check=False).stdout, "")
        owned = {p for p in self.package_paths() if p.startswith(BUNDLE + "/")}
        self.assertEqual(set(digest_tree(BUNDLE)), owned)
        self.assertEqual(os.listdir(APP_DIR), ["Plomira.app"])

    def self_update(self, outside):
        """What an update of the program may leave: a changed and an added file, an added folder,
        an owned folder turned into a link (to `outside`), the hidden folders of an interrupted
        update, and the privileged installer's root-owned staging folder."""
        contents = os.path.join(BUNDLE, "Contents")
        with open(os.path.join(contents, "Info.plist"), "a") as f:
            f.write("<!-- changed by an update -->\n")
        os.makedirs(os.path.join(contents, "Resources", "site"))
        with open(os.path.join(contents, "Resources", "site", "offline.html"), "w") as f:
            f.write("added by an update\n")
        shutil.copytree(os.path.join(contents, "MacOS"), outside)
        shutil.rmtree(os.path.join(contents, "MacOS"))
        os.symlink(outside, os.path.join(contents, "MacOS"))
        for leftover in (".plomira_updated_appAb12Cd", ".plomira_current_appEf34Gh",
                         ".plomira_staging_Ij56Kl"):
            os.makedirs(os.path.join(APP_DIR, leftover, "Contents"))
            with open(os.path.join(APP_DIR, leftover, "Contents", "Info.plist"), "w") as f:
                f.write("half an update\n")
        os.chmod(os.path.join(APP_DIR, ".plomira_staging_Ij56Kl"), 0o700)

    def test_install_start_upgrade_over_a_self_update_and_purge(self):
        before = {place: tree(place) for place in PLACES}
        old_deb = self.make_package(os.path.join(harness.ARGS.build, "Plomira.app"), "old")
        new_deb = self.make_package(self.bundle_at("0.1.5-beta.1+2"), "new")
        self.assertEqual(os.path.basename(old_deb), f"{PACKAGE}_0.1.4_{self.arch}.deb")
        self.assertEqual(os.path.basename(new_deb), f"{PACKAGE}_0.1.5~beta.1+2_{self.arch}.deb")

        # The control file: Debian's tools computed what it says.
        fields = {k: run("dpkg-deb", "-f", old_deb, k).stdout.strip()
                  for k in ("Package", "Version", "Architecture", "Installed-Size", "Depends",
                            "Maintainer", "Homepage", "Description")}
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         (PACKAGE, "0.1.4", self.arch))
        self.assertGreater(int(fields["Installed-Size"]), 100)  # KiB
        for library in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libsodium23",
                        "libarchive13", "libplist3"):
            self.assertRegex(fields["Depends"], rf"(^|, ){re.escape(library)}\b", fields["Depends"])
        self.assertTrue(fields["Maintainer"] and fields["Homepage"].startswith("https://"), fields)
        print("control:", fields)  # the measured figures, in the test's log
        print("package size:", os.path.getsize(old_deb), "bytes")

        lint = run("lintian", "-I", "--fail-on", "error", "--no-tag-display-limit", old_deb,
                   check=False)
        print("lintian:\n" + lint.stdout + lint.stderr)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)
        self.assertNotRegex(lint.stdout, r"(?m)^E: ")
        # Every executable is built with Debian's hardening flags.
        self.assertNotRegex(lint.stdout, r"(?m)^\w: \S+: hardening-")

        apt_env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        dpkg("apt-get", "install", "-y", "-q", "--no-install-recommends", old_deb, env=apt_env)
        identifier = self.identifier()
        launcher = f"/usr/share/applications/{identifier}.desktop"
        metainfo = f"/usr/share/metainfo/{identifier}.metainfo.xml"
        action = f"/usr/share/polkit-1/actions/{identifier}.update.policy"
        expected = [launcher, metainfo, action, f"/usr/share/doc/{PACKAGE}/copyright",
                    f"/usr/share/doc/{PACKAGE}/changelog.gz"] + [
            f"/usr/share/icons/hicolor/{s}x{s}/apps/{identifier}.png" for s in (32, 128, 256)]
        for path in expected:
            self.assertIn(path, self.package_paths())
            self.assertTrue(os.path.isfile(path), path)
        if os.path.exists(ICON_CACHE):  # refreshed where the desktop keeps one
            self.assertTrue(in_icon_cache(identifier))
        run("desktop-file-validate", launcher)
        run("appstreamcli", "validate", "--no-net", metainfo)
        with open(action) as f:
            policy = f.read()
        self.assertIn(f'<action id="{identifier}.update">', policy)
        self.assertIn(f">{BUNDLE}/Contents/MacOS/plomira-installer</annotate>", policy)
        self.check_exactly_the_package()
        for folder, dirs, files in os.walk(BUNDLE):
            for name in [folder] + [os.path.join(folder, n) for n in files]:
                info = os.lstat(name)
                self.assertEqual((info.st_uid, info.st_mode & 0o022), (0, 0), name)

        # Started as a desktop starts it: the launcher's command.
        argv, entries = launcher_command(launcher)
        self.assertEqual(argv, [f"{BUNDLE}/Contents/MacOS/plomira-planner"])
        self.assertEqual(entries["Icon"], identifier)
        program = self.launch(argv[0], args=argv[1:])
        window = program.window()
        self.display.run("import", "-window", "root", os.path.join(self.workdir, "started.png"))
        wm_class = self.display.run("xprop", "-id", window, "WM_CLASS").stdout
        self.assertIn(f'"{identifier}"', wm_class)
        program.kill()
        harness.kill_every(argv[0])

        # A newer package over a bundle an update has changed.
        outside = os.path.join(self.workdir, "outside")
        self.self_update(outside)
        outside_before = digest_tree(outside)
        dpkg("apt-get", "install", "-y", "-q", "--no-install-recommends", new_deb, env=apt_env)
        self.assertEqual(digest_tree(outside), outside_before, "nothing written through the link")
        self.assertFalse(os.path.islink(os.path.join(BUNDLE, "Contents", "MacOS")))
        self.check_exactly_the_package()
        self.assertIn("0.1.5-beta.1+2", open(os.path.join(BUNDLE, "Contents", "Info.plist")).read())

        # Purged after another update: nothing of the package stays anywhere.
        shutil.rmtree(outside)
        self.self_update(outside)
        outside_before = digest_tree(outside)
        paths = self.package_paths()
        dpkg("dpkg", "--purge", PACKAGE)
        self.assertFalse(os.path.lexists(APP_DIR))
        self.assertEqual(digest_tree(outside), outside_before, "nothing removed through the link")
        if os.path.exists(ICON_CACHE):
            self.assertFalse(in_icon_cache(identifier))
        left = [p for p in paths if os.path.lexists(p) and not os.path.isdir(p)]
        self.assertEqual(left, [])
        self.assertEqual({place: tree(place) for place in PLACES}, before)

    def test_purge_after_remove_leaves_a_later_scripted_installation(self):
        """Removed, the package stays known until purged ("rc"); an installation by the install
        script in between is not the package's, and purge leaves all of it working."""
        deb = self.make_package(os.path.join(harness.ARGS.build, "Plomira.app"), "deb")
        apt_env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        dpkg("apt-get", "install", "-y", "-q", "--no-install-recommends", deb, env=apt_env)
        identifier = self.identifier()
        dpkg("apt-get", "remove", "-y", "-q", PACKAGE, env=apt_env)
        status = run("dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE).stdout.strip()
        self.assertEqual(status, "rc")
        self.assertFalse(os.path.lexists(APP_DIR))

        script = os.path.join(harness.ARGS.source, "scripts")
        self.addCleanup(run, "bash", os.path.join(script, "uninstall"), "--system", check=False)
        run("bash", os.path.join(script, "install"), "--system", "--bundle-from",
            harness.ARGS.build)
        placed = [BUNDLE + "/Contents/MacOS/plomira-planner", APP_DIR + "/installed-files",
                  f"/usr/share/applications/{identifier}.desktop",
                  f"/usr/share/polkit-1/actions/{identifier}.update.policy"] + [
            f"/usr/share/icons/hicolor/{s}x{s}/apps/{identifier}.png" for s in (32, 128, 256)]
        before = digest_tree(APP_DIR)
        dpkg("dpkg", "--purge", PACKAGE)
        self.assertFalse(package_installed())
        self.assertEqual(digest_tree(APP_DIR), before, "purge leaves the scripted bundle")
        for path in placed:
            self.assertTrue(os.path.isfile(path), path)

    def test_a_scripted_installation_is_not_overwritten(self):
        deb = self.make_package(os.path.join(harness.ARGS.build, "Plomira.app"), "deb")
        os.makedirs(os.path.join(BUNDLE, "Contents"))
        self.addCleanup(shutil.rmtree, APP_DIR, True)
        with open(os.path.join(APP_DIR, "installed-files"), "w") as f:
            f.write("identifier=example.plomira.planner\n")
        result = dpkg("dpkg", "-i", deb, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("remove that first (scripts/uninstall --system)", result.stdout + result.stderr)
        self.assertEqual(os.listdir(BUNDLE), ["Contents"])
        status = run("dpkg-query", "-W", "-f=${Status}", PACKAGE, check=False).stdout
        self.assertNotEqual(status, "install ok installed")


if __name__ == "__main__":
    harness.main()
