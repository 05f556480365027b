// Sync ingest on hand-made job results: which fetched messages count as
// already held, ids, threads, rules before the file, raw bytes, demo mail,
// the account's status, the known-UID list, the full store and the records
// a UIDVALIDITY reset left waiting for their UID.
#include "EMMailDigest.h"
#include "EMMailReader.h"
#include "EMStoreFiles.h"
#include "EMStoreFixture.h"
#include "EMStoreSync.h"
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {

using namespace emstoretest;

class EMStoreSyncIngest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "me@x.test");
        AddAccount("acc-2", "you@x.test");
        trace.protocol = Z("IMAP4rev1");
        trace.summary = Z("IMAP 同步完成");
    }
    static EMMessage Imap(uint32_t uid, uint32_t validity, const char* folder, const char* msgId) {
        EMMessage m;
        m.imapUid = uid;
        m.imapUidValidity = validity;
        m.uid = Z(std::to_string(uid));
        m.remoteFolder = Z(folder);
        m.messageId = Z(msgId);
        m.subject = Z("Hello");
        m.fromName = Z("Sam");
        m.fromAddr = Z("sam@x.test");
        m.textBody = Z("text");
        return m;
    }
    static EMMessage Pop(const char* uidl, const char* msgId) {
        EMMessage m;
        m.uid = Z(uidl);
        m.messageId = Z(msgId);
        m.subject = Z("Re: Hello");
        return m;
    }
    int32_t Ingest(const char* account, std::vector<EMMessage> in, bool demo = false,
                   const std::vector<ZBytes>* raw = nullptr) {
        return EMStore::IngestSyncedMessages(account, in.data(), int32_t(in.size()), trace, demo,
                                             raw ? raw->data() : nullptr);
    }
    EMProtoTrace trace;
};

TEST_F(EMStoreSyncIngest, WhatCountsAsAlreadyHeld) {
    ASSERT_EQ(Ingest("acc-1", {Imap(7, 100, "INBOX", "<a@x>"), Pop("uidl-1", "<p@x>"),
                               Imap(9, 0, "Lists", "")}),
              3);
    struct Case {
        const char* name;
        const char* account;
        EMMessage in;
        int32_t added;
    } cases[] = {
        {"same folder, UID and UIDVALIDITY", "acc-1", Imap(7, 100, "INBOX", ""), 0},
        {"unknown UIDVALIDITY matches any", "acc-1", Imap(7, 0, "INBOX", ""), 0},
        {"stored without UIDVALIDITY matches any", "acc-1", Imap(9, 555, "Lists", ""), 0},
        {"UIDVALIDITY reset: a reused UID is new mail", "acc-1", Imap(7, 101, "INBOX", "<n@x>"), 1},
        {"same UID in another folder", "acc-1", Imap(7, 100, "Archive", "<o@x>"), 1},
        {"IMAP never by the uid text", "acc-1", Imap(8, 100, "INBOX", ""), 1},
        {"POP3 by uid", "acc-1", Pop("uidl-1", ""), 0},
        {"a POP3 uid equal to an IMAP UID text", "acc-1", Pop("9", ""), 1},
        // A UID or uid decides alone: list copies and one's own mail echoed
        // into the inbox share a Message-ID with what the store holds.
        {"a new UID with a held Message-ID", "acc-1", Imap(50, 100, "INBOX", "<a@x>"), 1},
        {"that UID again", "acc-1", Imap(50, 100, "INBOX", "<a@x>"), 0},
        {"a new POP3 uid with a held Message-ID", "acc-1", Pop("uidl-2", "<p@x>"), 1},
        {"Message-ID when there is neither", "acc-1", Pop("", "<p@x>"), 0},
        {"Message-ID of an IMAP message", "acc-1", Pop("", "<a@x>"), 0},
        {"no keys at all", "acc-1", Pop("", ""), 1},
        {"no keys again", "acc-1", Pop("", ""), 1},
        {"another account holds its own copy", "acc-2", Imap(7, 100, "INBOX", "<a@x>"), 1},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Ingest(k.account, {k.in}), k.added);
    }
    // demo ingest never checks
    EXPECT_EQ(Ingest("acc-1", {Imap(7, 100, "INBOX", "<a@x>")}, true), 1);
    // one batch holding the same mail twice
    EXPECT_EQ(Ingest("acc-1", {Imap(70, 3, "INBOX", ""), Imap(70, 3, "INBOX", "")}), 1);
}

