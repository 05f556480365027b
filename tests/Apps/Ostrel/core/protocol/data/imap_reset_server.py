"""A scripted IMAP server whose inbox is rebuilt under a new UIDVALIDITY.

usage: imap_reset_server.py PORT SCENARIO
The first session to SELECT (the first two for estimates) sees the inbox
before (UIDVALIDITY 77, UIDs from 11), every later one the inbox after
(UIDVALIDITY 78, UIDs from 101).
Every command line is printed to standard output (the log of what the
client asked for); each message's bytes are written to mail/NAME.eml in
the working folder before the server listens. Scenarios:
  notice        before: notice1 (161 bytes, no Message-ID), notice3 (no
                Message-ID); after: notice3, notice2 (165 bytes, another
                notice without a Message-ID, other text)
  notice-same   as notice, but the new notice is notice4: the size of
                notice1 to the byte, other text
  list-copy     before: direct (<same@b.test>), keep (<keep@b.test>); after:
                list (the list's copy of <same@b.test>: another subject,
                body and footer), keep
  ids           before: keep, other (both with a Message-ID); after: the
                same two in the other order
  corrected     before: invoice (<inv-7@b.test>), keep; after: corrected
                (the same Message-ID, 13 bytes more: the amount changed),
                keep
  look-alikes   before: alert1, alert2 (no Message-ID, one header block, no
                Received line, bodies of one size); after: alert2, alert3
                (a third of them)
  head-refused  before: notice1, keep; after: notice1, keep, flight (new
                mail); every session after the reset answers the header
                round (BODY.PEEK[HEADER]) NO
  head-unservable  before: notice1, notice3, keep; after: the same and
                flight; every session after the reset refuses the header
                round, and the first one cannot serve notice3 either
                (its UID FETCH BODY.PEEK[] answered NO)
  head-cut      before and after: notice1, keep; the first session after
                the reset closes the connection at the header round
                without a word
  estimates     before: note01 to note20 (each with a Message-ID, all
                of one size); after: the same in the other order (note20
                first), each size given 7 bytes too large (an estimate)
  estimates-stall  as estimates, but the first session after the reset
                answers its first body fetch only: at the next one it
                writes the file "stalled" in the working folder and says
                nothing more
"""
import os
import socketserver
import sys
import threading
import time

SCENARIO = sys.argv[2]
sessions = 0
lock = threading.Lock()


def notice(date, text, size):
    head = (b"From: MAILER-DAEMON@b.test\r\nTo: me@b.test\r\nSubject: Mail notice\r\n"
            b"Date: " + date + b"\r\n\r\n")
    body = text + b"\r\n"
    pad = size - len(head) - len(body)
    assert pad >= 0
    return head + body[:-2] + b"." * pad + b"\r\n"


def alert(code):
    return (b"From: alerts@bank.b.test\r\nTo: me@b.test\r\nSubject: Sign-in code\r\n"
            b"Date: Mon, 15 Dec 2025 10:00:00 +0000\r\n\r\nYour sign-in code is " + code +
            b"\r\n")


def direct(subject, mid, body):
    return (b"From: Ann <ann@b.test>\r\nTo: me@b.test\r\nSubject: " + subject +
            b"\r\nDate: Mon, 15 Dec 2025 09:00:00 +0000\r\nMessage-ID: " + mid +
            b"\r\n\r\n" + body)


MAIL = {
    "notice1": notice(b"Mon, 15 Dec 2025 08:00:00 +0000", b"Your message to a@c.test was delayed", 161),
    "notice2": notice(b"Mon, 15 Dec 2025 08:30:00 +0000", b"Your message to x@d.test bounced", 165),
    "notice3": notice(b"Sun, 14 Dec 2025 07:00:00 +0000", b"Quota warning: 90% used", 170),
    "notice4": notice(b"Mon, 15 Dec 2025 08:45:00 +0000", b"Your message to y@e.test bounced", 161),
    "direct": direct(b"hello", b"<same@b.test>", b"hello\r\n"),
    "list": (b"From: Ann <ann@b.test>\r\nTo: list@lists.b.test\r\nSubject: [list] hello\r\n"
             b"Date: Mon, 15 Dec 2025 09:00:00 +0000\r\nMessage-ID: <same@b.test>\r\n"
             b"List-Id: The list <list.lists.b.test>\r\nList-Unsubscribe: "
             b"<mailto:list-leave@lists.b.test>\r\nPrecedence: list\r\nSender: "
             b"list-bounces@lists.b.test\r\n\r\nhello, everyone on the list, as promised in our "
             b"last call\r\n\r\n" + b"-- \r\nThe list mailing list\r\nlist@lists.b.test\r\n"
             b"To leave: write to list-leave@lists.b.test with the word leave\r\n" * 3),
    "keep": direct(b"kept", b"<keep@b.test>", b"still here\r\n"),
    "other": direct(b"other", b"<other@b.test>", b"also here\r\n"),
    "invoice": direct(b"Invoice 7", b"<inv-7@b.test>", b"Amount due: EUR 120.00\r\n"),
    "corrected": direct(b"Invoice 7", b"<inv-7@b.test>",
                        b"Amount due: EUR 1,120.00, corrected\r\n"),
    "flight": direct(b"Flight moved to 07:10", b"<flight-0710@b.test>",
                     b"Your flight now leaves at 07:10.\r\n"),
    "alert1": alert(b"482913"),
    "alert2": alert(b"105734"),
    "alert3": alert(b"667120"),
}
for n in range(1, 21):
    MAIL["note%02d" % n] = direct(b"Note %02d" % n, b"<note-%02d@b.test>" % n,
                                  b"Reminder number %02d.\r\n" % n)
