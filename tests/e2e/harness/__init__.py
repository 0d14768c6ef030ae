"""Runs the real program under its own X server against a loopback HTTPS fixture host.

Each area keeps its tests in tests/e2e/<area>/, its fixture site in tests/e2e/<area>/site/, and
builds its program variants into <build>/e2e/<area>/<variant>/ (tests/e2e/<area>.cmake). The tests
import this package as `harness`; their CTest registration puts tests/e2e and tests/fixtures (the
loopback servers) on PYTHONPATH and passes --build, --pki and --source (main() or parse_args()).

    Display          a private X server: windows, geometry, xdotool
    Host             the fixture maker host serving a folder, with its request log
    serve, stop      an HTTPS host inside the test, answering through the test's own handler
    Program          one run of a program: environment, arguments, captured output, its window
    ProgramTest      a unittest case with its own folder, display and (PORT) host
    wait_for, request_close, pids_of, kill_every, program_path
    port             the loopback port the build folder gave a program variant's origin
"""
import argparse
import ctypes
import inspect
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import loopback_server  # tests/fixtures, also on the path

ARGS = None  # --build, --pki, --source


def parse_args():
    """Reads the harness's options into ARGS; returns the remaining command line."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--pki", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    return [sys.argv[0]] + rest


def wait_for(condition, timeout=30.0, what="condition"):
    """The first true value `condition()` returns, polled every 0.1 s; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def port(name):
    """The loopback port the build folder gave `name` (plomira_test_port in tests/e2e/<area>.cmake):
    each build folder has its own, so two checkouts can run their tests at the same time."""
    with open(os.path.join(ARGS.build, "test-ports.txt")) as f:
        for line in f:
            key, _, value = line.strip().partition(" ")
            if key == name:
                return int(value)
    raise KeyError(f"no test port named {name!r} in {ARGS.build}/test-ports.txt")


def program_path(area, variant):
    """The executable of a program variant built for an area (tests/e2e/<area>.cmake)."""
    return os.path.join(ARGS.build, "e2e", area, variant, "Plomira.app", "Contents", "MacOS",
                        "plomira-planner")


class Display:
    """A private Xvfb with one screen (1920x1080 unless told); with a window manager when
    maximising and the close button must work as on a desktop."""

    def __init__(self, window_manager=False, screen="1920x1080"):
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server resets whenever its last client leaves (an xdotool query,
        # a program that relaunches itself), and a program connecting during that reset is dropped
        # and ends with "cannot open the display".
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24", "-nolisten", "tcp",
             "-noreset"],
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

    def windows(self, name=None, pid=None):
        """Ids of the visible windows of process `pid`, or titled exactly `name` (a regular
        expression; every visible window when neither is given)."""
        which = ["--pid", str(pid)] if pid is not None else ["--name", f"^{name or '.*'}$"]
        return self.run("xdotool", "search", "--onlyvisible", *which).stdout.split()

    def window(self, name=None, pid=None, timeout=60.0):
        """The first of `windows(name, pid)` once there is one."""
        what = f"a window named {name!r}" if pid is None else f"a window of process {pid}"
        return wait_for(lambda: self.windows(name, pid), timeout, what)[0]

    def geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.run("xwininfo", "-id", window).stdout
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                values[key] = int(value)
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                values["Height"])

    def close(self):
        for process in (self.wm, self.process):
            if process is None:
                continue
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


def certificate(name="server"):
    """The (PEM, key) paths of one of the test certificates."""
    return os.path.join(ARGS.pki, name + ".pem"), os.path.join(ARGS.pki, name + ".key")


class Host:
    """The fixture maker host (demo/server.py) on `port`, logging every request as "METHOD PATH".
    It serves a copy of `site` under `workdir` with two download fixtures added, or with
    `copy=False` the folder `site` itself (for a test that writes into it)."""

    def __init__(self, port, workdir, site, cert="server", copy=True):
        self.root = site
        if copy:
            self.root = os.path.join(workdir, "site")
            shutil.copytree(site, self.root)
            for name in ("fixture-download.bin", "fixture-attachment.bin"):
                with open(os.path.join(self.root, name), "wb") as f:
                    f.write(os.urandom(4096))
        self.log = os.path.join(workdir, "requests.log")
        open(self.log, "w").close()
        pem, key = certificate(cert)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ARGS.source, "demo", "server.py"), "--root", self.root,
             "--cert", pem, "--key", key, "--port", str(port), "--log", self.log],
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


