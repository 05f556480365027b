"""A scripted SMTP submission server for the send job's time-out cases.

usage: smtp_script_server.py PORT MODE LOGFILE
Greets, answers EHLO (with SIZE 50000000), AUTH PLAIN, MAIL, RCPT and DATA
normally; each command line and each message taken whole ("DELIVERED n"
with its size) goes to LOGFILE. What follows the final dot depends on MODE:
  slow-250   waits 2 s, then 250 (the message counts as delivered)
  silent     takes the message and never answers (it counts as delivered)
  refuse     554 5.7.1 refused
  cut-body   after 1000 bytes of the body: 552 5.3.4 too big, then closes
and in mode stall it never reads again after its 354 ("STALLED" in LOGFILE),
holding the connection for 60 s; its receive buffer is as small as the kernel
allows, so the client's writes stop after a few kilobytes.
"""
import socket
import sys
import threading
import time


def log(path, text):
    with open(path, "a") as f:
        f.write(text + "\n")


def serve(conn, mode, path):
    with conn:
        f = conn.makefile("rb")
        conn.sendall(b"220 script.test ESMTP ready\r\n")
        while True:
            line = f.readline()
            if not line:
                return
            command = line.rstrip(b"\r\n").decode("latin-1")
            log(path, "C: " + command)
            verb = command.split(" ", 1)[0].upper()
            if verb == "EHLO":
                conn.sendall(b"250-script.test\r\n250-SIZE 50000000\r\n250 AUTH PLAIN\r\n")
            elif verb == "AUTH":
                conn.sendall(b"235 2.7.0 ok\r\n")
            elif verb in ("MAIL", "RCPT"):
                conn.sendall(b"250 2.1.0 ok\r\n")
            elif verb == "QUIT":
                conn.sendall(b"221 2.0.0 bye\r\n")
                return
            elif verb == "DATA":
                conn.sendall(b"354 go ahead\r\n")
                if mode == "stall":
                    log(path, "STALLED")
                    time.sleep(60)
                    return
                body = b""
                while not body.endswith(b"\r\n.\r\n"):
                    chunk = f.readline()
                    if not chunk:
                        return
                    body += chunk
                    if mode == "cut-body" and len(body) >= 1000:
                        conn.sendall(b"552 5.3.4 Message too big for this system\r\n")
                        conn.shutdown(socket.SHUT_RDWR)
                        return
                log(path, "DELIVERED %d" % len(body))
                if mode == "slow-250":
                    time.sleep(2)
                    conn.sendall(b"250 2.0.0 queued as 4242\r\n")
                elif mode == "refuse":
                    conn.sendall(b"554 5.7.1 refused by policy\r\n")
                else:
                    time.sleep(60)
                    return
            else:
                conn.sendall(b"500 5.5.1 unknown\r\n")


def main():
    port, mode, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if mode == "stall":
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, mode, path), daemon=True).start()


main()
