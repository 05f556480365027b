# Reads messages the way a mail program built on python's email package
# does, and their invitations with the icalendar package. Input: a JSON
# array of base64 message bytes. Output: one JSON object per message.
import base64
import email
import email.policy
import hashlib
import json
import sys

import icalendar


def invitation(text):
    cal = icalendar.Calendar.from_ical(text)
    out = {"method": str(cal.get("METHOD", ""))}
    for ev in cal.walk("VEVENT"):
        out["summary"] = str(ev.get("SUMMARY", ""))
        out["location"] = str(ev.get("LOCATION", ""))
        out["uid"] = str(ev.get("UID", ""))
        out["organizer"] = str(ev.get("ORGANIZER", ""))
        att = ev.get("ATTENDEE", [])
        att = att if isinstance(att, list) else [att]
        out["attendees"] = [str(a) for a in att]
        out["partstat"] = [a.params.get("PARTSTAT", "") for a in att]
        out["start"] = int(ev.decoded("DTSTART").timestamp())
        out["end"] = int(ev.decoded("DTEND").timestamp())
    return out


def read(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out = {"defects": len(msg.defects), "subject": str(msg.get("Subject", "")),
           "from": str(msg.get("From", "")), "to": str(msg.get("To", "")),
           "cc": str(msg.get("Cc", "")), "messageId": str(msg.get("Message-ID", "")),
           "inReplyTo": str(msg.get("In-Reply-To", "")),
           "date": int(email.utils.parsedate_to_datetime(msg["Date"]).timestamp())
           if msg.get("Date") else 0, "text": "", "html": "", "attachments": []}
    for part in msg.walk():
        out["defects"] += len(part.defects)
        ctype = part.get_content_type()
        if part.is_multipart():
            continue
        if ctype == "text/calendar":
            out["ics"] = invitation(part.get_payload(decode=True))
        elif part.get_filename():
            data = part.get_payload(decode=True)
            out["attachments"].append({"name": part.get_filename(),
                                       "sha256": hashlib.sha256(data).hexdigest()})
        elif ctype == "text/plain":
            out["text"] += part.get_content()
        elif ctype == "text/html":
            out["html"] += part.get_content()
    return out


print(json.dumps([read(base64.b64decode(b)) for b in json.load(sys.stdin)], ensure_ascii=False))
