# Messages as they arrive from today's servers and senders, each read with
# python's email package (policy.default) and printed as one JSON list entry
# {"what", "raw" (base64), "expect"}:
# - long relay and authentication chains (Received, ARC, DKIM, Exchange
#   filter fields) above the message's own fields: the Content-Type on
#   field 49, From, Subject and Date past field 64, a part whose own
#   Content-Type follows 50 other fields, and a block of 10,000 fields;
# - HTML-only newsletters with numeric, hexadecimal and named references
#   (their text made by the reader's rules, the references by html.unescape);
# - subjects and names split inside a UTF-8 character over two encoded words;
# - dates with the zone names of RFC 5322 (email.utils.parsedate_to_datetime).
import base64, datetime, email, email.policy, email.utils, hashlib, html, html.parser, json, re, sys
from email.header import decode_header, make_header

PDF = b"%PDF-1.7\n" + bytes(range(256)) * 12 + b"\n%%EOF\n"
PNG = b"\x89PNG\r\n\x1a\n" + bytes(reversed(range(256))) * 2


def b64(data):
    text = base64.b64encode(data)
    return b"\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def trace_fields(count, seed=0):
    """count header lines of the kinds relays and filters add, folded as
    they write them."""
    kinds = [
        lambda i: b"Received: from mail-%d.relay.example.net (mail-%d.relay.example.net [10.1.%d.%d])\r\n"
                  b"\tby mx%d.example.com with ESMTPS id x%08dabc\r\n\tfor <ann@example.com>;"
                  b" Sat, 07 Nov 2026 01:%02d:00 -0800 (PST)" % (i, i, i % 250, i % 200, i % 9, i, i % 60),
        lambda i: b"ARC-Seal: i=%d; a=rsa-sha256; t=1794043800; cv=pass;\r\n        d=example.net; s=arc-2026;"
                  b" b=c2VhbC0%d" % (i % 50 + 1, i),
        lambda i: b"ARC-Message-Signature: i=%d; a=rsa-sha256; c=relaxed/relaxed; d=example.net;\r\n"
                  b"        s=arc-2026; h=to:subject:message-id:date:from:mime-version; bh=Ym9keQ%d=" % (i % 50 + 1, i),
        lambda i: b"ARC-Authentication-Results: i=%d; mx.example.net;\r\n       dkim=pass header.i=@example.org;"
                  b"\r\n       spf=pass smtp.mailfrom=example.org" % (i % 50 + 1),
        lambda i: b"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=s%d;\r\n"
                  b"        h=from:to:subject:date:message-id; bh=Ym9keQ==;\r\n        b=ZGtpbS1zaWc%d" % (i, i),
        lambda i: b"Authentication-Results: mx%d.example.com; dkim=pass header.d=example.org;"
                  b" spf=pass; dmarc=pass" % i,
        lambda i: b"X-MS-Exchange-CrossTenant-Id-%d: 72f988bf-86f1-41af-91ab-%012d" % (i, i),
        lambda i: b"X-Forefront-Antispam-Report: CIP:10.0.0.%d;CTRY:;LANG:zh;SCL:1;SRV:;IPV:NLI;" % (i % 250),
        lambda i: b"X-Microsoft-Antispam-Message-Info: =?us-ascii?Q?info_%d?=" % i,
        lambda i: b"X-Filter-Score-%d: %d.%d" % (i, i % 10, i % 7),
    ]
    return [kinds[(i + seed) % len(kinds)](i) for i in range(count)]


def mixed_with_pdf(fields_before_type, fields_before_sender, boundary="----=_Part_Relay_7"):
    own = [
        b"From: =?UTF-8?B?5byg5LiJ?= <zhang.san@example.org>",
        b"To: Ann Lee <ann@example.com>, bob@example.com",
        b"Subject: =?UTF-8?B?5Y+R56Wo?= 2026-11 invoice",
        b"Date: Sat, 07 Nov 2026 09:30:00 -0800",
        b"Message-ID: <relay-chain-49@example.org>",
    ]
    head = trace_fields(fields_before_type)
    head.append(b'Content-Type: multipart/mixed; boundary="' + boundary.encode() + b'"')
    head.append(b"MIME-Version: 1.0")
    head += trace_fields(fields_before_sender - len(head), seed=3)
    head += own
    body = (b"--" + boundary.encode() + b"\r\nContent-Type: text/plain; charset=utf-8\r\n"
            b"Content-Transfer-Encoding: 8bit\r\n\r\n" + "发票见附件。\r\nThe invoice is attached.\r\n".encode() +
            b"--" + boundary.encode() + b"\r\nContent-Type: application/pdf; name=\"invoice-2026-11.pdf\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n"
            b"Content-Disposition: attachment; filename=\"invoice-2026-11.pdf\"\r\n\r\n" + b64(PDF) +
            b"\r\n--" + boundary.encode() + b"--\r\n")
    return b"\r\n".join(head) + b"\r\n\r\n" + body


