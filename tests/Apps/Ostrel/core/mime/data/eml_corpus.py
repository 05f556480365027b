# Builds a corpus of varied real-world message shapes and reads each one with
# python's email package (policy.default). Prints one JSON list: the raw
# message in base64 and what the reference reads from it.
import base64, email, email.policy, hashlib, json, random, sys

CODECS = {"gbk": "gb18030", "gb2312": "gb18030", "big5": "big5hkscs",
          "shift_jis": "cp932", "": "utf-8", None: "utf-8"}
TEXTS = {"utf-8": "Grüße, 你好世界 — ok", "gbk": "项目进度报告：本周完成", "gb2312": "会议通知",
         "big5": "繁體中文測試內容", "shift_jis": "日本語のテキストです", "iso-8859-1": "café crème",
         "windows-1252": "“smart” quotes €5", "": "plain ascii text"}
rng = random.Random(20261107)


def qp(data):
    import quopri
    return quopri.encodestring(data).replace(b"\n", b"\r\n")


def b64(data):
    text = base64.b64encode(data)
    return b"\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def leaf(ctype, payload, charset=None, cte="8bit", extra=b"", nl=b"\r\n"):
    head = b"Content-Type: " + ctype.encode()
    if charset:
        head += b'; charset="' + charset.encode() + b'"'
    head += nl
    body = payload
    if cte == "base64":
        body = b64(payload)
    elif cte == "quoted-printable":
        body = qp(payload)
    if cte:
        head += b"Content-Transfer-Encoding: " + cte.encode() + nl
    return head + extra + nl + body


def multipart(kind, boundary, parts, close=True, nl=b"\r\n", pad=b""):
    out = b"Content-Type: multipart/" + kind.encode() + b'; boundary="' + boundary.encode() + b'"' + nl + nl
    out += b"preamble --" + boundary.encode() + b" mentioned inline" + nl
    for p in parts:
        out += b"--" + boundary.encode() + pad + nl + p + nl
    if close:
        out += b"--" + boundary.encode() + b"--" + nl + b"epilogue" + nl
    return out


def top(body, subject="=?UTF-8?B?5rWL6K+V?= report", nl=b"\r\n"):
    head = (b"From: =?UTF-8?B?5byg5LiJ?= <zhang@example.cn>" + nl + b"To: a@example.org" + nl +
            b"Subject: " + subject.encode() + nl + b"Date: Mon, 14 Dec 2026 10:00:00 +0800" + nl +
            b"MIME-Version: 1.0" + nl)
    return head + body


def text_part(charset, cte, html=False, nl=b"\r\n"):
    text = TEXTS[charset]
    if html:
        text = "<p>" + text + "</p>"
    data = text.encode(CODECS.get(charset, charset))
    return leaf("text/html" if html else "text/plain", data, charset or None, cte, nl=nl)


def attachment(name_form, data, ctype="application/pdf"):
    names = {
        "plain": (b'; name="report.pdf"', b'attachment; filename="report.pdf"'),
        "2047": (b'; name="=?UTF-8?B?5oql5ZGKLnBkZg==?="', b'attachment; filename="=?UTF-8?B?5oql5ZGKLnBkZg==?="'),
        "2231": (b"", b"attachment; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf"),
        "2231gbk": (b"", b"attachment;\r\n filename*=gbk''%B1%A8%B8%E6.pdf"),
        "continued": (b'; name="long-name.pdf"', b"attachment; filename*0=long-; filename*1=name.pdf"),
        "none": (b"", b"attachment"),
    }
    ct, disp = names[name_form]
    return (b"Content-Type: " + ctype.encode() + ct + b"\r\nContent-Transfer-Encoding: base64\r\n"
            b"Content-Disposition: " + disp + b"\r\n\r\n" + b64(data))


def inline_image(cid, data):
    return (b"Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <" +
            cid.encode() + b">\r\n\r\n" + b64(data))


def calendar():
    ics = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nSUMMARY:周会\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
    return leaf("text/calendar; method=REQUEST", ics.encode(), "utf-8", "base64")


def blob(n):
    return bytes(rng.randrange(256) for _ in range(n))


