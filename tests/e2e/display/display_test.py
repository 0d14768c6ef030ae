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


class DisplayTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="plomira-display-e2e-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(self.home)

    def start(self, variant, display, env=None):
        self.host = harness.Host(harness.port("display-" + variant), self.workdir, site=SITE)
        self.addCleanup(self.host.close)
        self.program = harness.Program(harness.program_path("display", variant), display, self.home, env=env,
                                       logs=self.workdir)
        self.addCleanup(self.program.kill)
        return self.program.process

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
        return self.program.output()[1]

    def test_wayland_window_page_bridge_and_a_clean_end(self):
        weston = Weston(self.workdir)
        self.addCleanup(weston.close)
        program = self.start("wayland", weston)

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
        # The window at twice the scale fits on a 3840x2160 screen.
        display = harness.Display(screen="3840x2160")
        self.addCleanup(display.close)
        program = self.start("hidpi", display, {"GDK_SCALE": "2"})

        seen = self.page_report()
        self.assertEqual(seen["devicePixelRatio"], 2)
        self.assertEqual(seen["innerWidth"], 1440)
        self.assertEqual(seen["scale_factor"]["value"], 2)
        self.assertEqual(seen["inner_size"]["value"], {"width": 2880, "height": 1800})
        self.assertEqual(seen["primary_monitor"]["value"]["scaleFactor"], 2)
        self.assertEqual(seen["primary_monitor"]["value"]["size"], {"width": 3840, "height": 2160})

        window = self.program.window(timeout=60)
        self.assertEqual(display.geometry(window), (480, 180, 2880, 1800))  # centred, in physical pixels
        # The minimum is 1024x700 logical: 2048x1400 on the screen.
        display.run("xdotool", "windowsize", window, "1200", "900")
        time.sleep(1.0)
        _, _, width, height = display.geometry(window)
        self.assertGreaterEqual((width, height), (2048, 1400))
        self.assertGreaterEqual(height, 1400)

        harness.request_close(display.name, window)
        self.assertEqual(program.wait(30), 0)
        self.assertNotIn("CRITICAL", self.program_stderr())


if __name__ == "__main__":
    harness.main()
