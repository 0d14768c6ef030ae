"""The window's own page when the planner cannot be reached: what it says (read through the
accessibility bus, as a screen reader reads it), and how the window gets back to the planner by
itself, or at once on Return."""
import http.server
import os
import socket
import ssl
import time
import urllib.parse

import harness
from harness.accessibility import AccessibilityBus

import loopback_server

RETRY = "Opnieuw proberen"
BACK = "Terug naar de planner"


def planner():
    """The planner's address the variant is built for."""
    return f"https://localhost:{harness.port('unreachable')}/desktop"


def free_port():
    """A loopback port nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PlannerHost:
    """The planner's host on the variant's port: /desktop answers `status` (the fixture planner page
    on 200, an error body of its own otherwise); every request is logged with its time. With
    `leave_to` set, the planner page goes on to that address once it has loaded. `connections`
    holds the time of every accepted connection, also of those whose TLS handshake fails."""

    ERROR_BODY = "HOST-ERROR-BODY"

    def __init__(self, status=200, cert="server"):
        self.status = status
        self.leave_to = None
        self.log = []
        self.connections = []
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                host.log.append((time.monotonic(), f"GET {self.path}"))
                path = urllib.parse.urlsplit(self.path).path
                if path == "/desktop" and host.status == 200:
                    leave = f"location.href = {host.leave_to!r};" if host.leave_to else ""
                    body = ("<!DOCTYPE html><html><head><title>Planner</title></head><body>"
                            "<h1>Planner fixture</h1><script>fetch('/report?event=loaded')"
                            f".then(() => {{ {leave} }});</script></body></html>").encode()
                    self.answer(200, body, "text/html")
                elif path == "/desktop":
                    self.answer(host.status, f"<h1>{host.ERROR_BODY}</h1>".encode(), "text/html")
                elif path == "/report" or path.startswith("/downloads/updates/"):
                    self.answer(204)
                else:
                    self.answer(404, b"not found")

            def answer(self, status, body=b"", content_type="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        class CountingServer(loopback_server.TlsServer):
            def finish_request(self, request, client_address):
                host.connections.append(time.monotonic())
                super().finish_request(request, client_address)

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*harness.certificate(cert))
        address = ("127.0.0.1", harness.port("unreachable"))
        self.server = loopback_server.in_background(CountingServer(address, Handler, context))

    def requests(self, prefix=""):
        return [(t, r) for t, r in list(self.log) if r.startswith(prefix)]

    def wait_for(self, prefix, count=1, timeout=60.0):
        return harness.wait_for(lambda: len(self.requests(prefix)) >= count and self.requests(prefix),
                                timeout, f"{count} request(s) {prefix!r}")

    def close(self):
        loopback_server.stop(self.server)


class UnreachablePageTest(harness.ProgramTest):

    def start_program(self, read_aloud=True):
        """The program; with `read_aloud` on an accessibility bus the test reads."""
        env = {}
        if read_aloud:
            self.bus = AccessibilityBus(self.display)
            self.addCleanup(self.bus.close)
            env["AT_SPI_BUS_ADDRESS"] = self.bus.address
        self.program = self.launch(harness.program_path("unreachable", "planner"), env=env)
        self.window = self.program.window()
        return self.program

    def serve(self, **options):
        host = PlannerHost(**options)
        self.addCleanup(host.close)
        return host

    def page(self, headline, focused_button=None, timeout=60.0):
        """The accessible objects once the window's page shows `headline` (and, when given, has
        the keyboard focus on the button labelled `focused_button`)."""
        seen = []

        def shown():
            seen[:] = self.bus.objects()
            headings = [o[1] or o[2] for o in seen if o[0] == "heading"]
            focused = [o[1] for o in seen if o[0] == "push button" and o[3]]
            if headline in headings and (focused_button is None or focused == [focused_button]):
                return list(seen)
            return None
        try:
            return harness.wait_for(shown, timeout, f"the page saying {headline!r}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it shows {seen}") from None

    def text_shown(self, objects):
        return " ".join(o[1] + " " + o[2] for o in objects)

    def press(self, key):
        # The pointer over the window gives it the keyboard (no window manager); no click, so the
        # page's focus stays where it is.
        x, y, width, height = self.display.geometry(self.window)
        self.display.run("xdotool", "mousemove", str(x + width - 20), str(y + height - 20))
        self.display.run("xdotool", "key", key)

    def test_host_down_shows_the_page_and_the_planner_comes_back_by_itself(self):
        self.start_program()
        objects = self.page("De planner is niet bereikbaar", RETRY)
        shown = self.text_shown(objects)
        self.assertIn("De planner kan nu niet worden bereikt; Plomira probeert het vanzelf opnieuw.", shown)
        self.assertIn(planner(), shown, "the address is in the details")
        self.assertNotIn(BACK, shown, "the planner's own page has no way back to itself")
        # The update check (its feed is offline throughout) stays silent: no dialog.
        self.assertEqual([o for o in objects if o[0] in ("dialog", "alert")], [])

        host = self.serve()
        host.wait_for("GET /report?event=loaded", timeout=90)
        self.page("Planner fixture")

    def test_waiting_offline_costs_almost_no_processor_time(self):
        program = self.start_program(read_aloud=False)
        # Start-up (the engine, the first failed load, the window's own page) is behind once a
        # whole second passes with at most 1 % of a core used; a program that never gets there,
        # such as one that spins, is measured all the same 10 s after its window showed. The
        # measured span holds a retry or two (2, 4 and 8 s apart, about 40 ms each) and reads about
        # 0.5 %; a process ticking over at a few percent, or spinning, reads far above 1 %.
        quiet_second(program, limit=10.0)
        cpu, started = cpu_seconds(program), time.monotonic()
        time.sleep(MEASURED_SECONDS)
        share = (cpu_seconds(program) - cpu) / (time.monotonic() - started)
        print(f"CPU of the program and its web processes while offline: {share * 100:.2f} % of one core",
              flush=True)
        self.assertLess(share, 0.01)
        self.assertIsNone(program.process.poll())

    def test_a_503_shows_the_page_never_the_host_body_and_a_200_brings_the_planner_back(self):
        host = self.serve(status=503)
        self.start_program()
        objects = self.page("De planner wordt bijgewerkt", RETRY)
        self.assertIn("De planner is even niet beschikbaar; Plomira probeert het vanzelf opnieuw.",
                      self.text_shown(objects))
        self.assertNotIn(PlannerHost.ERROR_BODY, self.text_shown(objects))
        # Retried on the backoff: 2 s, then 4 s.
        times = [t for t, _ in host.wait_for("GET /desktop", 3, timeout=30)]
        self.assertGreaterEqual(times[1] - times[0], 1.5)
        self.assertGreaterEqual(times[2] - times[1], 3.5)
        self.assertNotIn(PlannerHost.ERROR_BODY, self.text_shown(self.bus.objects()))
        host.status = 200
        host.wait_for("GET /report?event=loaded", timeout=30)
        self.page("Planner fixture")

    def test_return_on_the_button_retries_at_once(self):
        host = self.serve(status=503)
        self.start_program()
        self.page("De planner wordt bijgewerkt", RETRY)
        # Three tries: the next one would be 8 s after the third.
        third = host.wait_for("GET /desktop", 3, timeout=30)[2][0]
        host.status = 200
        self.press("Return")
        pressed = time.monotonic()
        loaded = host.wait_for("GET /report?event=loaded", timeout=30)[0][0]
        self.assertLess(loaded - pressed, 4.0)
        self.assertLess(loaded - third, 7.5, "loaded by the button, not by the next scheduled try")
        self.page("Planner fixture")

    def test_a_certificate_from_another_authority_shows_not_safe_and_never_the_planner(self):
        host = self.serve(cert="untrusted-server")
        self.start_program()
        objects = self.page("Verbinding niet veilig", RETRY)
        shown = self.text_shown(objects)
        self.assertIn("De verbinding met de planner is niet veilig, daarom opent Plomira de planner niet.",
                      shown)
        self.assertIn(planner(), shown)
        # The button tries again, and the certificate is refused again; no timer tries it (the
        # engine may open a second connection for one try, at once).
        before = len(host.connections)
        self.press("Return")
        harness.wait_for(lambda: len(host.connections) > before, 30, "a new connection after Return")
        time.sleep(6)
        tries = host.connections[before:]
        self.assertLess(tries[-1] - tries[0], 2.0, f"a certificate failure is not retried on a timer: {tries}")
        self.page("Verbinding niet veilig")
        self.assertEqual(host.requests(), [], "no request ever reached the host")
        self.assertNotIn("Planner fixture", self.text_shown(self.bus.objects()))

    def test_a_failed_other_address_names_it_and_offers_the_way_back(self):
        host = self.serve()
        elsewhere = f"https://localhost:{free_port()}/elsewhere?from=planner"
        host.leave_to = elsewhere
        self.start_program()
        host.wait_for("GET /report?event=loaded")
        host.leave_to = None
        objects = self.page("Deze pagina is niet bereikbaar", RETRY)
        self.assertIn(elsewhere, self.text_shown(objects))
        self.assertIn(("push button", BACK), [(o[0], o[1]) for o in objects])
        # Tab to the second button, Return: back to the planner.
        self.press("Tab")
        self.page("Deze pagina is niet bereikbaar", BACK)
        self.press("Return")
        host.wait_for("GET /report?event=loaded", 2, timeout=30)
        self.page("Planner fixture")


# Long enough that the kernel's 10 ms accounting ticks (a few per process) stay well under 1 %.
MEASURED_SECONDS = 12


def quiet_second(program, limit):
    """Returns once the program and its processes used at most 1 % of a core over the last second,
    or after `limit` seconds, whichever comes first."""
    deadline = time.monotonic() + limit
    last = cpu_seconds(program)
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = cpu_seconds(program)
        if now - last <= 0.01:  # one accounting tick at most
            return
        last = now


def cpu_seconds(program):
    """User and system time of the program and every process below it, in seconds."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in [program.process.pid, *program.descendants()]:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / ticks


if __name__ == "__main__":
    harness.main()
