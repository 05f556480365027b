// The message writer: exact header lines and fallbacks, every message shape
// against its golden file, read back by python's email package without
// defects, by munpack and ripmime with the same attachment bytes, and by
// our own reader with every field it carries.
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "EMMimeHtml.h"
#include "EMMimeReader.h"
#include "EMMimeWriter.h"
#include "ZTestSupport.h"
#include "ZTestText.h"
#include <nlohmann/json.hpp>

namespace {

using ztest::Str;

// Turns EMMessage records into message bytes through Build and checks them as exact text and
// through independent readers. BaseRecord supplies fixed headers, a Shape or the test itself adds
// bodies and attachments, and the result goes to python, munpack, ripmime and EMMime::ParseEml,
// whose findings are compared with each other and with the record. Shell feeds the command-line
// tools through standard input, and files they leave go into a TempDir that lasts one test or one
// loop pass. Further tests pin the fallbacks, the cleaning of header values, the sources of
// attachment data, file writing and TextToHtml.
std::string Shell(const std::string& command, const std::string& input, int* code = nullptr) {
    int ignored = 0;
    return ztest::RunCommand(command, input, code ? code : &ignored);
}

ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

// CR LF and LF, and a final line end, are the same text to a mail reader.
std::string WriterNormal(const std::string& text) {
    // A CR is dropped only when an LF follows, so a lone CR still counts as a difference. Trailing
    // LFs are cut afterwards: "a\r\nb\r\n" becomes "a\nb".
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// An empty string stands for a failed build, with the reason in error when the caller passes one.
// The length comes from the byte array, so comparisons cover the whole message.
std::string Build(const EMMessage& m, ZString* error = nullptr) {
    ZBytes bytes = EMMime::BuildEml(m, error);
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
}

std::string Base64(const std::string& bytes) {
    return Str(ZBytes::FromData(bytes.data(), uint32_t(bytes.size())).ToBase64());
}

// Owns one scratch directory: the destructor removes the whole tree, so a path made from Path()
// must not be used after the object goes out of scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/emwriter-XXXXXX";
        m_path = mkdtemp(name) ? name : "";
    }
    ~TempDir() { Shell("rm -rf '" + m_path + "'", ""); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Fills the header fields with constants, because the golden files are compared byte for byte.
// Changing a value here changes the output of each shape, and the golden files must then be
// written again.
void BaseRecord(EMMessage& m) {
    m.id = Z("msg-7");
    m.fromName = Z("张三");
    m.fromAddr = Z("zhang@example.cn");
    m.toList = Z("a@example.org, b@example.org");
    m.ccList = Z("c@example.org");
    m.replyTo = Z("reply@example.cn");
    m.subject = Z("季度报告 Q3");
    m.dateSec = 1797220800;
    m.inReplyTo = Z("<p1@example.org>");
    m.references = Z("<p0@example.org> <p1@example.org>");
    m.priority = 1;
}

// Takes the next free slot and raises the count without a bounds check, so a caller must stay
// within kEMMaxAttachments. The data is passed as raw bytes and held as Base64; contentId may come
// with or without angle brackets.
void AddAttachment(EMMessage& m, const char* name, const char* type, const std::string& data,
                   const char* contentId = "", bool isInline = false) {
    EMAttachment& a = m.attachments[m.attachmentCount++];
    a.fileName = Z(name);
    a.mimeType = Z(type);
    a.dataBase64 = Z(Base64(data));
    a.contentId = Z(contentId);
    a.isInline = isInline;
}

// A linear congruential generator whose unsigned arithmetic wraps, so the same size and seed give
// the same bytes on each run. The golden files depend on that. Bits 16 to 23 are used because the
// low bits of such a generator repeat quickly.
std::string Binary(size_t n, unsigned seed) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        out[i] = char(seed >> 16);
    }
    return out;
}

const char kIcs[] = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nSUMMARY:周会\r\n"
                    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// One message form. The name is both the trace label and the stem of the golden file; fill runs
// after BaseRecord and so adds only bodies, the invitation and attachments.
struct Shape {
    const char* name;
    void (*fill)(EMMessage&);
};

