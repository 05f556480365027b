// Threads of mail from programs in other languages: a synced "AW:" reply
// joins the message it answers, and messages an earlier build stored with
// the thread ids of its own keys are grouped again by today's keys.
#include "EMStoreFixture.h"

#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

class EMStoreThreadKey : public StoreTest {
protected:
    static EMMessage Synced(const char* subject, const char* messageId, const char* inReplyTo,
                            int64_t dateSec) {
        EMMessage m;
        m.subject = Z(subject);
        m.fromAddr = Z("kunde@firma.test");
        m.toList = Z("a@x.test");
        m.messageId = Z(messageId);
        m.inReplyTo = Z(inReplyTo);
        m.dateSec = dateSec;
        return m;
    }
    nlohmann::json Threads() {
        EMMessageQuery q;
        q.folderId = Z("INBOX");
        q.groupByThread = true;
        q.sortBy = Z("DATE_DESC");
        ZString out;
        EMStore::QueryMessagesJson(out, q);
        return nlohmann::json::parse(Str(out));
    }
    // The subject and thread count of each listed thread.
    std::vector<std::pair<std::string, int>> Listed() {
        std::vector<std::pair<std::string, int>> out;
        nlohmann::json answer = Threads();
        for (const nlohmann::json& item : answer["items"])
            out.emplace_back(item["subject"], item["threadCount"]);
        return out;
    }
};

TEST_F(EMStoreThreadKey, SyncedRepliesInOtherLanguagesJoinTheirThread) {
    AddAccount("acc-1", "a@x.test");
    EMMessage in[] = {
        Synced("Änderung Liefertermin", "<m1@firma.test>", "", 1000),
        Synced("AW: Änderung Liefertermin", "<m2@firma.test>", "<m1@firma.test>", 2000),
        Synced("SV: WG: Änderung Liefertermin", "<m3@firma.test>", "<m2@firma.test>", 3000),
        Synced("[dev] Build broken", "<l1@lists.test>", "", 1500),
        Synced("[dev] Re[2]: Build broken", "<l2@lists.test>", "<l1@lists.test>", 2500),
        Synced("RE : Réunion", "<f2@firma.test>", "<f1@firma.test>", 500),
        Synced("Réunion", "<f1@firma.test>", "", 400),
    };
    ASSERT_EQ(EMStore::IngestSyncedMessages("acc-1", in, 7, EMProtoTrace(), false, nullptr), 7);
    using Row = std::pair<std::string, int>;
    EXPECT_EQ(Listed(), (std::vector<Row>{{"SV: WG: Änderung Liefertermin", 3},
                                          {"[dev] Re[2]: Build broken", 2},
                                          {"RE : Réunion", 2}}));

    // The reader's thread list of the German reply holds all three.
    std::string id;
    for (int32_t i = 0; i < S().messages.count; i++)
        if (Str(S().messages.items[i].messageId) == "<m2@firma.test>")
            id = Str(S().messages.items[i].id);
    ZString detail;
    EMStore::GetMessageDetailJson(detail, id.c_str(), false, true);
    nlohmann::json d = nlohmann::json::parse(Str(detail));
    ASSERT_EQ(d["ok"], true);
    EXPECT_EQ(d["threadMessages"].size(), 3u);
}

// An index an earlier build wrote: its thread ids came from the keys it
// knew ("thr-AW: ..."). They are read as they stand, and the threads are
// grouped again by the keys computed now.
TEST_F(EMStoreThreadKey, IndexOfAnEarlierBuildIsGroupedByTodaysKeys) {
    auto line = [](const char* id, const char* subject, int64_t date) {
        nlohmann::json j = {{"id", id},
                            {"accountId", "acc-1"},
                            {"folderId", "INBOX"},
                            {"threadId", std::string("thr-") + subject},
                            {"subject", subject},
                            {"dateSec", date}};
        return j.dump() + "\n";
    };
    OpenWith("{\"userAccountCount\":1,\"acc.0.id\":\"acc-1\",\"acc.0.email\":\"a@x.test\"}",
             line("msg-1", "Отчёт за квартал", 100) + line("msg-2", "AW: Отчёт за квартал", 200) +
                 line("msg-3", "Antw: Отчёт за квартал", 300) + line("msg-4", "Other", 50));
    ASSERT_EQ(S().messages.count, 4);
    EXPECT_EQ(Str(S().messages.items[1].threadId), "thr-AW: Отчёт за квартал");
    using Row = std::pair<std::string, int>;
    EXPECT_EQ(Listed(), (std::vector<Row>{{"Antw: Отчёт за квартал", 3}, {"Other", 1}}));
}

} // namespace
