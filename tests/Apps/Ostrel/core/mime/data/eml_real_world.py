# Real-world message shapes, most written by python's own email package
# (EmailMessage with alternatives, related images, attachments with long
# non-ASCII names, attached messages, text attachments in 8bit, CRLF and LF
# line ends), plus the broken framing real senders produce. Each message is
# read with python's email package (policy.default) and printed as one JSON
# list entry:
#   raw      the message, base64
#   model    what the reader must give: python's reading of every part
#            (types, file names, decoded content, SHA-256) put together by
#            the reader's body rules; null fields are not compared
#   python   what get_body and iter_attachments give: every body text and
#            attachment there must be found in the reader's result
import base64, email, email.policy, hashlib, json, random, sys
from email.message import EmailMessage

CODECS = {"gbk": "gb18030", "gb2312": "gb18030", "big5": "big5hkscs", "shift_jis": "cp932"}
rng = random.Random(20261214)
POLICIES = [email.policy.SMTP, email.policy.default]


def blob(n):
    return bytes(rng.randrange(256) for _ in range(n))


def new(subject, sender='Ann Lee <ann@example.org>', to='bob@example.org'):
    m = EmailMessage()
    m['From'] = sender
    m['To'] = to
    m['Subject'] = subject
    m['Date'] = 'Mon, 14 Dec 2026 10:00:00 +0800'
    return m


def written():
    out = []
    texts = [("utf-8", "Grüße, 你好世界 — ok\nsecond line\n"), ("gbk", "项目进度报告：本周完成\n"),
             ("big5", "繁體中文測試內容\n"), ("shift_jis", "日本語のテキストです\n"),
             ("iso-8859-1", "café crème\n"), ("utf-8", "plain ascii only\n")]
    for charset, text in texts:
        for cte in ("8bit", "base64", "quoted-printable"):
            m = new("=?utf-8?b?5rWL6K+V?= " + charset, sender='"Lee, Ann" <ann@example.org>')
            m.set_content(text, charset=charset, cte=cte)
            out.append(m)
            m = new("alt " + charset, sender='张三 <zhang@example.cn>')
            m.set_content(text, charset=charset, cte=cte)
            m.add_alternative("<p>" + text.strip() + "</p>\n", subtype="html", charset=charset, cte=cte)
            out.append(m)
    names = ["report.pdf", "年度报告.pdf", "年度报告-非常长的文件名称需要续行参数来表示的中文附件名称.pdf",
             "a-very-long-ascii-file-name-that-python-folds-over-several-lines-of-header-text.pdf",
             "résumé final.docx", "quote\"and;semi.txt"]
    for i, name in enumerate(names):
        m = new("attachments %d" % i, to='"Smith, John" <john@x.test>, =?utf-8?q?Z=C3=BCrich?= <z@x.test>')
        m.set_content("See the attached file.\n")
        m.add_alternative("<p>See the <b>attached</b> file.</p>\n", subtype="html")
        m.add_attachment(blob(300 + 97 * i), maintype="application", subtype="octet-stream", filename=name)
        out.append(m)
    # Text attachments whose bytes must stay whole, last line end included.
    for cte in ("7bit", "8bit", "base64", "quoted-printable"):
        m = new("text attachment " + cte)
        m.set_content("Body text.\n")
        m.add_attachment("first line\nsecond line\n\n", filename="notes.txt", cte=cte)
        m.add_attachment("no final line end", subtype="csv", filename="data.csv", cte=cte)
        out.append(m)
    # HTML with related images, inside an alternative, with attachments.
    m = new("related")
    m.set_content("Text version.\n")
    m.add_alternative('<p>Logo: <img src="cid:logo@x"></p>\n', subtype="html")
    m.get_payload()[1].add_related(blob(120), maintype="image", subtype="png", cid="<logo@x>")
    m.add_attachment(blob(2000), maintype="application", subtype="pdf", filename="big.pdf")
    out.append(m)
    # An attached message, and a forwarded one next to the body.
    inner = new("inner", sender="inner@example.org")
    inner.set_content("inner body\n")
    inner.add_attachment(blob(50), maintype="image", subtype="jpeg", filename="photo.jpg")
    m = new("forward")
    m.set_content("Forwarded message attached.\n")
    m.add_attachment(inner)
    out.append(m)
    # A mailing list footer after the body, and text after an inline image.
    for body_type in ("plain", "html"):
        m = new("list " + body_type)
        if body_type == "plain":
            m.set_content("News of the week.\n")
        else:
            m.set_content("<p>News of the week.</p>\n", subtype="html")
        m.make_mixed()
        footer = EmailMessage()
        footer.set_content("--\nTo unsubscribe write to list@example.org\n")
        footer.replace_header("Content-Transfer-Encoding", "7bit")
        m.attach(footer)
        out.append(m)
    m = new("inline image between texts")
    m.set_content("Before the picture.\n")
    m.make_mixed()
    image = EmailMessage()
    image.set_content(blob(64), maintype="image", subtype="png", disposition="inline")
    m.attach(image)
    after = EmailMessage()
    after.set_content("After the picture.\n")
    m.attach(after)
    out.append(m)
    return [m.as_bytes(policy=POLICIES[i % 2]) for i, m in enumerate(out)]


