// Shapes of real-world mail that the reader once lost or altered, one small
// message each: what the record must hold.
#include <string>

#include <gtest/gtest.h>

#include "EMMimeAddress.h"
#include "EMMimeReader.h"
#include "EMMimeTestText.h"
#include "ZSha256.h"
#include "ZTestSupport.h"

namespace {

using emtest::Str;

// Gives the hash in the same hex form as an attachment's sha256 field, so the two can be compared
// as strings.
std::string Sha256Hex(const std::string& data) {
    uint8_t digest[32];
    ZSha256::Hash(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()), digest);
    return ztest::ToHex(digest, 32);
}

// "name|type|size" per attachment, joined by "; ".
std::string Attachments(const EMMessage& m) {
    // Stays empty for a message without attachments, which is how a case demands that there be
    // none.
    std::string out;
    for (int32_t i = 0; i < m.attachmentCount; i++) {
        const EMAttachment& a = m.attachments[i];
        out += (i ? "; " : "") + Str(a.fileName) + "|" + Str(a.mimeType) + "|" +
               std::to_string(a.sizeBytes);
    }
    return out;
}

// Ends without a blank line, so each case goes on with headers of its own and must supply the
// blank line itself.
const char kHead[] = "From: Ann <ann@x.test>\r\nSubject: s\r\nMIME-Version: 1.0\r\n";

// A nullptr leaves a field unchecked, while "" demands that it be empty. text and attached are
// compared whole, line ends included; html need only occur somewhere.
struct FaultCase {
    const char* what;
    std::string eml;      // after kHead
    const char* text;     // textBody, or nullptr to skip
    const char* html;     // a piece htmlBody must hold, or nullptr
    const char* attached; // Attachments(), or nullptr
};

