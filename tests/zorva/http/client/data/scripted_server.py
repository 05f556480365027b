#!/usr/bin/env python3
"""HTTP/1.1 server answering with exact bytes chosen by the request path.

Usage: scripted_server.py PORT [CERT KEY]  (with CERT and KEY it speaks TLS)
"""
import socket
import socketserver
import ssl
import sys
import threading
import time

counter = [0]
lock = threading.Lock()


def read_head(f):
    lines = []
    while True:
        line = f.readline(65537)
        if not line:
            return None
        if line in (b"\r\n", b"\n"):
            return lines
        lines.append(line.rstrip(b"\r\n"))


def read_body(f, headers, wfile, sent_continue):
    te = headers.get(b"transfer-encoding", b"").lower()
    if b"chunked" in te:
        body = b""
        while True:
            size = int(f.readline().split(b";")[0], 16)
            if size == 0:
                f.readline()
                return body
            body += f.read(size)
            f.readline()
    n = int(headers.get(b"content-length", b"0"))
    return f.read(n) if n else b""


def response(status, body=b"", extra=b"", length=True):
    head = b"HTTP/1.1 " + status + b"\r\n" + extra
    if length:
        head += b"Content-Length: %d\r\n" % len(body)
    return head + b"\r\n" + body


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        with lock:
            counter[0] += 1
            conn = counter[0]
        while True:
            head = read_head(self.rfile)
            if not head:
                return
            method, path, _ = head[0].split(b" ", 2)
            headers = {}
            for line in head[1:]:
                k, _, v = line.partition(b":")
                headers[k.strip().lower()] = v.strip()
            if not self.answer(method, path, headers, head, conn):
                return

    def send(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def end_tls(self, notify):
        s = self.request
        if isinstance(s, ssl.SSLSocket):
            if notify:
                s.unwrap().close()
            else:
                # The TCP close alone, no close_notify.
                raw = socket.socket(fileno=s.detach())
                raw.shutdown(socket.SHUT_RDWR)
                raw.close()
        else:
            s.shutdown(socket.SHUT_RDWR)

    def answer(self, method, path, headers, head, conn):
        p = path.decode()
        if p.startswith("http://"):
            # Absolute form, as a forward proxy receives it.
            rest = p[7:]
            p = rest[rest.find("/"):] if "/" in rest else "/"
            p = p.split("?")[0]
        if headers.get(b"expect", b"").lower() == b"100-continue":
            if p == "/417":
                self.send(response(b"417 Expectation Failed", b"no"))
                return False
            body_after = response(b"200 OK", b"continued")
            self.send(b"HTTP/1.1 100 Continue\r\n\r\n" + body_after)
            read_body(self.rfile, headers, self.wfile, True)
            return True
        body = read_body(self.rfile, headers, self.wfile, False)
        if p == "/echo":
            self.send(response(b"200 OK", method + b" " + body, b"Content-Type: text/plain\r\n"))
        elif p == "/head":
            self.send(response(b"200 OK", b"\r\n".join(head)))
        elif p == "/conn":
            self.send(response(b"200 OK", b"%d" % conn))
        elif p == "/cl2same":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello")
        elif p == "/cl2diff":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!")
            return False
        elif p == "/chunkext":
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                      b"1a;name=value\r\n" + b"a" * 26 + b"\r\n0\r\nX-Trailer: 1\r\n\r\n")
        elif p == "/chunkbad":
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1g\r\nx\r\n0\r\n\r\n")
            return False
        elif p == "/early":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
            self.end_tls(False)
            return False
        elif p == "/close-notify" or p == "/close-raw":
            self.send(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end")
            self.end_tls(p == "/close-notify")
            return False
        elif p == "/interim":
            self.send(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                      + response(b"200 OK", b"final"))
        elif p == "/long-location":
            self.send(response(b"302 Found", b"", b"Location: /" + b"a" * 3000 + b"\r\n"))
        elif p.startswith("/hops/"):
            n = int(p[6:])
            if n == 0:
                self.send(response(b"200 OK", b"arrived"))
            else:
                self.send(response(b"302 Found", b"", b"Location: /hops/%d\r\n" % (n - 1)))
        elif p == "/303":
            self.send(response(b"303 See Other", b"", b"Location: /echo\r\n"))
        elif p == "/307":
            self.send(response(b"307 Temporary Redirect", b"", b"Location: /echo\r\n"))
        elif p.startswith("/to?"):
            self.send(response(b"302 Found", b"", b"Location: " + path[4:] + b"\r\n"))
        elif p == "/idle-close":
            # Kept alive by its head, then dropped while idle.
            self.send(response(b"200 OK", b"%d" % conn))
            time.sleep(0.2)
            self.end_tls(False)
            return False
        elif p == "/stall":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
            time.sleep(10)
            return False
        elif p in ("/trickle-head", "/trickle-body"):
            # One byte every 250 ms for at most 15 s: never a read time-out.
            data = b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"
            if p == "/trickle-body":
                self.send(data)
            data = data + b"t" * 1000 if p == "/trickle-head" else b"t" * 1000
            end = time.monotonic() + 15
            for i in range(len(data)):
                if time.monotonic() > end:
                    break
                try:
                    self.send(data[i:i + 1])
                except OSError:
                    break
                time.sleep(0.25)
            return False
        elif p == "/setcookie":
            self.send(response(b"200 OK", b"ok", b"Set-Cookie: a=1; Path=/\r\nset-cookie:  b=2\r\n"))
        elif p == "/port":
            self.send(response(b"200 OK", b"%d" % self.server.server_address[1]))
        elif p.startswith("/altsvc?"):
            self.send(response(b"200 OK", b"ok", b'Alt-Svc: h2="localhost:' + path[8:] + b'"; ma=60\r\n'))
        elif p == "/hsts":
            self.send(response(b"200 OK", b"ok", b"Strict-Transport-Security: max-age=1000\r\n"))
        else:
            self.send(response(b"404 Not Found", b"missing"))
        return headers.get(b"connection", b"").lower() != b"close"


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    port = int(sys.argv[1])
    server = Server(("127.0.0.1", port), Handler)
    if len(sys.argv) > 3:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_3
        ctx.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