const Shape kShapes[] = {
    {"plain", [](EMMessage& m) { m.textBody = Z("第一行\nsecond line with = sign\n"); }},
    {"html", [](EMMessage& m) { m.htmlBody = Z("<p>只有 <b>HTML</b></p>"); }},
    {"alternative",
     [](EMMessage& m) {
         // At 100 characters the line is longer than the 76 quoted-printable allows, so it must be
         // broken softly and joined again by the readers.
         m.textBody = Z(std::string(100, 'x') + " long line\r\nend");
         m.htmlBody = Z("<p>both</p>");
     }},
    {"attachments",
     [](EMMessage& m) {
         m.textBody = Z("see attached");
         AddAttachment(m, "report.pdf", "application/pdf", Binary(5000, 1));
         AddAttachment(m, "数据 表.xlsx", "application/vnd.ms-excel", Binary(300, 2));
         AddAttachment(m, "notes.txt", "text/plain; charset=utf-8", "line 1\nline 2\n");
     }},
    {"inline-image",
     [](EMMessage& m) {
         // The cid in the image source matches the Content-ID of the attachment below without its
         // angle brackets, which is how HTML refers to an inline part.
         m.htmlBody = Z("<p><img src=\"cid:logo@brenlow\"></p>");
         AddAttachment(m, "logo.png", "image/png", Binary(700, 3), "<logo@brenlow>", true);
     }},
    {"invitation",
     [](EMMessage& m) {
         m.textBody = Z("meeting");
         m.hasCalendarInvite = true;
         m.icsRaw = Z(kIcs);
     }},
    {"invitation-attachment",
     [](EMMessage& m) {
         m.textBody = Z("agenda attached");
         m.hasCalendarInvite = true;
         m.icsRaw = Z(kIcs);
         // A type without a slash is not a valid MIME type; AttachmentHeaderValues shows that it
         // is written as application/octet-stream.
         AddAttachment(m, "agenda.bin", "pdf", Binary(90, 4));
     }},
};

std::string GoldenPath(const char* shape) {
    return ztest::SourceDir() + "/tests/Apps/Ostrel/core/mime/data/eml/" + shape + ".eml";
}

// Python reads the message and reports defects, the text and HTML versions
// and each attachment's SHA-256.
const char kPythonReader[] = R"(
import email, email.policy, hashlib, json, sys
msg = email.message_from_binary_file(sys.stdin.buffer, policy=email.policy.default)
out = {"defects": [], "text": "", "html": "", "ics": "", "attachments": [], "subject": str(msg["subject"])}
for part in msg.walk():
    out["defects"] += [type(d).__name__ for d in part.defects]
    if part.is_multipart():
        continue
    if part.get_content_type() == "text/calendar":
        out["ics"] = part.get_content()
    elif part.get_content_disposition() in ("attachment", "inline") and part.get_filename():
        data = part.get_payload(decode=True)
        out["attachments"].append({"name": part.get_filename(), "sha256": hashlib.sha256(data).hexdigest()})
    elif part.get_content_type() == "text/plain":
        out["text"] = part.get_content()
    elif part.get_content_type() == "text/html":
        out["html"] = part.get_content()
print(json.dumps(out))
)";

// Hashes with an outside tool, so that the reader's own sha256 field is not checked against
// itself. The tool prints 64 hex digits before the file name, and only those are kept.
std::string Sha256sumHex(const std::string& data) {
    int code = -1;
    std::string out = Shell("sha256sum", data, &code);
    return out.substr(0, 64);
}

