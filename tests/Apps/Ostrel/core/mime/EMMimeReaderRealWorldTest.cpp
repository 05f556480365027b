// The reader against python's email package (policy.default) on real-world
// shapes, most written by python's own message writer: every part's type,
// name, decoded content and SHA-256 as the reader's body rules put them
// together; and nothing that get_body or iter_attachments finds may be
// missing from the record.
#include <string>

#include <gtest/gtest.h>

#include "EMMimeAddress.h"
#include "EMMimeReader.h"
#include "EMMimeTestText.h"
#include "ZBytes.h"
#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using emtest::Lower;
using emtest::Normal;
using emtest::Str;

// Without any white space: for finding text whatever the line breaking.
std::string Compact(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

void CheckModel(const EMMessage& m, const nlohmann::json& model) {
    EXPECT_EQ(Str(m.fromName), model["fromName"]);
    EXPECT_EQ(Str(m.fromAddr), model["fromAddr"]);
    ZString to[8];
    int32_t n = EMMime::ParseAddressList(m.toList.CStr(), to, nullptr, 8);
    ASSERT_EQ(size_t(n), model["to"].size());
    for (int32_t i = 0; i < n; i++)
        EXPECT_EQ(Str(to[i]), model["to"][size_t(i)]);
    // A missing version is made from the other one.
    const nlohmann::json& text = model["text"];
    const nlohmann::json& html = model["html"];
    if (text.is_string() && (!std::string(text).empty() || std::string(html).empty())) {
        EXPECT_EQ(Normal(Str(m.textBody)), Normal(text));
    }
    if (html.is_string() && !std::string(html).empty()) {
        EXPECT_EQ(Normal(Str(m.htmlBody)), Normal(html));
    }
    EXPECT_EQ(Normal(Str(m.icsRaw)), Normal(model["ics"]));
    const nlohmann::json& attachments = model["attachments"];
    ASSERT_EQ(size_t(m.attachmentCount), attachments.size());
    for (size_t a = 0; a < attachments.size(); a++) {
        const EMAttachment& slot = m.attachments[a];
        EXPECT_EQ(Str(slot.fileName), attachments[a]["name"]);
        EXPECT_EQ(Lower(Str(slot.mimeType)), attachments[a]["type"]);
        EXPECT_EQ(Str(slot.contentId), attachments[a]["cid"]);
        if (attachments[a]["sha256"].is_string()) {
            EXPECT_EQ(Str(slot.sha256), attachments[a]["sha256"]);
        }
    }
}

// Every body python finds and every attachment iter_attachments yields is
// in the record: as an attachment with the same bytes, or as body text.
void CheckNothingLost(const EMMessage& m, const nlohmann::json& python) {
    std::string bodies = Compact(Str(m.textBody)) + "\n" + Compact(Str(m.htmlBody));
    for (const auto& body : python["bodies"])
        EXPECT_NE(bodies.find(Compact(body)), std::string::npos) << body;
    for (const auto& a : python["attachments"]) {
        bool found = false;
        for (int32_t i = 0; i < m.attachmentCount && !found; i++) {
            const EMAttachment& slot = m.attachments[i];
            found = a["sha256"].is_string() ? Str(slot.sha256) == a["sha256"]
                                            : Lower(Str(slot.mimeType)) == a["type"];
        }
        std::string text = a["text"];
        if (!found && !text.empty()) found = bodies.find(Compact(text)) != std::string::npos;
        EXPECT_TRUE(found) << a.dump();
    }
}

TEST(EMMimeReaderRealWorld, AgreesWithPython) {
    nlohmann::json cases = emtest::PythonCorpus("eml_real_world.py");
    ASSERT_TRUE(cases.is_array());
    ASSERT_GT(cases.size(), 50u);
    for (size_t i = 0; i < cases.size(); i++) {
        ZBytes raw;
        std::string b64 = cases[i]["raw"];
        ASSERT_TRUE(ZBytes::FromBase64CStr(b64.c_str(), &raw));
        SCOPED_TRACE("case " + std::to_string(i) + "\n" +
                     std::string(reinterpret_cast<const char*>(raw.Data()), size_t(raw.Size())));
        EMMessage m;
        ASSERT_TRUE(EMMime::ParseEml(raw.Data(), uint32_t(raw.Size()), &m, nullptr));
        CheckModel(m, cases[i]["model"]);
        CheckNothingLost(m, cases[i]["python"]);
    }
}

} // namespace
