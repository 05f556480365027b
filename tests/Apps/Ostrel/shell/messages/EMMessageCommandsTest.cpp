// The message commands against a demo store: the answers, the flag pushes
// they start (seen at the thread seam), the raw source as valid JSON and
// exports as copies beside the store's own files.
#include <gtest/gtest.h>

#include <vector>

#include "EMAppCommands.h"
#include "EMBridgeFixture.h"
#include "EMMessageCommands.h"
#include "EMStore.h"
#include "ZThread.h"
#include <nlohmann/json.hpp>

namespace {

// Owns copies of the strings, so a record stays readable whatever becomes of the job it was taken
// from.
struct Push {
    std::string folder, action, argument;
    uint32_t uid, uidValidity;
};
// Global because the thread starter is a plain function pointer with no context argument. SetUp
// empties it, so the tests can check exact counts.
std::vector<Push> g_pushes;

// Records each flag push as it starts, then runs it.
bool RecordingStarter(int64_t (*entry)(void*), void* arg, uint32_t* outId) {
    // The cast relies on whatever is started through this seam passing an EMJob. The kind is
    // tested in the loop condition, so other jobs record nothing but still run.
    auto* job = static_cast<EMJob*>(arg);
    for (int32_t i = 0; job->kind == EMJob::kRemoteActions && i < job->remoteActionCount; ++i) {
        const EMRemoteAction& a = job->remoteActions[i];
        // One entry per remote action, not per job: a single job carrying two actions would count
        // as two pushes.
        g_pushes.push_back({a.remoteFolder.CStr(), a.action.CStr(), a.argument.CStr(), a.imapUid,
                            a.imapUidValidity});
    }
    // The entries are written before the thread exists, so a test can check g_pushes as soon as
    // the command returns, without waiting for the worker.
    return ZThread::Start(entry, arg, outId);
}

class EMMessageCommands : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs against a store
        // that was not set up.
        ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
        g_pushes.clear();
        // Installed before the two messages are booked, so a push started by the booking itself
        // would also show in the counts.
        EMBridge::SetThreadStarter(RecordingStarter);
        // The pair differs in what a push needs: UID 42 names a message on the server, while UID 0
        // marks one that has no server copy to update.
        imapId = Ingest("acc-work", "Pushed subject", 42);
        localId = Ingest("acc-work", "Local subject", 0);
    }

    // Books one unread message and returns its id.
    std::string Ingest(const char* account, const char* subject, uint32_t uid) {
        EMMessage m;
        m.accountId = ZString::FromCString(account);
        m.subject = ZString::FromCString(subject);
        m.fromAddr = ZString::FromCString("sender@example.org");
        // Built from the subject, as in "<Pushed subject@x>", so messages with different subjects
        // also get different message ids.
        m.messageId = ZString::FromCString((std::string("<") + subject + "@x>").c_str());
        m.imapUid = uid;
        m.imapUidValidity = uid != 0 ? 7 : 0;
        m.remoteFolder = ZString::FromCString("");
        EMProtoTrace trace;
        // The ingest call returns a count rather than an id, so the id is looked up afterwards by
        // subject. The subject goes into the JSON unescaped and must therefore hold no quotes or
        // backslashes.
        EXPECT_EQ(EMStore::IngestSyncedMessages(account, &m, 1, trace, false, nullptr), 1);
        nlohmann::json q =
            Call(EMBridge::CmdQueryMessages, "{\"accountId\":\"acc-work\",\"searchKeyword\":\"" +
                                                 std::string(subject) + "\",\"limit\":50}")["r"];
        std::string id;
        FindId(q, subject, &id);
        EXPECT_FALSE(id.empty()) << q.dump().substr(0, 400);
        return id;
    }
    // Walks the whole answer recursively, so it does not depend on where the query nests its
    // messages. The subject must match exactly; with several matches the last one visited wins,
    // and with none the id is left untouched.
    static void FindId(const nlohmann::json& j, const std::string& subject, std::string* id) {
        if (j.is_object() && j.contains("subject") && j["subject"] == subject && j.contains("id"))
            *id = j["id"];
        if (j.is_structured())
            for (const auto& v : j)
                FindId(v, subject, id);
    }

    std::string imapId, localId;
};

TEST_F(EMMessageCommands, OpeningAnUnreadImapMessagePushesMarkReadOnce) {
    nlohmann::json d = Call(EMBridge::CmdMessageDetail, "{\"id\":\"" + imapId + "\"}");
    EXPECT_EQ(d["t"], "res");
    ASSERT_EQ(g_pushes.size(), 1u);
    EXPECT_EQ(g_pushes[0].action, "MARK_READ");
    EXPECT_EQ(g_pushes[0].folder, "INBOX");
    EXPECT_EQ(g_pushes[0].uid, 42u);
    EXPECT_EQ(g_pushes[0].uidValidity, 7u);
    Call(EMBridge::CmdMessageDetail, "{\"id\":\"" + imapId + "\"}");  // now read
    Call(EMBridge::CmdMessageDetail, "{\"id\":\"" + localId + "\"}"); // no UID
    // Still one in total: neither the second opening nor the message without a UID added an entry.
    EXPECT_EQ(g_pushes.size(), 1u);
}