def part_with_long_head():
    """A related part whose Content-Type follows 50 fields of its own."""
    part_head = [b"X-Attachment-Scan-%d: clean; engine=%d" % (i, i) for i in range(50)]
    part_head += [b"Content-Type: image/png; name=\"logo.png\"", b"Content-Transfer-Encoding: base64",
                  b"Content-ID: <logo@example.org>", b"Content-Disposition: inline; filename=\"logo.png\""]
    return (b"From: shop@example.org\r\nTo: ann@example.com\r\nSubject: logo\r\n"
            b"Date: Sat, 07 Nov 2026 09:30:00 +0000\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/related; boundary=rel\r\n\r\n--rel\r\n"
            b"Content-Type: text/plain; charset=utf-8\r\n\r\nSee our logo.\r\n--rel\r\n" +
            b"\r\n".join(part_head) + b"\r\n\r\n" + b64(PNG) + b"\r\n--rel--\r\n")


NEWSLETTER = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Fr&uuml;hling</title>
<style>td { font-family: Arial; }</style></head>
<body>
<div style="display:none">Spring deals inside&nbsp;&#847;&zwnj;&nbsp;&#847;&zwnj;&nbsp;</div>
<table><tr><td><h1>Caf&eacute; M&uuml;nchen &ndash; Fr&uuml;hling</h1></td></tr>
<tr><td><p>Don&#39;t miss our sale &ndash; it&#8217;s 50&#37; off!</p><p>Gr&uuml;&szlig;e aus M&uuml;nchen &amp; Caf&eacute; &copy; 2026</p></td></tr>
<tr><td>Prices from &#x20AC;9.99 &#X2013; &#8364;19 &bull; &hellip; &trade; &reg; &#150; &#x92;s</td></tr>
<tr><td>&ldquo;Best coffee&rdquo; &mdash; &lsquo;Ann&rsquo; &lt;ann@example.org&gt; &quot;ok&quot; &apos;</td></tr>
<tr><td>Legacy &copy 2026 &amp more, &notit; &eacutex &frac12;&frac14; &#128512; &#x1F389; &#0065;&#x00042;</td></tr>
<tr><td>Links: https://news.example.com/u?id=7&list=3&amp;x=1 &unknownref; &#xZZ; &#; AT&T &#x110000; &#55296;</td></tr>
<tr><td>&NotEqualTilde; &nGt; &fjlig; &Aopf; &CounterClockwiseContourIntegral;</td></tr>
</table>
<p>Sent to ann@example.com<br>Gesch&auml;ftsf&uuml;hrer: A. Lee</p>
</body></html>
"""


class HtmlText(html.parser.HTMLParser):
    """The reader's text of HTML for the markup above: head, style and
    script skipped, a line break at <br> and at the end of p, div, li and tr,
    blanks collapsed; references as html.unescape reads them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out, self.skip = [], False

    def handle_starttag(self, tag, attrs):
        if tag in ("head", "style", "script"):
            self.skip = True
        elif tag == "br" and not self.skip:
            self.out.append("\n")

    def handle_endtag(self, tag):
        if tag in ("head", "style", "script"):
            self.skip = False
        elif tag in ("p", "div", "li", "tr") and not self.skip:
            self.out.append("\n")

    def handle_data(self, data):
        if not self.skip:
            self.out.append(data)


def html_text(markup):
    reader = HtmlText()
    reader.feed(markup)
    reader.close()
    text = "".join(reader.out)
    # A no-break space collapses like a blank; the zero-width joiners go.
    text = text.replace("\xa0", " ").replace("\u200c", "").replace("\u200d", "")
    text = re.sub(r"[ \t]+", " ", text)
    text = re.sub(r"(?<=[\r\n]) ", "", text)
    return text.strip(" \t\r\n")


def html_only(markup, cte):
    data = markup.encode("utf-8")
    body = b64(data) if cte == "base64" else data
    return (b"From: News <news@example.com>\r\nTo: ann@example.com\r\nSubject: Newsletter\r\n"
            b"Date: Sat, 07 Nov 2026 09:30:00 +0100\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: " + cte.encode() +
            b"\r\n\r\n" + body)


def header_message(fields, body=b"text\r\n"):
    head = [b"To: ann@example.com", b"MIME-Version: 1.0", b"Content-Type: text/plain; charset=utf-8"]
    return b"\r\n".join(fields + head) + b"\r\n\r\n" + body


def word(data, encoding, charset="UTF-8"):
    if encoding in "Bb":
        text = base64.b64encode(data)
    else:
        text = b"".join(bytes([c]) if c < 128 and chr(c).isalnum() else b"_" if c == 32 else b"=%02X" % c for c in data)
    return b"=?" + charset.encode() + b"?" + encoding.encode() + b"?" + text + b"?="


