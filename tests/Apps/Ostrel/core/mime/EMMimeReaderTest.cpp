// The message reader on hand-made messages: header unfolding and lookup,
// parameters, the MIME walk and its limits, body choice, attachments,
// snippet and thread key.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "EMMimeReader.h"
#include "ZSha256.h"
#include "ZTestText.h"

namespace {

// Result of one Parse call. Several tests use the same object for a number of messages.
struct Parsed {
    bool ok = false;
    ZString error;
    EMMessage message;
};

// Does not reset out itself: reuse works because ParseEml clears the message and the error once it
// starts to read, as FailuresAndHeadersOnly checks.
void Parse(const std::string& eml, Parsed* out) {
    out->ok = EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()),
                               &out->message, &out->error);
}

using ztest::Str;

// A multipart/mixed message holding the given parts.
std::string Mixed(const std::string& parts, const std::string& boundary = "b1") {
    // Adds a preamble and an epilogue, so a reader that took either for content would fail the
    // body checks. parts must be made of whole parts, each opening with its delimiter line and
    // ending in CRLF, as Part builds them with the same boundary.
    return "From: a@example.org\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=\"" +
           boundary + "\"\r\n\r\npreamble\r\n" + parts + "--" + boundary + "--\r\nepilogue\r\n";
}

std::string Part(const std::string& headers, const std::string& body,
                 const std::string& boundary = "b1") {
    // Each header line must bring its own CRLF; the one added after headers is the blank line.
    // With empty headers the blank line follows the delimiter at once. The CRLF after body belongs
    // to the next delimiter and is not content.
    return "--" + boundary + "\r\n" + headers + "\r\n" + body + "\r\n";
}

// Covers folding, an empty value, blanks around name and value, and a line without a name.
// ":first" is skipped but does not end the block, so three pairs remain of four lines.
TEST(EMMimeHeaders, UnfoldsAndStopsAtEmptyLine) {
    const std::string block = "Subject: a\r\n \t  b\r\nX-Empty:\r\n:first\r\n"
                              "Name :  value \r\n\r\nbody";
    EMHeaderPair pairs[8];
    int32_t headerLength = 0;
    int32_t n = EMMime::ParseHeaders(reinterpret_cast<const uint8_t*>(block.data()),
                                     int32_t(block.size()), pairs, 8, &headerLength);
    ASSERT_EQ(n, 3);
    // The line end and the blanks that open the continuation line shrink to a single space.
    EXPECT_EQ(Str(pairs[0].value), "a b");
    EXPECT_EQ(Str(pairs[1].name), "X-Empty");
    EXPECT_TRUE(pairs[1].value.IsEmpty());
    EXPECT_EQ(Str(pairs[2].name), "Name");
    EXPECT_EQ(Str(pairs[2].value), "value");
    // The length includes the blank line, so it is the offset where the body starts: all but the 4
    // bytes of "body".
    EXPECT_EQ(headerLength, int32_t(block.size() - 4));

    const std::string lf = "A: 1\nB: 2\n\nrest";
    n = EMMime::ParseHeaders(reinterpret_cast<const uint8_t*>(lf.data()), int32_t(lf.size()), pairs,
                             1, &headerLength);
    EXPECT_EQ(n, 1); // beyond the capacity lines are read and dropped
    // Two lines of 5 bytes and the empty one: 11. The full length is reported although only one
    // pair was stored, so the body is still found.
    EXPECT_EQ(headerLength, 11);
    // A null buffer gives no pairs, even with a length beside it.
    EXPECT_EQ(EMMime::ParseHeaders(nullptr, 5, pairs, 8, &headerLength), 0);

    // A line that is no header ends the block without a blank line; an mbox
    // envelope line first of all is skipped.
    const std::string noBlank = "From sender@x Sat Nov  7 09:30:00 2026\r\nA: 1\r\n"
                                "no colon here\r\nB: 2\r\n";
    n = EMMime::ParseHeaders(reinterpret_cast<const uint8_t*>(noBlank.data()),
                             int32_t(noBlank.size()), pairs, 8, &headerLength);
    // "B: 2" comes after the line without a colon and so is body text already. The reported length
    // is the offset of that line, which keeps it in the body.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(headerLength, int32_t(noBlank.find("no colon")));
}