TEST(EMMimeWriter, ShapesMatchGoldenAndReferences) {
    // Setting the variable is enough, even to an empty value. The golden files are then written
    // instead of compared, but the readers below still check the new output.
    const bool update = getenv("EM_UPDATE_GOLDEN") != nullptr;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        EMMessage m;
        BaseRecord(m);
        shape.fill(m);
        std::string eml = Build(m);
        // Stops before the update branch, so a failed build cannot replace a golden file with an
        // empty one. An ASSERT here ends the whole test, and later shapes are not run.
        ASSERT_FALSE(eml.empty());
        if (update) {
            Shell("cat > '" + GoldenPath(shape.name) + "'", eml);
        } else {
            std::string golden;
            ASSERT_TRUE(ztest::ReadFile(GoldenPath(shape.name), &golden));
            EXPECT_EQ(eml, golden);
        }

        int code = -1;
        nlohmann::json py = nlohmann::json::parse(ztest::RunPython(kPythonReader, eml, &code));
        ASSERT_EQ(code, 0);
        EXPECT_TRUE(py["defects"].empty()) << py["defects"].dump();
        EXPECT_EQ(py["subject"], Str(m.subject));
        EMMessage back;
        ASSERT_TRUE(EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()),
                                     uint32_t(eml.size()), &back, nullptr));
        // Both readers must agree on the bodies first. This also covers versions the record does
        // not hold, such as the text the writer derives when only HTML is given.
        EXPECT_EQ(WriterNormal(py["text"]), WriterNormal(Str(back.textBody)));
        EXPECT_EQ(WriterNormal(py["html"]), WriterNormal(Str(back.htmlBody)));
        // Only a text the record really had can be compared with it; for the HTML-only shapes the
        // reader returns the derived text.
        if (!m.textBody.IsEmpty()) {
            EXPECT_EQ(WriterNormal(Str(back.textBody)), WriterNormal(Str(m.textBody)));
        }
        EXPECT_EQ(WriterNormal(py["ics"]), WriterNormal(Str(m.icsRaw)));
        // The loop below indexes the JSON list by the record's count, so a different length has to
        // end the test here.
        ASSERT_EQ(py["attachments"].size(), size_t(m.attachmentCount));

        // Created inside the loop so that each shape starts with an empty directory; files left
        // from an earlier shape could otherwise satisfy the hash search.
        TempDir dir;
        // The two tools get separate subdirectories so that each must extract the attachment
        // itself. Error output is merged in, since the check that follows looks for the word
        // "warning".
        std::string unpacked = Shell(
            "cd '" + dir.Path() + "' && mkdir mp rm && cd mp && munpack -q -t 2>&1", eml, &code);
        EXPECT_EQ(unpacked.find("warning"), std::string::npos) << unpacked;
        Shell("cd '" + dir.Path() + "/rm' && ripmime -i - -d . --no-nameless", eml, &code);
        for (int32_t i = 0; i < m.attachmentCount; i++) {
            std::string expected = Str(back.attachments[i].sha256);
            EXPECT_EQ(py["attachments"][i]["sha256"], expected);
            EXPECT_EQ(py["attachments"][i]["name"], Str(m.attachments[i].fileName));
            // The extractors may change file names, so files are found by content. sha256sum
            // prints the hash, two spaces and the path, and the search therefore includes "  mp/"
            // or "  rm/" to tell which tool produced the match.
            std::string sums =
                Shell("cd '" + dir.Path() + "' && sha256sum mp/* rm/* 2>/dev/null", "", &code);
            EXPECT_NE(sums.find(expected + "  mp/"), std::string::npos) << sums;
            EXPECT_NE(sums.find(expected + "  rm/"), std::string::npos) << sums;
        }
    }
}

TEST(EMMimeWriter, RoundTripCarriesEveryField) {
    EMMessage m;
    BaseRecord(m);
    m.messageId = Z("<fixed@example.cn>");
    // Body text is compared without WriterNormal in this test, so the CR LF inside and the missing
    // final line end must both survive the trip.
    m.textBody = Z("正文 body\r\nline two");
    m.htmlBody = Z("<p>正文</p>");
    m.requestReadReceipt = true;
    m.hasCalendarInvite = true;
    m.icsRaw = Z(kIcs);
    AddAttachment(m, "报告.pdf", "application/pdf", Binary(1234, 5));
    AddAttachment(m, "logo.png", "image/png", Binary(55, 6), "logo@x", true);
    std::string eml = Build(m);
    EMMessage back;
    ASSERT_TRUE(EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()),
                                 &back, nullptr));
    // Member pointers let one loop compare the string fields, and a new string field that should
    // survive the trip can be added to this list.
    for (auto field :
         {&EMMessage::fromName, &EMMessage::fromAddr, &EMMessage::toList, &EMMessage::ccList,
          &EMMessage::replyTo, &EMMessage::subject, &EMMessage::messageId, &EMMessage::inReplyTo,
          &EMMessage::references, &EMMessage::textBody, &EMMessage::htmlBody, &EMMessage::icsRaw})
        EXPECT_EQ(Str(back.*field), Str(m.*field));
    EXPECT_TRUE(back.bccList.IsEmpty());
    EXPECT_EQ(back.dateSec, m.dateSec);
    EXPECT_EQ(back.priority, 1);
    EXPECT_TRUE(back.requestReadReceipt);
    EXPECT_TRUE(back.hasCalendarInvite);
    // The record sets no threadId; the reader fills it, here with the same text as the subject.
    EXPECT_EQ(Str(back.threadId), "季度报告 Q3");
    ASSERT_EQ(back.attachmentCount, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(Str(back.attachments[i].fileName), Str(m.attachments[i].fileName));
        EXPECT_EQ(Str(back.attachments[i].mimeType), Str(m.attachments[i].mimeType));
        EXPECT_EQ(Str(back.attachments[i].dataBase64), Str(m.attachments[i].dataBase64));
        EXPECT_EQ(back.attachments[i].isInline, m.attachments[i].isInline);
    }
    // The id was given without angle brackets and comes back without them, although the header
    // line carries them.
    EXPECT_EQ(Str(back.attachments[1].contentId), "logo@x");
}

