#!/usr/bin/env python3
"""HTTPS test server for the HTTP client and updater tests.

Serves on 127.0.0.1 (on --port, else a free port) with the given certificate and prints its
port on the first line of stdout. Paths:
  /bytes/N[?chunk=K&nolength=1]   N bytes (i % 251), in chunks of K, with or without Content-Length
  /status/N                        that status with a short body (none for 204 and 304)
  /echo                            the method, headers and body as JSON
  /redirect?to=URL&code=302        a redirect
  /hops/N                          N redirects in a row, then "arrived"
  /stall?after=N                   N bytes of a longer body, then silence
  /slow?delay=S                    waits S seconds before answering
  /file/NAME                       a file from --root
  /announce/N                      announces N bytes, sends 10
  /api/...                         the file at that path under --root; when a file of that name
                                   plus ".status" exists, that status with an empty body (and
                                   the Location in a file plus ".location", when there is one)
  /reply?status=N&body=TEXT        that status with that body (application/json)
Every request is appended to --log as one JSON line (method, path, headers).
"""
import argparse
import json
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body=b""):
        if self.server.log_path:
            entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                     "body": body.decode("latin-1")}
            with open(self.server.log_path, "a") as f:
                f.write(json.dumps(entry) + "\n")

    def reply(self, status, body=b"", headers=(), length=True):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        body = b""
        if "Content-Length" in self.headers:
            body = self.rfile.read(int(self.headers["Content-Length"]))
        self.record(body)
        url = urlparse(self.path)
        q = {k: v[0] for k, v in parse_qs(url.query).items()}
        parts = url.path.strip("/").split("/")
        try:
            getattr(self, "route_" + parts[0])(parts[1:], q, body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        except AttributeError:
            self.reply(404, b"not found")

    def route_bytes(self, args, q, _):
        n = int(args[0])
        chunk = int(q.get("chunk", 65536))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if q.get("nolength"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(n))
        self.end_headers()
        pattern = bytes(i % 251 for i in range(chunk + 251))
        sent = 0
        while sent < n:
            k = min(chunk, n - sent)
            block = pattern[sent % 251: sent % 251 + k]
            self.wfile.write(block)
            self.wfile.flush()
            sent += k

    def route_status(self, args, q, _):
        status = int(args[0])
        # These statuses carry no body; a client may refuse an answer that has one.
        self.reply(status, b"" if status in (204, 304) else b"status " + args[0].encode())

    def route_echo(self, args, q, body):
        out = json.dumps({"method": self.command, "headers": dict(self.headers.items()),
                          "body": body.decode("latin-1")}).encode()
        self.reply(200, out, [("Content-Type", "application/json")])

    def route_redirect(self, args, q, _):
        self.reply(int(q.get("code", 302)), b"", [("Location", q["to"])])

    def route_hops(self, args, q, _):
        n = int(args[0])
        if n == 0:
            self.reply(200, b"arrived")
        else:
            self.reply(302, b"", [("Location", "/hops/%d" % (n - 1))])

    def route_stall(self, args, q, _):
        after = int(q.get("after", 0))
        self.send_response(200)
        self.send_header("Content-Length", str(after + 1000))
        self.end_headers()
        self.wfile.write(b"x" * after)
        self.wfile.flush()
        time.sleep(float(q.get("for", 30)))

    def route_slow(self, args, q, _):
        time.sleep(float(q.get("delay", 5)))
        self.reply(200, b"late")

    def route_announce(self, args, q, _):
        self.send_response(200)
        self.send_header("Content-Length", args[0])
        self.end_headers()
        self.wfile.write(b"0123456789")
        self.wfile.flush()
        time.sleep(float(q.get("for", 5)))

    def route_api(self, args, q, _):
        root = os.path.realpath(self.server.root or "/nonexistent")
        path = os.path.realpath(os.path.join(root, "api", *args))
        if not path.startswith(root + os.sep):
            self.reply(404, b"not found")
            return
        if os.path.isfile(path + ".status"):
            with open(path + ".status") as f:
                status = int(f.read().strip())
            if status == 204:
                self.send_response(204)
                self.end_headers()
            else:
                location = []
                if os.path.isfile(path + ".location"):
                    with open(path + ".location") as f:
                        location = [("Location", f.read().strip())]
                self.reply(status, b"", location)
            return
        if not os.path.isfile(path):
            self.reply(404, b"not found")
            return
        with open(path, "rb") as f:
            data = f.read()
        self.reply(200, data, [("Content-Type", "application/json")])

    def route_reply(self, args, q, _):
        self.reply(int(q.get("status", 200)), q.get("body", "").encode(), [("Content-Type", "application/json")])

    def route_file(self, args, q, _):
        path = os.path.join(self.server.root, os.path.basename("/".join(args)))
        if not self.server.root or not os.path.isfile(path):
            self.reply(404, b"not found")
            return
        with open(path, "rb") as f:
            data = f.read()
        self.reply(200, data, [("Content-Type", "application/octet-stream")])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--log", default="")
    ap.add_argument("--root", default="")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.log_path = args.log
    server.root = args.root
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Ends with the test: stdin closes when the test process goes.
    import threading
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
