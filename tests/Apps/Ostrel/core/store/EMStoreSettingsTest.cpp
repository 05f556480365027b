// The settings file: key order of the first save, defaults on reading,
// skip rules, older message keys, and restart round trips.
#include "EMStoreFixture.h"

#include "EMMimeWriter.h"
#include "EMStoreIo.h"
#include "ZI18n.h"
#include "ZSecretStore.h"
#include "ZTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;
using EMStoreSettings = StoreTest;

// The keys of the settings file in file order, as python's json reads them.
std::vector<std::string> KeysInOrder(const std::string& text) {
    // Starts at -1 so that a run which never reports an exit code fails the check below.
    int code = -1;
    // The hook keeps the pairs as a list, so the file order and even a repeated key stay visible,
    // where a dict would merge repeats.
    std::string out =
        ztest::RunPython("import json, sys\n"
                         "pairs = json.loads(sys.stdin.read(), object_pairs_hook=lambda p: p)\n"
                         "print('\\n'.join(k for k, v in pairs))\n",
                         text, &code);
    EXPECT_EQ(code, 0);
    std::vector<std::string> keys;
    size_t at = 0;
    // A last line without a newline is still taken: find gives npos, substr stops at the end of
    // the text, and at jumps to the size, which ends the loop.
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        keys.push_back(out.substr(at, nl - at));
        at = nl == std::string::npos ? out.size() : nl + 1;
    }
    return keys;
}

// The settings are read before the test calls Save, so opening the store must already have written
// them.
TEST_F(EMStoreSettings, FirstSaveKeyOrder) {
    std::vector<std::string> expected = {"lang", "nextSeq", "userAccountCount", "userMessageCount",
                                         "userFolderCount"};
    // Four default tags with three keys each add 12 to the 5 keys above. With the 5 counts below,
    // that makes 22.
    for (int i = 0; i < 4; i++)
        for (const char* f : {"id", "name", "color"})
            expected.push_back("tag." + std::to_string(i) + "." + f);
    for (const char* k : {"userTagCount", "userSignatureCount", "userContactCount",
                          "userEventCount", "userRuleCount"})
        expected.push_back(k);
    EXPECT_EQ(KeysInOrder(Settings()), expected);

    AddAccount("acc-2001", "a@example.com");
    ASSERT_TRUE(EMStore::Save());
    std::vector<std::string> keys = KeysInOrder(Settings());
    // One account adds 30 keys behind the 22 fixed ones, 52 in all, and leaves the order of the
    // earlier keys as it was.
    ASSERT_EQ(keys.size(), expected.size() + 30);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), keys.begin()));
    EXPECT_EQ(keys[expected.size()], "acc.0.id");
    EXPECT_EQ(keys[expected.size() + 1], "acc.0.email");
    EXPECT_EQ(keys.back(), "acc.0.lastStatus");
    EXPECT_NE(Settings().find("\"userAccountCount\":1,"), std::string::npos);
}

