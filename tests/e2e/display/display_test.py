"""The program on other displays than a plain X server: under a Wayland compositor (weston with its
headless backend) and on an X screen at twice the scale (GDK_SCALE=2). The fixture page reports
what the bridge tells it about its window and screen."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.parse

import harness

SITE = os.path.join(os.path.dirname(__file__), "site")


def program_path(variant):
    return os.path.join(harness.ARGS.build, "e2e", "display", variant, "Plomira.app", "Contents",
                        "MacOS", "plomira-planner")


class Weston:
    """A headless weston with a private runtime folder; no input devices, one 1920x1080 output."""

    def __init__(self, workdir):
        self.runtime = os.path.join(workdir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.socket = "wayland-plomira"
        self.log = os.path.join(workdir, "weston.log")
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + self.socket, "--idle-time=0",
             "--width=1920", "--height=1080", "--no-config", "--log=" + self.log],
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        harness.wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.socket)), 30,
                         "the compositor's socket")

    def env(self):
        return {"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime}

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class HiDpiDisplay(harness.Display):
    """A private Xvfb with one 3840x2160 screen: the window at twice the scale fits on it."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "3840x2160x24", "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.name = ":" + f.readline().strip()
        self.wm = None


class DisplayTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="plomira-display-e2e-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(self.home)

    def start(self, variant, port, display_env):
        self.host = harness.Host(port, self.workdir, site=SITE)
        self.addCleanup(self.host.close)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "GDK_SCALE", "GDK_DPI_SCALE",
                            "DBUS_SESSION_BUS_ADDRESS")}
        env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"), **display_env)
        self.err = open(os.path.join(self.workdir, "stderr"), "w+")
        self.addCleanup(self.err.close)
        program = subprocess.Popen([program_path(variant)], env=env, stdout=subprocess.DEVNULL,
                                   stderr=self.err)
        self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait(10)))
        return program

    def page_report(self):
        prefix = "GET /report?event=display&value="
        self.host.wait_for_request(prefix, timeout=120)
        line = next(r for r in self.host.requests() if r.startswith(prefix))
        seen = json.loads(urllib.parse.unquote(line[len(prefix):]))
        print("the page saw:", json.dumps(seen))
        for command, answer in seen.items():
            if isinstance(answer, dict):
                self.assertNotIn("error", answer, f"{command} failed")
        return seen

    def program_stderr(self):
        self.err.seek(0)
        return self.err.read()

    def test_wayland_window_page_bridge_and_a_clean_end(self):
        weston = Weston(self.workdir)
        self.addCleanup(weston.close)
        program = self.start("wayland", 18481, weston.env())

        seen = self.page_report()
        self.assertIn("GET /desktop", self.host.requests())
        self.assertEqual(seen["title"]["value"], "Plomira")
        self.assertTrue(seen["is_visible"]["value"])
        self.assertEqual(seen["scale_factor"]["value"], 1)
        self.assertEqual(seen["devicePixelRatio"], 1)
        self.assertEqual(seen["inner_size"]["value"], {"width": 1440, "height": 900})
        # Wayland keeps window positions from clients: they read as the top-left of the screen.
        self.assertEqual(seen["inner_position"]["value"], {"x": 0, "y": 0})
        monitor = seen["primary_monitor"]["value"]
        self.assertEqual(monitor["size"], {"width": 1920, "height": 1080})
        self.assertEqual(seen["current_monitor"]["value"]["size"], monitor["size"])
        self.assertEqual(len(seen["available_monitors"]["value"]), 1)
        self.assertEqual(set(seen["cursor_position"]["value"]), {"x", "y"})

        # No input devices here: the window ends the way a session ends it.
        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(30), 0)
        # This compositor has no seat at all, which GTK and the web engine each note on their own
        # (gdk_seat_get_keyboard); nothing else may be complained about.
        complaints = [line for line in self.program_stderr().splitlines()
                      if ("CRITICAL" in line or "WARNING" in line) and "GDK_IS_SEAT" not in line]
        self.assertEqual(complaints, [])

    def test_twice_the_scale(self):
        display = HiDpiDisplay()
        self.addCleanup(display.close)
        program = self.start("hidpi", 18482, {"DISPLAY": display.name, "GDK_SCALE": "2"})

        seen = self.page_report()
        self.assertEqual(seen["devicePixelRatio"], 2)
        self.assertEqual(seen["innerWidth"], 1440)
        self.assertEqual(seen["scale_factor"]["value"], 2)
        self.assertEqual(seen["inner_size"]["value"], {"width": 2880, "height": 1800})
        self.assertEqual(seen["primary_monitor"]["value"]["scaleFactor"], 2)
        self.assertEqual(seen["primary_monitor"]["value"]["size"], {"width": 3840, "height": 2160})

        def find():
            ids = display.run("xdotool", "search", "--onlyvisible", "--name", "^Plomira$").stdout.split()
            return ids[0] if len(ids) == 1 else None
        window = harness.wait_for(find, 60, "the main window")
        self.assertEqual(self.geometry(display, window), (480, 180, 2880, 1800))  # centred, in physical pixels
        # The minimum is 1024x700 logical: 2048x1400 on the screen.
        display.run("xdotool", "windowsize", window, "1200", "900")
        time.sleep(1.0)
        _, _, width, height = self.geometry(display, window)
        self.assertGreaterEqual((width, height), (2048, 1400))
        self.assertGreaterEqual(height, 1400)

        harness.request_close(display.name, window)
        self.assertEqual(program.wait(30), 0)
        self.assertNotIn("CRITICAL", self.program_stderr())

    @staticmethod
    def geometry(display, window):
        info = display.run("xwininfo", "-id", window).stdout
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                values[key] = int(value)
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                values["Height"])


if __name__ == "__main__":
    harness.main()