TEST(EMMimeWriter, FallbacksAndHeaderSafety) {
    EMMessage m;
    m.priority = 0;
    m.requestReadReceipt = true; // no address: no receipt header
    m.subject = Z("two\r\nBcc: evil@x.org");
    m.toList = Z("a@x.org\nX-Injected: 1");
    std::string eml = Build(m);
    // rfind with position 0 tests only the start of the text, so From must be the first header,
    // and it is written even with no address.
    EXPECT_EQ(eml.rfind("From: \r\n", 0), 0u);
    // With no date in the record a fixed time is used, 1794043800, shown at +0800. The Message-ID
    // starts with the same number, followed by "mail" because the record has no id yet.
    EXPECT_NE(eml.find("\r\nDate: Sat, 07 Nov 2026 17:30:00 +0800\r\n"), std::string::npos);
    EXPECT_NE(eml.find("\r\nMessage-ID: <1794043800.mail@mail.brenlow.app>\r\n"),
              std::string::npos);
    EXPECT_NE(eml.find("\r\nX-Priority: 3\r\n"), std::string::npos);
    EXPECT_EQ(eml.find("Disposition-Notification-To"), std::string::npos);
    EXPECT_EQ(eml.find("\nBcc:"), std::string::npos);
    EXPECT_EQ(eml.find("\nX-Injected"), std::string::npos);
    // The line break is removed and the rest kept, so "Bcc:" stays inside the subject's value and
    // does not start a header of its own.
    EXPECT_NE(eml.find("\r\nSubject: twoBcc: evil@x.org\r\n"), std::string::npos);
    // No bodies: an empty text part and "<p></p>" as HTML; not mixed.
    // (HTML alone gives the text version through the shapes' golden files.)
    EXPECT_NE(eml.find("quoted-printable\r\n\r\n\r\n------=_Part_Alt"), std::string::npos);
    EXPECT_NE(eml.find(Base64("<p></p>")), std::string::npos);
    EXPECT_EQ(eml.find("multipart/mixed"), std::string::npos);

    m.id = Z("msg-9");
    m.hasCalendarInvite = true; // without text: still not mixed
    m.priority = 5;
    eml = Build(m);
    EXPECT_NE(eml.find("Message-ID: <1794043800.msg-9@mail.brenlow.app>"), std::string::npos);
    EXPECT_NE(eml.find("\r\nX-Priority: 5\r\n"), std::string::npos);
    EXPECT_EQ(eml.find("multipart/mixed"), std::string::npos);
}