TEST_F(EMMessageCommands, DetailWithoutMarkReadNeitherMarksNorPushes) {
    Call(EMBridge::CmdMessageDetail, "{\"id\":\"" + imapId + "\",\"markRead\":false}");
    EXPECT_TRUE(g_pushes.empty());
    EMMessage m;
    // Read straight from the store, since asking through the detail command could itself change
    // the flag being checked.
    ASSERT_TRUE(EMStore::FindMessage(imapId.c_str(), &m));
    EXPECT_FALSE(m.isRead);
}

TEST_F(EMMessageCommands, BatchPushesOnlyServerSideActions) {
    // The pushes column is the growth expected per action. STAR and MOVE_FOLDER reach two messages
    // but push one, because only the first has a UID; PIN pushes nothing.
    struct Case {
        const char* action;
        const char* arg;
        size_t pushes;
    } cases[] = {{"PIN", "", 0}, {"STAR", "", 1}, {"MOVE_FOLDER", "SPAM", 1}};
    size_t seen = 0;
    for (const Case& c : cases) {
        // The id list mixes commas, bars, blanks and empty pieces on purpose. An affected count of
        // 2 shows that both separators work, blanks are trimmed and empty pieces are not counted.
        nlohmann::json e = Call(EMBridge::CmdBatchUpdate,
                                "{\"ids\":\" " + imapId + " ,|" + localId + "|\",\"action\":\"" +
                                    c.action + "\",\"argValue\":\"" + c.arg + "\"}");
        ASSERT_EQ(e["t"], "res") << c.action << e.dump().substr(0, 300);
        EXPECT_EQ(e["r"]["affected"], 2) << c.action;
        EXPECT_EQ(g_pushes.size(), seen + c.pushes) << c.action;
        // Carries the running total forward: 0 after PIN, 1 after STAR, 2 after MOVE_FOLDER.
        seen = g_pushes.size();
    }
    EXPECT_EQ(g_pushes.back().action, "MOVE_FOLDER");
    EXPECT_EQ(g_pushes.back().argument, "SPAM");
    nlohmann::json refused = Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"" + imapId +
                                                                "\",\"action\":\"MOVE_FOLDER\","
                                                                "\"argValue\":\"NO-SUCH\"}");
    EXPECT_EQ(refused["c"], "ESTORE");
    EXPECT_EQ(g_pushes.size(), seen); // a refused change is not pushed
}

TEST_F(EMMessageCommands, BatchTakesTheFirst256Ids) {
    std::string ids;
    // Unknown ids use up places in the list without adding to the affected count. With 255 of them
    // localId is the 256th and is still pinned; the extra "x" below makes it the 257th, which is
    // dropped.
    for (int i = 0; i < 255; ++i)
        ids += "nope-" + std::to_string(i) + ",";
    nlohmann::json in =
        Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"" + ids + localId + "\",\"action\":\"PIN\"}");
    EXPECT_EQ(in["r"]["affected"], 1);
    nlohmann::json out =
        Call(EMBridge::CmdBatchUpdate, "{\"ids\":\"x," + ids + localId + "\",\"action\":\"PIN\"}");
    EXPECT_EQ(out["r"]["affected"], 0);
}

TEST(EMRawEml, NulAndLatin1ParseInNode) {
    // The NUL is appended as a char because a C string literal would end there. E9 and C3 are lead
    // bytes with no continuation byte after them, and FF never occurs in UTF-8, so all three are
    // invalid.
    std::string raw = std::string("Subject: caf\xE9\r\n\r\nnul:") + '\0' + "end\xFF\xC3\r\n";
    ZString answer;
    EMBridge::RawEmlJson(answer, ZString::FromData(raw.data(), int32_t(raw.size())));
    int code = -1;
    // A fatal decoder: any invalid UTF-8 in the answer fails here.
    std::string out =
        ztest::RunCommand("node -e \"const b=require('fs').readFileSync(0);"
                          "const t=JSON.parse(new TextDecoder('utf-8',{fatal:true}).decode(b));"
                          "process.stdout.write(JSON.stringify(t))\"",
                          std::string(answer.CStr(), size_t(answer.Length())), &code);
    // Must stop here on failure, because the output of a failed node run need not be JSON and the
    // parse below would throw.
    ASSERT_EQ(code, 0) << out;
    nlohmann::json r = nlohmann::json::parse(out);
    EXPECT_EQ(r["ok"], true);
    // Each invalid byte becomes its own U+FFFD, written EF BF BD, so FF C3 gives two of them. The
    // NUL survives the round trip instead of cutting the text short.
    EXPECT_EQ(r["eml"], std::string("Subject: caf\xEF\xBF\xBD\r\n\r\nnul:") + '\0' +
                            "end\xEF\xBF\xBD\xEF\xBF\xBD\r\n");
    // Reuses the filled answer, so this also shows that the old content is replaced and not
    // appended to.
    EMBridge::RawEmlJson(answer, ZString());
    EXPECT_STREQ(answer.CStr(), R"({"ok":false,"eml":""})");
}

