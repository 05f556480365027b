# Writes a message index the way other JSON writers might (random member
# order, blanks, \u escapes or raw UTF-8, unknown members with nested
# values, missing members) and what python's json module reads from it,
# with the index defaults applied to missing members. Output: one JSON
# object {"index": text, "expect": [record, ...]} on standard output.
import json
import random
import sys

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 7)

TEXT = ["id", "accountId", "folderId", "uid", "remoteFolder", "messageId", "threadId",
        "fromName", "fromAddr", "toList", "ccList", "subject", "snippet", "todoNote",
        "stickyNote", "tags", "spfStatus", "dkimStatus", "dmarcStatus", "calendarEventId"]
NUMBERS = {"imapUid": (0, 2**32 - 1), "imapUidValidity": (0, 2**32 - 1), "dateSec": (-2**40, 2**40), "sizeBytes": (0, 2**53),
           "priority": (1, 5), "todoDueSec": (0, 2**34), "spamScore": (0, 100),
           "attachmentCount": (0, 16)}
BOOLS = ["isRead", "isStarred", "isPinned", "isDraft", "isTodo", "todoCompleted",
         "hasCalendarInvite", "requestReadReceipt", "readReceiptSent"]
DEFAULTS = {"folderId": "INBOX", "priority": 3, "spfStatus": "PASS", "dkimStatus": "PASS",
            "dmarcStatus": "PASS"}
ACCOUNTS = ["acc-1", "acc-2"]

PIECES = ["a", "Z", " ", "\"", "\\", "/", "\n", "\r", "\t", "\x01", "\x1f", "\x7f", "é",
          "中文", "😀", "\u2028", "ß", "{", "}", ",", ":"]


# Now and then a long text, so that the decoded texts of one line outgrow
# the reader's room while it reads the line.
def text():
    n = rng.randint(0, 12) if rng.random() < 0.95 else rng.randint(300, 3000)
    return "".join(rng.choice(PIECES) for _ in range(n))


def nested(depth=0):
    kind = rng.randint(0, 5 if depth < 3 else 3)
    if kind == 0:
        return text()
    if kind == 1:
        return rng.choice([0, -1.5e-7, 12345678901234567890, 3.25])
    if kind == 2:
        return rng.choice([True, False, None])
    if kind == 3:
        return []
    if kind == 4:
        return [nested(depth + 1) for _ in range(rng.randint(0, 3))]
    return {text(): nested(depth + 1) for _ in range(rng.randint(0, 3))}


def message(n):
    members = {"id": "msg-%d" % (3000 + n), "accountId": rng.choice(ACCOUNTS)}
    for k in TEXT[2:]:
        members[k] = text()
    for k, (lo, hi) in NUMBERS.items():
        members[k] = rng.randint(lo, hi)
    for k in BOOLS:
        members[k] = rng.random() < 0.5
    return members


def expected(members):
    out = {}
    for k in TEXT:
        out[k] = members.get(k, "")
    for k in NUMBERS:
        out[k] = members.get(k, 0)
    for k in BOOLS:
        out[k] = members.get(k, False)
    for k, v in DEFAULTS.items():
        if k not in members or members[k] in ("",):
            out[k] = v
    if out["threadId"] == "":
        out["threadId"] = "thr-" + out["id"]
    return out


lines, expect = [], []
for n in range(300):
    members = message(n)
    for k in list(members)[2:]:
        if rng.random() < 0.1:
            del members[k]
    items = list(members.items())
    rng.shuffle(items)
    for _ in range(rng.randint(0, 2)):
        items.insert(rng.randint(0, len(items)), ("x-" + text(), nested()))
    obj = dict(items)
    sep = rng.choice([(",", ":"), (", ", ": "), (" ,\t", " : ")])
    lines.append(json.dumps(obj, ensure_ascii=rng.random() < 0.5, separators=sep))
    expect.append(expected(members))

ends = ["\n", "\r\n", "\n\n", "\r"]
index = "".join(line + rng.choice(ends) for line in lines)
json.dump({"index": index, "expect": expect}, sys.stdout, ensure_ascii=False)