def split(text, cuts, encodings, between=b" ", charset="UTF-8"):
    """Encoded words of text's UTF-8 bytes cut at the given byte offsets
    (inside characters), in the given encodings."""
    data = text.encode("utf-8")
    bounds = [0] + list(cuts) + [len(data)]
    pieces = [word(data[a:b], encodings[i % len(encodings)], charset) for i, (a, b) in
              enumerate(zip(bounds, bounds[1:]))]
    return between.join(pieces)


MINUTES = "会议纪要：第三季度预算"  # 第 is bytes 15-17
NOTICE = "关于二〇二六年第四季度全员大会的会议安排与注意事项通知"
SUBJECTS = [
    # Split inside 第 as a sender wrote it, then in Q, in Q and B, with the
    # label's case changed and folded with a tab.
    b"=?UTF-8?B?5Lya6K6u57qq6KaB77ya5w==?= =?UTF-8?B?rKzkuInlraPluqbpooTnrpc=?=",
    split(MINUTES, [16], "QQ", b"\r\n "),
    split(MINUTES, [17], "QB"),
    split(MINUTES, [16], "BB", b"\r\n\t", charset="utf-8").replace(b"utf-8", b"UTF-8", 1),
    # A long subject cut every 20 bytes, as senders fold it.
    b"Re: " + split(NOTICE, range(20, len(NOTICE.encode()), 20), "B", b"\r\n ") + b" [list]",
    # Words of two charsets, each whole; words with text between them.
    word("项目进展".encode("gbk"), "B", "GBK") + b" " + word("报告".encode(), "B"),
    split(MINUTES, [16], "BB", b" x "),
]
NAMES = [
    split("José Muñoz", [4], "QQ"),
    split("张三李四王五赵六孙七周八钱九", [10, 23, 31], "BQB", b"\r\n "),
]
SPLIT = [b"Subject: " + s for s in SUBJECTS] + [b"From: " + n + b" <names@example.org>" for n in NAMES]

ZONES = ["UT", "UTC", "GMT", "Z", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT", "est", "pdt",
         "A", "M", "Y", "XYZ", "+0800 (CST)", "-0500 (EST)"]


def messages():
    out = [
        ("relay chain: Content-Type on field 49, sender past 64", mixed_with_pdf(48, 70)),
        ("relay chain: Content-Type on field 48", mixed_with_pdf(47, 47)),
        ("relay chain: 100 fields above the sender", mixed_with_pdf(60, 100)),
        ("a part's Content-Type after 50 fields of its own", part_with_long_head()),
        ("10,000 fields above the message", mixed_with_pdf(9990, 10000)),
        ("HTML-only newsletter, quoted as written", html_only(NEWSLETTER, "8bit")),
        ("HTML-only newsletter, base64", html_only(NEWSLETTER, "base64")),
    ]
    for i, field in enumerate(SPLIT):
        fields = [field]
        if not field.startswith(b"From:"):
            fields.append(b"From: split@example.org")
        else:
            fields.append(b"Subject: split name")
        fields.append(b"Date: Sat, 07 Nov 2026 09:30:00 +0800")
        out.append(("split word %d" % i, header_message(fields)))
    for zone in ZONES:
        fields = [b"From: zone@example.org", b"Subject: zone " + zone.encode(),
                  b"Date: Tue, 10 Nov 2026 09:00:00 " + zone.encode()]
        out.append(("zone " + zone, header_message(fields)))
    return out


def read(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    sender = msg["from"].addresses[0]
    name = sender.display_name
    raw_from = email.message_from_bytes(raw, policy=email.policy.compat32)["From"]
    if "=?" in raw_from:
        # The address parser keeps the halves of a split character apart as
        # undecodable bytes; decode_header joins the words first.
        name = str(make_header(decode_header(raw_from[:raw_from.rindex("<")]))).strip()
    got = {"subject": str(msg["subject"]), "fromName": name,
           "fromAddr": sender.addr_spec, "to": [a.addr_spec for a in msg["to"].addresses],
           "messageId": str(msg["message-id"] or ""), "text": "", "htmlText": None,
           "attachments": []}
    when = email.utils.parsedate_to_datetime(str(msg["date"]))
    if when.tzinfo is None:
        # A zone python does not know: RFC 5322 reads it as +0000.
        when = when.replace(tzinfo=datetime.timezone.utc)
    got["date"] = int(when.timestamp())
    plain = msg.get_body(("plain",))
    if plain is not None:
        got["text"] = plain.get_content()
    rich = msg.get_body(("html",))
    if rich is not None and plain is None:
        got["htmlText"] = html_text(rich.get_content())
    for part in msg.iter_attachments():
        data = part.get_payload(decode=True) or b""
        got["attachments"].append({"name": part.get_filename() or "", "type": part.get_content_type(),
                                   "sha256": hashlib.sha256(data).hexdigest(),
                                   "cid": (part.get("Content-ID") or "").strip("<>")})
    return got


cases = [{"what": what, "raw": base64.b64encode(raw).decode(), "expect": read(raw)}
         for what, raw in messages()]
json.dump(cases, sys.stdout, ensure_ascii=False)
