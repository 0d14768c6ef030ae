"""scripts/install and scripts/uninstall next to other programs' files: install never overwrites a
launcher or icon it did not write, and uninstall removes only the files it recorded, while they are
unchanged, whatever the list beside the bundle has been edited to say.

    install_collision_test.py SOURCE_DIR
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
IDENTIFIER = "localhost.collide"
FOREIGN_ID = "org.example.Files"  # another program on the same desktop
SIZES = ("32x32", "128x128", "256x256")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Desktop:
    """A home with a per-user data folder, a fake built bundle, and another program's files."""

    def __init__(self, root):
        self.home = os.path.join(root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.applications = os.path.join(self.data, "applications")
        self.icons = os.path.join(self.data, "icons", "hicolor")
        self.app_dir = os.path.join(self.data, "plomira")
        self.build = os.path.join(root, "build")
        macos = os.path.join(self.build, "Plomira.app", "Contents", "MacOS")
        os.makedirs(macos)
        with open(os.path.join(macos, "plomira-planner"), "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(os.path.join(macos, "plomira-planner"), 0o755)
        with open(os.path.join(self.build, "Plomira.app", "Contents", "Info.plist"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
                    "<key>CFBundleExecutable</key><string>plomira-planner</string>"
                    f"<key>CFBundleIdentifier</key><string>{IDENTIFIER}</string>"
                    "<key>CFBundleShortVersionString</key><string>0.1.4</string>"
                    "</dict></plist>\n")
        self.env = dict(os.environ, HOME=self.home)
        self.env.pop("XDG_DATA_HOME", None)

    def launcher(self, identifier=IDENTIFIER):
        return os.path.join(self.applications, identifier + ".desktop")

    def icon(self, size, identifier=IDENTIFIER):
        return os.path.join(self.icons, size, "apps", identifier + ".png")

    def own_files(self):
        return [self.launcher()] + [self.icon(size) for size in SIZES]

    def put(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def foreign(self, identifier=FOREIGN_ID):
        """Another program's launcher and icons; returns their paths."""
        paths = [self.launcher(identifier)] + [self.icon(size, identifier) for size in SIZES]
        for path in paths:
            self.put(path, f"{identifier} owns {os.path.basename(path)}\n")
        return paths

    def run(self, script, *args):
        return subprocess.run(["bash", os.path.join(SOURCE, "scripts", script), *args],
                              env=self.env, capture_output=True, text=True)

    def install(self):
        return self.run("install", "--bundle-from", self.build)

    def uninstall(self):
        return self.run("uninstall")

    def manifest(self):
        return os.path.join(self.app_dir, "installed-files")

    def edit_manifest(self, change):
        with open(self.manifest()) as f:
            text = f.read()
        with open(self.manifest(), "w") as f:
            f.write(change(text))

    def snapshot(self, paths):
        return {p: (sha256(p) if os.path.exists(p) else None) for p in paths}


class InstallCollisionTest(unittest.TestCase):
    def setUp(self):
        root = tempfile.mkdtemp(prefix="plomira-collide-")
        self.addCleanup(shutil.rmtree, root, True)
        self.desk = Desktop(root)

    def assertStatus(self, result, status):
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)

    def test_install_refuses_to_overwrite_a_file_it_did_not_write(self):
        desk = self.desk
        def link_at_launcher():
            os.makedirs(desk.applications, exist_ok=True)
            desk.put(os.path.join(desk.home, "elsewhere.desktop"), "[Desktop Entry]\n")
            os.symlink(os.path.join(desk.home, "elsewhere.desktop"), desk.launcher())
            return desk.launcher()

        def file_at(path, text):
            desk.put(path, text)
            return path

        cases = [
            ("another program's launcher", lambda: file_at(desk.launcher(), "[Desktop Entry]\n")),
            ("another program's icon", lambda: file_at(desk.icon("128x128"), "PNG")),
            ("a link where the launcher goes", link_at_launcher),
        ]
        for what, make in cases:
            with self.subTest(what):
                path = make()
                before = desk.snapshot(desk.own_files() + [os.path.join(desk.home, "elsewhere.desktop")])
                result = desk.install()
                self.assertStatus(result, 1)
                self.assertIn(f"{path} exists", result.stderr)
                self.assertEqual(desk.snapshot(list(before)), before)
                self.assertTrue(os.path.lexists(path))
                self.assertFalse(os.path.exists(desk.app_dir), "nothing is installed")
                os.remove(path)

    def test_install_replaces_its_own_unchanged_files_but_not_changed_ones(self):
        desk = self.desk
        self.assertStatus(desk.install(), 0)
        self.assertStatus(desk.install(), 0)  # again: its own files, unchanged
        with open(desk.launcher(), "a") as f:
            f.write("X-Edited-By-User=true\n")
        edited = sha256(desk.launcher())
        result = desk.install()
        self.assertStatus(result, 1)
        self.assertIn(f"{desk.launcher()} exists", result.stderr)
        self.assertEqual(sha256(desk.launcher()), edited)

    def test_uninstall_removes_only_recorded_unchanged_files(self):
        desk = self.desk
        nautilus_like = desk.foreign()
        cases = [
            # (what, change after install, files expected to stay, message expected)
            ("a plain installation", None, [], None),
            ("the identifier edited to another program's",
             lambda: desk.edit_manifest(
                 lambda t: t.replace(f"identifier={IDENTIFIER}", f"identifier={FOREIGN_ID}")),
             "own", None),
            ("another program's files added to the list with their checksums",
             lambda: desk.edit_manifest(lambda t: t + "".join(
                 f"file={sha256(p)} {p}\n" for p in nautilus_like)),
             [], None),
            ("the launcher changed since",
             lambda: desk.put(desk.launcher(), "[Desktop Entry]\nName=Mine now\n"),
             [desk.launcher()], "changed since it was installed"),
            ("an icon removed since", lambda: os.remove(desk.icon("32x32")), [], None),
            ("a recorded checksum edited",
             lambda: desk.edit_manifest(lambda t: t.replace(
                 f"file={sha256(desk.icon('256x256'))}", "file=" + "0" * 64)),
             [desk.icon("256x256")], "changed since it was installed"),
        ]
        for what, change, stays, message in cases:
            with self.subTest(what):
                foreign_before = desk.snapshot(nautilus_like)
                self.assertStatus(desk.install(), 0)
                if change:
                    change()
                stays = desk.own_files() if stays == "own" else stays
                kept = desk.snapshot(stays)
                result = desk.uninstall()
                self.assertStatus(result, 0)
                self.assertEqual(desk.snapshot(nautilus_like), foreign_before,
                                 "another program's files are untouched")
                self.assertFalse(os.path.exists(os.path.join(desk.app_dir, "Plomira.app")))
                for path in desk.own_files():
                    if path in stays:
                        self.assertEqual(desk.snapshot([path]), {path: kept[path]}, path)
                    else:
                        self.assertFalse(os.path.exists(path), path)
                if message:
                    self.assertIn(message, result.stderr)
                for path in desk.own_files():  # ready for the next case
                    if os.path.exists(path):
                        os.remove(path)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main(verbosity=2)
