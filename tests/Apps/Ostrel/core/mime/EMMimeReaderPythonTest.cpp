// The reader against python's email package on a generated corpus of
// real-world shapes (nested multiparts, RFC 2231 names, broken framing,
// CJK charsets, 8bit, quoted-printable, calendar parts): bodies, names,
// types and attachment bytes must agree.
#include <string>

#include <gtest/gtest.h>

#include "EMMimeReader.h"
#include "EMMimeTestText.h"
#include "ZBytes.h"
#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using emtest::Normal;
using emtest::Str;

TEST(EMMimeReaderPython, CorpusAgrees) {
    nlohmann::json cases = emtest::PythonCorpus("eml_corpus.py");
    ASSERT_TRUE(cases.is_array());
    ASSERT_GT(cases.size(), 50u);
    for (size_t i = 0; i < cases.size(); i++) {
        const nlohmann::json& c = cases[i];
        const nlohmann::json& expect = c["expect"];
        ZBytes raw;
        std::string b64 = c["raw"];
        ASSERT_TRUE(ZBytes::FromBase64CStr(b64.c_str(), &raw));
        EMMessage m;
        ZString error;
        ASSERT_TRUE(EMMime::ParseEml(raw.Data(), uint32_t(raw.Size()), &m, &error)) << i;
        SCOPED_TRACE("case " + std::to_string(i) + "\n" +
                     std::string(reinterpret_cast<const char*>(raw.Data()), size_t(raw.Size())));
        EXPECT_EQ(Str(m.subject), expect["subject"]);
        EXPECT_EQ(Str(m.fromName), expect["fromName"]);
        EXPECT_EQ(Str(m.fromAddr), expect["fromAddr"]);
        // A message without a text version gets one made from its HTML.
        std::string text = expect["text"];
        if (!text.empty() || std::string(expect["html"]).empty()) {
            EXPECT_EQ(Normal(Str(m.textBody)), Normal(text));
        }
        std::string html = expect["html"];
        if (!html.empty()) {
            EXPECT_EQ(Normal(Str(m.htmlBody)), Normal(html));
        }
        EXPECT_EQ(Normal(Str(m.icsRaw)), Normal(expect["ics"]));
        EXPECT_EQ(m.hasCalendarInvite, !std::string(expect["ics"]).empty());
        emtest::ExpectAttachments(m, expect["attachments"]);
    }
}

} // namespace