// A batch is decided in one walk over the store, each fetched message by
// its own key: UIDs in no order, a UID twice, and messages keyed otherwise
// side by side.
TEST_F(EMStoreSyncIngest, OneMixedBatchDecidesEachByItsKey) {
    ASSERT_EQ(Ingest("acc-1", {Imap(7, 100, "INBOX", "<a@x>"), Imap(2, 100, "INBOX", "<b@x>"),
                               Pop("uidl-1", "<p@x>"), Imap(9, 0, "Lists", "")}),
              4);
    std::vector<EMMessage> batch = {
        Imap(9, 555, "Lists", ""),      // held
        Imap(5, 100, "INBOX", "<a@x>"), // new: a UID decides alone
        Pop("uidl-9", ""),              // new
        Imap(7, 100, "INBOX", ""),      // held
        Pop("", "<b@x>"),               // held by Message-ID
        Imap(7, 100, "Archive", ""),    // new: another folder
        Imap(2, 100, "INBOX", ""),      // held
        Pop("uidl-1", ""),              // held
        Imap(5, 100, "INBOX", ""),      // the new one again
        Imap(1, 100, "INBOX", ""),      // new
    };
    int32_t before = S().messages.count;
    ASSERT_EQ(Ingest("acc-1", batch), 4);
    std::vector<std::string> added;
    for (int32_t i = before; i < S().messages.count; i++)
        added.push_back(Str(S().messages.items[i].remoteFolder) + " " +
                        Str(S().messages.items[i].uid));
    EXPECT_EQ(added, (std::vector<std::string>{"INBOX 5", " uidl-9", "Archive 7", "INBOX 1"}));
}

TEST_F(EMStoreSyncIngest, BookedMessages) {
    EMRule* rule = EMStore::AppendRule();
    rule->id = Z("rule-2001");
    rule->condField = Z("SUBJECT");
    rule->condValue = Z("invoice");
    rule->actionMoveFolder = Z("ARCHIVE");
    std::vector<EMMessage> in = {Imap(1, 5, "INBOX", "<1@x>"), Pop("u2", "<2@x>"),
                                 Imap(3, 5, "INBOX", "<3@x>")};
    in[1].fromName = Z("Dee");
    in[1].fromAddr = Z("dee@x.test");
    in[2].subject = Z("Your invoice");
    in[2].folderId = Z("SPAM");
    const std::string raw1 = "From: Sam <sam@x.test>\r\nSubject: Hello\r\n\r\nraw body\r\n";
    std::vector<ZBytes> raw = {ZBytes::FromData(raw1.data(), uint32_t(raw1.size())), ZBytes(),
                               ZBytes()};
    int32_t seq = S().nextSeq;
    ASSERT_EQ(Ingest("acc-1", in, false, &raw), 3);
    const EMStoreTable<EMMessage>& t = S().messages;
    ASSERT_EQ(t.count, 3);
    // ids from the one counter (the harvested contacts take theirs between)
    EXPECT_EQ(Str(t.items[0].id), "msg-" + std::to_string(seq + 1));
    EXPECT_EQ(Str(t.items[1].id), "msg-" + std::to_string(seq + 3));
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(Str(t.items[i].accountId), "acc-1");
    EXPECT_EQ(Str(t.items[0].folderId), "INBOX");
    EXPECT_EQ(Str(t.items[0].threadId), "thr-Hello");
    EXPECT_EQ(Str(t.items[1].threadId), "thr-Hello"); // "Re: Hello" joins it
    EXPECT_EQ(Str(t.items[2].folderId), "ARCHIVE");   // the rule ran before the file
    EXPECT_EQ(S().rules.items[0].hitCount, 1);
    EXPECT_FALSE(t.items[0].isRead);
    EXPECT_EQ(t.items[0].imapUidValidity, 5u);
    // raw bytes exactly; otherwise a file python reads
    EXPECT_EQ(ReadFile(Path("eml/" + Str(t.items[0].id) + ".eml")), raw1);
    nlohmann::json mail = ReadMail({ReadFile(Path("eml/" + Str(t.items[1].id) + ".eml"))});
    EXPECT_EQ(mail[0]["defects"], 0);
    EXPECT_EQ(mail[0]["from"], "Dee <dee@x.test>");
    // senders became contacts; the account notes the sync
    EXPECT_EQ(S().contacts.count, 2);
    EXPECT_EQ(Str(S().accounts.items[0].lastStatus), "IMAP 同步完成");
    EXPECT_GT(S().accounts.items[0].lastSyncSec, 0);
    EXPECT_EQ(S().protoTraces.count, 1);
    Restart();
    EXPECT_EQ(S().messages.count, 3);
    EXPECT_EQ(S().messages.items[0].imapUidValidity, 5u);

    // demo mail: unread, no contacts
    EMMessage read = Imap(4, 5, "INBOX", "<4@x>");
    read.isRead = true;
    read.fromAddr = Z("new@x.test");
    ASSERT_EQ(Ingest("acc-1", {read}, true), 1);
    EXPECT_FALSE(S().messages.items[3].isRead);
    EXPECT_EQ(S().contacts.count, 2);
}

