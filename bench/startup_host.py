#!/usr/bin/env python3
"""The loopback HTTPS host of startup_bench.

    startup_host.py --page HTML --cert PEM --key KEY --port N

Serves HTML at /desktop with a line added that reports the page's `load` event back (POST /loaded),
answers the update feed with 204 (nothing newer) and everything else with 404. Prints "ready" once
listening and "loaded" (flushed) for every report, so the benchmark can take its clock then.
Runs with tests/fixtures on PYTHONPATH, for the test hosts' server.
"""
import argparse
import http.server
import sys

import loopback_server

REPORTER = b"""<script>addEventListener("load", () => {
  fetch("/loaded", {method: "POST", keepalive: true, cache: "no-store"});
});</script>
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    with open(args.page, "rb") as f:
        page = f.read().replace(b"</body>", REPORTER + b"</body>")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *rest):
            pass

        def answer(self, status, body=b"", content_type="text/plain"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Cache-Control", "no-store")
            if status != 204:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if body:
                self.wfile.write(body)

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/desktop":
                self.answer(200, page, "text/html; charset=utf-8")
            elif path == "/downloads/updates/latest.json":
                self.answer(204)
            else:
                self.answer(404, b"not found")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            if self.path == "/loaded":
                sys.stdout.write("loaded\n")
                sys.stdout.flush()
                self.answer(204)
            else:
                self.answer(404, b"not found")

    server = loopback_server.https(("127.0.0.1", args.port), Handler, args.cert, args.key)
    print("ready", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