TEST_F(EMStoreSettings, DefaultsForMissingKeys) {
    // Each record carries little more than an id and one or two fields, so nearly every value
    // checked below has to come from a default.
    OpenWith("{\"userAccountCount\":1,\"acc.0.id\":\"acc-1\",\"acc.0.email\":\"a@x.org\","
             "\"acc.0.recvPort\":\"not a number\","
             "\"userContactCount\":1,\"ct.0.id\":\"ct-100\",\"ct.0.email\":\"c@x.org\","
             "\"userEventCount\":1,\"ev.0.id\":\"ev-100\",\"ev.0.title\":\"T\","
             "\"userRuleCount\":1,\"rule.0.id\":\"rule-100\",\"rule.0.name\":\"R\","
             "\"userSignatureCount\":1,\"sig.0.id\":\"sig-1\",\"sig.0.name\":\"S\","
             "\"userFolderCount\":1,\"fld.0.id\":\"fld-1\",\"fld.0.name\":\"F\"}",
             "");
    ASSERT_EQ(S().accounts.count, 1);
    const EMAccount& a = S().accounts.items[0];
    // The value is a reference into the stored account, so the table holds only as long as the
    // account list is left alone.
    struct TextCase {
        const ZString& value;
        const char* expected;
    };
    const TextCase texts[] = {
        {a.displayName, "a@x.org"}, {a.username, "a@x.org"},      {a.providerId, "custom"},
        {a.avatarColor, "#2563EB"}, {a.lastStatus, "已配置就绪"}, {a.recvHost, ""},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(Str(c.value), c.expected);
    EXPECT_EQ(a.recvPort, 993); // a key of another type reads as its default
    EXPECT_EQ(a.smtpPort, 465);
    EXPECT_TRUE(a.keepCopyOnServer);
    EXPECT_FALSE(a.allowInsecureTls);
    ASSERT_EQ(S().contacts.count, 1);
    const EMContact& c = S().contacts.items[0];
    // Without a name the contact shows its address, just as the account above takes its display
    // name and user name from the email.
    EXPECT_EQ(Str(c.name), "c@x.org");
    EXPECT_EQ(Str(c.groupName), "研发团队");
    EXPECT_TRUE(c.isWhitelisted);
    EXPECT_FALSE(c.isVip);
    ASSERT_EQ(S().events.count, 1);
    const EMEvent& e = S().events.items[0];
    // A missing uid is built from the event's id and a fixed host part.
    EXPECT_EQ(Str(e.uid), "ev-100@mail.brenlow.app");
    EXPECT_EQ(Str(e.status), "CONFIRMED");
    EXPECT_EQ(Str(e.rsvp), "ACCEPTED");
    EXPECT_EQ(e.reminderMin, 15);
    EXPECT_EQ(Str(e.origin), "here"); // no outside message links it
    ASSERT_EQ(S().rules.count, 1);
    EXPECT_TRUE(S().rules.items[0].enabled);
    EXPECT_EQ(Str(S().rules.items[0].condOp), "CONTAINS");
    ASSERT_EQ(S().signatures.count, 1);
    EXPECT_FALSE(S().signatures.items[0].isDefaultNew);
    // Eight built-in folders come first, so the one from the file is the ninth, at index 8.
    ASSERT_EQ(S().folders.count, 9);
    const EMFolder& f = S().folders.items[8];
    EXPECT_EQ(Str(f.nameEn), "F");
    EXPECT_EQ(Str(f.role), "custom");
    EXPECT_EQ(Str(f.icon), "folder");
    EXPECT_EQ(Str(f.color), "#2563EB");
    // The order follows the folder's place in the list: 209 for the ninth, 210 for the tenth, as
    // SkipRules shows.
    EXPECT_EQ(f.order, 209);
}

// Of the five accounts only the first stays: the second repeats its email, the third has a demo
// id, the fourth an empty id, and the fifth repeats the first id under another email. Skipped
// records do not end the reading, so a good one after a bad one is still loaded.
TEST_F(EMStoreSettings, SkipRules) {
    OpenWith(
        "{\"userAccountCount\":5,"
        "\"acc.0.id\":\"acc-1\",\"acc.0.email\":\"same@x.org\","
        "\"acc.1.id\":\"acc-2\",\"acc.1.email\":\"same@x.org\","
        "\"acc.2.id\":\"acc-vip\",\"acc.2.email\":\"vip@x.org\","
        "\"acc.3.id\":\"\",\"acc.3.email\":\"e@x.org\","
        "\"acc.4.id\":\"acc-1\",\"acc.4.email\":\"other@x.org\","
        "\"userContactCount\":2,\"ct.0.id\":\"ct-9\",\"ct.0.email\":\"d@x.org\","
        "\"ct.1.id\":\"ct-10\",\"ct.1.email\":\"u@x.org\","
        "\"userEventCount\":1,\"ev.0.id\":\"ev-101\",\"ev.0.title\":\"demo event\","
        "\"userRuleCount\":2,\"rule.0.id\":\"rule-7\",\"rule.0.name\":\"x\","
        "\"rule.1.id\":\"rule-vip\",\"rule.1.name\":\"y\","
        "\"userFolderCount\":3,\"fld.0.id\":\"fld-arch\",\"fld.0.name\":\"A\","
        "\"fld.1.id\":\"fld-2\",\"fld.1.name\":\"B\",\"fld.2.id\":\"fld-3\",\"fld.2.name\":\"C\","
        "\"userTagCount\":0}",
        "");
    ASSERT_EQ(S().accounts.count, 1);
    EXPECT_EQ(Str(S().accounts.items[0].id), "acc-1");
    ASSERT_EQ(S().contacts.count, 1);
    EXPECT_EQ(Str(S().contacts.items[0].id), "ct-10");
    // The word demo in the title does not get the event skipped.
    EXPECT_EQ(S().events.count, 1);
    ASSERT_EQ(S().rules.count, 1);
    EXPECT_EQ(Str(S().rules.items[0].id), "rule-vip");
    // Eight built-in folders plus fld-2 and fld-3, as fld-arch is dropped.
    ASSERT_EQ(S().folders.count, 10);
    EXPECT_EQ(S().folders.items[9].order, 210); // ninth folder before it
    EXPECT_EQ(S().tags.count, 4);               // a count of 0 keeps the defaults
}

TEST_F(EMStoreSettings, DemoRecordsAreNotWritten) {
    AddAccount("acc-vip", "vip@x.org"); // demo accounts are written, never read back
    // Appended straight to the store's lists, so these records are held in memory and only the
    // save leaves them out.
    EMFolder* f = EMStore::AppendFolder();
    f->id = Z("fld-finance");
    f->name = Z("Finance");
    f->role = Z("custom");
    EMContact* c = EMStore::AppendContact();
    c->id = Z("ct-3");
    c->email = Z("x@y.org");
    EMSignature* sig = EMStore::AppendSignature();
    sig->id = Z("sig-work");
    sig->name = Z("Work");
    ASSERT_TRUE(EMStore::Save());
    std::string text = Settings();
    EXPECT_NE(text.find("\"acc.0.id\":\"acc-vip\""), std::string::npos);
    // The count covers the records written and not those held, so it stays 0 although a folder
    // with this id is in memory.
    EXPECT_NE(text.find("\"userFolderCount\":0"), std::string::npos);
    EXPECT_NE(text.find("\"userContactCount\":0"), std::string::npos);
    EXPECT_NE(text.find("\"userSignatureCount\":0"), std::string::npos);
    Restart();
    // The account was in the file, as checked above, yet reading drops it because of its id.
    EXPECT_EQ(S().accounts.count, 0);
}

// Every persisted field of every kind, one record and many, survive a restart.
TEST_F(EMStoreSettings, RestartRoundTrip) {
    for (int count : {1, 40}) {
        SCOPED_TRACE(count);
        // The second pass would otherwise start with the records reloaded in the first, and the
        // counts below would be too high.
        EMStore::ResetToDefaults();
        // Removes the four default tags so that the tag count equals count. As each pass adds at
        // least one tag, the saved count is not 0, which would bring the defaults back on reading.
        S().tags.Clear(false);
        for (int i = 0; i < count; i++) {
            std::string n = std::to_string(i);
            // Accounts have an upper limit, while the other kinds go on to 40.
            if (i < kEMMaxAccounts) {
                EMAccount& a = AddAccount("acc-" + n, "user" + n + "@例え.jp");
                // Quotes, a line break and non-ASCII letters have to pass through the JSON
                // escaping and come back unchanged.
                a.displayName = Z("名前 \"" + n + "\"\n");
                a.recvProto = 1;
                a.recvHost = Z("pop.example.org");
                // Values are chosen to differ from the defaults, such as 1100 against 993 here and
                // false against true for keepCopyOnServer. A field that was not saved would come
                // back as its default and fail.
                a.recvPort = uint16_t(1100 + i);
                a.smtpSecurity = 1;
                a.saslMech = 3;
                a.proxyType = 2;
                a.proxyPort = 8080;
                a.keepCopyOnServer = false;
                a.allowInsecureTls = true;
                a.remoteArchiveFolder = Z("[Gmail]/All Mail");
                a.lastSyncSec = 1700000000 + i;
                a.lastStatus = Z("ok\t" + n);
            }
            EMFolder* f = EMStore::AppendFolder();
            // Numbers start in the thousands because low ones can be demo ids: ct-9 and rule-7 are
            // skipped on reading, and such records would be missing after the restart.
            f->id = Z("fld-" + std::to_string(3000 + i));
            f->name = Z("Folder " + n);
            f->role = Z("custom");
            // Doubles the last digit of i to get two valid hex digits: i = 13 gives #00FF33.
            f->color = Z("#00FF" + std::string(2, char('0' + i % 10)));
            EMTag* t = EMStore::AppendTag();
            t->id = Z("tag-" + n);
            t->name = Z("Tag\\" + n);
            t->color = Z("#123456");
            EMSignature* s = EMStore::AppendSignature();
            s->id = Z("sig-" + n);
            s->name = Z("Sig " + n);
            s->htmlContent = Z("<p>" + n + "</p>");
            // True for even i, so true for the first record and false for the last of 40.
            s->isDefaultReply = i % 2 == 0;
            EMContact* c = EMStore::AppendContact();
            c->id = Z("ct-" + std::to_string(5000 + i));
            c->email = Z("c" + n + "@x.org");
            c->name = Z("Contact " + n);
            c->isWhitelisted = false;
            c->isBlacklisted = true;
            c->notes = Z("line1\r\nline2");
            EMEvent* e = EMStore::AppendEvent();
            e->id = Z("ev-" + std::to_string(6000 + i));
            e->title = Z("Event " + n);
            e->uid = Z("uid-" + n);
            // Times before 1970 must survive too: i = 39 gives -3369600. The end time lies above
            // 2147483647, so it needs more than a signed 32-bit field.
            e->startSec = -86400 * i;
            e->endSec = 4102444800LL + i;
            EMRule* r = EMStore::AppendRule();
            r->id = Z("rule-" + std::to_string(7000 + i));
            r->name = Z("Rule " + n);
            r->enabled = false;
            r->condField = Z("SUBJECT");
            r->actionSetTodo = true;
            r->hitCount = 7 * i;
        }
        ASSERT_TRUE(EMStore::Save());
        Restart();
        // The number of accounts the loop above really added, which is count or the limit,
        // whichever is smaller.
        int accounts = count < kEMMaxAccounts ? count : kEMMaxAccounts;
        ASSERT_EQ(S().accounts.count, accounts);
        // The last record is checked, the one with the highest index in its key names. It is
        // looked up after the restart, since the references used for filling belong to the lists
        // from before it.
        const EMAccount& a = S().accounts.items[accounts - 1];
        std::string n = std::to_string(accounts - 1);
        EXPECT_EQ(Str(a.email), "user" + n + "@例え.jp");
        EXPECT_EQ(Str(a.displayName), "名前 \"" + n + "\"\n");
        EXPECT_EQ(a.recvProto, 1);
        EXPECT_EQ(a.recvPort, 1100 + accounts - 1);
        EXPECT_EQ(a.smtpSecurity, 1);
        EXPECT_EQ(a.saslMech, 3);
        EXPECT_EQ(a.proxyType, 2);
        EXPECT_EQ(a.proxyPort, 8080);
        EXPECT_FALSE(a.keepCopyOnServer);
        EXPECT_TRUE(a.allowInsecureTls);
        EXPECT_EQ(Str(a.remoteArchiveFolder), "[Gmail]/All Mail");
        EXPECT_EQ(a.lastSyncSec, 1700000000 + accounts - 1);
        EXPECT_EQ(Str(a.lastStatus), "ok\t" + n);
        ASSERT_EQ(S().folders.count, 8 + count);
        ASSERT_EQ(S().tags.count, count);
        ASSERT_EQ(S().signatures.count, count);
        ASSERT_EQ(S().contacts.count, count);
        ASSERT_EQ(S().events.count, count);
        ASSERT_EQ(S().rules.count, count);
        int last = count - 1;
        std::string l = std::to_string(last);
        EXPECT_EQ(Str(S().folders.items[8 + last].name), "Folder " + l);
        EXPECT_EQ(Str(S().tags.items[last].name), "Tag\\" + l);
        // The first record is used here because the flag alternates and is false at index 39.
        EXPECT_EQ(S().signatures.items[0].isDefaultReply, true);
        EXPECT_EQ(Str(S().signatures.items[last].htmlContent), "<p>" + l + "</p>");
        const EMContact& c = S().contacts.items[last];
        EXPECT_EQ(Str(c.notes), "line1\r\nline2");
        EXPECT_FALSE(c.isWhitelisted);
        EXPECT_TRUE(c.isBlacklisted);
        const EMEvent& e = S().events.items[last];
        EXPECT_EQ(Str(e.uid), "uid-" + l);
        EXPECT_EQ(e.startSec, -86400LL * last);
        EXPECT_EQ(e.endSec, 4102444800LL + last);
        const EMRule& r = S().rules.items[last];
        EXPECT_FALSE(r.enabled);
        EXPECT_EQ(Str(r.condField), "SUBJECT");
        EXPECT_TRUE(r.actionSetTodo);
        EXPECT_EQ(r.hitCount, 7 * last);
    }
}

TEST_F(EMStoreSettings, SecretsComeFromTheirFiles) {
    ASSERT_TRUE(ZSecretStore::IsAvailable());
    AddAccount("acc-1", "a@x.org");
    AddAccount("acc-2", "b@x.org");
    // The accounts must be in the settings file before the restart, because their secrets are
    // looked up for accounts that were read back.
    ASSERT_TRUE(EMStore::Save());
    ZString path;
    // Each account has one file for its password and another for its proxy password, both found by
    // the account's id.
    EMStore::SecretPath(path, "acc-1");
    ASSERT_TRUE(ZSecretStore::Save(path.CStr(), "hunter2"));
    EMStore::ProxySecretPath(path, "acc-1");
    ASSERT_TRUE(ZSecretStore::Save(path.CStr(), "proxy-pw"));
    Restart();
    ASSERT_EQ(S().accounts.count, 2);
    EXPECT_EQ(Str(S().accounts.items[0].passwordOrToken), "hunter2");
    EXPECT_EQ(Str(S().accounts.items[0].proxyPassword), "proxy-pw");
    EXPECT_TRUE(S().accounts.items[1].passwordOrToken.IsEmpty()); // its file was never written
    // The password reaches memory from its own file and must not show up in the settings text.
    EXPECT_EQ(Settings().find("hunter2"), std::string::npos);
}

// Messages kept by older versions as settings keys, read only without an index.
TEST_F(EMStoreSettings, OlderMessageKeys) {
    // All three files get the same content, so what differs between the loaded messages comes from
    // their keys.
    EMMessage body;
    body.subject = Z("Old subject");
    body.textBody = Z("Old body text");
    body.fromAddr = Z("from@x.org");
    body.dateSec = 1600000000;
    for (const char* id : {"msg-1", "msg-2", "msg-4"}) {
        ZString error;
        ASSERT_TRUE(EMMime::WriteEmlFile(body, (root + "/eml/" + id + ".eml").c_str(), &error));
    }
    // The store is closed before its files are swapped, so that Init below has to build its state
    // from what is on disk.
    EMStore::Shutdown();
    // Two older forms are mixed: msg.0 is a whole record as a JSON string under one key, while the
    // others have one key per field.
    WriteFile(Path("ostrel_settings.json"),
              "{\"userAccountCount\":1,\"acc.0.id\":\"acc-1\",\"acc.0.email\":\"a@x.org\","
              "\"userMessageCount\":4,"
              "\"msg.0.json\":\"{\\\"id\\\":\\\"msg-1\\\",\\\"accountId\\\":\\\"acc-1\\\","
              "\\\"folderId\\\":\\\"ARCHIVE\\\",\\\"isStarred\\\":true,\\\"dateSec\\\":0}\","
              "\"msg.1.id\":\"msg-2\",\"msg.1.accountId\":\"acc-1\",\"msg.1.isRead\":true,"
              "\"msg.1.dateSec\":1234,\"msg.1.tags\":\"tag-vip\","
              "\"msg.2.id\":\"msg-3\",\"msg.2.accountId\":\"acc-1\","
              "\"msg.3.id\":\"msg-4\",\"msg.3.accountId\":\"acc-9\"}");
    ASSERT_EQ(unlink(Path("mail_index.jsonl").c_str()), 0);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    ASSERT_EQ(S().messages.count, 2); // msg-3 has no file, msg-4 no account
    const EMMessage& m1 = S().messages.items[0];
    EXPECT_EQ(Str(m1.folderId), "ARCHIVE");
    EXPECT_TRUE(m1.isStarred);
    EXPECT_EQ(m1.dateSec, 1600000000); // the file's date when the stored one is 0
    // No thread was stored, so the id is made from the message's own.
    EXPECT_EQ(Str(m1.threadId), "thr-msg-1");
    // The keys hold no body, so this text came from the .eml file. Only its 13 characters are
    // compared, so a line end after it does not matter.
    EXPECT_EQ(Str(m1.textBody).substr(0, 13), "Old body text");
    const EMMessage& m2 = S().messages.items[1];
    // A message without a folder key lands in the inbox.
    EXPECT_EQ(Str(m2.folderId), "INBOX");
    EXPECT_TRUE(m2.isRead);
    // A stored date other than 0 wins over the 1600000000 in the file.
    EXPECT_EQ(m2.dateSec, 1234);
    EXPECT_EQ(Str(m2.tags), "tag-vip");
    // The save at start moved them into the index.
    EXPECT_NE(Index().find("\"id\":\"msg-2\""), std::string::npos);
    // The count falls to 0 with the move, so the older keys are not carried along beside the
    // index.
    EXPECT_NE(Settings().find("\"userMessageCount\":0"), std::string::npos);
    // This time an index exists, so the two messages come from there, neither lost nor doubled.
    Restart();
    EXPECT_EQ(S().messages.count, 2);
}

// An atomic write brings a new file (a new inode); an unchanged one keeps its own.
ino_t SettingsInode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

TEST_F(EMStoreSettings, UnchangedFilesAreNotRewritten) {
    AddAccount("acc-1", "a@x.org");
    AddMessage("msg-2001", "acc-1");
    S().nextSeq = 2001; // as NewId leaves it: the open raises a counter behind the ids
    ASSERT_TRUE(EMStore::Save());
    ino_t settings = SettingsInode(Path("ostrel_settings.json"));
    ino_t index = SettingsInode(Path("mail_index.jsonl"));
    // The second save works from reloaded data, so reading and writing must give back exactly the
    // same bytes for both inodes to stay.
    Restart();
    ASSERT_TRUE(EMStore::Save());
    EXPECT_EQ(SettingsInode(Path("ostrel_settings.json")), settings);
    EXPECT_EQ(SettingsInode(Path("mail_index.jsonl")), index);
    // The read flag is kept in the index, so only that file may be replaced.
    S().messages.items[0].isRead = true;
    ASSERT_TRUE(EMStore::Save());
    EXPECT_EQ(SettingsInode(Path("ostrel_settings.json")), settings);
    EXPECT_NE(SettingsInode(Path("mail_index.jsonl")), index);
}

// The unchanged-content test against files of several read chunks: any
// differing byte, early or in the last chunk, a size off by one, a missing
// file or a folder makes it false.
TEST_F(EMStoreSettings, FileHoldsComparesEveryByte) {
    std::string big(40000, 'a');
    // The letters run from a to w and repeat every 23 bytes. As 23 does not divide 16384,
    // comparing with a block shifted by that much would also show up as a difference.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = char('a' + i % 23);
    // Works on a copy and leaves big as it is. The # never occurs in the pattern, so the byte at
    // the given place is sure to differ.
    auto changedAt = [&](size_t at) {
        std::string s = big;
        s[at] = '#';
        return s;
    };
    // A size off by one is tried both ways, with the file longer than the text and with the file
    // shorter.
    const struct {
        std::string onDisk, compared;
        bool holds;
    } cases[] = {
        {"{}", "{}", true},
        {big, big, true},
        {"", "", true},
        {big, changedAt(0), false},
        {big, changedAt(16384), false},
        {big, changedAt(big.size() - 1), false},
        {big, big.substr(0, big.size() - 1), false},
        {big.substr(0, big.size() - 1), big, false},
        {"{}", "", false},
    };
    const std::string path = Path("holds.json");
    for (const auto& c : cases) {
        // Prints the sizes, as the contents run to 40000 characters.
        SCOPED_TRACE(testing::Message() << c.onDisk.size() << " / " << c.compared.size());
        WriteFile(path, c.onDisk);
        EXPECT_EQ(EMFileHolds(path.c_str(), c.compared.data(), int32_t(c.compared.size())),
                  c.holds);
    }
    // An existing empty file matches an empty text, but a missing file must not, although there is
    // no byte to compare in either case.
    EXPECT_FALSE(EMFileHolds(Path("missing.json").c_str(), "", 0));
    EXPECT_FALSE(EMFileHolds(root.c_str(), "", 0));
}

TEST_F(EMStoreSettings, LanguagePersists) {
    // No Save follows before the restart, so SetLanguage has to store the choice itself.
    ASSERT_TRUE(EMStore::SetLanguage("en"));
    EXPECT_EQ(ZI18n::EffectiveLang(), ZI18n::kEnglish);
    // An empty or null language is refused and must leave English in place, which the reload below
    // confirms.
    EXPECT_FALSE(EMStore::SetLanguage(""));
    EXPECT_FALSE(EMStore::SetLanguage(nullptr));
    Restart();
    ZString lang;
    EMStore::GetLanguage(lang);
    EXPECT_EQ(Str(lang), "en");
    // The Chinese text is the lookup key, so an English result shows that the restart applied the
    // stored language as well as reading it.
    EXPECT_STREQ(ZI18n::Translate("收件箱"), "Inbox");
    // Checks the way back and leaves ZI18n in Chinese at the end.
    ASSERT_TRUE(EMStore::SetLanguage("zh"));
    EXPECT_EQ(ZI18n::EffectiveLang(), ZI18n::kChinese);
}

} // namespace
