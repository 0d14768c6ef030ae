"""The accessibility bus of a test's display: the program's widgets and page read as the desktop's
screen readers read them."""
import os
import subprocess

from harness import wait_for

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_texts.py")


class AccessibilityBus:
    """A private session bus with the accessibility bus on it. `env` is what a program started
    with it needs (AT_SPI_BUS_ADDRESS)."""

    def __init__(self, display):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.session = self.daemon.stdout.readline().strip()
        env = {**os.environ, **display.env(), "DBUS_SESSION_BUS_ADDRESS": self.session}
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def address():
            reply = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                    "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                                   env=env, capture_output=True, text=True)
            return reply.stdout.strip().strip("(),'") if reply.returncode == 0 else None
        self.address = wait_for(address, 10, "the accessibility bus")
        self.env = {**env, "AT_SPI_BUS_ADDRESS": self.address}

    def texts(self):
        """"role|name" of every showing named object."""
        return self._read()

    def objects(self):
        """(role, name, text, focused) of every showing object."""
        out = []
        for line in self._read("--detail"):
            role, name, text, focused = (line.split("|") + ["", "", "", ""])[:4]
            out.append((role, name, text, focused == "focused"))
        return out

    def _read(self, *options):
        reply = subprocess.run(["/usr/bin/python3", READER, *options], env=self.env, capture_output=True,
                               text=True, timeout=30)
        return reply.stdout.splitlines()

    def close(self):
        for process in (self.launcher, self.daemon):
            process.terminate()
            process.wait(10)
        self.daemon.stdout.close()
