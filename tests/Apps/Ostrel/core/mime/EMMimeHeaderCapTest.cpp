// Headers of hostile size: what the reader keeps of one header line (128
// KiB) and of a header block (its first MiB) is bounded in memory and
// work, a field that was cut ends with the mark, and the body after the
// block is read whole. Long lists of a large mailing list stay whole, as
// python's email package reads them.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EMMimeAddress.h"
#include "EMMimeReader.h"
#include "EMMimeTestText.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"
#include "ZTestSupport.h"

namespace {

using emtest::Str;

constexpr size_t kCapLine = 128 << 10;
constexpr size_t kCapBlock = 1 << 20;
constexpr size_t kCapHuge = 16 << 20;
constexpr size_t kCapLarge = 4 << 20; // well past both caps, cheaper to make
const std::string kCapMark = "\xE2\x80\xA6";

std::string CapWords(size_t bytes, const std::string& word) {
    std::string s;
    s.reserve(bytes + word.size());
    while (s.size() < bytes)
        s += word;
    return s;
}

bool CapEndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct CapCase {
    const char* what;
    std::string headers; // before "Subject: after", the blank line and the body
    // The field that was cut, what it must begin with and its least size.
    const char* field;
    std::string prefix;
    size_t atLeast;
};

std::string CapField(const EMMessage& m, const char* field) {
    std::string f = field ? field : "";
    if (f == "subject") return Str(m.subject);
    if (f == "toList") return Str(m.toList);
    if (f == "references") return Str(m.references);
    return "";
}

// What the checks need of a parse, as plain values: everything the parse
// allocated is freed inside the counted scope.
struct CapResult {
    bool ok = false, bodyWhole = false, rawMarked = false;
    size_t rawSize = 0, fieldSize = 0;
    bool fieldBegins = false, fieldMarked = false, fieldEndsOnId = false;
    bool subjectNamed = false;
    bool addressesWhole = false; // every address of the cut To list is whole
    bool fieldEndsInComment = false;
};

CapResult CapParse(const std::string& eml, const CapCase& c) {
    CapResult r;
    EMMessage m;
    r.ok = EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()), &m,
                            nullptr);
    std::string field = CapField(m, c.field), raw = Str(m.rawHeaders);
    r.bodyWhole = Str(m.textBody) == "the body";
    r.rawSize = raw.size();
    r.rawMarked = CapEndsWith(raw, kCapMark);
    r.fieldSize = field.size();
    r.fieldBegins = field.rfind(c.prefix, 0) == 0;
    r.fieldMarked = CapEndsWith(field, kCapMark);
    r.fieldEndsOnId = CapEndsWith(field, "@lists.example.org>");
    r.fieldEndsInComment = CapEndsWith(field, "a@x.org, (" + kCapMark + ")");
    r.subjectNamed = Str(m.subject) == "named";
    std::vector<ZString> addresses(20000);
    int32_t n = EMMime::ParseAddressList(m.toList.CStr(), addresses.data(), nullptr, 20000);
    r.addressesWhole = n > 10000;
    for (int32_t i = 0; i < n; i++)
        r.addressesWhole = r.addressesWhole && Str(addresses[size_t(i)]) == "a@x.org";
    return r;
}

TEST(EMMimeHeaderCap, HugeHeadersAreBoundedInMemoryAndWork) {
    const CapCase cases[] = {
        {"16 MiB subject", "Subject: " + CapWords(kCapHuge, "word ") + "\r\n", "subject",
         "word word ", kCapLine - 1100},
        {"4 MiB of encoded words",
         "Subject: " + CapWords(kCapLarge, "=?UTF-8?B?5L2g5aW9?= ") + "\r\n", "subject", "你好你好",
         30000},
        {"a million folded lines", "Subject: " + CapWords(kCapLarge, "w\r\n ") + "w\r\n", "subject",
         "w w w ", kCapLine - 1100},
        {"4 MiB To list", "To: " + CapWords(kCapLarge, "a@x.org, ") + "\r\n", "toList",
         "a@x.org, a@x.org", kCapLine - 1100},
        {"4 MiB References",
         "References: " + CapWords(kCapLarge, "<0123456789@lists.example.org> ") + "\r\n",
         "references", "<0123456789@", kCapLine - 1100},
        {"4 MiB header name", "Subject: named\r\n" + std::string(kCapLarge, 'X') + ": v\r\n",
         nullptr, "", 0},
        {"4 MiB of short lines", CapWords(kCapLarge, "X-Filler: 0123456789\r\n"), nullptr, "", 0},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string eml = "From: a@x.org\r\n" + c.headers + "Subject: after\r\n\r\nthe body\r\n";
        ZPeakAllocator counter;
        double start = ztest::ThreadCpuMs();
        CapResult r;
        {
            ZSlotOverride scope(&counter);
            r = CapParse(eml, c);
        }
        double ms = ztest::ThreadCpuMs() - start;
        ASSERT_TRUE(r.ok);
        // A few copies of what is kept, far from the megabytes given.
        EXPECT_LT(counter.peak, int64_t(8 << 20)) << counter.peak;
        EXPECT_LT(ms, 3000.0);
        EXPECT_TRUE(r.bodyWhole);
        EXPECT_LE(r.rawSize, kCapBlock + kCapMark.size());
        EXPECT_TRUE(r.rawMarked);
        if (!c.field) {
            EXPECT_TRUE(r.subjectNamed || std::string(c.what) == "4 MiB of short lines");
            continue;
        }
        EXPECT_LE(r.fieldSize, kCapLine + kCapMark.size());
        EXPECT_GE(r.fieldSize, c.atLeast); // cut near the cap, on a whole word
        EXPECT_TRUE(r.fieldBegins);
        if (std::string(c.field) == "toList") {
            EXPECT_TRUE(r.addressesWhole);
            EXPECT_TRUE(r.fieldEndsInComment);
        }
        // Ids go into replies' headers: cut on a whole id, unmarked.
        if (std::string(c.field) == "references") {
            EXPECT_TRUE(r.fieldEndsOnId);
        } else if (std::string(c.field) == "subject") {
            EXPECT_TRUE(r.fieldMarked);
        }
    }
}

