// The protocol trace log.
#include "EMStoreFixture.h"

#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;
using EMStoreTraces = StoreTest;

// The number n sets the id, the time and the port, so each trace can be told apart and a larger n
// is newer; odd numbers are marked ok.
EMProtoTrace Trace(int n) {
    EMProtoTrace t;
    t.id = Z("tr-imap-" + std::to_string(n));
    t.timestampSec = 1700000000 + n;
    t.port = uint16_t(n);
    t.ok = n % 2 == 1;
    return t;
}

TEST_F(EMStoreTraces, KeepsTheLast128NewestFirst) {
    // Two more than the log holds: traces 1 and 2 are dropped, which leaves 130 at the front and 3
    // at the back.
    for (int n = 1; n <= 130; n++)
        EMStore::AppendProtoTrace(Trace(n));
    EXPECT_EQ(S().protoTraces.count, 128);
    ZString json;
    EMStore::GetProtoTracesJson(json);
    nlohmann::json list = nlohmann::json::parse(Str(json));
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(list.front()["id"], "tr-imap-130");
    EXPECT_EQ(list.back()["id"], "tr-imap-3");
    EMStore::ClearProtoTraces(false);
    // The same string is used again, so an exact "[]" also shows that the call replaces the
    // earlier text instead of adding to it.
    EMStore::GetProtoTracesJson(json);
    EXPECT_EQ(Str(json), "[]");
}

TEST_F(EMStoreTraces, EntryJson) {
    EMProtoTrace t;
    t.id = Z("tr-smtp-1");
    t.timestampSec = 1700000000;
    t.accountId = Z("acc-1");
    t.protocol = Z("SMTP");
    t.host = Z("smtp.example.org");
    t.security = Z("STARTTLS");
    t.durationMs = 1234;
    t.summary = Z("失败");
    t.transcript = Z("C: EHLO x\r\nS: 250 \"ok\"\n");
    EMStore::AppendProtoTrace(t);
    ZString json;
    EMStore::GetProtoTracesJson(json);
    // Comparing the whole text fixes the key order, the defaults of the unset port and ok, and the
    // escaping: quotes and line ends are escaped, while the Chinese summary stays as it is.
    EXPECT_EQ(Str(json), "[{\"id\":\"tr-smtp-1\",\"timestampSec\":1700000000,\"accountId\":"
                         "\"acc-1\",\"protocol\":\"SMTP\",\"host\":\"smtp.example.org\","
                         "\"port\":0,\"security\":\"STARTTLS\",\"ok\":false,\"durationMs\":1234,"
                         "\"summary\":\"失败\",\"transcript\":\"C: EHLO x\\r\\nS: 250 "
                         "\\\"ok\\\"\\n\"}]");
    // A second parser must get the transcript back byte for byte; end='' keeps print from adding a
    // line end of its own.
    int code = -1;
    std::string back =
        ztest::RunPython("import json, sys\nprint(json.load(sys.stdin)[0]['transcript'], end='')\n",
                         Str(json), &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(back, "C: EHLO x\r\nS: 250 \"ok\"\n");
    // Traces live in memory only.
    ASSERT_TRUE(EMStore::Save());
    EXPECT_EQ(Settings().find("tr-smtp-1"), std::string::npos);
    Restart();
    EXPECT_EQ(S().protoTraces.count, 0);
}

} // namespace