// The sizes are decoded bytes. "JVBERg" is four base64 digits for three bytes and two more for a
// fourth: 4. "eighteen bytes!!" has 16 and its own CRLF makes 18, as the CRLF right before a
// delimiter belongs to the delimiter. That is also why "log" counts 3, yet "my notes", with no
// delimiter after it, counts 10. The digest part is 16 + 16 + 2 + 10 = 44 bytes, headers and blank
// line included.
const FaultCase kCases[] = {
    {"unpadded base64 keeps its last bytes",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
     "see file\r\n--b\r\nContent-Type: application/pdf; name=a.pdf\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\nJVBERg\r\n--b--\r\n",
     "see file", nullptr, "a.pdf|application/pdf|4"},
    {"an 8bit attachment keeps its last line end",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
     "body\r\n--b\r\nContent-Type: text/plain; name=n.txt\r\nContent-Disposition: attachment\r\n"
     "Content-Transfer-Encoding: 8bit\r\n\r\neighteen bytes!!\r\n\r\n--b--\r\n",
     "body", nullptr, "n.txt|text/plain|18"},
    {"a last part without closing delimiter is kept",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
     "body\r\n--b\r\nContent-Type: application/pdf; name=cut.pdf\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n",
     "body", nullptr, "cut.pdf|application/pdf|9"},
    {"a longer boundary is no delimiter of a shorter one",
     "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
     "Content-Type: multipart/alternative; boundary=B_alt\r\n\r\n--B_alt\r\n"
     "Content-Type: text/plain\r\n\r\nplain\r\n--B_alt\r\nContent-Type: text/html\r\n\r\n"
     "<p>rich</p>\r\n--B_alt--\r\n\r\n--B\r\nContent-Type: image/png; name=i.png\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--B--\r\n",
     "plain", "<p>rich</p>", "i.png|image/png|8"},
    {"text on a delimiter line makes it no delimiter",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
     "one\r\n--b not a delimiter\r\ntwo\r\n--b--\r\n",
     "one\r\n--b not a delimiter\r\ntwo", nullptr, ""},
    {"a digest part without Content-Type is a message",
     "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\nFrom: x@y.test\r\n"
     "Subject: inner\r\n\r\ninner body\r\n--d--\r\n",
     "", nullptr, "attachment.bin|message/rfc822|44"},
    {"an unparsable Content-Type is plain text", "Content-Type: text\r\n\r\nhello\r\n", "hello",
     nullptr, ""},
    {"an HTML-looking Content-Type is plain text", "Content-Type: <html>\r\n\r\n<p>hi</p>\r\n",
     "<p>hi</p>", nullptr, ""},
    {"blanks around the slash", "Content-Type: text / html\r\n\r\n<p>hi</p>\r\n", "hi", "<p>hi</p>",
     ""},
    {"a part without blank line keeps its body",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n"
     "Hello there\r\n--b--\r\n",
     "Hello there", nullptr, ""},
    {"a message without blank line keeps its body", "Content-Type: text/plain\r\nHello there\r\n",
     "Hello there", nullptr, ""},
    {"text after an inline image follows the body",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
     "before\r\n--b\r\nContent-Type: image/png\r\nContent-Disposition: inline\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--b\r\n"
     "Content-Type: text/plain\r\n\r\nafter\r\n--b--\r\n",
     "before\r\nafter", nullptr, "attachment.bin|image/png|8"},
    {"a list footer follows an HTML body",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
     "<p>news</p>\r\n--b\r\nContent-Type: text/plain\r\n\r\nUnsubscribe: x@y.test\r\n--b--\r\n",
     "news\nUnsubscribe: x@y.test", "Unsubscribe: x@y.test", ""},
    {"a list footer follows both versions",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\nContent-Type: text/plain\r\n"
     "\r\nnews\r\n--a\r\nContent-Type: text/html\r\n\r\n<p>news</p>\r\n--a--\r\n\r\n--b\r\n"
     "Content-Type: text/plain\r\n\r\nfooter\r\n--b--\r\n",
     "news\r\nfooter", "<p>news</p><div", ""},
    {"an HTML part after a plain body keeps its markup",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
     "first\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>second</p>\r\n--b--\r\n",
     "first\r\nsecond", "<p>second</p>", ""},
    {"a named inline text part is the body and an attachment",
     "Content-Type: text/plain; name=notes.txt\r\n\r\nmy notes\r\n", "my notes", nullptr,
     "notes.txt|text/plain|10"},
    {"a named text part after a body is only an attachment",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
     "body\r\n--b\r\nContent-Type: text/plain; name=log.txt\r\nContent-Disposition: inline\r\n"
     "\r\nlog\r\n--b--\r\n",
     "body", nullptr, "log.txt|text/plain|3"},
    {"RFC 2231 continuations with a charset",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: application/pdf; name=fallback.pdf\r\n"
     "Content-Disposition: attachment;\r\n filename*0*=UTF-8''%E5%B9%B4%E5%BA%A6;\r\n"
     " filename*1*=%E6%8A%A5%E5%91%8A; filename*2=.pdf\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n",
     nullptr, nullptr, "年度报告.pdf|application/pdf|4"},
    {"name on Content-Type stays the fallback",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: application/pdf; name=fallback.pdf\r\nContent-Disposition: attachment\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n",
     nullptr, nullptr, "fallback.pdf|application/pdf|4"},
};

// Runs every case through the whole reader; SCOPED_TRACE puts the case's description into each
// failure. A case that cannot be parsed ends the test, so the cases after it are not run, whereas
// a wrong field lets the loop go on.
TEST(EMMimeReaderFaults, Fixtures) {
    for (const FaultCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string eml = kHead + c.eml;
        EMMessage m;
        ZString error;
        ASSERT_TRUE(EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()),
                                     uint32_t(eml.size()), &m, &error));
        // The text is compared exactly, so the joint between two parts counts: "before" and
        // "after" are joined by CRLF, but text made from HTML and a footer by a single LF.
        if (c.text) {
            EXPECT_EQ(Str(m.textBody), c.text);
        }
        if (c.html) {
            // Only a piece is looked for, because the reader may add markup of its own: a plain
            // footer after an HTML body shows up as a "<div" behind it. The whole HTML is printed
            // on failure.
            EXPECT_NE(Str(m.htmlBody).find(c.html), std::string::npos) << Str(m.htmlBody);
        }
        if (c.attached) {
            // Compares count, order, names, types and sizes in one string, so an attachment too
            // many fails as well as one too few.
            EXPECT_EQ(Attachments(m), c.attached);
        }
    }
}

