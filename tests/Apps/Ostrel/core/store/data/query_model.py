"""A model of the message query, written straight from its description:
selection, sort, thread grouping, paging and the list item members.

hypothesis draws small message tables and plain-keyword queries; each case
goes to the store under test as one line "CASE <json>" on standard output,
and the store's answer comes back as one line on standard input. The answer
must be the JSON the model gives, member order included. The run ends with
"DONE <cases>" or, after hypothesis has shrunk a failure, "FAIL" and the
falsifying example.
"""
import calendar
import json
import sys
import time

from hypothesis import HealthCheck, given, settings, strategies as st

NOW = int(time.time())
PREFIXES = ["Re:", "RE:", "re:", "Fwd:", "FWD:", "fwd:", "Fw:", "FW:", "fw:", "回复:", "回复：",
            "答复:", "答复：", "转发:", "转发：", "[外部]", "[Ext]"]
BLANKS = " \t\n\v\f\r"
DAYS = ["Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def fold(s):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in s)


def contains(field, needle):
    return fold(needle) in fold(field)


def same_address(a, b):
    a, b = a.strip(BLANKS), b.strip(BLANKS)
    return a != "" and fold(a) == fold(b)


def thread_key(subject):
    text = subject.rstrip(BLANKS)
    while True:
        text = text.lstrip(BLANKS)
        for p in PREFIXES:
            if text.startswith(p):
                text = text[len(p):]
                break
        else:
            break
    return text or "(No Subject)"


def addresses(header):
    found = []
    for piece in header.replace(";", ",").split(","):
        if "<" in piece:
            piece = piece[piece.rindex("<") + 1:]
            piece = piece[:piece.index(">")] if ">" in piece else piece
        piece = piece.strip(BLANKS)
        if piece:
            found.append(piece)
    return found


def tag_list_contains(tags, tag):
    return tag != "" and tags != "" and ("|" + tag + "|") in ("|" + tags + "|")


def vip(contacts, address):
    for c in contacts:
        if same_address(address, c["email"]):
            return c["isVip"]
    return False


def in_place(m, q, contacts):
    if q["contactEmail"]:
        e = q["contactEmail"]
        return (same_address(m["fromAddr"], e) or any(same_address(a, e) for a in addresses(m["toList"]))
                or any(same_address(a, e) for a in addresses(m["ccList"])))
    if q["tagId"]:
        return tag_list_contains(m["tags"], q["tagId"])
    f, folder = q["folderId"], m["folderId"]
    trash, spam = folder == "TRASH", folder == "SPAM"
    if f in ("", "INBOX", "UNIFIED_INBOX"):
        return folder == "INBOX"
    if f == "UNREAD":
        return not m["isRead"] and not trash and not spam
    if f == "STARRED":
        return m["isStarred"] and not trash
    if f == "TODO":
        return m["isTodo"] and not trash
    if f == "WITH_ATTACH":
        return len(m["attachments"]) > 0 and not trash
    if f == "VIP":
        return vip(contacts, m["fromAddr"]) and not trash
    if f == "TODAY":
        return NOW - m["dateSec"] <= 86400 and not trash
    if f == "ALL_MAIL":
        return True
    return folder == f


def keyword_matches(m, q):
    k, scope = q["searchKeyword"], q["searchScope"]
    if k == "":
        return True
    hit = lambda field: contains(field, k)
    names = m["attachments"]
    if scope == "SUBJECT":
        return hit(m["subject"])
    if scope == "FROM":
        return hit(m["fromName"]) or hit(m["fromAddr"])
    if scope == "BODY":
        return hit(m["textBody"]) or hit(m["stickyNote"])
    if scope == "ATTACHMENT":
        return any(hit(n) for n in names)
    return (any(hit(m[f]) for f in ("subject", "fromName", "fromAddr", "toList", "snippet",
                                     "stickyNote", "todoNote"))
            or hit(m["textBody"]) or any(hit(n) for n in names))


def selects(m, q, contacts):
    a = q["accountId"]
    if a not in ("", "ALL", "*") and m["accountId"] != a:
        return False
    if not in_place(m, q, contacts):
        return False
    if (q["unreadOnly"] and m["isRead"]) or (q["starredOnly"] and not m["isStarred"]):
        return False
    if (q["hasAttachmentOnly"] and not m["attachments"]) or (q["todoOnly"] and not m["isTodo"]):
        return False
    return keyword_matches(m, q)


def sort_key(messages, sort_by):
    def key(i):
        m = messages[i]
        field = {"DATE_ASC": m["dateSec"], "SIZE_DESC": -m["sizeBytes"],
                 "PRIORITY_ASC": m["priority"]}.get(sort_by, -m["dateSec"])
        return (0 if m["isPinned"] else 1, field, i)
    return key


def rfc5322(seconds):
    t = time.gmtime(seconds + 8 * 3600)
    return "%s, %02d %s %04d %02d:%02d:%02d +0800" % (
        DAYS[(seconds + 8 * 3600) // 86400 % 7], t.tm_mday, MONTHS[t.tm_mon - 1], t.tm_year,
        t.tm_hour, t.tm_min, t.tm_sec)


def list_item(m, count, contacts):
    return {
        "id": m["id"], "accountId": m["accountId"], "folderId": m["folderId"], "uid": "",
        "imapUid": 0, "remoteFolder": "", "messageId": "", "threadId": m["threadId"],
        "threadCount": count, "fromName": m["fromName"], "fromAddr": m["fromAddr"],
        "toList": m["toList"], "ccList": m["ccList"], "subject": m["subject"],
        "snippet": m["snippet"], "dateSec": m["dateSec"], "dateRfc2822": rfc5322(m["dateSec"]),
        "sizeBytes": m["sizeBytes"], "priority": m["priority"], "isRead": m["isRead"],
        "isStarred": m["isStarred"], "isPinned": m["isPinned"], "isDraft": False,
        "requestReadReceipt": False, "readReceiptSent": False, "isSeparateSend": False,
        "scheduledSendSec": 0, "isTodo": m["isTodo"], "todoCompleted": m["todoCompleted"],
        "todoDueSec": 0, "todoNote": m["todoNote"], "stickyNote": m["stickyNote"],
        "tags": m["tags"], "spamScore": 0, "spfStatus": "PASS", "dkimStatus": "PASS",
        "dmarcStatus": "PASS", "attachmentCount": len(m["attachments"]),
        "hasCalendarInvite": False, "isVipSender": vip(contacts, m["fromAddr"]),
    }


def in_thread(m, thread_id, key):
    return (thread_id != "" and m["threadId"] == thread_id) or thread_key(m["subject"]) == key


def answer(case):
    messages, contacts, q = case["messages"], case["contacts"], case["query"]
    matched = [i for i, m in enumerate(messages) if selects(m, q, contacts)]
    matched.sort(key=sort_key(messages, q["sortBy"]))
    offset, limit = max(q["offset"], 0), max(q["limit"], 0)
    groups = []  # (table index, thread count)
    consumed = [False] * len(matched)
    for p, i in enumerate(matched):
        if q["groupByThread"]:
            if consumed[p]:
                continue
            rep = messages[i]
            key = thread_key(rep["subject"])
            members = [m for m in messages if in_thread(m, rep["threadId"], key)
                       and m["folderId"] not in ("TRASH", "SPAM")]
            for later in range(p + 1, len(matched)):
                if in_thread(messages[matched[later]], rep["threadId"], key):
                    consumed[later] = True
            groups.append((i, max(len(members), 1)))
        else:
            groups.append((i, 1))
    page = groups[offset:offset + limit] if limit > 0 else groups[offset:]
    has_more = limit > 0 and len(groups) > offset + limit
    return {"totalMatched": len(matched), "offset": offset, "limit": limit, "hasMore": has_more,
            "groupByThread": q["groupByThread"],
            "items": [list_item(messages[i], n, contacts) for i, n in page]}


ADDRESSES = ["a@x.test", "A@X.test", "b@x.test", " b@x.test", "vip@y.test", "b@x.test.evil",
             "", "@"]
SUBJECTS = ["Hello", "Re: Hello", "RE:Hello", " re: re: hello", "Fwd: Plan", "plan", "", "  ",
            "Fw: Re: Hello", "回复：Hello", "[Ext] Plan", "Re:", "Notes 中文"]
TEXTS = ["", "hello", "the Plan", "NOTE", "b@x.test", "中文 note", "regex:"]


def recipients():
    one = st.sampled_from(ADDRESSES).flatmap(
        lambda a: st.sampled_from([a, "Name <%s>" % a, "\"Q, R\" <%s>" % a]))
    return st.lists(one, max_size=2).map(", ".join)


def message(n):
    return st.fixed_dictionaries({
        "id": st.just("m%02d" % n),
        "accountId": st.sampled_from(["acc-1", "acc-2"]),
        "folderId": st.sampled_from(["INBOX", "INBOX", "SPAM", "TRASH", "ARCHIVE", "fld-1",
                                     "STARRED"]),
        "threadId": st.sampled_from(["", "", "t1", "t2"]),
        "subject": st.sampled_from(SUBJECTS),
        "fromName": st.sampled_from(["", "Bob", "Plan Team", "中文"]),
        "fromAddr": st.sampled_from(ADDRESSES),
        "toList": recipients(),
        "ccList": recipients(),
        "snippet": st.sampled_from(TEXTS),
        "textBody": st.sampled_from(TEXTS),
        "stickyNote": st.sampled_from(TEXTS),
        "todoNote": st.sampled_from(TEXTS),
        "tags": st.sampled_from(["", "a", "a|b", "b|c", "ab", "a||b"]),
        "dateSec": st.sampled_from([1, 2, 3, 1000, NOW - 100, NOW + 100]),
        "sizeBytes": st.sampled_from([0, 1, 2, 10, 2**64 - 1]),
        "priority": st.sampled_from([1, 3, 3, 5, -1]),
        "isRead": st.booleans(), "isStarred": st.booleans(), "isPinned": st.booleans(),
        "isTodo": st.booleans(), "todoCompleted": st.booleans(),
        "attachments": st.lists(st.sampled_from(["plan.pdf", "notes.txt", "图.png"]), max_size=2),
    })


def table():
    return st.integers(0, 10).flatmap(lambda n: st.tuples(*[message(i) for i in range(n)]))


QUERY = st.fixed_dictionaries({
    "accountId": st.sampled_from(["", "ALL", "*", "acc-1", "acc-2"]),
    "folderId": st.sampled_from(["", "INBOX", "UNIFIED_INBOX", "UNREAD", "STARRED", "TODO",
                                 "WITH_ATTACH", "VIP", "TODAY", "ALL_MAIL", "ARCHIVE", "fld-1",
                                 "SPAM", "TRASH"]),
    "tagId": st.sampled_from(["", "", "a", "b", "c"]),
    "contactEmail": st.sampled_from(["", "", "", "b@x.test", "A@x.TEST"]),
    "searchKeyword": st.sampled_from(["", "", "hello", "PLAN", "x.test", "note", "regex:", "中文"]),
    "searchScope": st.sampled_from(["ALL", "SUBJECT", "FROM", "BODY", "ATTACHMENT", "other"]),
    "unreadOnly": st.booleans(), "starredOnly": st.booleans(),
    "hasAttachmentOnly": st.booleans(), "todoOnly": st.booleans(),
    "groupByThread": st.booleans(),
    "sortBy": st.sampled_from(["DATE_DESC", "DATE_ASC", "SIZE_DESC", "PRIORITY_ASC", "bogus"]),
    "offset": st.integers(-1, 4), "limit": st.integers(-1, 4),
})

CONTACTS = st.lists(st.fixed_dictionaries({
    "email": st.sampled_from(["b@x.test", "B@X.TEST ", "vip@y.test", "a@x.test", ""]),
    "isVip": st.booleans()}), max_size=3)

cases = 0


def pairs(p):
    return [[k, v] for k, v in p]


@settings(max_examples=int(sys.argv[1]) if len(sys.argv) > 1 else 300, deadline=None,
          database=None, derandomize=True, suppress_health_check=list(HealthCheck))
@given(st.fixed_dictionaries({"messages": table().map(list), "contacts": CONTACTS,
                              "query": QUERY}))
def check(case):
    global cases
    cases += 1
    print("CASE " + json.dumps(case, ensure_ascii=False), flush=True)
    got = json.loads(sys.stdin.readline(), object_pairs_hook=pairs)
    expect = json.loads(json.dumps(answer(case)), object_pairs_hook=pairs)
    assert got == expect, "store: %s\nmodel: %s" % (got, expect)


try:
    check()
    print("DONE %d" % cases, flush=True)
except Exception as e:
    print("FAIL %s" % e, flush=True)