TEST_F(EMStoreSyncIngest, KnownUidsNewestFirst) {
    for (uint32_t uid : {5u, 900u, 12u, 900u, 0u, 77u}) {
        EMMessage& m = AddMessage("msg-u" + std::to_string(S().messages.count), "acc-1");
        m.imapUid = uid;
    }
    AddMessage("msg-other", "acc-2").imapUid = 1000;
    uint32_t out[8] = {};
    ASSERT_EQ(EMStore::GetKnownImapUids("acc-1", out, 8), 4);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{900, 77, 12, 5}));
    ASSERT_EQ(EMStore::GetKnownImapUids("acc-1", out, 2), 2);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 2), (std::vector<uint32_t>{900, 77}));
    EXPECT_EQ(EMStore::GetKnownUidValidity("acc-1"), 0u);
    // other folders and an earlier UIDVALIDITY would hide inbox mail: left out
    EMMessage& archived = AddMessage("msg-a", "acc-1");
    archived.imapUid = 3000;
    archived.remoteFolder = Z("Archive");
    archived.imapUidValidity = 7;
    EMMessage& old = AddMessage("msg-old", "acc-1");
    old.imapUid = 2000;
    old.remoteFolder = Z("INBOX");
    old.imapUidValidity = 6;
    EMMessage& current = AddMessage("msg-new", "acc-1");
    current.imapUid = 1;
    current.remoteFolder = Z("INBOX");
    current.imapUidValidity = 8;
    EXPECT_EQ(EMStore::GetKnownUidValidity("acc-1"), 8u);
    ASSERT_EQ(EMStore::GetKnownImapUids("acc-1", out, 8), 5);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{900, 77, 12, 5, 1}));
    EXPECT_EQ(EMStore::GetKnownImapUids("", out, 8), 0);
    EXPECT_EQ(EMStore::GetKnownImapUids("acc-1", nullptr, 8), 0);
    EXPECT_EQ(EMStore::GetKnownImapUids("acc-1", out, 0), 0);
}