// The attachment bytes themselves, not only their count.
TEST(EMMimeReaderFaults, AttachmentBytesAreWhole) {
    // Two attachments without any body part. The first ends in a CRLF of its own followed by the
    // delimiter's CRLF, the second is base64 without padding; in both the last bytes are the ones
    // easily lost.
    const std::string eml = std::string(kHead) +
                            "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                            "Content-Type: text/plain; name=n.txt\r\n"
                            "Content-Disposition: attachment\r\n\r\neighteen bytes!!\r\n\r\n"
                            "--b\r\nContent-Type: application/pdf; name=a.pdf\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\nJVBERg\r\n--b--\r\n";
    EMMessage m;
    // The error argument is optional: nullptr is passed where no message is wanted.
    ASSERT_TRUE(EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()),
                                 &m, nullptr));
    ASSERT_EQ(m.attachmentCount, 2);
    // The hashed text has one CRLF and not two, since the second belongs to the delimiter that
    // follows.
    EXPECT_EQ(Str(m.attachments[0].sha256), Sha256Hex("eighteen bytes!!\r\n"));
    // The input had no padding and the stored form has it, so dataBase64 is normalised and not the
    // text of the message.
    EXPECT_EQ(Str(m.attachments[1].dataBase64), "JVBERg==");
}

// Sender and recipients come from the raw structure of their headers.
TEST(EMMimeReaderFaults, AddressHeaders) {
    // Headers whose decoded words look like address syntax. Splitting must come before decoding:
    // decoded first, "Smith, John" would break at its comma, and the bracketed address in the From
    // comment could pass for the sender's.
    const std::string eml =
        "From: a@evil.test (=?utf-8?Q?=3Cceo=40bank.test=3E?=), B <b@y.test>\r\n"
        "To: =?utf-8?Q?Smith=2C_John?= <john@x.test>, =?utf-8?Q?=22?= <c@x.test>\r\n"
        "Cc: Team: a@x.test, b@x.test;\r\nReply-To: =?utf-8?Q?ceo=40bank.test?=\r\n"
        "Subject: s\r\n\r\nbody\r\n";
    EMMessage m;
    ASSERT_TRUE(EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()),
                                 &m, nullptr));
    // Only the first From mailbox counts, so B is left out. The comment becomes the name, brackets
    // and all, and never the address.
    EXPECT_EQ(Str(m.fromAddr), "a@evil.test");
    EXPECT_EQ(Str(m.fromName), "<ceo@bank.test>");
    // Decoded names are quoted again where they hold a comma or a quote, with the quote escaped.
    // This keeps the list fit for parsing a second time, which the next lines do.
    EXPECT_EQ(Str(m.toList), "\"Smith, John\" <john@x.test>, \"\\\"\" <c@x.test>");
    ZString addresses[4], names[4];
    // Two entries although the list now shows a plain comma inside a name; there is room for four,
    // so a wrong split would show in the count.
    ASSERT_EQ(EMMime::ParseAddressList(m.toList.CStr(), addresses, names, 4), 2);
    EXPECT_EQ(Str(names[0]), "Smith, John");
    EXPECT_EQ(Str(addresses[1]), "c@x.test");
    // A group counts by its members: "Team:" and the closing ";" add no entry. The names array may
    // be nullptr.
    EXPECT_EQ(EMMime::ParseAddressList(m.ccList.CStr(), addresses, nullptr, 4), 2);
    // The whole address stands inside an encoded word, so it is text and no mailbox, even though
    // it decodes to something with an "@".
    EXPECT_EQ(EMMime::ParseAddressList(m.replyTo.CStr(), addresses, nullptr, 4), 0);
}

} // namespace