H = (b"From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: broken\r\n"
     b"Date: Mon, 14 Dec 2026 10:00:00 +0800\r\nMIME-Version: 1.0\r\n")


def broken():
    pdf = base64.b64encode(b"%PDF-1.4 tail").rstrip(b"=")
    return [
        # Unpadded base64 at the end of an attachment.
        H + b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
        b"body\r\n--b\r\nContent-Type: application/pdf; name=a.pdf\r\nContent-Transfer-Encoding: base64\r\n"
        b"\r\n" + pdf + b"\r\n--b--\r\n",
        # The last part has no closing delimiter.
        H + b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
        b"body\r\n--b\r\nContent-Type: application/pdf; name=cut.pdf\r\nContent-Transfer-Encoding: base64\r\n"
        b"\r\n" + base64.b64encode(b"%PDF cut short") + b"\r\n",
        # An inner boundary that starts with the outer one.
        H + b"Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
        b"Content-Type: multipart/alternative; boundary=B_alt\r\n\r\n--B_alt\r\nContent-Type: text/plain\r\n"
        b"\r\nplain\r\n--B_alt\r\nContent-Type: text/html\r\n\r\n<p>rich</p>\r\n--B_alt--\r\n\r\n--B\r\n"
        b"Content-Type: image/gif; name=i.gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlhAQABAAAAACw=\r\n"
        b"--B--\r\n",
        # A digest of two messages.
        H + b"Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\nFrom: x@example.org\r\n"
        b"Subject: one\r\n\r\nfirst message\r\n--d\r\n\r\nFrom: y@example.org\r\nSubject: two\r\n\r\n"
        b"second message\r\n--d--\r\n",
        # Content-Types that do not parse.
        H + b"Content-Type: text\r\n\r\nplain after all\r\n",
        H + b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: <html>\r\n\r\n"
        b"shown as text\r\n--b--\r\n",
        # A part whose header block has no blank line.
        H + b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n"
        b"the body starts here\r\nand goes on\r\n--b--\r\n",
        # A named inline text part and nothing else.
        H + b"Content-Type: text/plain; charset=utf-8; name=notes.txt\r\n\r\nmy notes\r\n",
        # RFC 2231 sections written by hand, and the name= fallback.
        H + b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        b"Content-Type: application/pdf; name=fallback.pdf\r\nContent-Disposition: attachment;\r\n"
        b" filename*0*=UTF-8''%E5%B9%B4%E5%BA%A6; filename*1*=%E6%8A%A5%E5%91%8A; filename*2=.pdf\r\n"
        b"Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b\r\n"
        b"Content-Type: application/pdf; name=fallback.pdf\r\nContent-Disposition: attachment\r\n"
        b"Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n",
        # LF line ends throughout, a delimiter with trailing blanks.
        (H + b"Content-Type: multipart/alternative; boundary=lf\r\n\r\n--lf \t\r\nContent-Type: text/plain\r\n"
         b"\r\nline one\r\nline two\r\n--lf\r\nContent-Type: text/html\r\n\r\n<p>one</p>\r\n--lf--\r\n"
         ).replace(b"\r\n", b"\n"),
    ]