// Every POP3 uid of the account counts, whatever folder the message now
// sits in; uids that are no UIDL, IMAP messages and other accounts do not.
TEST_F(EMStoreSyncIngest, KnownPop3UidsOfTheAccount) {
    struct Row {
        const char* account;
        const char* uid;
        uint32_t imapUid;
        const char* folder;
    };
    const Row rows[] = {{"acc-1", "pop3-uidl-a1", 0, "INBOX"},
                        {"acc-1", "pop3-uidl-b2", 0, "TRASH"},
                        {"acc-1", "pop3-<m@x>", 0, "INBOX"},
                        {"acc-1", "pop3-uidl-imap", 4, "INBOX"},
                        {"acc-1", "", 0, "INBOX"},
                        {"acc-2", "pop3-uidl-c3", 0, "INBOX"},
                        {"acc-1", "pop3-uidl-d4", 0, "ARCHIVE"}};
    for (const Row& r : rows) {
        EMMessage& m = AddMessage("msg-p" + std::to_string(S().messages.count), r.account);
        m.uid = Z(r.uid);
        m.imapUid = r.imapUid;
        m.folderId = Z(r.folder);
    }
    ZString out[8];
    ASSERT_EQ(EMStore::GetKnownPop3Uids("acc-1", out, 8), 3);
    EXPECT_EQ(Str(out[0]), "pop3-uidl-a1");
    EXPECT_EQ(Str(out[1]), "pop3-uidl-b2");
    EXPECT_EQ(Str(out[2]), "pop3-uidl-d4");
    EXPECT_EQ(EMStore::GetKnownPop3Uids("acc-1", out, 1), 1);
    EXPECT_EQ(EMStore::GetKnownPop3Uids("acc-3", out, 8), 0);
    EXPECT_EQ(EMStore::GetKnownPop3Uids("", out, 8), 0);
    EXPECT_EQ(EMStore::GetKnownPop3Uids("acc-1", nullptr, 8), 0);
    EXPECT_EQ(EMStore::GetKnownPop3Uids("acc-1", out, 0), 0);
}

TEST_F(EMStoreSyncIngest, FullStoreStopsWithAnErrorAndNoStrayFile) {
    ASSERT_TRUE(EMStore::ReserveMessages(kEMMaxMessages));
    while (S().messages.count < kEMMaxMessages - 1)
        AddMessage("msg-f" + std::to_string(S().messages.count), "acc-1");
    std::vector<EMMessage> in = {Imap(1, 5, "INBOX", "<1@x>"), Imap(2, 5, "INBOX", "<2@x>")};
    ZString error;
    int32_t seq = S().nextSeq;
    EXPECT_EQ(EMStore::IngestSyncedMessages("acc-1", in.data(), 2, trace, false, nullptr, &error),
              1);
    EXPECT_EQ(Str(error), "Message store full");
    EXPECT_EQ(S().messages.count, kEMMaxMessages);
    EXPECT_EQ(FilesStartingWith(Path("eml"), "msg-"),
              std::vector<std::string>{"msg-" + std::to_string(seq + 1) + ".eml"});
    EXPECT_EQ(Str(S().accounts.items[0].lastStatus), "IMAP 同步完成");
}

TEST_F(EMStoreSyncIngest, NewIdsPassOverLeftoverFiles) {
    int32_t seq = S().nextSeq;
    WriteFile(Path("eml/msg-" + std::to_string(seq + 1) + ".eml"), "user mail");
    ASSERT_EQ(Ingest("acc-1", {Imap(1, 5, "INBOX", "<1@x>")}), 1);
    EXPECT_EQ(Str(S().messages.items[0].id), "msg-" + std::to_string(seq + 2));
    EXPECT_EQ(ReadFile(Path("eml/msg-" + std::to_string(seq + 1) + ".eml")), "user mail");
}