// A field the reader reads is kept wherever it stands: in a full array it
// takes the place of the last pair of another field (or of a read field
// named again), and the pairs keep the order of the block.
TEST(EMMimeHeaders, ReadFieldsAreKeptWhereverTheyStand) {
    // Eleven fields, five of them read by the reader when the second FROM is counted. With six
    // places, A to E and from fill the array; by the end C, D and E have given way to Subject,
    // Content-Type and Date, while A and B stay in front.
    const std::string block = "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nfrom: x@y\r\nF: 6\r\n"
                              "Subject: s\r\nFROM: again@y\r\nContent-Type: text/html\r\n"
                              "Date: 1 Jan 2026 00:00 +0000\r\n\r\nbody";
    struct {
        int32_t capacity;
        // Names in array order, with the case as written in the block, which tells from and FROM
        // apart.
        const char* names;
    } cases[] = {
        {16, "A B C D E from F Subject FROM Content-Type Date"},
        {10, "A B C D E from F Subject Content-Type Date"}, // FROM gave up its place
        {6, "A B from Subject Content-Type Date"},
        {3, "from Subject Content-Type"}, // no other field left for Date
        {1, "from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        EMHeaderPair pairs[16];
        int32_t headerLength = 0;
        int32_t n = EMMime::ParseHeaders(reinterpret_cast<const uint8_t*>(block.data()),
                                         int32_t(block.size()), pairs, c.capacity, &headerLength);
        // Joined into one string so that a single comparison covers the number of pairs, their
        // choice and their order.
        std::string names;
        for (int32_t i = 0; i < n; i++)
            names += (i ? " " : "") + Str(pairs[i].name);
        EXPECT_EQ(names, c.names);
        // The same for every capacity: pairs that found no place do not shorten the block.
        EXPECT_EQ(headerLength, int32_t(block.size() - 4));
    }
}

// Repeated fields do not overwrite: the lower-case second subject is ignored although its name
// matches just as well.
TEST(EMMimeHeaders, LookupIgnoresCaseAndFirstWins) {
    Parsed p;
    Parse("SUBJECT: first\r\nsubject: second\r\nfrom: Ann <ann@example.org>\r\n\r\nx", &p);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(Str(p.message.subject), "first");
    EXPECT_EQ(Str(p.message.fromAddr), "ann@example.org");
    EXPECT_EQ(Str(p.message.fromName), "Ann");
}

// Quoted values lose their quotes and escapes. RFC 2231 sections are joined by number and not by
// position, so *1* may stand before *0*, and the charset comes from section 0. A "%" without two
// hex digits stays as text, and a plain filename wins over numbered sections.
TEST(EMMimeParams, Table) {
    struct Case {
        const char* value;
        const char* name;
        // Expected in UTF-8 whatever charset the value names: the gbk bytes B1 A8 become the same
        // character as the UTF-8 bytes E6 8A A5. An absent parameter and an empty one both give
        // "".
        const char* expected;
    };
    const Case cases[] = {
        {"text/plain; charset=utf-8", "charset", "utf-8"},
        {"text/plain;charset=\"iso-8859-1\" ; format=flowed", "charset", "iso-8859-1"},
        {"attachment; filename=\"a \\\"q\\\" b.txt\"", "filename", "a \"q\" b.txt"},
        {"attachment; filename = spaced.txt", "filename", "spaced.txt"},
        {"application/pdf; filename=x.pdf", "name", ""}, // only at a word start
        {"application/pdf; xname=x.pdf; name=y.pdf", "name", "y.pdf"},
        {"attachment; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf", "filename", "报告.pdf"},
        {"attachment; filename=UTF-8''%E6%8A%A5%E5%91%8A.pdf", "filename", "报告.pdf"},
        {"attachment; filename*=gbk'zh'%B1%A8%B8%E6.txt", "filename", "报告.txt"},
        {"attachment; filename*=utf-8''100%zz%4", "filename", "100%zz%4"},
        {"attachment; filename*0=part1; filename*1=part2", "filename", "part1part2"},
        {"attachment; filename*1*=%E5%91%8A.pdf; filename*0*=UTF-8''%E6%8A%A5", "filename",
         "报告.pdf"},
        {"attachment; filename*0*=gbk''%B1%A8; filename*1=\"%B8%E6.txt\"", "filename",
         "报%B8%E6.txt"}, // only sections marked '*' are percent-decoded
        {"attachment; filename=\"plain.pdf\"; filename*0=x; filename*1=y", "filename", "plain.pdf"},
        {"attachment; filename*0=a; filename*2=c", "filename", "a"}, // stops at a gap
        {"attachment; filename=\"=?UTF-8?B?5oql5ZGKLnBkZg==?=\"", "filename", "报告.pdf"},
        {"attachment; filename=", "filename", ""},
        {"attachment; filename", "filename", ""},
        {"attachment; filename=\"unterminated", "filename", "unterminated"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(EMMime::GetHeaderParam(c.value, c.name)), c.expected) << c.value;
}

// The encoding name is matched without regard to case, and "x-base64-ish" shows that it need not
// be exact. Line breaks inside base64 are skipped. In quoted-printable "=3D" is an equals sign and
// "=" at a line end joins the lines: "a=3Db=", then "c", gives "a=bc". Other names leave the bytes
// alone.
TEST(EMMimeTransfer, Dispatch) {
    struct Case {
        const char* encoding;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"BASE64", "aGVs\r\nbG8=", "hello"},
        {"x-base64-ish", "aGk=", "hi"},
        {"Quoted-Printable", "a=3Db=\r\nc", "a=bc"},
        {"8bit", "line\r\n", "line\r\n"}, // the bytes whole: no line end dropped here
        {"", "line\r\n\r\n", "line\r\n\r\n"},
        {"x-unknown", "as is\n", "as is\n"},
    };
    for (const Case& c : cases) {
        // strlen is enough for the inputs, which hold no NUL; the output is compared by its own
        // size.
        ZBytes out = EMMime::DecodeTransferEncoding(reinterpret_cast<const uint8_t*>(c.input),
                                                    int32_t(strlen(c.input)), c.encoding);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), size_t(out.Size())),
                  c.expected)
            << c.encoding;
    }
}

