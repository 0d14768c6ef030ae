#!/usr/bin/env python3
"""The loopback HTTPS host of startup_bench.

    startup_host.py --page HTML --cert PEM --key KEY --port N

Serves HTML at /desktop with a line added that reports the page's `load` event back (POST /loaded),
answers the update feed with 204 (nothing newer) and everything else with 404. Prints "ready" once
listening and "loaded" (flushed) for every report, so the benchmark can take its clock then.
"""
import argparse
import http.server
import socketserver
import ssl
import sys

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

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

        def __init__(self, address, handler, context):
            super().__init__(address, handler)
            self.context = context

        def finish_request(self, request, client_address):
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
            super().finish_request(request, client_address)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", args.port), Handler, context)
    print("ready", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
