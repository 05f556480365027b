#!/usr/bin/env python3
"""Builds a mail-store data root for the start-up benchmark: a settings file
with three accounts and a message index of 50,000 lines in the store's own
line format (members in their fixed order, no blanks), so that opening the
store finds nothing to rewrite.

Usage: gen_store_root.py <folder> [message count]
"""
import argparse
import json
import os
import random

MEMBERS = ["id", "accountId", "folderId", "uid", "imapUid", "remoteFolder", "messageId",
           "threadId", "fromName", "fromAddr", "toList", "ccList", "subject", "snippet",
           "dateSec", "sizeBytes", "priority", "isRead", "isStarred", "isPinned", "isDraft",
           "isTodo", "todoCompleted", "todoDueSec", "todoNote", "stickyNote", "tags",
           "spamScore", "spfStatus", "dkimStatus", "dmarcStatus", "attachmentCount",
           "hasCalendarInvite", "calendarEventId", "imapUidValidity", "requestReadReceipt",
           "readReceiptSent"]

ACCOUNTS = [("acc-2001", "alice@example.com", 0), ("acc-2002", "bob@example.org", 0),
            ("acc-2003", "carol@example.net", 1)]
FOLDERS = ["INBOX"] * 12 + ["SENT", "ARCHIVE", "ARCHIVE", "TRASH", "SPAM", "DRAFTS"]
WORDS = ["quarterly", "report", "meeting", "release", "build", "review", "invoice", "plan",
         "update", "design", "deadline", "budget", "server", "migration", "notes", "roadmap",
         "季度", "报告", "会议", "发布", "评审", "预算", "服务器", "迁移", "计划", "周报"]
NAMES = ["Alice Zhang", "Bob Li", "王小明", "李娜", "Carol Chen", "David Wu", "陈静", "Eve Sun"]


def words(rng, lo, hi):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))


def address(rng, n):
    return "user%d@%s" % (n, rng.choice(["example.com", "example.org", "corp.example.cn"]))


def message(rng, n):
    acc, _, proto = ACCOUNTS[n % 3]
    sender = rng.randrange(400)
    subject = ("Re: " if rng.random() < 0.3 else "") + words(rng, 3, 9).capitalize()
    thread = "thr-msg-%d" % (3000 + n - n % rng.choice([1, 2, 5]))
    to = ", ".join(address(rng, rng.randrange(400)) for _ in range(rng.randint(1, 3)))
    values = {
        "id": "msg-%d" % (3000 + n),
        "accountId": acc,
        "folderId": rng.choice(FOLDERS),
        "uid": str(10000 + n) if proto == 0 else "UID%08x" % n,
        "imapUid": 10000 + n if proto == 0 else 0,
        "remoteFolder": "INBOX" if proto == 0 else "",
        "messageId": "<%d.%d@mail.example.com>" % (1700000000 + n, sender),
        "threadId": thread,
        "fromName": rng.choice(NAMES),
        "fromAddr": address(rng, sender),
        "toList": to,
        "ccList": address(rng, rng.randrange(400)) if rng.random() < 0.3 else "",
        "subject": subject,
        "snippet": words(rng, 8, 20)[:100],
        "dateSec": 1690000000 + n * 97,
        "sizeBytes": rng.randint(2000, 400000),
        "priority": rng.choice([3] * 8 + [1, 5]),
        "isRead": rng.random() < 0.8,
        "isStarred": rng.random() < 0.05,
        "isPinned": rng.random() < 0.01,
        "isDraft": False,
        "isTodo": rng.random() < 0.03,
        "todoCompleted": False,
        "todoDueSec": 0,
        "todoNote": "",
        "stickyNote": "call back \"today\"\n" if rng.random() < 0.01 else "",
        "tags": rng.choice(["", "", "", "tag-urgent", "tag-arch|tag-vip"]),
        "spamScore": rng.randint(0, 30),
        "spfStatus": "PASS",
        "dkimStatus": rng.choice(["PASS"] * 9 + ["NONE"]),
        "dmarcStatus": "PASS",
        "attachmentCount": rng.choice([0] * 6 + [1, 2, 3]),
        "hasCalendarInvite": False,
        "calendarEventId": "",
        "imapUidValidity": 0,
        "requestReadReceipt": n % 50 == 0,
        "readReceiptSent": False,
    }
    return json.dumps({k: values[k] for k in MEMBERS}, ensure_ascii=False,
                      separators=(",", ":"))


def settings():
    s = {"lang": "zh-CN", "nextSeq": 60000, "userAccountCount": len(ACCOUNTS)}
    for i, (acc, email, proto) in enumerate(ACCOUNTS):
        s["acc.%d.id" % i] = acc
        s["acc.%d.email" % i] = email
        s["acc.%d.recvProto" % i] = proto
        s["acc.%d.recvHost" % i] = "imap.example.com" if proto == 0 else "pop.example.com"
    return json.dumps(s, ensure_ascii=False, separators=(",", ":"))


def count_arg(text):
    n = int(text)
    if n < 0:
        raise ValueError(text)
    return n


def main():
    # argparse answers --help and refuses an unknown option before anything
    # is written, so an option is never taken for the folder.
    parser = argparse.ArgumentParser(
        description="Builds a mail-store data root for the store benchmarks.")
    parser.add_argument("folder", help="the data root to write (made when missing)")
    parser.add_argument("count", nargs="?", type=count_arg, default=50000,
                        help="messages in the index (default 50000)")
    args = parser.parse_args()
    root, count = args.folder, args.count
    rng = random.Random(50000)
    for sub in ("", "eml", "attachments", "secrets"):
        os.makedirs(os.path.join(root, sub), mode=0o700, exist_ok=True)
    with open(os.path.join(root, "ostrel_settings.json"), "w", encoding="utf-8") as f:
        f.write(settings())
    with open(os.path.join(root, "mail_index.jsonl"), "w", encoding="utf-8", newline="") as f:
        for n in range(count):
            f.write(message(rng, n) + "\n")


if __name__ == "__main__":
    main()