def serve(handler, port, address="127.0.0.1", cert="server"):
    """HTTPS on address:port inside this process, on a background thread, for a test whose host
    answers as it goes: `handler` is an http.server request handler class and keeps its own record
    of what it was asked. Stop it with `stop(server)`."""
    pem, key = certificate(cert)
    return loopback_server.in_background(loopback_server.https((address, port), handler, pem, key))


stop = loopback_server.stop

# What a program under test must not inherit: the display and session of whoever runs the tests.
FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "GDK_SCALE", "GDK_DPI_SCALE",
           "DBUS_SESSION_BUS_ADDRESS")


class Program:
    """One run of a program on `display` (anything with env(): a Display, a compositor) with a
    private home and private XDG folders.

    `args` follow the executable; `env` is added last. With `inherit_env=False` the program starts
    from an empty environment instead of this one's; `user` (a pwd entry) runs it as that user. Its
    standard output and error go to files in `logs` (the home unless given), which a program it
    relaunches inherits without blocking anyone; `output()` reads them."""

    def __init__(self, executable, display, home, args=(), env=None, inherit_env=True, user=None,
                 logs=None):
        self.home = home
        self.display = display
        full = {k: v for k, v in os.environ.items() if k not in FOREIGN} if inherit_env else {}
        full.update(display.env())
        full.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_DOWNLOAD_DIR": os.path.join(home, "Downloads"),
        })
        full.update(env or {})
        self.streams = []
        for suffix in (".stdout", ".stderr"):
            fd, path = tempfile.mkstemp(prefix="program-", suffix=suffix, dir=logs or home)
            os.close(fd)
            self.streams.append(path)
        as_user = {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []} if user else {}
        # Appending, so that reading the files here never moves where the program writes.
        with open(self.streams[0], "a") as out, open(self.streams[1], "a") as err:
            self.process = subprocess.Popen([os.path.abspath(executable), *args], env=full, cwd=home, stdout=out,
                                            stderr=err, **as_user)

    def output(self):
        """(standard output, standard error) so far, as text."""
        texts = []
        for path in self.streams:
            with open(path, errors="replace") as f:
                texts.append(f.read())
        return tuple(texts)

    def wait(self, timeout=30.0):
        """(exit status, standard output, standard error) once the program ended."""
        self.process.wait(timeout)
        return (self.process.returncode, *self.output())

    def window(self, timeout=90.0):
        """The id of the program's one visible top-level window titled "Plomira". Fails at once,
        with what the program wrote on its standard error, if it ends first."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended with status {self.process.returncode} "
                                     f"before its window showed: {self.output()[1][-2000:]!r}")
            ids = self.display.windows("Plomira")
            return ids[0] if len(ids) == 1 else None
        return wait_for(find, timeout, "the main window")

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


def pids_of(executable):
    """Ids of every process running `executable` (an absolute path), wherever it was started."""
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink(f"/proc/{pid}/exe") == executable:
                    found.append(int(pid))
            except OSError:
                pass
    return found


def kill_every(executable):
    """Kills every process running `executable`, such as a program that relaunched itself."""
    for pid in pids_of(executable):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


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
    a copy of its area's site. PORT is a number, or the name of a port of the build folder
    (`port(name)`)."""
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
            number = port(self.PORT) if isinstance(self.PORT, str) else self.PORT
            self.host = Host(number, self.workdir, os.path.join(self.area_folder(), "site"),
                             self.CERT)
            self.addCleanup(self.host.close)
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(os.path.join(self.home, "Downloads"))

    def start(self, variant):
        """Runs the area's program variant `variant`."""
        area = os.path.basename(self.area_folder())
        return self.launch(program_path(area, variant))

    def launch(self, executable, **options):
        """Runs `executable` on the test's display with the test's home, its output kept in the
        test's folder; `options` as Program takes them. The program is killed when the test ends."""
        program = Program(executable, self.display, self.home, logs=self.workdir, **options)
        self.addCleanup(program.kill)
        return program


def main():
    argv = parse_args()
    unittest.main(argv=argv, verbosity=2)