// A block of 10,000 fields above the message's own (relay, authentication
// and filter fields, 1.3 MiB): every field the reader reads is found past
// the block's first MiB, within the bounds of what is kept.
TEST(EMMimeHeaderCap, TenThousandFieldsAreReadWithinTheBounds) {
    std::string eml;
    for (int i = 0; i < 10000; i++) {
        eml += "Received: from relay" + std::to_string(i) + ".example.net (relay" +
               std::to_string(i) +
               ".example.net [10.0.0.1])\r\n\tby mx.example.com with ESMTPS id " +
               std::to_string(i * 7919) + ";\r\n\tSat, 07 Nov 2026 01:30:00 -0800\r\n";
        if (i == 5000) eml += "Content-Type: multipart/mixed; boundary=\"b\"\r\n";
    }
    eml += "From: Ann <ann@example.org>\r\nSubject: late\r\nDate: Sat, 07 Nov 2026 09:30:00 "
           "-0800\r\nMessage-ID: <late@example.org>\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
           "the body\r\n--b\r\nContent-Type: application/pdf; name=a.pdf\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjc=\r\n--b--\r\n";
    ASSERT_GT(eml.size(), kCapBlock);
    ZPeakAllocator counter;
    double start = ztest::ThreadCpuMs();
    bool ok = false, read = false;
    size_t rawSize = 0;
    {
        ZSlotOverride scope(&counter);
        EMMessage m;
        ok = EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()),
                              &m, nullptr);
        read = Str(m.subject) == "late" && Str(m.fromAddr) == "ann@example.org" &&
               m.dateSec == 1794072600 && Str(m.messageId) == "<late@example.org>" &&
               Str(m.textBody) == "the body" && m.attachmentCount == 1 &&
               Str(m.attachments[0].fileName) == "a.pdf";
        rawSize = size_t(m.rawHeaders.Length());
    }
    double ms = ztest::ThreadCpuMs() - start;
    ASSERT_TRUE(ok);
    EXPECT_TRUE(read);
    EXPECT_EQ(rawSize, kCapBlock + kCapMark.size());
    EXPECT_LT(counter.peak, int64_t(8 << 20)) << counter.peak;
    EXPECT_LT(ms, 3000.0);
    RecordProperty("cpu_ms", std::to_string(ms));
    RecordProperty("peak_bytes", std::to_string(counter.peak));
}

// Below the caps nothing changes: a To list of 2,500 addresses (100 KiB)
// and a References list of 1,000 ids, folded, read as python reads them.
TEST(EMMimeHeaderCap, LongListsOfALargeMailingListStayWhole) {
    // The message is written out by hand: folding 2,500 addresses through
    // the package's own header policy takes many seconds.
    const char* script = R"PY(
import base64, email, email.policy, email.utils, json
to = ',\r\n '.join('Member %d <member%d@lists.example.org>' % (i, i) for i in range(2500))
refs = '\r\n '.join('<%d.thread@lists.example.org>' % i for i in range(1000))
raw = ('From: list@lists.example.org\r\nTo: ' + to + '\r\nReferences: ' + refs +
       '\r\nSubject: digest\r\n\r\nbody\r\n').encode()
back = email.message_from_bytes(raw, policy=email.policy.compat32)
print(json.dumps({
    'raw': base64.b64encode(raw).decode(),
    'to': [a for _, a in email.utils.getaddresses([back['To']])],
    'refs': back['References'].split(),
}))
)PY";
    int code = -1;
    nlohmann::json ref = nlohmann::json::parse(ztest::RunPython(script, "", &code));
    ASSERT_EQ(code, 0);
    ZBytes raw;
    ASSERT_TRUE(ZBytes::FromBase64CStr(std::string(ref["raw"]).c_str(), &raw));
    EMMessage m;
    ASSERT_TRUE(EMMime::ParseEml(raw.Data(), uint32_t(raw.Size()), &m, nullptr));
    std::vector<ZString> addresses(3000);
    int32_t n = EMMime::ParseAddressList(m.toList.CStr(), addresses.data(), nullptr, 3000);
    ASSERT_EQ(size_t(n), ref["to"].size());
    for (int32_t i = 0; i < n; i++)
        ASSERT_EQ(Str(addresses[i]), ref["to"][size_t(i)]) << i;
    std::vector<std::string> refs;
    std::string text = Str(m.references);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) refs.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(refs, ref["refs"].get<std::vector<std::string>>());
    EXPECT_EQ(Str(m.subject), "digest");
}

} // namespace