def corpus():
    out = []
    for charset in TEXTS:
        for cte in ("8bit", "base64", "quoted-printable", ""):
            out.append(top(text_part(charset, cte)))
            out.append(top(multipart("alternative", "alt-" + charset,
                                     [text_part(charset, cte), text_part(charset, cte, html=True)])))
    for form in ("plain", "2047", "2231", "2231gbk", "continued", "none"):
        alt = multipart("alternative", "inner", [text_part("utf-8", "quoted-printable"),
                                                 text_part("utf-8", "base64", html=True)])
        out.append(top(multipart("mixed", "outer", [alt, attachment(form, blob(700))])))
    related = multipart("related", "rel", [text_part("gbk", "base64", html=True),
                                          inline_image("img1@example.cn", blob(90))])
    out.append(top(multipart("mixed", "mix", [related, attachment("plain", blob(3000)), calendar()])))
    out.append(top(multipart("mixed", "cal", [text_part("utf-8", "8bit"), calendar()])))
    deep = text_part("big5", "quoted-printable")
    for level in range(6):
        deep = multipart("mixed", "lvl%d" % level, [deep])
    out.append(top(deep))
    # Broken or unusual framing.
    out.append(top(multipart("mixed", "open", [text_part("utf-8", "8bit"), attachment("plain", blob(64))],
                             close=False)))
    out.append(top(multipart("alternative", "pad", [text_part("utf-8", "8bit"),
                                                    text_part("utf-8", "8bit", html=True)], pad=b"  \t")))
    out.append(top(multipart("alternative", "lf", [text_part("shift_jis", "base64", nl=b"\n"),
                                                   text_part("utf-8", "8bit", html=True, nl=b"\n")], nl=b"\n"),
                   nl=b"\n"))
    out.append(top(text_part("utf-8", "quoted-printable"), subject="Re: =?GBK?Q?=CF=EE=C4=BF?=\r\n\t=?UTF-8?B?6L+b5bqm?="))
    out.append(top(multipart("mixed", "=_weird+chars/b", [text_part("gb2312", "8bit")])))
    long_text = ("长文本测试，" * 40 + "\n") * 3
    out.append(top(leaf("text/plain", long_text.encode(), "utf-8", "quoted-printable")))
    out.append(top(b"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                   b"\r\nab=e4=bd=a0=\r\ncd =E5=A5=BD=\r\n\r\nline  \r\nend"))
    out.append(top(multipart("alternative", "big", [text_part("big5", "base64"),
                                                    leaf("text/html", "<p>香港</p>".encode("big5hkscs"), "BIG5-HKSCS", "8bit")])))
    return out


def text_of(part):
    data = part.get_payload(decode=True) or b""
    label = (part.get_content_charset() or "").lower()
    return data.decode(CODECS.get(label, label) if label in CODECS or label else "utf-8", "replace")


def read(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    got = {"text": "", "html": "", "ics": "", "attachments": []}

    def walk(part, depth):
        if depth > 8:
            return
        if part.is_multipart():
            for sub in part.get_payload():
                walk(sub, depth + 1)
            return
        data = part.get_payload(decode=True) or b""
        ctype = part.get_content_type()
        name = part.get_filename() or ""
        disposition = part.get("Content-Disposition", "")
        is_attachment = "attachment" in disposition.lower() or name != ""
        if ctype == "text/calendar" or ".ics" in name:
            if data:
                got["ics"] = text_of(part)
            return
        if not is_attachment and ctype in ("text/plain", "text/html"):
            key = "text" if ctype == "text/plain" else "html"
            if data and not got[key]:
                got[key] = text_of(part)
            return
        if data:
            cid = (part.get("Content-ID") or "").strip("<>")
            got["attachments"].append({"name": name or "attachment.bin", "type": ctype,
                                       "sha256": hashlib.sha256(data).hexdigest(), "cid": cid})

    walk(msg, 0)
    sender = msg["from"].addresses[0]
    got["subject"] = str(msg["subject"])
    got["fromName"] = sender.display_name
    got["fromAddr"] = sender.addr_spec
    return got


cases = [{"raw": base64.b64encode(raw).decode(), "expect": read(raw)} for raw in corpus()]
json.dump(cases, sys.stdout, ensure_ascii=False)
