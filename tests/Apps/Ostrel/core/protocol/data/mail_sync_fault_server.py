"""Scripted IMAP and POP3 servers for the sync job's failure paths, one mode
per instance.

usage: mail_sync_fault_server.py PORT MODE [STALLED]
Modes (five messages in the inbox, UIDs 11..15; forty, 11..50, for
imap-sizes; eighty, 11..90, for imap-window):
  imap-stall     answers the first UID FETCH, then stays silent (and
                 creates the file STALLED, when given)
  imap-window    answers no UID FETCH before eight are in, then each in
                 order; refuses the sixth with NO
  imap-fetch-no  answers three UID FETCHes, refuses the later ones with NO
  imap-sizes     UIDs 31..50 hold 30,000 bytes, the rest a few lines; each
                 UID FETCH answered in order, with a pause of 300 ms
                 before the first small message
  imap-search-no refuses UID SEARCH
  pop3-no-uidl   a POP3 server without UIDL (message 3 has no Message-ID)
  pop3-no-stat   a POP3 server whose STAT reply carries no number
"""
import socketserver
import sys
import time

MODE = sys.argv[2]
COUNT = {"imap-window": 80, "imap-sizes": 40}.get(MODE, 5)
LARGE_FROM = 31
WINDOW_HELD = 8
WINDOW_REFUSED = 6


def message(n):
    mid = b"" if n == 3 else b"Message-ID: <f%d@fault.test>\r\n" % n
    body = b"body\r\n"
    if MODE == "imap-sizes" and n + 10 >= LARGE_FROM:
        body = b"".join(b"line %05d of a large message\r\n" % i for i in range(1000))
    return (b"From: f@fault.test\r\nSubject: Fault %d\r\n"
            b"Date: Mon, 15 Dec 2025 10:00:00 +0000\r\n" % n + mid + b"\r\n" + body)


class Imap(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text)
        self.wfile.flush()

    def answer_fetch(self, tag, uid):
        body = message(uid - 10)
        self.send(b"* %d FETCH (UID %d FLAGS () BODY[] {%d}\r\n" %
                  (uid - 10, uid, len(body)) + body + b")\r\n" + tag + b" OK done\r\n")

    def handle(self):
        self.send(b"* OK fault IMAP ready\r\n")
        fetches = 0
        held = []
        for line in self.rfile:
            tag, _, rest = line.strip().partition(b" ")
            verb = rest.split(b" ")[0].upper()
            if verb in (b"LOGIN", b"ID", b"CAPABILITY"):
                self.send(tag + b" OK done\r\n")
            elif verb == b"SELECT":
                self.send(b"* %d EXISTS\r\n* OK [UIDVALIDITY 77] ok\r\n" % COUNT + tag +
                          b" OK [READ-WRITE] selected\r\n")
            elif rest.upper().startswith(b"UID SEARCH"):
                if MODE == "imap-search-no":
                    self.send(tag + b" NO search not allowed\r\n")
                else:
                    uids = b" ".join(b"%d" % (11 + i) for i in range(COUNT))
                    self.send(b"* SEARCH " + uids + b"\r\n" + tag + b" OK done\r\n")
            elif rest.upper().startswith(b"UID FETCH"):
                fetches += 1
                uid = int(rest.split(b" ")[2])
                if MODE == "imap-stall" and fetches > 1:
                    if len(sys.argv) > 3:
                        open(sys.argv[3], "w").close()
                    time.sleep(30)
                    return
                if MODE == "imap-window":
                    held.append((fetches, tag, uid))
                    if fetches < WINDOW_HELD:
                        continue
                    for number, held_tag, held_uid in held:
                        if number == WINDOW_REFUSED:
                            self.send(held_tag + b" NO fetch failed\r\n")
                        else:
                            self.answer_fetch(held_tag, held_uid)
                    held = []
                    continue
                if MODE == "imap-sizes" and uid == LARGE_FROM - 1:
                    time.sleep(0.3)
                if MODE == "imap-fetch-no" and fetches > 3:
                    self.send(tag + b" NO fetch failed\r\n")
                    continue
                self.answer_fetch(tag, uid)
            elif verb == b"LOGOUT":
                self.send(b"* BYE bye\r\n" + tag + b" OK done\r\n")
                return
            else:
                self.send(tag + b" BAD unknown\r\n")


class Pop3(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text)
        self.wfile.flush()

    def handle(self):
        self.send(b"+OK fault POP3 ready\r\n")
        for line in self.rfile:
            words = line.strip().split(b" ")
            verb = words[0].upper()
            if verb in (b"USER", b"PASS"):
                self.send(b"+OK\r\n")
            elif verb == b"STAT":
                self.send(b"+OK mailbox ready\r\n" if MODE == "pop3-no-stat" else b"+OK 5 500\r\n")
            elif verb in (b"UIDL", b"CAPA"):
                self.send(b"-ERR not supported\r\n")
            elif verb == b"RETR":
                body = message(int(words[1]))
                self.send(b"+OK %d octets\r\n" % len(body) + body + b".\r\n")
            elif verb == b"QUIT":
                self.send(b"+OK bye\r\n")
                return
            else:
                self.send(b"-ERR unknown\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


handler = Imap if MODE.startswith("imap") else Pop3
Server(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