// After a reset every record waits for a UID, its file read once as the
// sync job does. Fetched messages find them by their bytes: two stored
// copies of one message take one fetched copy each, and with one copy
// fetched the other copy waits on; a record whose file changed since it
// was read is not taken for the message its old bytes were; nothing that
// was found is stored again.
TEST_F(EMStoreSyncIngest, WaitingRecordsAreFoundByTheirBytes) {
    auto bytes = [](const std::string& text) {
        std::string m = "From: a@x.test\r\nSubject: Code\r\n\r\nYour code is " + text + "\r\n";
        return ZBytes::FromData(m.data(), uint32_t(m.size()));
    };
    std::vector<ZBytes> stored = {bytes("111"), bytes("111"), bytes("222"), bytes("333")};
    std::vector<EMMessage> first;
    for (uint32_t i = 0; i < stored.size(); i++)
        first.push_back(Imap(11 + i, 77, "INBOX", ""));
    ASSERT_EQ(Ingest("acc-1", first, false, &stored), 4);
    ASSERT_EQ(EMStore::RenumberInbox("acc-1", 77, 78, nullptr, 0), 4);
    std::vector<EMKnownEnvelope> envelopes(8);
    int32_t n = EMStore::GetKnownEnvelopes("acc-1", envelopes.data(), 8);
    ASSERT_EQ(n, 4);
    for (int32_t i = 0; i < n; i++) {
        EMKnownEnvelope& e = envelopes[size_t(i)];
        EXPECT_FALSE(e.hasBytes);
        e.read = EMProtocol::FileDigest(e.file.CStr(), &e.bytesSize, &e.bytes);
        EXPECT_TRUE(e.read) << Str(e.file);
    }
    EMStore::KeepWaitingDigests("acc-1", envelopes.data(), n);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < S().messages.count; i++) {
        const EMMessage& m = S().messages.items[i];
        uint64_t size = 0;
        EMMailDigest digest{};
        EXPECT_TRUE(EMStore::WaitingFileDigest(m, &size, &digest)) << Str(m.uid);
        EXPECT_EQ(size, uint64_t(stored[size_t(i)].Size()));
        ids.push_back(Str(m.id));
    }
    WriteFile(Path("eml/" + ids[3] + ".eml"),
              "From: a@x.test\r\nSubject: Code\r\n\r\nYour code is 334\r\n");

    std::vector<ZBytes> raw = {bytes("111"), bytes("222"), bytes("333"), bytes("111")};
    std::vector<EMMessage> fetched;
    for (uint32_t i = 0; i < raw.size(); i++)
        fetched.push_back(Imap(101 + i, 78, "INBOX", ""));
    EXPECT_EQ(Ingest("acc-1", fetched, false, &raw), 1);
    std::vector<uint32_t> uids;
    for (int32_t i = 0; i < S().messages.count; i++)
        uids.push_back(S().messages.items[i].imapUid);
    EXPECT_EQ(uids, (std::vector<uint32_t>{101, 104, 102, 0, 103}));
    EXPECT_TRUE(EMStore::HasLostServerUid(S().messages.items[3]));

    // One copy fetched again: the other record waits on.
    ASSERT_EQ(EMStore::RenumberInbox("acc-1", 78, 79, nullptr, 0), 4);
    n = EMStore::GetKnownEnvelopes("acc-1", envelopes.data(), 8);
    for (int32_t i = 0; i < n; i++) {
        EMKnownEnvelope& e = envelopes[size_t(i)];
        e.read = !e.hasBytes && EMProtocol::FileDigest(e.file.CStr(), &e.bytesSize, &e.bytes);
    }
    EMStore::KeepWaitingDigests("acc-1", envelopes.data(), n);
    std::vector<ZBytes> one = {bytes("111")};
    EXPECT_EQ(Ingest("acc-1", {Imap(201, 79, "INBOX", "")}, false, &one), 0);
    int32_t waiting = 0;
    for (int32_t i = 0; i < S().messages.count; i++)
        waiting += EMStore::HasLostServerUid(S().messages.items[i]);
    EXPECT_EQ(S().messages.items[0].imapUid, 201u);
    EXPECT_EQ(waiting, 4);
}

// A batch larger than the files it keeps open flushes part-way: every file
// is in place whole, private to the user, and no temporary is left.
TEST_F(EMStoreSyncIngest, FileBatchWritesEveryFileWhole) {
    std::string dir = Path("batch");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    {
        EMStore::EMFileBatch batch;
        for (int i = 0; i < 300; i++) {
            std::string body = "message " + std::to_string(i) + std::string(size_t(i), 'x');
            std::string path = dir + "/" + std::to_string(i) + ".eml";
            ASSERT_TRUE(batch.Write(path.c_str(), body.data(), int32_t(body.size())));
        }
        EXPECT_FALSE(batch.Write((dir + "/empty.eml").c_str(), "", 0));
    }
    for (int i = 0; i < 300; i++) {
        std::string path = dir + "/" + std::to_string(i) + ".eml";
        EXPECT_EQ(ReadFile(path), "message " + std::to_string(i) + std::string(size_t(i), 'x'));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    int32_t other = 0;
    for (const std::string& name : FilesStartingWith(dir, ""))
        other += name != "." && name != ".." && name.find(".eml") == std::string::npos;
    EXPECT_EQ(other, 0); // no temporary left
    EXPECT_EQ(FilesStartingWith(dir, "").size(), 302u);
}

} // namespace
