#!/usr/bin/env python3
"""A server that accepts and then never reads, so a client's writes stall.

Usage: stall_server.py PORT [CERT KEY]

The listener's receive buffer is as small as the kernel allows, so a client
fills the connection after a few kilobytes. With CERT and KEY (PEM) every
connection first completes a TLS handshake. Each connection prints
"stalled N" on stdout once it stops reading, and is held open for 60 s.
"""
import socket
import ssl
import sys
import threading
import time

count = [0]
lock = threading.Lock()


def hold(conn, context):
    try:
        if context:
            conn = context.wrap_socket(conn, server_side=True)
        with lock:
            count[0] += 1
            number = count[0]
        print(f"stalled {number}", flush=True)
        time.sleep(60)
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def main():
    port = int(sys.argv[1])
    context = None
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Accepted sockets inherit it; the kernel rounds it up to its minimum.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=hold, args=(conn, context), daemon=True).start()


main()
