// Cards as phones and address books write them: vCard 2.1 values in
// quoted-printable or base64 with their CHARSET, soft line breaks, grouped
// properties, names in any case and vCard 4.0 tel: URIs. Each decoded value
// is compared with python3's quopri, base64 and codecs reading of the bytes
// the card holds.
#include "EMContentLine.h"
#include "EMVCard.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ZTestSupport.h"

using namespace EMMime;

namespace {

using Field = ZString EMContact::*;

// One content line of a card. A line with a field is checked: its value,
// decoded by python as `encoding` ("qp", "b" or "" for none) in `charset`,
// is what the field gets (for ORG, split at the first ';').
struct Line {
    const char* head;
    std::string value;
    Field field = nullptr;
    const char* encoding = "";
    const char* charset = "utf-8";
};

struct Card {
    const char* writer;
    std::vector<Line> lines;
};

std::string Text(const Card& card) {
    std::string text = "BEGIN:VCARD\r\n";
    for (const Line& l : card.lines)
        text += std::string(l.head) + ":" + l.value + "\r\n";
    return text + "END:VCARD\r\n";
}

// python3's reading of each checked value, in card and line order.
std::vector<std::string> Reference(const std::vector<Card>& cards) {
    nlohmann::json rows = nlohmann::json::array();
    for (const Card& card : cards)
        for (const Line& l : card.lines)
            if (l.field)
                rows.push_back({l.encoding, l.charset,
                                ztest::ToHex(reinterpret_cast<const uint8_t*>(l.value.data()),
                                             l.value.size())});
    int rc = 0;
    std::string out = ztest::RunPython(
        "import base64, codecs, json, quopri, sys\n"
        "out = []\n"
        "for encoding, charset, hexed in json.load(sys.stdin):\n"
        "    data = bytes.fromhex(hexed)\n"
        "    if encoding == 'qp': data = quopri.decodestring(data)\n"
        "    if encoding == 'b': data = base64.b64decode(data)\n"
        "    try: codecs.lookup(charset)\n"
        "    except LookupError: charset = 'utf-8'  # an unknown label reads as UTF-8\n"
        "    out.append(data.decode(charset).strip(' \\t\\r\\n\\v\\f'))\n"
        "print(json.dumps(out))\n",
        rows.dump(), &rc);
    EXPECT_EQ(rc, 0) << out;
    return rc == 0 ? nlohmann::json::parse(out).get<std::vector<std::string>>()
                   : std::vector<std::string>();
}

std::string S(const ZString& s) {
    return std::string(s.CStr(), size_t(s.Length()));
}

// Reads the cards, one text, and checks every checked line against python.
std::vector<EMContact> ReadAndCompare(const std::vector<Card>& cards) {
    std::string text;
    for (const Card& card : cards)
        text += Text(card);
    std::vector<EMContact> got(cards.size() + 1);
    int32_t n = ParseContactsVCard(text.c_str(), got.data(), int32_t(got.size()));
    EXPECT_EQ(n, int32_t(cards.size())) << text;
    got.resize(size_t(n));
    std::vector<std::string> want = Reference(cards);
    size_t checked = 0;
    for (const Card& card : cards)
        for (const Line& l : card.lines)
            checked += l.field != nullptr;
    EXPECT_EQ(want.size(), checked);
    size_t at = 0;
    for (size_t i = 0; i < cards.size() && i < got.size(); i++) {
        for (const Line& l : cards[i].lines) {
            if (!l.field || at >= want.size()) continue;
            SCOPED_TRACE(std::string(cards[i].writer) + ": " + l.head);
            const std::string& w = want[at++];
            if (l.field == &EMContact::company) {
                size_t semi = w.find(';');
                EXPECT_EQ(S(got[i].company), w.substr(0, semi));
                EXPECT_EQ(S(got[i].department),
                          semi == std::string::npos ? "" : w.substr(semi + 1));
            } else {
                EXPECT_EQ(S(got[i].*l.field), w);
            }
        }
    }
    return got;
}

const char kQp[] = "qp";
const char kB64[] = "b";

} // namespace