NOTES = ["note%02d" % n for n in range(1, 21)]
SCENARIOS = {
    "notice": (["notice1", "notice3"], ["notice3", "notice2"]),
    "notice-same": (["notice1", "notice3"], ["notice3", "notice4"]),
    "list-copy": (["direct", "keep"], ["list", "keep"]),
    "ids": (["keep", "other"], ["other", "keep"]),
    "corrected": (["invoice", "keep"], ["corrected", "keep"]),
    "look-alikes": (["alert1", "alert2"], ["alert2", "alert3"]),
    "head-refused": (["notice1", "keep"], ["notice1", "keep", "flight"]),
    "head-unservable": (["notice1", "notice3", "keep"], ["notice1", "notice3", "keep", "flight"]),
    "head-cut": (["notice1", "keep"], ["notice1", "keep"]),
    "estimates": (NOTES, NOTES[::-1]),
    "estimates-stall": (NOTES, NOTES[::-1]),
}
BEFORE, AFTER = SCENARIOS[SCENARIO]
ESTIMATES = SCENARIO.startswith("estimates")
RESET_AT = 3 if ESTIMATES else 2  # the first session after the reset


def header_of(body):
    return body[:body.index(b"\r\n\r\n") + 4]


def message_id_field(body):
    for line in header_of(body).split(b"\r\n"):
        if line.lower().startswith(b"message-id:"):
            return line + b"\r\n\r\n"
    return b"\r\n"


def uid_set(text, known):
    out = []
    for part in text.split(b","):
        first, _, last = part.partition(b":")
        low = int(first) if first != b"*" else max(known)
        high = low if not last else (int(last) if last != b"*" else max(known))
        out += [uid for uid in known if min(low, high) <= uid <= max(low, high)]
    return out


class Imap(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text)
        self.wfile.flush()

    def setup_inbox(self):
        global sessions
        with lock:
            sessions += 1
            self.session = sessions
        before = self.session < RESET_AT
        names, self.validity, start = (BEFORE, 77, 11) if before else (AFTER, 78, 101)
        self.inbox = {start + i: MAIL[name] for i, name in enumerate(names)}

    def fetch(self, tag, rest):
        words = rest.split(b" ", 3)  # UID FETCH set (items)
        items = words[3].upper()
        if b"BODY.PEEK[HEADER]" in items and self.session >= 2:
            if SCENARIO in ("head-refused", "head-unservable"):
                self.send(tag + b" NO [UNAVAILABLE] header blocks not available now\r\n")
                return True
            if SCENARIO == "head-cut" and self.session == 2:
                return False
        asked = [self.inbox[uid] for uid in uid_set(words[2], sorted(self.inbox))]
        if (SCENARIO == "head-unservable" and self.session == 2 and b"BODY.PEEK[]" in items and
                MAIL["notice3"] in asked):
            self.send(tag + b" NO [UNAVAILABLE] message cannot be read now\r\n")
            return True
        if SCENARIO == "estimates-stall" and self.session == RESET_AT and b"BODY.PEEK[]" in items:
            self.bodies = getattr(self, "bodies", 0) + 1
            if self.bodies > 1:
                open("stalled", "wb").close()
                time.sleep(60)
                return False
        out = b""
        for seq, uid in enumerate(sorted(self.inbox), 1):
            if uid not in uid_set(words[2], sorted(self.inbox)):
                continue
            body = self.inbox[uid]
            if b"HEADER.FIELDS" in items:
                field = message_id_field(body)
                size = len(body) + (7 if ESTIMATES else 0)
                out += (b"* %d FETCH (UID %d RFC822.SIZE %d BODY[HEADER.FIELDS (MESSAGE-ID)] {%d}"
                        b"\r\n" % (seq, uid, size, len(field)) + field + b")\r\n")
            elif b"BODY.PEEK[HEADER]" in items:
                head = header_of(body)
                out += (b"* %d FETCH (UID %d BODY[HEADER] {%d}\r\n" % (seq, uid, len(head)) +
                        head + b")\r\n")
            else:
                out += (b"* %d FETCH (UID %d FLAGS () BODY[] {%d}\r\n" % (seq, uid, len(body)) +
                        body + b")\r\n")
        self.send(out + tag + b" OK done\r\n")
        return True

    def handle(self):
        self.send(b"* OK reset IMAP ready\r\n")
        for line in self.rfile:
            print(line.decode("latin-1").rstrip("\r\n"), flush=True)
            tag, _, rest = line.strip().partition(b" ")
            upper = rest.upper()
            verb = upper.split(b" ")[0]
            if verb in (b"LOGIN", b"ID", b"CAPABILITY", b"LIST"):
                self.send(tag + b" OK done\r\n")
            elif verb == b"SELECT":
                self.setup_inbox()
                self.send(b"* %d EXISTS\r\n* OK [UIDVALIDITY %d] ok\r\n" %
                          (len(self.inbox), self.validity) + tag + b" OK [READ-WRITE] selected\r\n")
            elif upper.startswith(b"UID SEARCH"):
                uids = b" ".join(b"%d" % uid for uid in sorted(self.inbox))
                self.send(b"* SEARCH " + uids + b"\r\n" + tag + b" OK done\r\n")
            elif upper.startswith(b"UID FETCH"):
                if not self.fetch(tag, rest):
                    return  # the connection closes
            elif verb == b"LOGOUT":
                self.send(b"* BYE bye\r\n" + tag + b" OK done\r\n")
                return
            else:
                self.send(tag + b" BAD unknown\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mail")
os.makedirs(folder, exist_ok=True)
for name in set(BEFORE + AFTER):
    with open(os.path.join(folder, name + ".eml"), "wb") as out:
        out.write(MAIL[name])
Server(("127.0.0.1", int(sys.argv[1])), Imap).serve_forever()
