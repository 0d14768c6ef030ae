"""interrupted_install_test.py TOOL: kills `TOOL install` with SIGKILL at many moments of an
installation. After every kill the bundle path must hold a complete bundle, byte for byte the old or
the new one; the installation after it must succeed and leave no temporary directory behind. Half
of the runs have TMPDIR on the bundle's file system, half on /dev/shm (a tmpfs)."""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KILLS = 40
TOOL = sys.argv[1]


def make_bundle(path, version, executable):
    """A bundle the size of the real one: the release tool itself as the executable (made
    different per version), a plist, a few hundred resources, nested folders and links."""
    macos = os.path.join(path, "Contents", "MacOS")
    os.makedirs(macos)
    with open(executable, "rb") as f:
        program = f.read()
    with open(os.path.join(macos, "plomira-planner"), "wb") as f:
        f.write(program + version.encode())
    os.chmod(os.path.join(macos, "plomira-planner"), 0o755)
    with open(os.path.join(path, "Contents", "Info.plist"), "w") as f:
        f.write(f"<plist><dict><key>CFBundleVersion</key><string>{version}</string></dict></plist>")
    for i in range(300):
        folder = os.path.join(path, "Contents", "Resources", f"group{i % 12}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"item{i}.txt"), "w") as f:
            f.write(f"{version} {i} " * (i % 50 + 1))
    os.symlink("MacOS/plomira-planner", os.path.join(path, "Contents", "launcher"))
    os.chmod(os.path.join(path, "Contents", "Resources", "group0"), 0o555)


def tree(root):
    """Every path below root with its kind, permission bits and content or link text."""
    if not os.path.isdir(root) or os.path.islink(root):
        return None
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            info = os.lstat(path)
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[rel] = ("dir", info.st_mode & 0o777)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", info.st_mode & 0o777, hashlib.sha256(f.read()).hexdigest())
    return found


def temporary_dirs(*folders):
    return [os.path.join(d, n) for d in folders for n in os.listdir(d) if "_app" in n]


def install(archive, bundle, tmpdir):
    return subprocess.Popen([TOOL, "install", archive, bundle], env=dict(os.environ, TMPDIR=tmpdir),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def main():
    work = tempfile.mkdtemp(prefix="plomira-kill-test-")
    shm = tempfile.mkdtemp(prefix="plomira-kill-test-", dir="/dev/shm")
    try:
        return run(work, shm)
    finally:
        for path in (work, shm):
            subprocess.run(["chmod", "-R", "u+rwx", path], check=False)
            shutil.rmtree(path, ignore_errors=True)


def run(work, shm):
    releases, trees = {}, {}
    for version in ("0.1.4", "0.1.5"):
        source = os.path.join(work, "source-" + version, "Plomira.app")
        make_bundle(source, version, TOOL)
        releases[version] = os.path.join(work, f"Plomira-{version}.tar.gz")
        subprocess.run([TOOL, "pack", source, "-o", releases[version]], check=True,
                       stdout=subprocess.DEVNULL)
        # What the release holds (pack gives every entry a release mode), as GNU tar reads it.
        unpacked = os.path.join(work, "release-" + version)
        os.makedirs(unpacked)
        subprocess.run(["tar", "-xzf", releases[version], "-C", unpacked], check=True)
        trees[version] = tree(os.path.join(unpacked, "Plomira.app"))
    apps = os.path.join(work, "Applications")
    os.makedirs(apps)
    bundle = os.path.join(apps, "Plomira.app")
    shutil.copytree(os.path.join(work, "release-0.1.4", "Plomira.app"), bundle, symlinks=True)
    same_fs_tmp = os.path.join(work, "tmp")
    os.makedirs(same_fs_tmp)
    tmpdirs = (same_fs_tmp, shm)

    def installed_version():
        current = tree(bundle)
        for version, expected in trees.items():
            if current == expected:
                return version
        return None

    def other(version):
        return "0.1.5" if version == "0.1.4" else "0.1.4"

    # How long one whole installation takes here, so the kills spread over all of it.
    durations = []
    for i in range(3):
        start = time.monotonic()
        process = install(releases[other(installed_version())], bundle, tmpdirs[i % 2])
        out, _ = process.communicate(60)
        if process.returncode != 0:
            print(f"FAIL: a plain installation failed: {out}")
            return 1
        durations.append(time.monotonic() - start)
    duration = max(durations)
    print(f"one installation takes about {duration * 1000:.0f} ms; killing at {KILLS} moments across it")

    failures = []
    seen = {"0.1.4": 0, "0.1.5": 0, "unchanged by the kill": 0, "changed by the kill": 0}
    for i in range(KILLS):
        tmpdir = tmpdirs[i % 2]
        before = installed_version()
        target = other(before)
        # Spread over the last whole installation's time: the machine's load changes meanwhile.
        delay = duration * 2.0 * i / (KILLS - 1)
        process = install(releases[target], bundle, tmpdir)
        try:
            process.wait(delay)  # an installation that ends first needs no longer wait
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGKILL)
        process.communicate(60)
        after = installed_version()
        if after is None:
            failures.append(f"kill {i} after {delay * 1000:.0f} ms: the bundle is neither release")
            shutil.rmtree(bundle, ignore_errors=True)
            shutil.copytree(os.path.join(work, "release-" + before, "Plomira.app"), bundle,
                            symlinks=True)
            continue
        seen[after] += 1
        seen["unchanged by the kill" if after == before else "changed by the kill"] += 1
        # The next installation (same TMPDIR) cleans up after the killed one and succeeds.
        start = time.monotonic()
        process = install(releases[other(after)], bundle, tmpdir)
        out, _ = process.communicate(60)
        duration = time.monotonic() - start
        if process.returncode != 0 or installed_version() != other(after):
            failures.append(f"kill {i}: the next installation failed: {out.strip()}")
        left = temporary_dirs(apps, *tmpdirs)
        if left:
            failures.append(f"kill {i}: temporary directories left after the next installation: {left}")
            for path in left:
                subprocess.run(["chmod", "-R", "u+rwx", path], check=False)
                shutil.rmtree(path, ignore_errors=True)

    print("after the kills:", ", ".join(f"{k} {v}" for k, v in seen.items()))
    if not seen["unchanged by the kill"] or not seen["changed by the kill"]:
        failures.append("the kills did not land both before and after the swap")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("every kill left a complete bundle")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
