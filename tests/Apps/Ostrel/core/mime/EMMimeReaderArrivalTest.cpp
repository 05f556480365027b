// The reader against python's email package (policy.default) on messages
// shaped as today's servers and senders write them: long relay and
// authentication chains above the message's own fields, HTML-only
// newsletters full of character references, subjects split inside a
// character over two encoded words, dates with zone names.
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

void CheckArrival(const EMMessage& m, const nlohmann::json& expect) {
    EXPECT_EQ(Str(m.subject), expect["subject"]);
    // A sender without a name is called by the address's local part.
    std::string address = expect["fromAddr"], name = expect["fromName"];
    EXPECT_EQ(Str(m.fromName), name.empty() ? address.substr(0, address.find('@')) : name);
    EXPECT_EQ(Str(m.fromAddr), address);
    EXPECT_EQ(Str(m.messageId), expect["messageId"]);
    EXPECT_EQ(m.dateSec, expect["date"].get<int64_t>());
    ZString to[8];
    int32_t n = EMMime::ParseAddressList(m.toList.CStr(), to, nullptr, 8);
    ASSERT_EQ(size_t(n), expect["to"].size());
    for (int32_t i = 0; i < n; i++)
        EXPECT_EQ(Str(to[i]), expect["to"][size_t(i)]);
    // An HTML-only message's text is made from its HTML.
    if (expect["htmlText"].is_string()) {
        EXPECT_EQ(Str(m.textBody), expect["htmlText"]);
    } else {
        EXPECT_EQ(Normal(Str(m.textBody)), Normal(expect["text"]));
    }
    const nlohmann::json& attachments = expect["attachments"];
    ASSERT_EQ(size_t(m.attachmentCount), attachments.size());
    for (size_t a = 0; a < attachments.size(); a++) {
        const EMAttachment& slot = m.attachments[a];
        EXPECT_EQ(Str(slot.fileName), attachments[a]["name"]);
        EXPECT_EQ(Lower(Str(slot.mimeType)), attachments[a]["type"]);
        EXPECT_EQ(Str(slot.sha256), attachments[a]["sha256"]);
        EXPECT_EQ(Str(slot.contentId), attachments[a]["cid"]);
    }
}

TEST(EMMimeReaderArrival, AgreesWithPython) {
    nlohmann::json cases = emtest::PythonCorpus("eml_arrival.py");
    ASSERT_TRUE(cases.is_array());
    ASSERT_GT(cases.size(), 30u);
    for (const nlohmann::json& c : cases) {
        ZBytes raw;
        std::string b64 = c["raw"];
        ASSERT_TRUE(ZBytes::FromBase64CStr(b64.c_str(), &raw));
        std::string what = c["what"];
        SCOPED_TRACE(what);
        EMMessage m;
        ZString error;
        ASSERT_TRUE(EMMime::ParseEml(raw.Data(), uint32_t(raw.Size()), &m, &error)) << Str(error);
        CheckArrival(m, c["expect"]);
    }
}

} // namespace