// Android's export: vCard 2.1, every non-ASCII value quoted-printable UTF-8,
// long values broken with soft line breaks; the line after a break need not
// start with white space, and a space it starts with is part of the value.
TEST(EMVCardForeign, AndroidExport) {
    std::vector<Card> cards = {
        {"android 1",
         {{"VERSION", "2.1"},
          {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE", "=E7=8E=8B;=E8=8A=B3;;;"},
          {"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE", "=E7=8E=8B=E8=8A=B3", &EMContact::name,
           kQp},
          {"TEL;CELL", "+86 138 0013 8000", &EMContact::phone},
          {"EMAIL;HOME", "wangfang@example.cn", &EMContact::email},
          {"ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE",
           "=E5=8C=97=E4=BA=AC=E7=A7=91=E6=8A=80;=E7=A0=94=E5=8F=91=E9=83=A8", &EMContact::company,
           kQp},
          {"TITLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE", "=E5=B7=A5=E7=A8=8B=E5=B8=88",
           &EMContact::title, kQp},
          {"NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE", "Met at the =\r\nconference in 2026",
           &EMContact::notes, kQp}}},
        {"android 2",
         {{"VERSION", "2.1"},
          {"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE", "=E5=BC=A0=E4=BC=9F=20=\r\nSmith",
           &EMContact::name, kQp},
          {"EMAIL;WORK", "zhangwei@example.com", &EMContact::email},
          {"NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE",
           "=E7=AC=AC=E4=B8=80=E8=A1=8C=0D=0A=E7=AC=AC=E4=BA=8C=E8=A1=8C: met at the=\r\n"
           " fair; =E5=B1=95=E4=BC=9A=\r\n=E4=B8=8A",
           &EMContact::notes, kQp},
          {"X-ANDROID-CUSTOM", "vnd.android.cursor.item/nickname;Wei;1;;;;;;;;;;;;;"}}},
    };
    std::vector<EMContact> got = ReadAndCompare(cards);
    ASSERT_EQ(got.size(), 2u);
    // The values python reads, spelled out once.
    EXPECT_EQ(S(got[0].name), "王芳");
    EXPECT_EQ(S(got[0].notes), "Met at the conference in 2026");
    EXPECT_EQ(S(got[1].name), "张伟 Smith");
}

// Older phones write the GB family, Japanese phones Shift_JIS, Taiwanese
// ones Big5, quoted-printable or as raw bytes with only a CHARSET; a soft
// break may fall between the bytes of one character. A Shift_JIS byte 0x5C
// inside a character is no escape.
TEST(EMVCardForeign, OlderPhonesInTheirCharsets) {
    std::vector<Card> cards = {
        {"GB2312 phone",
         {{"VERSION", "2.1"},
          {"N;CHARSET=GB2312;ENCODING=QUOTED-PRINTABLE", "=CD=F5;=B7=BC;;;"},
          {"FN;CHARSET=GB2312;ENCODING=QUOTED-PRINTABLE", "=CD=F5=B7=BC", &EMContact::name, kQp,
           "gb2312"},
          {"TEL;CELL;VOICE", "13800138000", &EMContact::phone},
          {"EMAIL;PREF;INTERNET", "wf@example.cn", &EMContact::email},
          {"ORG;CHARSET=GB2312;QUOTED-PRINTABLE",
           "=B1=B1=BE=A9=B7=D6=B9=AB=CB=BE;=CF=FA=CA=DB=B2=BF", &EMContact::company, kQp, "gb2312"},
          {"TITLE;CHARSET=GB2312", "\xBE\xAD\xC0\xED", &EMContact::title, "", "gb2312"},
          {"NOTE;CHARSET=GB2312;ENCODING=QUOTED-PRINTABLE", "=C0=CF=CD=\r\n=AC=D1=A7",
           &EMContact::notes, kQp, "gb2312"}}},
        {"Shift_JIS phone",
         {{"VERSION", "2.1"},
          {"FN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE", "=8ER=93c =91=BE=98Y",
           &EMContact::name, kQp, "shift_jis"},
          {"EMAIL", "yamada@example.jp", &EMContact::email},
          {"ORG;CHARSET=SHIFT_JIS", "\x83\x5C\x83\x74\x83\x67\x8A\x4A\x94\xAD", &EMContact::company,
           "", "shift_jis"}}},
        {"Big5 phone",
         {{"VERSION", "2.1"},
          {"FN;ENCODING=QUOTED-PRINTABLE;CHARSET=BIG5", "=B3=AF=A4j=A4=E5", &EMContact::name, kQp,
           "big5"},
          {"EMAIL;INTERNET", "chen@example.tw", &EMContact::email},
          {"NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=BIG5", "=A5x=A5_", &EMContact::notes, kQp,
           "big5"}}},
    };
    std::vector<EMContact> got = ReadAndCompare(cards);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(S(got[0].name), "王芳");
}

// Desktop address books on Western systems: Windows-1252, its 0x80-0x9F
// punctuation and the euro sign included, quoted-printable or raw.
TEST(EMVCardForeign, DesktopAddressBookInWindows1252) {
    std::vector<Card> cards = {
        {"desktop",
         {{"VERSION", "2.1"},
          {"N;LANGUAGE=de;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE", "M=FCller;Hans"},
          {"FN;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE", "Hans M=FCller", &EMContact::name,
           kQp, "windows-1252"},
          {"ORG;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE", "B=E4ckerei M=FCller GmbH;Verkauf",
           &EMContact::company, kQp, "windows-1252"},
          {"TITLE;CHARSET=Windows-1252", "Gesch\xE4\x66tsf\xFChrer", &EMContact::title, "",
           "windows-1252"},
          {"NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE",
           "Preis 20 =80 =96 =84Stammkunde=93=0D=0A=\r\nZweite Zeile", &EMContact::notes, kQp,
           "windows-1252"},
          {"EMAIL;PREF;INTERNET", "hans.mueller@example.de", &EMContact::email}}},
    };
    std::vector<EMContact> got = ReadAndCompare(cards);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(S(got[0].name), "Hans Müller");
}

// Base64 text values: ENCODING=b of vCard 3.0 and BASE64 of 2.1, with an
// unknown CHARSET read as UTF-8, as mail is.
TEST(EMVCardForeign, Base64TextAndUnknownCharset) {
    std::vector<Card> cards = {
        {"base64",
         {{"VERSION", "3.0"},
          {"FN;ENCODING=b;CHARSET=UTF-8", "5bCP5piO", &EMContact::name, kB64},
          {"EMAIL", "xm@example.cn", &EMContact::email},
          {"NOTE;BASE64", "5L2P5Zyo5LiK5rW377yM55S16K+d6KeB5LiK44CC", &EMContact::notes, kB64},
          {"TITLE;CHARSET=X-UNKNOWN;ENCODING=QUOTED-PRINTABLE", "=E5=B7=A5=E7=A8=8B=E5=B8=88",
           &EMContact::title, kQp, "x-unknown"}}},
    };
    std::vector<EMContact> got = ReadAndCompare(cards);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(S(got[0].name), "小明");
}

// Phones and web address books put a labelled address or number under a
// group; vCard 4.0 writes the number as a tel: URI.
TEST(EMVCardForeign, GroupedPropertiesAndTelUris) {
    const char* text = "BEGIN:VCARD\r\n"
                       "VERSION:3.0\r\n"
                       "PRODID:-//Apple Inc.//iPhone OS 17.4//EN\r\n"
                       "N:Appleseed;Johnny;;;\r\n"
                       "FN:Johnny Appleseed\r\n"
                       "item1.EMAIL;type=INTERNET;type=pref:johnny@example.com\r\n"
                       "item1.X-ABLabel:_$!<Other>!$_\r\n"
                       "item2.TEL;type=pref:+86 10 5555 0100\r\n"
                       "item2.X-ABLabel:Office\r\n"
                       "item3.ADR;type=HOME;type=pref:;;1 Main St;Cupertino;CA;95014;USA\r\n"
                       "item3.X-ABADR:us\r\n"
                       "END:VCARD\r\n"
                       "BEGIN:VCARD\r\n"
                       "VERSION:3.0\r\n"
                       "FN:Li Na\r\n"
                       "N:Li;Na;;;\r\n"
                       "item1.EMAIL;TYPE=INTERNET:lina@example.org\r\n"
                       "item1.X-ABLabel:\r\n"
                       "item2.TEL:+86 21 5555 0199\r\n"
                       "item2.X-ABLabel:Mobile\r\n"
                       "ORG:Example Research;Lab\r\n"
                       "CATEGORIES:myContacts\r\n"
                       "END:VCARD\r\n"
                       "BEGIN:VCARD\r\n"
                       "VERSION:4.0\r\n"
                       "FN:Jane Doe\r\n"
                       "EMAIL;TYPE=work:jane.doe@example.com\r\n"
                       "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-555-5555\r\n"
                       "END:VCARD\r\n"
                       "begin:vcard\r\n"
                       "version:3.0\r\n"
                       "a.b.fn:Lower Case\r\n"
                       "item1.email:lower@example.org\r\n"
                       "Tel;Value=URI:TEL:+44 20 7946 0000\r\n"
                       "note:names in any case\r\n"
                       "end:vcard\r\n";
    EMContact got[5];
    ASSERT_EQ(ParseContactsVCard(text, got, 5), 4);
    EXPECT_EQ(S(got[0].name), "Johnny Appleseed");
    EXPECT_EQ(S(got[0].email), "johnny@example.com");
    EXPECT_EQ(S(got[0].phone), "+86 10 5555 0100");
    EXPECT_EQ(S(got[1].email), "lina@example.org");
    EXPECT_EQ(S(got[1].phone), "+86 21 5555 0199");
    EXPECT_EQ(S(got[1].company), "Example Research");
    EXPECT_EQ(S(got[1].groupName), "myContacts");
    EXPECT_EQ(S(got[2].email), "jane.doe@example.com");
    EXPECT_EQ(S(got[2].phone), "+1-555-555-5555");
    EXPECT_EQ(S(got[3].name), "Lower Case");
    EXPECT_EQ(S(got[3].email), "lower@example.org");
    EXPECT_EQ(S(got[3].phone), "+44 20 7946 0000");
    EXPECT_EQ(S(got[3].notes), "names in any case");
    // python3-vobject drops the groups the same way.
    int rc = 0;
    std::string out = ztest::RunPython(
        "import sys, vobject\n"
        "for c in vobject.readComponents(sys.stdin.read()):\n"
        "    print(c.email.value, c.email.group, c.tel.value if 'tel' in c.contents else '')\n",
        std::string(text, strstr(text, "BEGIN:VCARD\r\nVERSION:4.0")), &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "johnny@example.com item1 +86 10 5555 0100\n"
                   "lina@example.org item1 +86 21 5555 0199\n");
}

// What a head says is taken from its parameters, not from its value, and
// only the last ENCODING, CHARSET or VALUE counts; parameters in quotes may
// hold ';'. A value that only looks encoded stays as it is, and a number is
// a tel: URI only where VALUE says so.
TEST(EMVCardForeign, HeadParameters) {
    struct Case {
        const char* line;
        Field field;
        const char* want;
    } cases[] = {
        {"FN:=E7=8E=8B", &EMContact::name, "=E7=8E=8B"},
        {"FN;X-NOTE=\"a;ENCODING=QUOTED-PRINTABLE\":=41", &EMContact::name, "=41"},
        {"FN;ENCODING=QUOTED-PRINTABLE;ENCODING=8BIT:=41", &EMContact::name, "=41"},
        {"FN;QUOTED-PRINTABLE;8BIT:=41", &EMContact::name, "=41"},
        {"FN;ENCODING=8BIT;QUOTED-PRINTABLE:=41", &EMContact::name, "A"},
        {"FN;encoding=\"quoted-printable\";charset=\"iso-8859-1\":=E9t=E9", &EMContact::name,
         "été"},
        {"FN;CHARSET=UTF-8;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=E9", &EMContact::name,
         "é"},
        {"FN;CHARSET=ISO-8859-1:caf\xE9", &EMContact::name, "café"},
        {"FN;ENCODING=QUOTED-PRINTABLE:=C3=A9 =FF", &EMContact::name, "é \xEF\xBF\xBD"},
        {"FN;ENCODING=QUOTED-PRINTABLE:=20=20trimmed=20", &EMContact::name, "trimmed"},
        {"FN;ENCODING=QUOTED-PRINTABLE:back=5Cslash=5C,", &EMContact::name, "back\\slash,"},
        {"FN;ENCODING=B:", &EMContact::name, "x@example.org"},
        {"TELX:1", &EMContact::phone, ""},
        {"TEL:tel:+1 555", &EMContact::phone, "tel:+1 555"},
        {"TEL;VALUE=uri;VALUE=text:tel:+1 555", &EMContact::phone, "tel:+1 555"},
        {"TEL;VALUE=text;VALUE=\"URI\":TEL:+1 555", &EMContact::phone, "+1 555"},
        {"TEL;VALUE=uri;ENCODING=QUOTED-PRINTABLE:tel=3A+1=20555", &EMContact::phone, "+1 555"},
    };
    for (const Case& c : cases) {
        std::string text =
            std::string("BEGIN:VCARD\r\nEMAIL:x@example.org\r\n") + c.line + "\r\nEND:VCARD\r\n";
        EMContact got;
        ASSERT_EQ(ParseContactsVCard(text.c_str(), &got, 1), 1) << c.line;
        EXPECT_EQ(S(got.*c.field), c.want) << c.line;
    }
}

// Soft breaks under a hostile text: thousands of them in one value, an
// unended head, and breaks that never reach a ':' cost time in proportion
// to the text and memory for one line.
TEST(EMVCardForeign, SoftBreaksCostLittle) {
    std::string text = "BEGIN:VCARD\r\nEMAIL:a@example.org\r\nNOTE;QUOTED-PRINTABLE:";
    for (int i = 0; i < 400000; i++)
        text += "AAAAAAAAAA=\r\n";
    text += "\r\nFN;QUOTED-PRINTABLE";
    for (int i = 0; i < 400000; i++)
        text += "=\r\n ";
    text += ":x\r\nEND:VCARD\r\n";
    EMContact got;
    ZPeakAllocator counter;
    double start = ztest::ThreadCpuMs();
    int32_t read = 0;
    {
        ZSlotOverride scope(&counter);
        read = ParseContactsVCard(text.c_str(), &got, 1);
    }
    double ms = ztest::ThreadCpuMs() - start;
    ASSERT_EQ(read, 1);
    EXPECT_EQ(S(got.notes), std::string(kEMMaxLongValueBytes, 'A') + "\xE2\x80\xA6");
    EXPECT_LT(counter.peak, 1 << 20);
    EXPECT_LT(ms, 2000.0);
}

// A long note written quoted-printable, as phones write one: what is kept is
// limited in decoded bytes, as for a note written plain, not in the bytes of
// its escapes; a note cut at that limit ends on a whole character before the
// cut mark. python3's quopri writes the value and reads it back.
TEST(EMVCardForeign, LongQuotedPrintableNotes) {
    int rc = 0;
    std::string out =
        ztest::RunPython("import json, quopri, sys\n"
                         "limit = int(sys.stdin.read())\n"
                         "rows = []\n"
                         "for count in (1600, 2400):  # 24000 and 36000 bytes of UTF-8\n"
                         "    raw = ('联系人备注' * count).encode()\n"
                         "    qp = quopri.encodestring(raw).replace(b'=\\n', b'=\\r\\n')\n"
                         "    note = quopri.decodestring(qp)\n"
                         "    want = note.decode() if len(note) <= limit else \\\n"
                         "        note[:limit].decode('utf-8', 'ignore') + '\\u2026'\n"
                         "    rows.append({'qp': qp.decode(), 'want': want})\n"
                         "print(json.dumps(rows))\n",
                         std::to_string(kEMMaxLongValueBytes), &rc);
    ASSERT_EQ(rc, 0) << out;
    for (const nlohmann::json& row : nlohmann::json::parse(out)) {
        std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:note@example.org\r\n"
                           "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" +
                           row["qp"].get<std::string>() + "\r\nEND:VCARD\r\n";
        EMContact got;
        ASSERT_EQ(ParseContactsVCard(text.c_str(), &got, 1), 1);
        std::string want = row["want"];
        std::string notes = S(got.notes);
        EXPECT_EQ(notes.size(), want.size());
        EXPECT_EQ(notes.find("\xEF\xBF\xBD"), std::string::npos) << "U+FFFD in the note";
        EXPECT_TRUE(notes == want) << "note differs from python's reading";
    }
}

// The two cards of `text` as we read them, a line each: name, address and
// the field given, as the vobject scripts print them.
std::string TwoCards(const char* text, Field field) {
    EMContact got[3];
    EXPECT_EQ(ParseContactsVCard(text, got, 3), 2);
    std::string read;
    for (int i = 0; i < 2; i++)
        read += S(got[i].name) + " " + S(got[i].email) + " " + S(got[i].*field) + "\n";
    return read;
}

// A parameter value in double quotes may hold ':' (vCard 4.0 writes labels
// so): the value begins after the head, as python3-vobject reads it.
TEST(EMVCardForeign, ColonInsideAQuotedParameter) {
    const char* text = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Colon\r\n"
                       "EMAIL;X-LABEL=\"Work: main\":c@example.org\r\n"
                       "TEL;VALUE=uri;X-LABEL=\"a:b\":tel:+1 555\r\n"
                       "END:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                       "FN;X-A=\"b:c\";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B\r\n"
                       "EMAIL:d@example.org\r\n"
                       "END:VCARD\r\n";
    int rc = 0;
    std::string out = ztest::RunPython(
        "import sys, vobject\n"
        "for c in vobject.readComponents(sys.stdin.read()):\n"
        "    tel = c.tel.value if 'tel' in c.contents else ''\n"
        "    print(c.fn.value, c.email.value, tel[4:] if tel.startswith('tel:') else tel)\n",
        text, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(TwoCards(text, &EMContact::phone), out);
}

// Some writers end the last quoted-printable value of a card with a soft
// break: the card still ends there and is imported, its value read up to
// the break, as python3-vobject reads it; the next card is read too.
TEST(EMVCardForeign, SoftBreakBeforeTheEnd) {
    const char* text = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=E4=BC=9F\r\n"
                       "EMAIL:zhang@example.org\r\n"
                       "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=A4=87=E6=B3=A8=\r\n"
                       "END:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:wang@example.org\r\n"
                       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B=\r\n"
                       "end:vcard\r\n";
    int rc = 0;
    std::string out = ztest::RunPython("import sys, vobject\n"
                                       "for c in vobject.readComponents(sys.stdin.read()):\n"
                                       "    note = c.note.value if 'note' in c.contents else ''\n"
                                       "    print(c.fn.value, c.email.value, note)\n",
                                       text, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(TwoCards(text, &EMContact::notes), out);
}

// Only END:VCARD after a soft break ends the card: a value's continuation
// line that merely starts like an end stays part of the value, as python3's
// quopri decodes it.
TEST(EMVCardForeign, SoftBreakBeforeAnotherEndStaysInTheValue) {
    const std::string qp = "Agenda=\r\nEND:VCAR\r\n";
    std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:a@example.org\r\n"
                       "NOTE;ENCODING=QUOTED-PRINTABLE:" +
                       qp + "END:VCARD\r\n";
    int rc = 0;
    std::string want = ztest::RunPython(
        "import quopri, sys\n"
        "print(quopri.decodestring(sys.stdin.read().encode()).decode().strip(), end='')\n",
        qp, &rc);
    ASSERT_EQ(rc, 0) << want;
    EMContact got[2];
    ASSERT_EQ(ParseContactsVCard(text.c_str(), got, 2), 1);
    EXPECT_EQ(S(got[0].notes), want);
}