TEST(EMMimeReader, FailuresAndHeadersOnly) {
    Parsed p;
    // A marker: refused arguments must leave the caller's message as it was, whereas a buffer that
    // is read and found bad clears it.
    p.message.subject = ZString::FromCString("keep");
    EXPECT_FALSE(EMMime::ParseEml(nullptr, 3, &p.message, &p.error));
    EXPECT_EQ(Str(p.error), "Empty EML buffer");
    EXPECT_EQ(Str(p.message.subject), "keep");

    // Beyond the signed 32-bit sizes: refused before a byte is read.
    EXPECT_FALSE(
        EMMime::ParseEml(reinterpret_cast<const uint8_t*>("x"), 0x80000000u, &p.message, &p.error));
    EXPECT_EQ(Str(p.error), "EML buffer too large");
    EXPECT_EQ(Str(p.message.subject), "keep");

    Parse("no header here\r\n\r\nbody", &p);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(Str(p.error), "No valid RFC 5322 headers found in EML");
    EXPECT_TRUE(p.message.subject.IsEmpty());
    // 14 bytes of text, two CRLFs and "body" make 22. The size is recorded even though parsing
    // failed.
    EXPECT_EQ(p.message.sizeBytes, 22u);

    // Neither the last header line nor the block is closed, yet the message is valid: all of it is
    // header and the bodies stay empty.
    const std::string headersOnly = "Subject: only\r\nX-A: b";
    Parse(headersOnly, &p);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.error.IsEmpty());
    EXPECT_EQ(Str(p.message.rawHeaders), headersOnly);
    EXPECT_TRUE(p.message.textBody.IsEmpty() && p.message.htmlBody.IsEmpty());
    EXPECT_TRUE(p.message.snippet.IsEmpty());
    EXPECT_EQ(Str(p.message.subject), "only");

    ZString error;
    EXPECT_FALSE(EMMime::ReadEmlFile("", &p.message, &error));
    EXPECT_EQ(Str(error), "Empty EML file path");
    EXPECT_FALSE(EMMime::ReadEmlFile("/nonexistent/x.eml", &p.message, &error));
    EXPECT_EQ(Str(error), "Failed to read EML file from disk");
}

