#!/usr/bin/env python3
"""HTTPS test server for the updater (http.server with ssl).

Usage: update_server.py PORT CERT KEY ROOT

Paths:
  /api/v1/update/check  the reply in ROOT/reply (status in ROOT/reply_status,
                        200 when absent); the request target goes to ROOT/last
  /file/NAME            ROOT/NAME with Range and If-Range (ETag: its md5)
  /badrange/NAME        206 whose Content-Range starts at byte 0
  /partial/NAME         206 from byte 0 whether asked or not
  /status/CODE          that status with a short body
  /big/N                200 announcing N bytes, sending N
  /cut/N                200 announcing N bytes, sending half, then closing
  /drip/MS              200 announcing 1000 bytes, one every MS ms
  /nohead               closes without answering
  /redirect/CODE        CODE redirect to /status/200
  /echo                 JSON of the method, request headers and body
"""
import hashlib
import http.server
import json
import os
import re
import ssl
import sys
import time

ROOT = sys.argv[4]


def read(name):
    with open(os.path.join(ROOT, name), "rb") as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, extra=(), ctype="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def head_only(self, code, length, extra=()):
        self.send_response(code)
        self.send_header("Content-Length", str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.flush()

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        self.route(self.rfile.read(n))

    def route(self, body):
        path = self.path
        if path.startswith("/api/v1/update/check"):
            with open(os.path.join(ROOT, "last"), "w") as f:
                f.write(path)
            status = 200
            if os.path.exists(os.path.join(ROOT, "reply_status")):
                status = int(read("reply_status"))
            return self.reply(status, read("reply"))
        m = re.fullmatch(r"/(file|badrange|partial)/([\w.-]+)", path)
        if m:
            return self.file(read(m.group(2)), m.group(1))
        m = re.fullmatch(r"/status/(\d+)", path)
        if m:
            return self.reply(int(m.group(1)), b"status " + m.group(1).encode())
        m = re.fullmatch(r"/(big|cut)/(\d+)", path)
        if m:
            n = int(m.group(2))
            self.head_only(200, n)
            self.wfile.write(b"a" * (n if m.group(1) == "big" else n // 2))
            self.close_connection = True
            return
        m = re.fullmatch(r"/drip/(\d+)", path)
        if m:
            self.head_only(200, 1000)
            try:
                for _ in range(1000):
                    self.wfile.write(b"d")
                    self.wfile.flush()
                    time.sleep(int(m.group(1)) / 1000)
            except OSError:
                pass
            self.close_connection = True
            return
        if path == "/nohead":
            self.close_connection = True
            return
        m = re.fullmatch(r"/redirect/(\d+)", path)
        if m:
            return self.reply(int(m.group(1)), b"", [("Location", "/status/200")])
        if path == "/echo":
            doc = {"method": self.command, "body": body.decode("latin-1"),
                   "headers": [[k, v] for k, v in self.headers.items()]}
            return self.reply(200, json.dumps(doc).encode())
        self.reply(404, b"no route")

    def file(self, data, mode):
        etag = '"' + hashlib.md5(data).hexdigest() + '"'
        extra = [("ETag", etag)]
        rng = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        m = re.fullmatch(r"bytes=(\d+)-", rng or "")
        if mode == "partial" or (m and (if_range is None or if_range == etag)):
            start = int(m.group(1)) if m and mode == "file" else 0
            part = data[start:]
            extra.append(("Content-Range",
                          "bytes %d-%d/%d" % (start, len(data) - 1, len(data))))
            return self.reply(206, part, extra, "application/octet-stream")
        self.reply(200, data, extra, "application/octet-stream")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
