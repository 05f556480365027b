#!/usr/bin/env python3
"""HTTP/2 server over TLS (ALPN h2) whose answer is chosen by the request path.

Usage: h2_scripted_server.py PORT CERT KEY

Paths:
  /hello          200, body "hello"
  /interim        103 with a link header, then 200 "final"
  /trailers       200, body "body", then trailers
  /short          content-length 10, 5 body bytes, END_STREAM
  /two-lengths    content-length 3 and 4
  /reset          RST_STREAM CANCEL once /slow has been asked for
  /slow           200 "slow", sent after /reset was answered (or 2 s)
  /unseen         on any stream but the connection's first: GOAWAY NO_ERROR
                  naming the connection's first stream, the request unanswered
  /headers        200, body: the request's header fields, one "name: value" a line
  /ping-flood     no answer; 1,024 PING frames at once
  /settings-flood no answer; 1,024 empty SETTINGS frames at once
  /trickle        200 announcing 100 bytes, then one byte every 300 ms
  /stall-upload   at the request's HEADERS: windows of 1 GiB for the stream
                  and the connection, then the connection is never read again
                  (held for 60 s), so the client's upload stalls
Every connection is counted; "/connections" answers the count so far. A
GOAWAY from the client is printed as "goaway CODE DEBUG" on stdout.
"""
import socket
import ssl
import sys
import threading
import time

import h2.config
import h2.connection
import h2.errors
import h2.events

connections = [0]
reset_done = threading.Event()
lock = threading.Lock()


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.h2 = h2.connection.H2Connection(
            h2.config.H2Configuration(client_side=False, header_encoding=None,
                                      validate_outbound_headers=False,
                                      normalize_outbound_headers=False))
        self.first_stream = None
        self.requests = {}
        self.slow = []
        self.send_lock = threading.Lock()
        self.stalled = False

    def flush(self):
        data = self.h2.data_to_send()
        if data:
            self.sock.sendall(data)

    def respond(self, sid, status, body=b"", headers=(), end=True):
        fields = [(b":status", str(status).encode())] + list(headers)
        if body or not end:
            self.h2.send_headers(sid, fields)
            if body:
                self.h2.send_data(sid, body, end_stream=end)
        else:
            self.h2.send_headers(sid, fields, end_stream=True)

    def handle(self, sid, fields):
        path = dict(fields).get(b":path", b"")
        if self.first_stream is None:
            self.first_stream = sid
        if path == b"/hello":
            self.respond(sid, 200, b"hello")
        elif path == b"/connections":
            self.respond(sid, 200, str(connections[0]).encode())
        elif path == b"/interim":
            self.h2.send_headers(sid, [(b":status", b"103"), (b"link", b"</a.css>")])
            self.respond(sid, 200, b"final", [(b"x-final", b"yes")])
        elif path == b"/trailers":
            self.respond(sid, 200, b"body", end=False)
            self.h2.send_headers(sid, [(b"x-trailer", b"t")], end_stream=True)
        elif path == b"/short":
            self.h2.send_headers(sid, [(b":status", b"200"), (b"content-length", b"10")])
            self.h2.send_data(sid, b"12345", end_stream=True)
        elif path == b"/two-lengths":
            self.h2.send_headers(sid, [(b":status", b"200"), (b"content-length", b"3"),
                                       (b"content-length", b"4")])
            self.h2.send_data(sid, b"abc", end_stream=True)
        elif path == b"/slow":
            self.slow.append(sid)
            threading.Thread(target=self.answer_slow, args=(sid,), daemon=True).start()
        elif path == b"/reset":
            self.h2.reset_stream(sid, h2.errors.ErrorCodes.CANCEL)
            reset_done.set()
        elif path == b"/unseen" and sid != self.first_stream:
            self.h2.close_connection(h2.errors.ErrorCodes.NO_ERROR,
                                     last_stream_id=self.first_stream)
        elif path == b"/unseen":
            self.respond(sid, 200, b"seen")
        elif path in (b"/ping-flood", b"/settings-flood"):
            # Raw frames behind the state machine's back: it need not know.
            frame = (b"\x00\x00\x08\x06\x00\x00\x00\x00\x00" + b"floodfld"
                     if path == b"/ping-flood" else b"\x00\x00\x00\x04\x00\x00\x00\x00\x00")
            # All at once and never again: a write after the client has left
            # would end the TLS session before its GOAWAY is read.
            self.flush()
            self.sock.sendall(frame * 1024)
        elif path == b"/trickle":
            self.h2.send_headers(sid, [(b":status", b"200"), (b"content-length", b"100")])
            threading.Thread(target=self.trickle, args=(sid,), daemon=True).start()
        elif path == b"/headers":
            text = b"".join(n + b": " + v + b"\n" for n, v in fields if not n.startswith(b":"))
            self.respond(sid, 200, text)
        else:
            self.respond(sid, 404, b"no such path")

    def answer_slow(self, sid):
        reset_done.wait(2)
        with self.send_lock:
            self.respond(sid, 200, b"slow")
            self.flush()

    def trickle(self, sid):
        for _ in range(100):
            time.sleep(0.3)
            try:
                with self.send_lock:
                    self.h2.send_data(sid, b"t")
                    self.flush()
            except Exception:
                return

    def run(self):
        with self.send_lock:
            self.h2.initiate_connection()
            self.flush()
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            if not data:
                return
            with self.send_lock:
                try:
                    events = self.h2.receive_data(data)
                except Exception:
                    return
                for ev in events:
                    if isinstance(ev, h2.events.RequestReceived):
                        self.requests[ev.stream_id] = ev.headers
                        if dict(ev.headers).get(b":path") == b"/stall-upload":
                            self.h2.increment_flow_control_window(1 << 30)
                            self.h2.increment_flow_control_window(1 << 30, ev.stream_id)
                            self.stalled = True
                    elif isinstance(ev, h2.events.DataReceived):
                        self.h2.acknowledge_received_data(ev.flow_controlled_length,
                                                          ev.stream_id)
                    elif isinstance(ev, h2.events.ConnectionTerminated):
                        debug = (ev.additional_data or b"").decode("latin-1")
                        print(f"goaway {int(ev.error_code)} {debug}", flush=True)
                    elif isinstance(ev, h2.events.StreamEnded):
                        if ev.stream_id in self.requests:
                            self.handle(ev.stream_id, self.requests[ev.stream_id])
                try:
                    self.flush()
                except OSError:
                    return
            if self.stalled:
                time.sleep(60)
                return


def serve(raw, context):
    try:
        sock = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()
        return
    with lock:
        connections[0] += 1
    Conn(sock).run()
    sock.close()


def main():
    port, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_3
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["h2"])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(64)
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve, args=(raw, context), daemon=True).start()


if __name__ == "__main__":
    main()