// One message with every field the record keeps. Address lists stay as text, message ids keep
// their angle brackets, and the encoded words in the sender's name and the subject are decoded.
TEST(EMMimeReader, MessageFields) {
    Parsed p;
    Parse("From: =?UTF-8?B?5byg5LiJ?= <zhang@example.cn>\r\nTo: a@x.org, b@x.org\r\n"
          "Cc: c@x.org\r\nBcc: d@x.org\r\nReply-To: r@x.org\r\n"
          "Subject: Re: =?UTF-8?B?5L2g5aW9?=\r\nMessage-ID: <m1@x.org>\r\n"
          "In-Reply-To: <m0@x.org>\r\nReferences: <a@x> <m0@x.org>\r\n"
          "Date: Sat, 07 Nov 2026 17:30:00 +0800\r\nX-Priority: 2 (High)\r\n"
          "Disposition-Notification-To: zhang@example.cn\r\n\r\nHello\r\n",
          &p);
    ASSERT_TRUE(p.ok);
    const EMMessage& m = p.message;
    EXPECT_EQ(Str(m.fromName), "张三");
    EXPECT_EQ(Str(m.fromAddr), "zhang@example.cn");
    EXPECT_EQ(Str(m.toList), "a@x.org, b@x.org");
    EXPECT_EQ(Str(m.ccList), "c@x.org");
    EXPECT_EQ(Str(m.bccList), "d@x.org");
    EXPECT_EQ(Str(m.replyTo), "r@x.org");
    EXPECT_EQ(Str(m.subject), "Re: 你好");
    // The reply prefix is taken off for the thread key only; the subject above keeps it.
    EXPECT_EQ(Str(m.threadId), "你好");
    EXPECT_EQ(Str(m.messageId), "<m1@x.org>");
    EXPECT_EQ(Str(m.inReplyTo), "<m0@x.org>");
    EXPECT_EQ(Str(m.references), "<a@x> <m0@x.org>");
    // 17:30 at +0800 is 09:30 UTC: 20764 days of 86400 seconds plus 34200 make 1794043800.
    EXPECT_EQ(m.dateSec, 1794043800);
    // "2 (High)" falls into the same class as 1; PriorityValues has the whole mapping.
    EXPECT_EQ(m.priority, 1);
    EXPECT_TRUE(m.requestReadReceipt);
    EXPECT_EQ(Str(m.textBody), "Hello");
    EXPECT_EQ(Str(m.snippet), "Hello");
    // A plain message gets an HTML version made from its text. Only the end of the wrapping
    // element is checked, so its style may change.
    EXPECT_NE(Str(m.htmlBody).find(">Hello</div>"), std::string::npos);
}

// Five levels are folded into three values: 1 and 2 give 1, 4 and 5 give 5, and everything else
// gives 3, including negative, overflowing and non-numeric input. Leading blanks and a plus sign
// are accepted, and text after the number is ignored.
TEST(EMMimeReader, PriorityValues) {
    const std::pair<const char*, int32_t> cases[] = {
        {"1", 1},  {"2 (High)", 1}, {"3", 3},
        {"9", 3},  {" +4", 5},      {"5 (Lowest)", 5},
        {"-1", 3}, {"high", 3},     {"99999999999999999999", 3},
    };
    for (const auto& [value, expected] : cases) {
        Parsed p;
        Parse(std::string("Subject: x\r\nX-Priority: ") + value + "\r\n\r\n", &p);
        EXPECT_EQ(p.message.priority, expected) << value;
    }
}