TEST_F(EMMessageCommands, RawEmlOfAStoredMessage) {
    nlohmann::json e = Call(EMBridge::CmdRawEml, "{\"id\":\"" + localId + "\"}");
    EXPECT_EQ(e["r"]["ok"], true);
    EXPECT_NE(e["r"]["eml"].get<std::string>().find("Local subject"), std::string::npos);
    // An unknown id is still answered with a normal result whose ok is false, unlike the commands
    // in the next test, which answer with an error code.
    nlohmann::json none = Call(EMBridge::CmdRawEml, "{\"id\":\"msg-none\"}");
    EXPECT_EQ(none["r"]["ok"], false);
}

TEST_F(EMMessageCommands, RefusalsCarryTheirCodes) {
    struct Case {
        void (*cmd)(const char*, ZWebReply*, void*);
        const char* args;
        const char* code;
    } cases[] = {
        {EMBridge::CmdUpdateTodo, R"({"id":"msg-none"})", "ESTORE"},
        {EMBridge::CmdUpdateStickyNote, R"({"id":"msg-none","stickyNote":"x"})", "ESTORE"},
        {EMBridge::CmdExportEml, R"({"id":"msg-none"})", "EEXPORT"},
        {EMBridge::CmdQuickReply, R"({"id":"msg-none","replyText":"x"})", "EQUICKREPLY"},
        {EMBridge::CmdSendReadReceipt, R"({"id":"msg-none"})", "ERECEIPT"},
    };
    for (const Case& c : cases) {
        nlohmann::json e = Call(c.cmd, c.args);
        EXPECT_EQ(e["c"], c.code) << c.args;
        // The code alone is not enough: each refusal must also carry a non-empty text.
        EXPECT_FALSE(e["e"].get<std::string>().empty()) << c.args;
    }
}

TEST_F(EMMessageCommands, StoreChangesAndSingleSendAnswer) {
    // Left without its closing brace so that each call can append its own fields and close the
    // object.
    std::string id = "{\"id\":\"" + localId + "\"";
    EXPECT_TRUE(
        Call(EMBridge::CmdUpdateTodo, id + ",\"todoNote\":\"n\"}")["r"]["bootstrap"].is_object());
    EXPECT_EQ(Call(EMBridge::CmdUpdateStickyNote, id + ",\"stickyNote\":\"s\"}")["r"]["ok"], true);
    EMMessage m;
    ASSERT_TRUE(EMStore::FindMessage(localId.c_str(), &m));
    EXPECT_STREQ(m.stickyNote.CStr(), "s");
    EXPECT_TRUE(m.isTodo);
    nlohmann::json ex = Call(EMBridge::CmdExportEml, id + "}");
    ASSERT_EQ(ex["t"], "res") << ex.dump();
    EXPECT_TRUE(ztest::FileExists(ex["r"]["path"]));
    nlohmann::json q = Call(EMBridge::CmdQuickReply, id + ",\"replyText\":\"thanks\"}");
    ASSERT_EQ(q["t"], "res") << q.dump().substr(0, 300);
    EXPECT_TRUE(q["r"]["sentMsgId"].is_string());
    EXPECT_TRUE(Call(EMBridge::CmdBootstrap, "")["r"].is_object());
}

// An export is a copy in the export folder the settings show, never the
// message's own file: deleting it leaves the message whole.
TEST_F(EMMessageCommands, ExportWritesACopyTheStoreNeverReads) {
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // lambda that returns a string.
    auto read = [](const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(ztest::ReadFile(path, &bytes)) << path;
        return bytes;
    };
    nlohmann::json info = Call(EMBridge::CmdAppInfo, "{}")["r"];
    std::string exports = info["emlExportDir"], root = info["dataRootDir"];
    EXPECT_EQ(exports, root + "/exports");
    nlohmann::json ex = Call(EMBridge::CmdExportEml, "{\"id\":\"" + localId + "\"}");
    ASSERT_EQ(ex["t"], "res") << ex.dump();
    std::string path = ex["r"]["path"], own = root + "/eml/" + localId + ".eml";
    EXPECT_EQ(path, exports + "/" + localId + ".eml");
    // Taken before the export is deleted, as the baseline for both the copy and the later check of
    // the store's own file.
    std::string original = read(own);
    EXPECT_NE(original.find("Local subject"), std::string::npos);
    EXPECT_EQ(read(path), original);
    // A result of 0 also proves that a file really stood at the reported path.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(read(own), original);
    // The store must still serve the message once the export is gone.
    nlohmann::json d = Call(EMBridge::CmdMessageDetail, "{\"id\":\"" + localId + "\"}");
    ASSERT_EQ(d["t"], "res") << d.dump().substr(0, 300);
    EXPECT_EQ(d["r"]["message"]["subject"], "Local subject");
}

} // namespace