// An attachment's Base64 is written as the wrapped encoding of its bytes
// however it is held: canonical text (wrapped as it stands), the same with
// line breaks, the other alphabet or stray padding bits (decoded and encoded
// again), or only the file.
TEST(EMMimeWriter, AttachmentTextIsTheEncodingOfItsBytes) {
    TempDir dir;
    // The sizes cover each padding length and the line limit: 57 bytes make exactly 76 characters,
    // 58 start a second line, and 114 fill two lines.
    for (size_t size : {1u, 2u, 3u, 56u, 57u, 58u, 114u, 1000u}) {
        std::string bytes;
        for (size_t i = 0; i < size; i++)
            bytes += char((i * 131 + size) & 255);
        std::string canonical = Base64(bytes), broken, urlSafe;
        for (size_t i = 0; i < canonical.size(); i++) {
            broken += canonical[i];
            // A break follows every tenth character. Sizes 1 to 3 give only four characters, so
            // there this form equals the canonical one.
            if (i % 10 == 9) broken += "\r\n";
            urlSafe += canonical[i] == '+' ? '-' : canonical[i] == '/' ? '_' : canonical[i];
        }
        std::string path = dir.Path() + "/f" + std::to_string(size);
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before Build reads the file.
        std::ofstream(path, std::ios::binary) << bytes;
        std::string held[] = {canonical, broken, urlSafe, ""};
        std::string first;
        // The path is set for each form and the file holds the same bytes, so the output must not
        // depend on the source used. The first pass gives the reference for the other three.
        for (const std::string& text : held) {
            EMMessage m;
            m.attachmentCount = 1;
            m.attachments[0].fileName = Z("f.bin");
            m.attachments[0].dataBase64 = Z(text);
            m.attachments[0].localPath = Z(path);
            std::string eml = Build(m);
            if (first.empty()) first = eml;
            EXPECT_EQ(eml, first) << size << " " << text;
        }
        EXPECT_NE(first.find(Str(EMMime::EncodeBase64(
                      reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(size), true))),
                  std::string::npos);
    }
    // Padding bits that are not zero: the text of the bytes, not the text held.
    EMMessage a, b;
    a.attachmentCount = b.attachmentCount = 1;
    // "YR==" and "YQ==" both decode to "a": R is 17 and Q is 16, and they differ only in the four
    // bits that decoding discards. "YWJ=" and "YWI=" both give "ab" in the same way.
    a.attachments[0].dataBase64 = Z("YR==");
    b.attachments[0].dataBase64 = Z("YQ==");
    EXPECT_EQ(Build(a), Build(b));
    a.attachments[0].dataBase64 = Z("YWJ=");
    b.attachments[0].dataBase64 = Z("YWI=");
    EXPECT_EQ(Build(a), Build(b));
}

TEST(EMMimeWriter, AttachmentHeaderValues) {
    struct Case {
        const char* mimeType;
        const char* contentId;
        const char* typeLine;
        const char* idLine; // "" when none is written
    };
    // Characters that do not belong in the value are dropped, and what remains is written on one
    // line: the line break, colon and space vanish from the image type. A type with no slash, or
    // nothing before it, falls back to application/octet-stream. The Content-ID loses its space,
    // quote and backslash and gets one pair of brackets.
    const Case cases[] = {
        {"text/plain; charset=utf-8", "", "Content-Type: text/plaincharsetutf-8; name=", ""},
        {"pdf", "", "Content-Type: application/octet-stream; name=", ""},
        {"/x", "", "Content-Type: application/octet-stream; name=", ""},
        {"image/png\r\nX-Evil: 1", "<a b\"c\\d>",
         "Content-Type: image/pngX-Evil1; name=", "Content-ID: <abcd>"},
    };
    for (const Case& c : cases) {
        EMMessage m;
        AddAttachment(m, "f.bin", c.mimeType, "data", c.contentId);
        std::string eml = Build(m);
        EXPECT_NE(eml.find(std::string("\r\n") + c.typeLine + "\"f.bin\"\r\n"), std::string::npos)
            << c.mimeType;
        if (c.idLine[0]) {
            EXPECT_NE(eml.find(std::string("\r\n") + c.idLine + "\r\n"), std::string::npos);
        }
    }
    // A count beyond the slots writes the slots there are.
    EMMessage many;
    many.attachmentCount = 40;
    std::string eml = Build(many);
    size_t parts = 0;
    // An empty slot writes filename="" once, in its disposition. The name="" of its Content-Type
    // does not match this search, so the hits count the parts.
    for (size_t at = eml.find("filename=\"\""); at != std::string::npos;
         at = eml.find("filename=\"\"", at + 1))
        parts++;
    EXPECT_EQ(parts, size_t(kEMMaxAttachments));

    EMMessage m;
    AddAttachment(m, "报告.pdf", "application/pdf", "x");
    eml = Build(m);
    // An encoded word: the Base64 of the name's ten UTF-8 bytes, three for each Chinese character
    // and four for ".pdf". Both the name and filename parameters carry it.
    const std::string word = "=?UTF-8?B?5oql5ZGKLnBkZg==?=";
    EXPECT_NE(eml.find("; name=\"" + word + "\"\r\n"), std::string::npos);
    EXPECT_NE(eml.find("; filename=\"" + word + "\"\r\n"), std::string::npos);
}