// The header arrays are fixed, yet a Content-Type past an entity's 48 pairs
// and a Subject past a message's 64 are read.
TEST(EMMimeReader, HeaderCapacities) {
    std::string filler;
    // These 48 pairs fill an entity's array, so the Content-Type that follows is number 49 and has
    // to push one of them out.
    for (int i = 0; i < 48; i++)
        filler += "X-F" + std::to_string(i) + ": v\r\n";
    Parsed p;
    Parse(filler + "Content-Type: multipart/mixed; boundary=b1\r\n\r\n" +
              Part("Content-Type: text/html\r\n", "<b>x</b>") + "--b1--\r\n",
          &p);
    ASSERT_TRUE(p.ok);
    // Had Content-Type been dropped, the message would count as plain text and its part would
    // never be opened.
    EXPECT_EQ(Str(p.message.htmlBody), "<b>x</b>"); // past the 48 pairs of an entity

    // Adds 16 more to the same string, which makes Subject field number 65.
    for (int i = 48; i < 64; i++)
        filler += "X-F" + std::to_string(i) + ": v\r\n";
    Parse(filler + "Subject: late\r\n\r\nbody", &p);
    EXPECT_EQ(Str(p.message.subject), "late"); // past the 64 pairs of a message
}

TEST(EMMimeWalk, AlternativeAndMissingVersions) {
    const std::string alternative =
        "--a1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n"
        "--a1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n--a1--\r\n";
    // Both versions are present, so neither is made from the other and each field holds its part
    // as sent.
    Parsed p;
    Parse("Subject: s\r\nContent-Type: multipart/alternative; boundary=a1\r\n\r\n" + alternative,
          &p);
    EXPECT_EQ(Str(p.message.textBody), "plain");
    EXPECT_EQ(Str(p.message.htmlBody), "<p>html</p>");

    // HTML only: the text comes from the HTML, and the stored copy for the
    // page has remote images blocked.
    Parse("Subject: s\r\nContent-Type: text/html\r\n\r\n<p>Hello <b>there</b></p>"
          "<img src=\"http://tracker.example/p.gif\"><script>x()</script>",
          &p);
    // The tags go and so does the script with its content: "x()" must not turn up in the text.
    EXPECT_EQ(Str(p.message.textBody), "Hello there");
    EXPECT_EQ(Str(p.message.snippet), "Hello there");
    // The host name must be gone from the whole string and not only from src, even though a
    // data-blocked-src attribute marks the image.
    EXPECT_EQ(Str(p.message.sanitizedHtml).find("tracker.example"), std::string::npos);
    EXPECT_EQ(Str(p.message.sanitizedHtml).find("script"), std::string::npos);
    EXPECT_NE(Str(p.message.sanitizedHtml).find("data-blocked-src"), std::string::npos);

    // The last part without a closing delimiter runs to the end; delimiter
    // lines may carry trailing blanks.
    Parse("Subject: s\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
          "--b1   \r\nContent-Type: text/plain\r\n\r\nfirst\r\n--b1\t\r\n"
          "Content-Type: text/html\r\n\r\n<p>kept</p>\r\n",
          &p);
    // Trailing blanks after "--b1" and a tab after the second one still leave both lines
    // delimiters.
    EXPECT_EQ(Str(p.message.textBody), "first");
    EXPECT_EQ(Str(p.message.htmlBody), "<p>kept</p>");
}

TEST(EMMimeWalk, PartsWithoutHeadersOrBody) {
    // The first part lacks the blank line: its second line has no colon, so it ends the headers
    // and is already body. The second part has no headers at all and falls back to plain text.
    Parsed p;
    Parse(Mixed("--b1\r\nContent-Type: text/plain\r\ncontent on first line\r\n" +
                Part("", "no headers: plain UTF-8")),
          &p);
    // Two text parts form one body, joined by CRLF; preamble and epilogue are not in it.
    EXPECT_EQ(Str(p.message.textBody), "content on first line\r\nno headers: plain UTF-8");
    EXPECT_EQ(p.message.attachmentCount, 0);
}

