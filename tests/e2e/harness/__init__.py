"""Runs the real program under its own X server against a loopback HTTPS fixture host.

Each area keeps its tests in tests/e2e/<area>/, its fixture site in tests/e2e/<area>/site/, and
builds its program variants into <build>/e2e/<area>/<variant>/ (tests/e2e/<area>.cmake). The tests
import this package as `harness`; their CTest registration puts tests/e2e on PYTHONPATH.
"""
import argparse
import ctypes
import inspect
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None  # --build, --pki, --source


def parse_args():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--pki", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    return [sys.argv[0]] + rest


def wait_for(condition, timeout=30.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def program_path(area, variant):
    return os.path.join(ARGS.build, "e2e", area, variant, "Plomira.app", "Contents", "MacOS",
                        "plomira-planner")


class Display:
    """A private Xvfb with one 1920x1080 screen; with a window manager when maximising and the
    close button must work as on a desktop."""

    def __init__(self, window_manager=False):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, **self.env()},
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)

    def env(self):
        return {"DISPLAY": self.name}

    def run(self, *command):
        return subprocess.run(command, env={**os.environ, **self.env()}, capture_output=True, text=True)

    def close(self):
        for process in (self.wm, self.process):
            if process is None:
                continue
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


class Host:
    """The fixture maker host (demo/server.py) serving a copy of the fixture site."""

    def __init__(self, port, workdir, site, cert="server"):
        self.root = os.path.join(workdir, "site")
        shutil.copytree(site, self.root)
        for name in ("fixture-download.bin", "fixture-attachment.bin"):
            with open(os.path.join(self.root, name), "wb") as f:
                f.write(os.urandom(4096))
        self.log = os.path.join(workdir, "requests.log")
        open(self.log, "w").close()
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ARGS.source, "demo", "server.py"), "--root", self.root,
             "--cert", os.path.join(ARGS.pki, cert + ".pem"), "--key", os.path.join(ARGS.pki, cert + ".key"),
             "--port", str(port), "--log", self.log],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("port"):
            raise RuntimeError("the fixture host did not start")

    def requests(self):
        with open(self.log) as f:
            return [line.rstrip("\n") for line in f]

    def count(self, prefix):
        return sum(1 for r in self.requests() if r.startswith(prefix))

    def wait_for_request(self, prefix, count=1, timeout=30.0):
        wait_for(lambda: self.count(prefix) >= count, timeout, f"{count} request(s) {prefix!r}")

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


class Program:
    """One run of a program with a private home and private XDG folders."""

    def __init__(self, executable, display, home):
        self.home = home
        env = dict(os.environ)
        env.update(display.env())
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DOWNLOAD_DIR": os.path.join(home, "Downloads"),
        })
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.display = display
        self.process = subprocess.Popen([executable], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def wait(self, timeout=30.0):
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err

    def window(self, timeout=90.0):
        """The id of the program's one visible top-level window titled "Plomira"."""
        def find():
            result = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Plomira$")
            ids = result.stdout.split()
            return ids[0] if len(ids) == 1 else None
        return wait_for(find, timeout, "the main window")

    def visible_windows(self):
        result = self.display.run("xdotool", "search", "--onlyvisible", "--name", ".*")
        return result.stdout.split()

    def geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.display.run("xwininfo", "-id", window).stdout
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                values["Height"])

    def descendants(self):
        """Process ids below the program, at any depth."""
        children, todo = [], [self.process.pid]
        while todo:
            pid = todo.pop()
            try:
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    found = [int(p) for p in f.read().split()]
            except OSError:
                found = []
            children += found
            todo += found
        return children

    def web_processes(self):
        found = []
        for pid in self.descendants():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if b"WebKitWebProcess" in f.read():
                        found.append(pid)
            except OSError:
                pass
        return found

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


def request_close(display_name, window):
    """Asks the window to close as a window manager does (WM_DELETE_WINDOW), with plain Xlib."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display_name.encode())
    if not dpy:
        raise RuntimeError("cannot open the display")
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(window)
    event.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


class ProgramTest(unittest.TestCase):
    """Each test gets its own X server, temporary home and (when PORT is set) fixture host serving
    a copy of its area's site."""
    PORT = None
    CERT = "server"

    @classmethod
    def area_folder(cls):
        """The folder of the area the test class is written in."""
        return os.path.dirname(os.path.abspath(inspect.getfile(cls)))

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="plomira-e2e-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.display = Display()
        self.addCleanup(self.display.close)
        self.host = None
        if self.PORT:
            self.host = Host(self.PORT, self.workdir, os.path.join(self.area_folder(), "site"),
                             self.CERT)
            self.addCleanup(self.host.close)
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(os.path.join(self.home, "Downloads"))

    def start(self, variant):
        area = os.path.basename(self.area_folder())
        program = Program(program_path(area, variant), self.display, self.home)
        self.addCleanup(program.kill)
        return program


def main():
    argv = parse_args()
    unittest.main(argv=argv, verbosity=2)
