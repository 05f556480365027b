"""A misbehaving peer for the mail channel tests, one mode per instance.

usage: mail_fault_server.py PORT MODE LOGFILE
Each accepted connection appends one line to LOGFILE. Modes:
  split-200      an HTTP proxy whose "200" reply arrives in three pieces, the
                 last one coalesced with the mail server's greeting
  refuse-407     an HTTP proxy answering 407 with " 200" in a header line
  starttls-early an IMAP server that sends a line right after its STARTTLS OK
  starttls-junk  an IMAP server whose STARTTLS OK is followed by no TLS at all
  starttls-no    an IMAP server that refuses STARTTLS
"""
import socket
import sys
import threading
import time


def read_until(conn, marker):
    data = b""
    while marker not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def serve(conn, mode):
    with conn:
        if mode == "split-200":
            read_until(conn, b"\r\n\r\n")
            for piece in (b"HTTP/1.1 200 Connection", b" established\r\nVia: fault\r\n",
                          b"\r\n* OK [CAPABILITY IMAP4rev1] fault ready\r\n"):
                conn.sendall(piece)
                time.sleep(0.15)
            read_until(conn, b"\r\n")
        elif mode == "refuse-407":
            read_until(conn, b"\r\n\r\n")
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"X-Note: a 200 here means nothing\r\n\r\n* OK not a tunnel\r\n")
            time.sleep(1)
        elif mode in ("starttls-early", "starttls-junk", "starttls-no"):
            conn.sendall(b"* OK [CAPABILITY IMAP4rev1 STARTTLS] fault ready\r\n")
            line = read_until(conn, b"\r\n")
            tag = line.split(b" ", 1)[0]
            if mode == "starttls-no":
                conn.sendall(tag + b" NO not now\r\n")
                time.sleep(0.5)
            elif mode == "starttls-early":
                conn.sendall(tag + b" OK Begin TLS\r\n* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] x\r\n")
                time.sleep(1)
            else:
                conn.sendall(tag + b" OK Begin TLS\r\n")
                conn.recv(4096)
                conn.sendall(b"this is no TLS record at all\r\n" * 4)
                time.sleep(0.5)


def main():
    port, mode, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        with open(log, "a") as f:
            f.write("connection\n")
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


main()
