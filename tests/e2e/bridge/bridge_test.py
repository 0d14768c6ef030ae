"""The command bridge in the real program, under its own X server, against a loopback HTTPS host.

The fixture page at /desktop runs its checks in the window and posts what it saw to /report; this
script drives the keyboard and mouse with xdotool where the page needs a real user, and checks
every report.
"""
import http.server
import json
import os
import shutil
import struct
import sys
import tempfile
import threading
import time
import traceback
import zlib

import harness
from harness import Display, Program, request_close

HERE = os.path.dirname(os.path.abspath(__file__))


def acl(key):
    return f"Command {key} not allowed by ACL"


class Fixture:
    """What the page reported, and the step it waits for."""

    def __init__(self):
        self.lock = threading.Lock()
        self.reports = {}
        self.step = ""

    def set_step(self, step):
        with self.lock:
            self.step = step

    def wait_report(self, phase, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if "failure" in self.reports:
                    raise AssertionError(f"the page failed: {self.reports['failure']}")
                if phase in self.reports:
                    return self.reports[phase]
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for the page's {phase!r} report")


def png(width, height):
    """A white RGB PNG: small on the wire, huge once decoded."""
    row = b"\x00" + b"\xff" * (width * 3)
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", deflated(row, height)) + chunk(b"IEND", b""))


def animation(frames):
    """A GIF of `frames` frames of 2 x 2 pixels: small on the wire, but the image loader's time
    grows with the square of the number of frames."""
    screen = bytes.fromhex("474946383961" "02000200" "f00000" "ffffff000000")
    frame = bytes.fromhex("21f90404000000" "00" "2c000000000200020000" "02" "028451" "00")
    return screen + frame * frames + b";"


def stray_animation(frames):
    """The same, with a zero byte between the screen and the first frame."""
    whole = animation(frames)
    return whole[:19] + b"\0" + whole[19:]


def cut_bmp(width, height):
    """A 54-byte BMP header of a 24-bit picture, and not one pixel."""
    return (b"BM" + struct.pack("<IIII", 54, 0, 54, 40) +
            struct.pack("<iiHHIIiiII", width, height, 1, 24, 0, 0, 0, 0, 0, 0))


def deflated(row, count):
    packer = zlib.compressobj(9)
    return b"".join(packer.compress(row) for _ in range(count)) + packer.flush()


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def resident_memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def make_handler(fixture, page):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def send_body(self, status, body, content_type="text/plain", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            path, _, query = self.path.partition("?")
            if path == "/desktop":
                headers = []
                if "mode=csp" in query:
                    # Blocks the command scheme: invokes must find their way through window.ipc.
                    headers.append(("Content-Security-Policy",
                                    "default-src 'self' 'unsafe-inline'"))
                self.send_body(200, page, "text/html; charset=utf-8", headers)
            elif path == "/frame":
                self.send_body(200, fixture.frame, "text/html; charset=utf-8")
            elif path == "/big.png":
                self.send_body(200, fixture.big_png, "image/png")
            elif path == "/frames.gif":
                self.send_body(200, fixture.frames_gif, "image/gif")
            elif path == "/stray.gif":
                self.send_body(200, fixture.stray_gif, "image/gif")
            elif path == "/cut.bmp":
                self.send_body(200, fixture.cut_bmp, "image/bmp")
            elif path == "/step":
                with fixture.lock:
                    step = fixture.step
                self.send_body(200, step.encode())
            elif path.startswith("/downloads/updates/"):
                self.send_response(204)
                self.end_headers()
            else:
                self.send_body(404, b"not found")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if self.path == "/report":
                message = json.loads(body)
                with fixture.lock:
                    fixture.reports[message["phase"]] = message["results"]
                print(f"report {message['phase']}: {json.dumps(message['results'])[:2000]}",
                      flush=True)
            self.send_body(204, b"")

    return Handler


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_refused(results, key, text):
    got = results[key]
    expect(got.get("ok") is False and got.get("error") == text,
           f"{key}: expected rejection {text!r}, got {got!r}")


def run():
    page = open(os.path.join(HERE, "desktop.html"), "rb").read()
    fixture = Fixture()
    fixture.frame = open(os.path.join(HERE, "frame.html"), "rb").read()
    fixture.big_png = png(8000, 8000)
    fixture.frames_gif = animation(60000)
    fixture.stray_gif = stray_animation(20000)
    fixture.cut_bmp = cut_bmp(4096, 4096)
    handler = make_handler(fixture, page)
    port = harness.port("bridge")  # and the next: a second origin
    servers = [harness.serve(handler, port), harness.serve(handler, port, "127.0.0.2"),
               harness.serve(handler, port + 1)]
    display = Display(window_manager=True)
    home = tempfile.mkdtemp(prefix="plomira-bridge-e2e-")
    program = Program(harness.program_path("bridge", "program"), display, home,
                      env={"NO_AT_BRIDGE": "1"})
    try:
        checks = fixture.wait_report("checks", 90)
        window = display.window(pid=program.process.pid, timeout=60)

        expect(checks["desktopFlag"] is True, "the desktop flag is missing")
        expect(checks["metadata"] == {"currentWindow": {"label": "main"},
                                      "currentWebview": {"windowLabel": "main", "label": "main"}},
               f"window metadata: {checks['metadata']}")
        expect(checks["path"] == {"sep": "/", "delimiter": ":"}, "path separator and delimiter")
        expect(checks["pattern"] == "plain" and checks["patternFrozen"], "the plain pattern, frozen")
        expect(checks["ipcFrozen"], "window.ipc is a frozen object with postMessage")
        expect(checks["convertFileSrc"] == "plomira-asset://localhost/%2Ftmp%2Fa%20b.png",
               f"convertFileSrc: {checks['convertFileSrc']}")
        expect(checks["title"] == {"ok": True, "value": "Plomira"}, f"title: {checks['title']}")
        expect(checks["version"]["value"] == "0.1.4", "app version")
        expect(checks["name"]["value"] == "Plomira", "app name")

        scale = checks["scaleFactor"]["value"]
        _, _, width, height = display.geometry(window)
        inner = checks["innerSize"]["value"]
        expect(inner == {"width": round(width * scale), "height": round(height * scale)},
               f"inner_size {inner} against the window's {width}x{height} at scale {scale}")
        webview = checks["webviewSize"]["value"]
        expect(webview["width"] == inner["width"] and 0 < webview["height"] <= inner["height"],
               f"webview_size {webview} inside {inner}")
        expect(checks["webviews"]["value"] == [{"windowLabel": "main", "label": "main"}],
               "get_all_webviews")
        expect(checks["devtools"] == {"ok": True, "value": None}, "the devtools toggle does nothing")
        monitors = checks["monitors"]["value"]
        expect(len(monitors) == 1 and monitors[0]["size"] == {"width": 1920, "height": 1080},
               f"available_monitors: {monitors}")
        expect(checks["primary"]["value"]["size"] == {"width": 1920, "height": 1080}, "primary")
        expect(checks["theme"]["value"] in ("light", "dark"), "theme")
        expect(checks["isMaximized"]["value"] is False, "not maximised at start")

        refused = checks["refusals"]
        for key in ("plugin:window|set_title", "plugin:window|close", "plugin:window|start_dragging",
                    "plugin:window|no_such_command", "plugin:webview|set_webview_zoom",
                    "plugin:dialog|message", "plugin:updater|check", "plugin:log|log"):
            expect_refused(refused, key, acl(key))
        expect_refused(refused, "plugin:tray|new", "plugin tray not found")
        expect_refused(refused, "greet", "Command greet not found")
        expect(refused["plugin:window|title"] == {"ok": True, "value": "Plomira"}, "title admitted")

        expect(checks["heard"] == [{"n": 1}], f"events heard: {checks['heard']}")
        expect(checks["alertReturned"], "window.alert returns at once")
        expect(checks["confirmIsPromise"], "window.confirm returns a promise")
        expect(checks["confirm"] == {"ok": False, "error": acl("plugin:dialog|confirm")},
               f"confirm: {checks['confirm']}")
        visible = display.windows(pid=program.process.pid)
        expect(visible == [window], f"no dialog may show: visible windows {visible}")
        expect(checks["wrongKeyScheme"] == {"pending": True},
               f"wrong key over the scheme: {checks['wrongKeyScheme']}")
        expect(checks["wrongKeyIpcSettled"] is False, "wrong key over window.ipc got a reply")
        expect(checks["getMethod"] == {"ok": True, "value": {
            "status": 405, "body": "only POST and OPTIONS are allowed"}},
               f"GET: {checks['getMethod']}")

        # Keyboard zoom: Ctrl+Plus is taken by the shell's script and refused; the zoom stays 1.
        fixture.wait_report("ready-zoom")
        display.run("xdotool", "windowactivate", "--sync", window)
        display.run("xdotool", "mousemove", "--window", window, "700", "500", "click", "1")
        display.run("xdotool", "key", "--clearmodifiers", "ctrl+plus", "ctrl+equal", "ctrl+plus")
        fixture.set_step("zoom-keys-sent")
        zoom = fixture.wait_report("zoom")
        expect(zoom["seen"] == 3 and zoom["taken"] == zoom["seen"],
               f"the zoom keys reach the page and are taken: {zoom}")
        expect(zoom["innerWidth"] == checks["innerWidth"] and
               zoom["devicePixelRatio"] == checks["devicePixelRatio"], f"zoom changed: {zoom}")

        # A double press in the drag region toggles the maximised state.
        spot = fixture.wait_report("ready-maximize")
        origin = checks["webviewPosition"]["value"]
        x = round(origin["x"] / scale + spot["x"])
        y = round(origin["y"] / scale + spot["y"])
        display.run("xdotool", "mousemove", "--window", window, str(x), str(y))
        time.sleep(0.3)
        display.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        fixture.set_step("double-click-sent")
        maximize = fixture.wait_report("maximize")
        expect(maximize["maximized"] == {"ok": True, "value": True}, f"maximised: {maximize}")
        expect(maximize["resized"], "the page heard the resize")
        grown = maximize["innerSize"]["value"]
        expect(grown["width"] > inner["width"], f"the window grew: {grown} from {inner}")

        # While the page listens for the close request, closing leaves the window open.
        fixture.wait_report("ready-close")
        request_close(display.name, window)
        fixture.set_step("close-sent")
        closing = fixture.wait_report("close")
        expect(closing["closeEvents"] >= 1, "the page heard the close request")
        expect(program.process.poll() is None, "the program ended although the page listens for close")

        # A frame of another origin inside the planner page gets nothing from either transport.
        fixture.wait_report("ready-frame")
        resident_before = resident_memory_kb(program.process.pid)
        inside = fixture.wait_report("frame-inside", 150)
        expect(inside["bridgeObject"] == "undefined" and inside["ipcObject"] == "undefined",
               f"the frame got the shell's scripts: {inside}")
        expect(inside["schemeKeyless"] == {"ok": True, "value": {
            "status": 400, "body": "missing Plomira-Invoke-Key header"}},
               f"keyless scheme request from the frame: {inside['schemeKeyless']}")
        expect(inside["schemeGuessedKey"] == {"pending": True},
               f"guessed key from the frame: {inside['schemeGuessedKey']}")
        # The planner leaked its real key to the frame: the command scheme knows the frame by its
        # Origin, and the frame cannot reach window.ipc's handler nor the planner's document.
        expect(inside["leakedKeyLength"] == 20, f"the key did not leak: {inside}")
        expect(inside["schemeRealKey"] == {"ok": True, "value": {
            "status": 400, "body": acl("plugin:app|name")}},
               f"the real key from the frame over the scheme: {inside['schemeRealKey']}")
        expect(inside.get("parentIpc") == "refused" and inside.get("parentEvent") == "refused",
               f"the frame reached the planner's window.ipc: {inside}")
        # Of 20 more requests with a wrong key only the last 8 of all stay open; the rest fail.
        expect(inside["floodPending"] == 8 and inside["floodFailed"] == 12,
               f"unanswered requests pile up: {inside}")
        expect(inside["largeFailed"] == 4, f"requests with large bodies are kept: {inside}")
        # The memory they took goes back within a few seconds (kept, they held 256 MiB).
        deadline = time.monotonic() + 20
        while True:
            held = resident_memory_kb(program.process.pid) - resident_before
            if held < 96 * 1024 or time.monotonic() > deadline:
                break
            time.sleep(0.5)
        print(f"after four 64 MiB bodies with a wrong key the program holds {held} KiB more",
              flush=True)
        expect(held < 96 * 1024, f"the program holds {held} KiB more after the large bodies")
        # The peak of what follows alone: the large bodies above had their own.
        with open(f"/proc/{program.process.pid}/clear_refs", "w") as f:
            f.write("5")
        memory_before = peak_memory_kb(program.process.pid)
        fixture.set_step("frame-done")
        framed = fixture.wait_report("frame")
        expect(program.process.poll() is None, "the program ended after the frame's messages")
        expect(framed["fired"] == 0, f"the frame ran the planner's callbacks: {framed}")
        expect(framed["name"] == {"ok": True, "value": "Plomira"}, f"still answering: {framed}")
        expect(framed["bigImage"] == {"ok": False,
                                      "error": "the image is larger than 16777216 pixels"},
               f"an 8000x8000 PNG: {framed['bigImage']}")
        not_raster = {"ok": False, "error": "the image could not be decoded: it is not a PNG, "
                      "JPEG, GIF, BMP, ICO or WebP image"}
        expect(framed["svgImage"] == not_raster, f"a {framed['svgBytes']}-byte SVG: "
               f"{framed['svgImage']}")
        expect(framed["xpmImage"] == not_raster, f"an XPM: {framed['xpmImage']}")
        print(f"refusing the SVG and the XPM took {framed['vectorMillis']:.0f} ms", flush=True)
        # An animation is decoded as its first picture alone, however many frames follow.
        expect(framed["animation"] == {"ok": True, "value": {"width": 2, "height": 2}},
               f"a GIF of 60000 frames: {framed['animation']}")
        print(f"a GIF of 60000 frames took {framed['animationMillis']:.0f} ms", flush=True)
        expect(framed["strayGif"] == {"ok": False, "error": "the image could not be decoded: the "
                                      "first picture of the GIF could not be found"},
               f"a GIF of 20000 frames after a stray byte: {framed['strayGif']}")
        print(f"refusing it took {framed['strayMillis']:.0f} ms", flush=True)
        expect(framed["cutBmp"] == {"ok": False,
                                    "error": "the image could not be decoded: its data is cut short"},
               f"a 54-byte BMP of 4096 x 4096: {framed['cutBmp']}")
        grown = peak_memory_kb(program.process.pid) - memory_before
        print(f"refusing an 8000x8000 PNG: peak memory grew {grown} KiB", flush=True)
        expect(grown < 64 * 1024, f"refusing the big image took {grown} KiB at its peak")
        expect(framed["popup"] in ({"ok": True, "value": None},
                                   {"ok": False, "error": "the menu could not be shown"}),
               f"popup without a place: {framed['popup']}")
        display.run("xdotool", "key", "Escape")
        fixture.set_step("popup-closed")

        fixture.wait_report("ready-big")
        with open(f"/proc/{program.process.pid}/clear_refs", "w") as f:
            f.write("5")
        memory_before = peak_memory_kb(program.process.pid)
        fixture.set_step("big-go")
        csp = fixture.wait_report("csp", 120)
        grown = peak_memory_kb(program.process.pid) - memory_before
        print(f"refusing an 80 MiB window.ipc text: peak memory grew {grown} KiB", flush=True)
        expect(csp["big"] == {"ok": False, "error": "the request is larger than 67108864 bytes"},
               f"an 80 MiB text through window.ipc: {csp['big']}")
        expect(csp["afterBig"] == {"ok": True, "value": "Plomira"}, f"after it: {csp}")
        expect(grown < 32 * 1024, f"refusing the 80 MiB text took {grown} KiB at its peak")
        expect(csp["scheme"] == {"ok": True, "value": "blocked"}, f"the policy blocks the scheme: {csp}")
        expect(csp["title"] == {"ok": True, "value": "Plomira"}, f"through window.ipc: {csp}")
        expect(csp["again"] == {"ok": True, "value": "Plomira"}, f"second call: {csp}")
        expect(csp["refused"] == {"ok": False, "error": acl("plugin:window|set_title")},
               f"refusal through window.ipc: {csp}")

        remote = fixture.wait_report("remote")
        expect(remote["desktopFlag"], "the scripts run on every page")
        expect(remote["sent"] == 0, f"a page of another site sent {remote['sent']} requests")
        for key, got in remote["refusals"].items():
            expect(got == {"ok": False, "error": acl(key)}, f"remote {key}: {got}")

        program.process.terminate()
        program.process.wait(20)
        _, stderr = program.output()
        lines = [l for l in stderr.splitlines() if "bridge key did not match" in l]
        # The planner's two, and the frame's 25 with a guessed key over the command scheme (its
        # window.ipc messages reach the shell no more).
        expect(len(lines) == 27, f"one line per dropped request: {len(lines)}")
        expect(not [l for l in stderr.splitlines() if " failed: " in l], "a callback failed")
        expect(all("AAAAAAAAAAAAAAAAAAAA" not in l for l in lines), "the line shows a key")
        print("bridge end-to-end: all checks passed")
        return 0
    finally:
        program.kill()
        display.close()
        for server in servers:
            harness.stop(server)
        shutil.rmtree(home, True)


def main():
    harness.parse_args()
    try:
        return run()
    except AssertionError as failure:
        traceback.print_exc()
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
