# Writes a message index of several hundred KiB the way the store writes
# it (members in order, no blanks, the store's escapes, UTF-8 as is), one
# line ending exactly at the byte offset given as the first argument, one
# line longer than twice that offset, and what python's json module reads
# from it. Output: one JSON object {"index": text, "expect": [record, ...]}.
import json
import os
import random
import sys

# The store's member order, from the benchmark's generator of the same files.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 6, "tools"))
from gen_store_root import MEMBERS as ORDER  # noqa: E402

boundary = int(sys.argv[1])
rng = random.Random(11)

# No backspace or form feed: the store writes those as \u0008 and \u000c.
PIECES = ["a", "Z", " ", "\"", "\\", "/", "\n", "\r", "\t", "\x01", "\x1f", "é", "中文", "😀"]


def text(lo, hi):
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(lo, hi)))


def message(n, snippet):
    m = {"id": "msg-%d" % (3000 + n), "accountId": rng.choice(["acc-1", "acc-2"]),
         "folderId": rng.choice(["INBOX", "SENT", "fld-9"]), "uid": str(n),
         "imapUid": rng.randint(0, 2**32 - 1), "remoteFolder": "INBOX",
         "messageId": "<%d@x.org>" % n, "threadId": "thr-%d" % (n // 3),
         "fromName": text(1, 20), "fromAddr": "u%d@x.org" % rng.randint(0, 50),
         "toList": text(0, 40), "ccList": text(0, 10), "subject": text(1, 80),
         "snippet": snippet, "dateSec": rng.randint(-2**40, 2**40),
         "sizeBytes": rng.randint(0, 2**53), "priority": rng.randint(1, 5),
         "todoDueSec": rng.randint(0, 2**34), "todoNote": text(0, 5),
         "stickyNote": text(0, 5), "tags": rng.choice(["", "tag-a", "tag-a|tag-b"]),
         "spamScore": rng.randint(0, 100), "spfStatus": "PASS",
         "dkimStatus": rng.choice(["PASS", "NONE"]), "dmarcStatus": "PASS",
         "attachmentCount": rng.randint(0, 16), "calendarEventId": text(0, 3),
         "imapUidValidity": rng.randint(0, 2**32 - 1)}
    for k in ["isRead", "isStarred", "isPinned", "isDraft", "isTodo", "todoCompleted",
              "hasCalendarInvite", "requestReadReceipt", "readReceiptSent"]:
        m[k] = rng.random() < 0.5
    return {k: m[k] for k in ORDER}


def line(m):
    return (json.dumps(m, ensure_ascii=False, separators=(",", ":")) + "\n").encode()


records, size, n = [], 0, 0
# Up to the boundary: the last line before it padded to end there exactly.
while True:
    m = message(n, text(100, 400))
    b = line(m)
    if size + len(b) + 2000 > boundary:
        m["snippet"] += "x" * (boundary - size - len(b))
        b = line(m)
        assert size + len(b) == boundary
    records.append(m)
    size += len(b)
    n += 1
    if size == boundary:
        break
records.append(message(n, "long " * (boundary // 2)))
for k in range(n + 1, n + 700):
    records.append(message(k, text(100, 400)))
index = b"".join(line(m) for m in records).decode()
assert index.encode()[boundary - 1:boundary] == b"\n"
json.dump({"index": index, "expect": records}, sys.stdout, ensure_ascii=False)
