#!/usr/bin/env python3
"""A small HTTPS maker host on loopback: serves a site folder, logs every request.

  server.py --root DIR --cert PEM --key KEY [--host 127.0.0.1] [--port N] [--log FILE]

The planner page is DIR/desktop.html at /desktop. Every request is appended to the log as
"METHOD PATH" (one line, flushed), which is how tests see what the page did. /report?... answers
204 and exists only to be logged. A file whose name ends in .bin is sent as an attachment.
Port 0 picks a free port; the chosen port is printed on stdout as "port N".
"""
import argparse
import http.server
import mimetypes
import os
import ssl
import sys
import threading
import urllib.parse


def make_handler(root, log):
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):  # the request log below is the only output
            pass

        def record(self):
            if log:
                with lock, open(log, "a") as f:
                    f.write(f"{self.command} {self.path}\n")

        def send(self, status, body=b"", content_type="text/plain", extra=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_GET(self):
            self.record()
            path = urllib.parse.urlsplit(self.path).path
            if path == "/report":
                return self.send(204)
            name = "desktop.html" if path == "/desktop" else path.lstrip("/")
            full = os.path.realpath(os.path.join(root, name))
            if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
                return self.send(404, b"not found")
            with open(full, "rb") as f:
                body = f.read()
            extra = []
            if full.endswith(".bin"):
                content_type = "application/octet-stream"
                extra.append(("Content-Disposition", f'attachment; filename="{os.path.basename(full)}"'))
            else:
                content_type = mimetypes.guess_type(full)[0] or "application/octet-stream"
            self.send(200, body, content_type, extra)

        do_HEAD = do_GET

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            self.record()
            self.send(204)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer((args.host, args.port), make_handler(args.root, args.log))
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"port {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
