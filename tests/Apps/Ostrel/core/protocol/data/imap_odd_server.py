"""A scripted IMAP server that answers oddly, one mode per instance.

usage: imap_odd_server.py PORT MODE
The inbox holds eight messages, UIDs 11..18 (message n has UID 10 + n and
the bytes of message(n)), UIDVALIDITY 77. Modes:
  late-items     FETCH items after the literal: BODY[] first, then
                 INTERNALDATE, RFC822.SIZE, UID and FLAGS (UID 12 \\Seen);
                 UID 13 gets its FLAGS again in a later untagged FETCH
  no-uid         as late-items, but the answer for UID 14 names no UID
  no-body        UID 13 is answered with BODY[] NIL, UID 12 with UID and
                 FLAGS only, both then completed with OK
  bye            UID 15 is answered "* BYE FETCH failed: Internal error
                 occurred" and the connection closed, on every connection
  no             UID 15 is refused: NO [SERVERBUG] Internal error occurred
  cut            UID 15's literal stops halfway and the connection closes
  renumber       RFC822.SIZE 12 more than the bytes sent; the first
                 session to SELECT has UIDs 11..15 under UIDVALIDITY 77, every later
                 one UIDs 101..106 under UIDVALIDITY 78 in another order
                 (messages 5, 3, 1, 6, 2, 4: message 6 is new)
  greeting-bye   greets with "* BYE Too many connections"
  login-bye      answers LOGIN with "* BYE Too many connections from you"
                 and closes
  ok-bye         answers LOGIN with OK, then "* BYE Server shutting down"
                 and closes
  login-limit    NO [LIMIT] Too many connections
  login-unavailable  NO [UNAVAILABLE] Backend down
  login-authfailed   NO [AUTHENTICATIONFAILED] Authentication failed
"""
import socketserver
import sys
import threading

MODE = sys.argv[2]
BAD = 15
sessions = 0
lock = threading.Lock()


def message(n):
    return (b"From: Odd <odd@odd.test>\r\nTo: me@odd.test\r\nSubject: Odd %d\r\n"
            b"Date: Mon, 15 Dec 2025 10:00:00 +0000\r\n"
            b"Message-ID: <odd%d@odd.test>\r\n\r\nBody of odd %d\r\n" % (n, n, n))


class Imap(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text)
        self.wfile.flush()

    def setup_inbox(self):
        global sessions
        with lock:
            sessions += 1
            first = sessions == 1
        if MODE != "renumber":
            self.validity, self.inbox = 77, {10 + n: n for n in range(1, 9)}
        elif first:
            self.validity, self.inbox = 77, {10 + n: n for n in range(1, 6)}
        else:
            order = [5, 3, 1, 6, 2, 4]
            self.validity, self.inbox = 78, {101 + i: n for i, n in enumerate(order)}

    def sequence(self, uid):
        return sorted(self.inbox).index(uid) + 1

    def answer_fetch(self, tag, uid):
        if uid not in self.inbox:
            self.send(tag + b" OK done\r\n")
            return True
        body, seq = message(self.inbox[uid]), self.sequence(uid)
        if MODE in ("late-items", "no-uid"):
            flags = b"\\Seen" if uid == 12 else b""
            named = b"" if MODE == "no-uid" and uid == 14 else b" UID %d" % uid
            out = (b"* %d FETCH (BODY[] {%d}\r\n" % (seq, len(body)) + body +
                   b' INTERNALDATE "15-Dec-2025 10:00:00 +0000" RFC822.SIZE %d%s FLAGS (%s))\r\n'
                   % (len(body), named, flags))
            if uid == 13:
                out += b"* %d FETCH (FLAGS (\\Seen \\Flagged))\r\n" % seq
            self.send(out + tag + b" OK done\r\n")
            return True
        if MODE == "no-body" and uid in (12, 13):
            body = b" BODY[] NIL" if uid == 13 else b""
            self.send(b"* %d FETCH (UID %d FLAGS ()%s)\r\n" % (seq, uid, body) +
                      tag + b" OK done\r\n")
            return True
        if uid == BAD and MODE == "bye":
            self.send(b"* BYE FETCH failed: Internal error occurred\r\n")
            return False
        if uid == BAD and MODE == "no":
            self.send(tag + b" NO [SERVERBUG] Internal error occurred\r\n")
            return True
        if uid == BAD and MODE == "cut":
            self.send(b"* %d FETCH (UID %d FLAGS () BODY[] {%d}\r\n" % (seq, uid, len(body)) +
                      body[:len(body) // 2])
            return False
        self.send(b"* %d FETCH (UID %d FLAGS () BODY[] {%d}\r\n" % (seq, uid, len(body)) + body +
                  b")\r\n" + tag + b" OK done\r\n")
        return True

    def envelopes(self, tag):
        out = b""
        for uid in sorted(self.inbox):
            body = message(self.inbox[uid])
            head = body[body.index(b"Message-ID:"):body.index(b"\r\n\r\n") + 4]
            out += (b"* %d FETCH (UID %d BODY[HEADER.FIELDS (MESSAGE-ID)] {%d}\r\n" %
                    (self.sequence(uid), uid, len(head)) + head +
                    b" RFC822.SIZE %d)\r\n" % (len(body) + 12))
        self.send(out + tag + b" OK done\r\n")

    def login(self, tag):
        if MODE == "login-bye":
            self.send(b"* BYE Too many connections from you\r\n")
            return False
        if MODE == "ok-bye":
            self.send(tag + b" OK [CAPABILITY IMAP4rev1] Logged in\r\n"
                      b"* BYE Server shutting down\r\n")
            return False
        refusals = {"login-limit": b"NO [LIMIT] Too many connections",
                    "login-unavailable": b"NO [UNAVAILABLE] Backend down",
                    "login-authfailed": b"NO [AUTHENTICATIONFAILED] Authentication failed"}
        self.send(tag + b" " + refusals.get(MODE, b"OK Logged in") + b"\r\n")
        return True

    def handle(self):
        if MODE == "greeting-bye":
            self.send(b"* BYE Too many connections\r\n")
            return
        self.send(b"* OK odd IMAP ready\r\n")
        for line in self.rfile:
            tag, _, rest = line.strip().partition(b" ")
            upper = rest.upper()
            verb = upper.split(b" ")[0]
            if verb == b"LOGIN":
                if not self.login(tag):
                    return
            elif verb in (b"ID", b"CAPABILITY", b"LIST"):
                self.send(tag + b" OK done\r\n")
            elif verb == b"SELECT":
                self.setup_inbox()  # a session is one that opens the inbox
                self.send(b"* %d EXISTS\r\n* OK [UIDVALIDITY %d] ok\r\n" %
                          (len(self.inbox), self.validity) + tag + b" OK [READ-WRITE] selected\r\n")
            elif upper.startswith(b"UID SEARCH"):
                uids = b" ".join(b"%d" % uid for uid in sorted(self.inbox))
                self.send(b"* SEARCH " + uids + b"\r\n" + tag + b" OK done\r\n")
            elif upper.startswith(b"UID FETCH 1:*"):
                self.envelopes(tag)
            elif upper.startswith(b"UID FETCH"):
                if not self.answer_fetch(tag, int(rest.split(b" ")[2])):
                    return
            elif verb == b"LOGOUT":
                self.send(b"* BYE bye\r\n" + tag + b" OK done\r\n")
                return
            else:
                self.send(tag + b" BAD unknown\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


Server(("127.0.0.1", int(sys.argv[1])), Imap).serve_forever()
