#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets that have some.

Each seed is a small input that once made a target stop, or one that leads
a target straight into a path random bytes seldom reach; scripts/fuzz hands
fuzz/seeds/<target>/ to the target beside its scratch corpus, so every run
starts from them.

raw_strips_fuzz/wrapping-size.tif: a linear raw whose sides multiply to
2^63 + 48 pixels, which in signed 64 bits came back as a size that its
192 bytes of 4-sample pixels seemed to fill.

eml_parse_fuzz/cut-address-list.eml: a To line longer than the reader keeps
(128 KiB), one address and then a piece the cut runs through; the stored
list rightly drops that piece, which the target once took for a lost
address.

vcard_fuzz/phones.vcf: cards as phones and address books write them (vCard
2.1 quoted-printable with soft breaks, GB2312 and Windows-1252 values,
base64 text, grouped properties, a vCard 4.0 tel: URI).

vcard_fuzz/utf16le.vcf, vcard_fuzz/utf16be.vcf: two cards saved as UTF-16
in either byte order with its mark, as a "Unicode" save writes them (names
beyond the BMP, so surrogate pairs).

vcard_fuzz/utf8-mark-8bit.vcf: UTF-8's mark, a UTF-8 card, then a card in
GB2312 bytes with only a CHARSET (an 8-bit file joined behind a marked
one): the mark does not hold, so the reader must not be told the text is
characters.

icalendar_fuzz/timed-zone-rules.ics: the lines of a zone part whose
yearly rule names the time of the change (BYHOUR, BYMINUTE, BYSECOND),
then a second part and an event read by that zone.

Usage: tools/gen_fuzz_seeds.py [fuzz/seeds]
"""
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz",
                                                           "seeds")


def tiff(entries, extra, strip):
    """Little-endian TIFF: IFD0 at 8, then `extra` (values that do not fit
    in an entry, placed by offset), then the one strip."""
    ifd_size = 2 + 12 * len(entries) + 4
    extra_at = 8 + ifd_size
    strip_at = extra_at + len(extra)
    out = struct.pack("<2sHI", b"II", 42, 8) + struct.pack("<H", len(entries))
    for tag, kind, count, value in sorted(entries):
        value = {"extra": extra_at, "strip": strip_at, "strip bytes": len(strip)}.get(value, value)
        out += struct.pack("<HHII", tag, kind, count, value)
    return out + struct.pack("<I", 0) + extra + strip


def wrapping_size():
    width, height = 2235334822, 4126170248
    assert width * height == 2**63 + 48
    return tiff([(256, 4, 1, width), (257, 4, 1, height), (258, 3, 4, "extra"),
                 (259, 3, 1, 1), (262, 3, 1, 34892), (273, 4, 1, "strip"), (277, 3, 1, 4),
                 (278, 4, 1, height), (279, 4, 1, "strip bytes")],
                struct.pack("<4H", 8, 8, 8, 8), bytes(range(192)))


def cut_address_list():
    line = b"To: a@b.test, " + b"y" * ((128 << 10) + 64)
    return b"From: A <a@x.test>\r\n" + line + b"\r\nSubject: q\r\n\r\nHello\r\n"


def phone_cards():
    return (b"BEGIN:VCARD\r\nVERSION:2.1\r\n"
            b"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=E4=BC=9F=20=\r\nSmith\r\n"
            b"EMAIL;HOME:zw@example.cn\r\n"
            b"ORG;CHARSET=GB2312;QUOTED-PRINTABLE:=B1=B1=BE=A9;=CF=FA=CA=DB=B2=BF\r\n"
            b"NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Preis =80=\r\n 20=0D=0A\r\n"
            b"TITLE;CHARSET=GB2312:\xBE\xAD\xC0\xED\r\n"
            b"END:VCARD\r\n"
            b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=b;CHARSET=UTF-8:5bCP5piO\r\n"
            b"item1.EMAIL;type=INTERNET;type=pref:xm@example.com\r\nitem1.X-ABLabel:Work\r\n"
            b"item2.TEL:+86 10 5555 0100\r\nEND:VCARD\r\n"
            b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane Doe\r\nEMAIL:jane@example.com\r\n"
            b"TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-555-5555\r\nEND:VCARD\r\n")


def utf16_cards(codec, mark):
    text = ("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\u738b\u82b3 \U0001F600\r\n"
            "EMAIL:wf@example.cn\r\nORG:\u5317\u4eac \U00020000;\u9500\u552e\u90e8\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\u00eb Smith\r\nEMAIL:zoe@example.com\r\n"
            "END:VCARD\r\n")
    return lambda: mark + text.encode(codec)


def utf8_mark_8bit():
    return (b"\xef\xbb\xbfBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\xc3\xab Smith\r\n"
            b"EMAIL:zoe@example.com\r\nEND:VCARD\r\n"
            b"BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=GB2312:" + "\u738b\u82b3".encode("gb2312") +
            b"\r\nEMAIL:wf@example.cn\r\nEND:VCARD\r\n")


def timed_zone_rules():
    return (b"DTSTART:16010101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\n"
            b"RRULE:FREQ=YEARLY;BYMINUTE=0;BYHOUR=1;BYSECOND=0;BYDAY=-1SU;BYMONTH=3\r\n"
            b"END:DAYLIGHT\r\nBEGIN:STANDARD\r\nDTSTART:19710101T020000\r\n"
            b"TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\n"
            b"RRULE:FREQ=YEARLY;COUNT=90;BYHOUR=2;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
            b"BEGIN:VEVENT\r\nUID:t\r\nDTSTART;TZID=\"Z\":20270705T140000\r\nEND:VEVENT\r\n")


SEEDS = {
    "raw_strips_fuzz/wrapping-size.tif": wrapping_size,
    "eml_parse_fuzz/cut-address-list.eml": cut_address_list,
    "vcard_fuzz/phones.vcf": phone_cards,
    "vcard_fuzz/utf16le.vcf": utf16_cards("utf-16-le", b"\xff\xfe"),
    "vcard_fuzz/utf16be.vcf": utf16_cards("utf-16-be", b"\xfe\xff"),
    "vcard_fuzz/utf8-mark-8bit.vcf": utf8_mark_8bit,
    "icalendar_fuzz/timed-zone-rules.ics": timed_zone_rules,
}

for name, make in SEEDS.items():
    path = os.path.join(OUT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(make())
    print(path)
