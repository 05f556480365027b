#!/usr/bin/env python3
"""A TCP server that answers a TLS client the way broken or foreign servers do.

Usage: fault_server.py PORT MODE

Modes (after reading the client's first bytes):
  trickle        a ServerHello record header at once, then its body one byte
                 every 300 ms
  trickle-first  the same record from its first byte, one byte every 300 ms
  alert-trickle  the first connection gets a handshake_failure alert and is
                 closed (a server refusing TLS 1.3), later ones "trickle"
  greeting       "* OK IMAP4 ready", as a plain IMAP server greets
  garbage        bytes that are no TLS record
  silent         nothing; the connection stays open
  close          closes without a byte
Every connection that sends bytes prints "hello N" on stdout (the harness's
port checks send none) before it gets an answer, so the client cannot end
before its connection is counted. Trickles stop after 20 s.
"""
import socket
import sys
import threading
import time

HELLO_HEADER = b"\x16\x03\x03\x00\x7a"
ALERT = b"\x15\x03\x03\x00\x02\x02\x28"
count = [0]
lock = threading.Lock()


def trickle(conn, data):
    end = time.monotonic() + 20
    for byte in data:
        if time.monotonic() > end:
            return
        conn.sendall(bytes([byte]))
        time.sleep(0.3)


def serve(conn, mode):
    try:
        if not conn.recv(65536):  # the ClientHello (or its first part)
            return
        with lock:
            count[0] += 1
            number = count[0]
        print(f"hello {number}", flush=True)
        if mode == "alert-trickle":
            mode = "alert" if number == 1 else "trickle"
        body = b"\x02" + bytes(0x79)
        if mode == "trickle":
            conn.sendall(HELLO_HEADER)
            trickle(conn, body)
        elif mode == "trickle-first":
            trickle(conn, HELLO_HEADER + body)
        elif mode == "alert":
            conn.sendall(ALERT)
        elif mode == "greeting":
            conn.sendall(b"* OK IMAP4 ready\r\n")
        elif mode == "garbage":
            conn.sendall(b"\x7f\x00\xffgarbage\xfe\x01")
        if mode in ("alert", "close"):
            return
        conn.settimeout(30)
        while conn.recv(65536):
            pass
    except OSError:
        pass
    finally:
        conn.close()


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


if __name__ == "__main__":
    main()