TEST(EMMimeWalk, Attachments) {
    // Four parts but three attachments: the empty octet-stream part leaves no entry and uses up no
    // number, so the PDF, fourth in the message, is att-3.
    const std::string parts =
        Part("Content-Type: text/plain\r\nContent-Disposition: attachment\r\n", "as file") +
        Part("Content-Type: image/png\r\nContent-ID: <img1@x>\r\n"
             "Content-Transfer-Encoding: base64\r\n",
             "iVBORw0KGgo=") +
        Part("Content-Type: application/octet-stream\r\n", "") +
        Part("Content-Type: application/pdf; name=\"r.pdf\"\r\n"
             "Content-Disposition: inline; filename*=UTF-8''%E6%8A%A5.pdf\r\n",
             "%PDF");
    Parsed p;
    Parse(Mixed(parts), &p);
    const EMMessage& m = p.message;
    ASSERT_EQ(m.attachmentCount, 3);
    // The only text part is marked as an attachment, and that keeps it out of the body.
    EXPECT_TRUE(m.textBody.IsEmpty());
    EXPECT_EQ(Str(m.attachments[0].id), "att-1");
    EXPECT_EQ(Str(m.attachments[0].fileName), "attachment.bin");
    EXPECT_EQ(Str(m.attachments[0].mimeType), "text/plain");
    EXPECT_FALSE(m.attachments[0].isInline);
    EXPECT_EQ(Str(m.attachments[0].dataBase64), "YXMgZmlsZQ==");
    // The angle brackets of Content-ID are removed, unlike those of Message-ID.
    EXPECT_EQ(Str(m.attachments[1].contentId), "img1@x");
    // This part has no Content-Disposition, only a Content-ID, and still counts as inline.
    EXPECT_TRUE(m.attachments[1].isInline);
    // Twelve base64 characters with one "=" stand for 8 bytes, the PNG signature hashed below.
    EXPECT_EQ(m.attachments[1].sizeBytes, 8u);
    uint8_t digest[32];
    ZSha256::Hash("\x89PNG\r\n\x1a\n", 8, digest);
    // 64 digits and the terminator. Each snprintf writes two digits and a NUL that the next call
    // overwrites, so the last one ends exactly at the end of the array.
    char hex[65];
    for (int i = 0; i < 32; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(Str(m.attachments[1].sha256), hex);
    EXPECT_EQ(Str(m.attachments[2].id), "att-3");
    // The filename on Content-Disposition wins over "r.pdf" on Content-Type.
    EXPECT_EQ(Str(m.attachments[2].fileName), "报.pdf");
    EXPECT_EQ(Str(m.attachments[2].mimeType), "application/pdf");
    EXPECT_TRUE(m.attachments[2].isInline);
}

TEST(EMMimeWalk, AttachmentLimitAndCalendar) {
    std::string parts;
    // Two more than the record has slots for, so f17 and f18 are left out.
    for (int i = 1; i <= 18; i++)
        parts += Part("Content-Type: application/x-n; name=f" + std::to_string(i) + "\r\n",
                      "n" + std::to_string(i));
    // Placed 19th on purpose, when the slots are already full, and marked as an attachment: the
    // invitation must still be recognised.
    parts += Part("Content-Type: text/calendar; charset=utf-8; method=REQUEST\r\n"
                  "Content-Disposition: attachment; filename=invite.ics\r\n",
                  "BEGIN:VCALENDAR\r\nEND:VCALENDAR");
    Parsed p;
    Parse(Mixed(parts), &p);
    ASSERT_EQ(p.message.attachmentCount, 16);
    EXPECT_EQ(Str(p.message.attachments[15].id), "att-16");
    // The first sixteen are kept in message order; later ones do not replace them.
    EXPECT_EQ(Str(p.message.attachments[15].fileName), "f16");
    EXPECT_TRUE(p.message.hasCalendarInvite);
    EXPECT_EQ(Str(p.message.icsRaw), "BEGIN:VCALENDAR\r\nEND:VCALENDAR");
}

TEST(EMMimeWalk, NestingStopsBelowDepthEight) {
    // Nine multipart levels: the text inside the eighth nested one (depth 8)
    // is read, one level more is ignored.
    auto nest = [](int levels, const std::string& leaf) {
        // Wraps from the inside out, so n1 ends up as the outermost boundary. Every level has its
        // own name, so no delimiter can close another level's multipart. leaf must bring its own
        // headers and blank line, because it stands right after a delimiter line.
        std::string body = leaf;
        for (int i = levels; i >= 1; i--) {
            std::string b = "n" + std::to_string(i);
            body = "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n" +
                   body + "\r\n--" + b + "--\r\n";
        }
        return "Subject: deep\r\n" + body;
    };
    const std::string leaf = "Content-Type: text/plain\r\n\r\ndeep text";
    Parsed p;
    Parse(nest(8, leaf), &p);
    EXPECT_EQ(Str(p.message.textBody), "deep text");
    // One more wrapper puts the leaf at depth 9, and its text is left out.
    Parse(nest(9, leaf), &p);
    EXPECT_TRUE(p.message.textBody.IsEmpty());
}

TEST(EMMimeReader, Snippet) {
    // The limit is 160 bytes and not characters. Each character here takes three, so 53 fit (159
    // bytes) and a 54th would end at 162; the cut goes back to the character boundary. For the
    // same reason 159 letters before a two-byte e-acute end at 159.
    std::string chinese;
    for (int i = 0; i < 200; i++)
        chinese += "中";
    struct Case {
        std::string body;
        // "..." comes on top of the 160 bytes, and only if text was cut: blanks at either end are
        // trimmed first and do not count. CR and LF turn into one space each, so "a", CRLF and 157
        // letters fill the limit. A leading "96" is removed only when white space and more text
        // follow.
        std::string expected;
    };
    const Case cases[] = {
        {"  line one\r\nline two  ", "line one  line two"},
        {"96 rest of text", "rest of text"},
        {"96 ", "96"},
        {chinese, chinese.substr(0, 159) + "..."},
        {std::string(170, 'a'), std::string(160, 'a') + "..."},
        {std::string(159, 'a') + "é" + std::string(20, 'b'), std::string(159, 'a') + "..."},
        {std::string(160, 'a') + std::string(300, ' ') + "\r\n", std::string(160, 'a')},
        {std::string(161, 'a'), std::string(160, 'a') + "..."},
        {std::string(300, ' ') + std::string(160, 'c'), std::string(160, 'c')},
        {"96\r\n" + std::string(200, ' ') + "after", "after"},
        {"96\r\n\r\n" + std::string(170, 'd'), std::string(160, 'd') + "..."},
        {"96x rest", "96x rest"},
        {"a\r\n" + std::string(158, 'e') + "\r\nf", "a  " + std::string(157, 'e') + "..."},
    };
    for (const Case& c : cases) {
        Parsed p;
        Parse("Subject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + c.body, &p);
        EXPECT_EQ(Str(p.message.snippet), c.expected) << c.body;
    }
}

// Prefixes are removed one after another, in any mix of languages and letter case, with an ASCII
// or a full-width colon, and so is a tag such as "[Ext]". Encoded words are decoded first, so a
// "Re:" hidden in base64 is found too.
TEST(EMMimeThreadKey, Prefixes) {
    const std::pair<const char*, const char*> cases[] = {
        {"Re: RE: 回复： Fwd: hello", "hello"},
        {"Re:", "(No Subject)"},
        {"", "(No Subject)"},
        {"rE: mixed case", "mixed case"},
        {"[Ext] 转发:答复: 项目", "项目"},
        {"=?UTF-8?B?UmU6IGhp?=", "hi"},
        {"  Fw:  FW: fw:  x  ", "x"},
    };
    for (const auto& [subject, key] : cases)
        EXPECT_EQ(Str(EMMime::NormalizeSubject(subject)), key) << subject;

    // With nothing left after the prefix, the thread key is the placeholder, while the stored
    // subject stays as sent. All such messages therefore share one key.
    Parsed p;
    Parse("Subject: Re:\r\n\r\n", &p);
    EXPECT_EQ(Str(p.message.subject), "Re:");
    EXPECT_EQ(Str(p.message.threadId), "(No Subject)");
}

} // namespace
