"""A POP3 server whose maildrop is a folder: each connection serves the
files of DIR/box (made at start) as they are then, sorted by name, so a
test deletes or adds mail between sessions as another client would.
Each command's verb and first argument go on a line of DIR/commands.log,
before its answer, so a test can count what a sync cost.

usage: pop3_box_server.py PORT DIR [no-uidl] [no-top]
  no-uidl  UIDL is refused (-ERR); otherwise each message's UIDL is its
           file name
  no-top   TOP is refused (-ERR)
"""
import os
import socketserver
import sys

BOX = os.path.join(sys.argv[2], "box")
LOG = os.path.join(sys.argv[2], "commands.log")
FLAGS = set(sys.argv[3:])
os.makedirs(BOX, exist_ok=True)


class Pop3(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text)
        self.wfile.flush()

    def message(self, words):
        try:
            n = int(words[1])
        except (IndexError, ValueError):
            return None
        return self.mail[n - 1] if 1 <= n <= len(self.mail) else None

    def multi(self, body):
        lines = body.split(b"\r\n")
        if lines and lines[-1] == b"":
            lines.pop()
        stuffed = b"".join((b"." + l if l.startswith(b".") else l) + b"\r\n" for l in lines)
        self.send(b"+OK\r\n" + stuffed + b".\r\n")

    def handle(self):
        names = sorted(os.listdir(BOX))
        self.mail = []
        for name in names:
            with open(os.path.join(BOX, name), "rb") as f:
                self.mail.append((name.encode(), f.read()))
        self.send(b"+OK box POP3 ready\r\n")
        for line in self.rfile:
            words = line.strip().split(b" ")
            verb = words[0].upper()
            with open(LOG, "ab") as log:
                log.write(b" ".join(words[:1 if verb == b"PASS" else 2]) + b"\n")
            if verb in (b"USER", b"PASS"):
                self.send(b"+OK\r\n")
            elif verb == b"STAT":
                size = sum(len(m) for _, m in self.mail)
                self.send(b"+OK %d %d\r\n" % (len(self.mail), size))
            elif verb == b"UIDL" and "no-uidl" not in FLAGS:
                self.send(b"+OK\r\n" + b"".join(b"%d %s\r\n" % (i + 1, name)
                                                for i, (name, _) in enumerate(self.mail)) +
                          b".\r\n")
            elif verb == b"RETR" and self.message(words):
                self.multi(self.message(words)[1])
            elif verb == b"TOP" and "no-top" not in FLAGS and self.message(words):
                body = self.message(words)[1]
                end = body.find(b"\r\n\r\n")
                self.multi(body if end < 0 else body[:end + 4])
            elif verb == b"QUIT":
                self.send(b"+OK bye\r\n")
                return
            else:
                self.send(b"-ERR not here\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


Server(("127.0.0.1", int(sys.argv[1])), Pop3).serve_forever()