def charset_of(part):
    label = (part.get_content_charset() or "utf-8").lower()
    return CODECS.get(label, label)


def text_of(part, data):
    return data.decode(charset_of(part), "replace")


def strip_line_end(text):
    if text.endswith("\n"):
        text = text[:-1]
    if text.endswith("\r"):
        text = text[:-1]
    return text


# The reader's body rules on python's reading of each part.
def model(msg):
    got = {"text": "", "html": "", "ics": "", "attachments": []}

    def has_body():
        return bool(got["text"] or got["html"])

    def add(part, data, name):
        sha = hashlib.sha256(data).hexdigest() if data is not None else None
        got["attachments"].append({"name": name or "attachment.bin", "type": part.get_content_type(),
                                   "sha256": sha, "cid": (part.get("Content-ID") or "").strip("<>")})

    def append(text, html):
        # Exact only where no HTML/text conversion is involved.
        key = "html" if html else "text"
        other = "text" if html else "html"
        if got[key] is None or got[other]:
            got["text"] = got["html"] = None
        elif got[key]:
            got[key] += "\n" + text
        else:
            got["text"] = got["html"] = None

    def walk(part, depth, container):
        if depth > 8:
            return
        ctype = part.get_content_type()
        if part.get_content_maintype() == "multipart" and part.is_multipart():
            kind = part.get_content_subtype()
            kind = kind if kind in ("alternative", "related", "digest") else "mixed"
            for sub in part.iter_parts():
                walk(sub, depth + 1, kind)
            return
        name = part.get_filename() or ""
        if part.get_content_maintype() == "message":
            add(part, None, name)
            return
        data = part.get_payload(decode=True) or b""
        if ctype == "text/calendar" or ".ics" in name:
            if data:
                got["ics"] = text_of(part, data)
            return
        if not data:
            return
        attachment = "attachment" in str(part.get("Content-Disposition", "")).lower()
        html = ctype == "text/html"
        if not attachment and ctype in ("text/plain", "text/html"):
            text = strip_line_end(text_of(part, data))
            key = "html" if html else "text"
            if name:
                if not has_body():
                    got[key] = text
            elif container in ("mixed", "digest") and has_body():
                append(text, html)
                return
            else:
                if got[key] == "":
                    got[key] = text
                return
        add(part, data, name)

    walk(msg, 0, "none")
    return got


def flat_attachments(part):
    for sub in part.iter_attachments():
        if sub.get_content_maintype() == "multipart":
            body = sub.get_body(("plain", "html"))
            if body is not None:
                yield {"type": body.get_content_type(), "sha256": None, "text": body.get_content()}
            yield from flat_attachments(sub)
        elif sub.get_content_maintype() == "message":
            yield {"type": sub.get_content_type(), "sha256": None, "text": ""}
        else:
            data = sub.get_payload(decode=True) or b""
            text = text_of(sub, data) if sub.get_content_maintype() == "text" else ""
            yield {"type": sub.get_content_type(), "sha256": hashlib.sha256(data).hexdigest(),
                   "text": text}


def reference(msg):
    bodies = []
    for kind in ("plain", "html"):
        part = msg.get_body((kind,))
        if part is not None:
            bodies.append(text_of(part, part.get_payload(decode=True) or b""))
    return {"bodies": bodies, "attachments": list(flat_attachments(msg))}


cases = []
for raw in written() + broken():
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    got = model(msg)
    sender = msg["from"].addresses[0]
    got["fromName"] = sender.display_name
    got["fromAddr"] = sender.addr_spec
    got["to"] = [a.addr_spec for a in msg["to"].addresses]
    cases.append({"raw": base64.b64encode(raw).decode(), "model": got, "python": reference(msg)})
json.dump(cases, sys.stdout, ensure_ascii=False)
