// Nothing from outside can make the store unopenable: the files keep a
// bounded part of each outside text, and a save that would write a file
// larger than the store reads back at start fails, leaving the last saved
// file. The limits are lowered here to try them on small files; the load
// and the save use them as they use the real ones.
#include "EMStoreFixture.h"

#include "EMStoreLimits.h"
#include "EMStoreSync.h"

namespace {

using namespace emstoretest;

class EMStoreFileLimits : public StoreTest {
protected:
    void TearDown() override {
        S().settingsLimit = kEMMaxSettingsBytes;
        S().indexLimit = kEMMaxIndexBytes;
        StoreTest::TearDown();
    }
};

std::string LimitSender(int i) {
    return "sender" + std::to_string(i) + "@mail" + std::to_string(i) + ".test";
}

// 600 senders with 120 KB display names, as a hostile server serves them:
// the contacts keep the start of each name, the settings stay small, and
// the next open shows every contact.
TEST_F(EMStoreFileLimits, LongSenderNamesDoNotGrowTheSettings) {
    std::string name(120000, 'n');
    for (int i = 0; i < 600; i++)
        EMStore::HarvestContact(name.c_str(), LimitSender(i).c_str());
    ASSERT_TRUE(EMStore::Save());
    EXPECT_LT(Settings().size(), 1u << 20);
    Restart();
    ASSERT_EQ(S().contacts.count, 600);
    EXPECT_EQ(Str(S().contacts.items[0].name), std::string(kEMMaxHarvestNameBytes, 'n'));
    EXPECT_EQ(Str(S().contacts.items[599].email), LimitSender(599));
    ZString report;
    EMStore::GetOpenReport(report);
    EXPECT_EQ(Str(report), "");
}

// Each stored text of a record keeps its field's share, cut on a UTF-8
// boundary; a synced message keeps the index's share of its texts.
TEST_F(EMStoreFileLimits, StoredTextsAreCut) {
    std::string han = "汉"; // three bytes
    std::string longText;
    while (longText.size() < 200000)
        longText += han;
    EMContact c;
    c.email = Z("c@x.test");
    c.name = Z(longText);
    c.notes = Z(longText);
    ASSERT_TRUE(EMStore::SaveContact(c, nullptr));
    EMRule r;
    r.name = Z("rule");
    r.condValue = Z(longText);
    ASSERT_TRUE(EMStore::SaveRule(r, nullptr));
    AddAccount("acc-1", "a@x.test").displayName = Z(longText);
    EMMessage in;
    in.fromName = Z(longText);
    in.toList = Z(longText);
    in.messageId = Z("<1@x.test>");
    ASSERT_EQ(EMStore::IngestSyncedMessages("acc-1", &in, 1, EMProtoTrace(), false, nullptr), 1);
    ASSERT_TRUE(EMStore::Save());
    Restart();
    auto prefix = [&](int32_t bytes) { return longText.substr(0, size_t(bytes / 3 * 3)); };
    ASSERT_EQ(S().contacts.count, 1);
    EXPECT_EQ(Str(S().contacts.items[0].name), prefix(kEMMaxFieldBytes));
    EXPECT_EQ(Str(S().contacts.items[0].notes), prefix(kEMMaxNoteBytes));
    ASSERT_EQ(S().rules.count, 1);
    EXPECT_EQ(Str(S().rules.items[0].condValue), prefix(kEMMaxFieldBytes));
    ASSERT_EQ(S().accounts.count, 1);
    EXPECT_EQ(Str(S().accounts.items[0].displayName), prefix(kEMMaxFieldBytes));
    ASSERT_EQ(S().messages.count, 1);
    EXPECT_EQ(Str(S().messages.items[0].fromName), prefix(kEMMaxIndexTextBytes));
    EXPECT_EQ(Str(S().messages.items[0].toList), prefix(kEMMaxIndexListBytes));
}

// A save past the limit fails with a clear error and leaves the last saved
// file; the next open loads that file whole.
TEST_F(EMStoreFileLimits, SavesPastTheLoadLimitFail) {
    AddAccount("acc-1", "a@x.test");
    for (int i = 0; i < 20; i++)
        AddMessage("msg-" + std::to_string(3001 + i), "acc-1").subject = Z(std::string(3000, 's'));
    Restart(); // the start raises the id counter past the messages
    S().settingsLimit = Settings().size() + 30000;
    S().indexLimit = Index().size() + 30000;

    struct Case {
        const char* name;
        void (*grow)();
        std::string error;
    } cases[] = {
        {"settings",
         [] {
             for (int i = 0; i < 3; i++) {
                 EMContact c;
                 c.email = Z(LimitSender(i));
                 c.notes = Z(std::string(40000, 'x'));
                 EMStore::SaveContact(c, nullptr);
             }
         },
         "settings: the file would be larger than the " + std::to_string(S().settingsLimit) +
             " bytes the store reads back at start; not saved, the last saved file stays"},
        {"index",
         [] {
             for (int i = 0; i < 20; i++)
                 EMStoreState().messages.items[i].snippet = Z(std::string(3000, 'p'));
         },
         "index: the file would be larger than the " + std::to_string(S().indexLimit) +
             " bytes the store reads back at start; not saved, the last saved file stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string settings = Settings();
        std::string index = Index();
        c.grow();
        ZString error;
        EXPECT_FALSE(EMStore::Save(&error));
        EXPECT_NE(Str(error).find(c.error), std::string::npos) << Str(error);
        EXPECT_EQ(Settings(), settings);
        EXPECT_EQ(Index(), index);
        EXPECT_TRUE(FilesStartingWith(root, "mail_index.jsonl.tmp").empty());
        Restart();
        ZString report;
        EMStore::GetOpenReport(report);
        EXPECT_EQ(Str(report), "");
        EXPECT_EQ(S().accounts.count, 1);
        EXPECT_EQ(S().messages.count, 20);
        EXPECT_EQ(S().contacts.count, 0);
    }
}

} // namespace