TEST(EMMimeWriter, AttachmentFromFileAndUnreadableFile) {
    TempDir dir;
    const std::string path = dir.Path() + "/data.bin";
    const std::string data = Binary(4096, 9);
    Shell("cat > '" + path + "'", data);
    EMMessage m;
    m.attachmentCount = 1;
    m.attachments[0].fileName = Z("data.bin");
    m.attachments[0].localPath = Z(path);
    std::string eml = Build(m);
    EMMessage back;
    ASSERT_TRUE(EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()),
                                 &back, nullptr));
    ASSERT_EQ(back.attachmentCount, 1);
    EXPECT_EQ(Str(back.attachments[0].sha256), Sha256sumHex(data));

    // Neither data nor a path: the part is written empty.
    m.attachments[0].localPath = ZString();
    eml = Build(m);
    // Header end, blank line, empty body, then the closing boundary. The boundary is a constant,
    // which also keeps the golden files stable.
    EXPECT_NE(eml.find("filename=\"data.bin\"\r\n\r\n\r\n------=_Part_Mixed_Brenlow_001A2B3C--"),
              std::string::npos);

    // A picked file that cannot be read fails the whole message.
    m.attachments[0].localPath = Z(dir.Path() + "/missing.bin");
    ZString error;
    EXPECT_TRUE(Build(m, &error).empty());
    EXPECT_NE(Str(error).find("missing.bin"), std::string::npos);

    const std::string target = dir.Path() + "/out.eml";
    // The old content shows whether a failed write touches the target: the message must be built
    // before the file is opened for writing.
    Shell("printf old > '" + target + "'", "");
    EXPECT_FALSE(EMMime::WriteEmlFile(m, target.c_str(), &error));
    EXPECT_NE(Str(error).find("missing.bin"), std::string::npos);
    std::string kept;
    ASSERT_TRUE(ztest::ReadFile(target, &kept));
    EXPECT_EQ(kept, "old");

    m.attachments[0].localPath = Z(path);
    EXPECT_TRUE(EMMime::WriteEmlFile(m, target.c_str(), &error));
    // The variable still held the earlier failure, so success has to clear it.
    EXPECT_TRUE(error.IsEmpty());
    ASSERT_TRUE(ztest::ReadFile(target, &kept));
    EXPECT_EQ(kept, Build(m));
    EXPECT_FALSE(EMMime::WriteEmlFile(m, "", &error));
    EXPECT_EQ(Str(error), "Empty destination EML file path");
    EXPECT_FALSE(EMMime::WriteEmlFile(m, (dir.Path() + "/no/such/dir.eml").c_str(), &error));
    EXPECT_EQ(Str(error), "Failed to write EML file to disk");
}

TEST(EMMimeWriter, TextToHtml) {
    EXPECT_EQ(Str(EMMime::TextToHtml("")), "<p></p>");
    EXPECT_EQ(Str(EMMime::TextToHtml(nullptr)), "<p></p>");
    std::string html = Str(EMMime::TextToHtml("a<b>&\"c\"\r\nd"));
    EXPECT_EQ(html.rfind("<div style=\"font-family:-apple-system,BlinkMacSystemFont,'Segoe "
                         "UI','PingFang SC',sans-serif;font-size:14px;line-height:1.65;color:#"
                         "1e293b;\">",
                         0),
              0u);
    EXPECT_NE(html.find(">a&lt;b&gt;&amp;&quot;c&quot;<br/>d</div>"), std::string::npos);
    // Escapes at the ends, side by side, and after a long plain run.
    const std::string longRun(5000, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"\n", "<br/>"},
        {"\r\r&&", "&amp;&amp;"},
        {"<", "&lt;"},
        {"plain", "plain"},
        {"中文\r\n>", "中文<br/>&gt;"},
        {longRun + "\"" + longRun, longRun + "&quot;" + longRun},
    };
    for (const auto& [text, inner] : cases) {
        std::string out = Str(EMMime::TextToHtml(text.c_str()));
        // The first match ends the opening div, whose style closes with these three characters.
        // Skipping them leaves the escaped text and the closing tag.
        size_t open = out.find(";\">");
        ASSERT_NE(open, std::string::npos);
        EXPECT_EQ(out.substr(open + 3), inner + "</div>") << text;
    }
}

} // namespace
