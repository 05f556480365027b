// Batch actions, the sticky note and the todo state over a three-message
// store; targets the page names are checked before anything changes.
#include "EMStoreFixture.h"

#include <functional>
#include <sys/stat.h>

namespace {

using namespace emstoretest;

// Each test starts from three saved messages, one each in INBOX, ARCHIVE and SENT, at table
// positions 0 to 2.
class EMStoreActions : public StoreTest {
protected:
    // The base SetUp comes first, as the calls after it need the store. The message files and the
    // index are written here so that tests can restart the store or look at its files.
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "a@x.test");
        // Each reference is finished with before the next AddMessage, so nothing depends on
        // whether an append moves the table.
        EMMessage& a = AddMessage("msg-2001", "acc-1", "INBOX");
        a.tags = Z("a|b|c");
        a.textBody = Z("one");
        EMMessage& b = AddMessage("msg-2002", "acc-1", "ARCHIVE");
        b.tags = Z("a||b");
        b.textBody = Z("two");
        AddMessage("msg-2003", "acc-1", "SENT").textBody = Z("three");
        for (int32_t i = 0; i < 3; i++)
            ASSERT_TRUE(EMStore::WriteMessageEml(S().messages.items[i]));
        ASSERT_TRUE(EMStore::Save());
    }

    // Goes by position, not by id: M(0) is msg-2001 until a deletion compacts the table, after
    // which it is whichever record moved up.
    const EMMessage& M(int32_t i) { return S().messages.items[i]; }

    // Passes the vector's pointer and length on unchanged, so null entries and an empty list reach
    // the store as they are.
    bool Batch(std::vector<const char*> ids, const char* action, const char* argument,
               int32_t* affected, ZString* error = nullptr) {
        return EMStore::BatchUpdateMessages(ids.data(), int32_t(ids.size()), action, argument,
                                            affected, error);
    }
};

// The cases run one after another on the same store, and each is checked right after its action
// because later ones change the same fields: the folder goes from fld-2004 to TRASH and ends as
// SPAM.
TEST_F(EMStoreActions, EachActionOnTheNamedMessages) {
    struct Case {
        const char* action;
        const char* argument;
        std::function<bool(const EMMessage&)> changed; // true for msg-2001 and msg-2003 after
    };
    const Case cases[] = {
        {"MARK_READ", nullptr, [](const EMMessage& m) { return m.isRead; }},
        {"STAR", nullptr, [](const EMMessage& m) { return m.isStarred; }},
        {"PIN", nullptr, [](const EMMessage& m) { return m.isPinned; }},
        {"MOVE_FOLDER", "fld-2004",
         [](const EMMessage& m) { return Str(m.folderId) == "fld-2004"; }},
        {"MOVE_FOLDER", "TRASH", [](const EMMessage& m) { return Str(m.folderId) == "TRASH"; }},
        {"ADD_TAG", "tag-vip",
         [](const EMMessage& m) { return EMStore::TagListContains(m.tags.CStr(), "tag-vip"); }},
        {"DELETE_TRASH", nullptr, [](const EMMessage& m) { return Str(m.folderId) == "TRASH"; }},
        {"MARK_SPAM", nullptr,
         [](const EMMessage& m) { return Str(m.folderId) == "SPAM" && m.spamScore == 95; }},
    };
    // MOVE_FOLDER accepts only a folder the store knows, so the record must exist before the cases
    // run.
    EMFolder* folder = EMStore::AppendFolder();
    folder->id = Z("fld-2004");
    folder->role = Z("custom");
    for (const Case& c : cases) {
        // Starts at -1 to show that the call writes it. The unknown msg-9999 is passed over: three
        // ids are named, two messages are affected, and the batch still succeeds.
        int32_t affected = -1;
        ZString error;
        EXPECT_TRUE(
            Batch({"msg-2001", "msg-9999", "msg-2003"}, c.action, c.argument, &affected, &error))
            << c.action << ": " << Str(error);
        EXPECT_EQ(affected, 2) << c.action;
        EXPECT_TRUE(c.changed(M(0))) << c.action;
        // msg-2002 was not named, so the condition must stay false for it.
        EXPECT_FALSE(c.changed(M(1))) << c.action;
        EXPECT_TRUE(c.changed(M(2))) << c.action;
    }
    // The opposite actions undo them.
    int32_t affected = 0;
    for (const char* undo : {"MARK_UNREAD", "UNSTAR", "UNPIN"})
        EXPECT_TRUE(Batch({"msg-2001"}, undo, nullptr, &affected)) << undo;
    EXPECT_FALSE(M(0).isRead || M(0).isStarred || M(0).isPinned);
    // Puts the message into INBOX and clears the score of 95 that MARK_SPAM gave it.
    EXPECT_TRUE(Batch({"msg-2001"}, "MARK_NOT_SPAM", nullptr, &affected));
    EXPECT_EQ(Str(M(0).folderId), "INBOX");
    EXPECT_EQ(M(0).spamScore, 0);
    Restart(); // every change was saved
    // msg-2003 was left out of the undoing, so it still shows the last folder change. Its tag was
    // added to an empty list, hence no leading '|'.
    EXPECT_EQ(Str(M(2).folderId), "SPAM");
    EXPECT_EQ(Str(M(2).tags), "tag-vip");
}

// A removal rebuilds the whole list, so "a||b" without "b" becomes "a". The empty entry goes even
// when the tag is not there: removing "x" from "a||b" gives "a|b".
TEST_F(EMStoreActions, TagRemovalDropsEmptyEntries) {
    int32_t affected = 0;
    EXPECT_TRUE(Batch({"msg-2001", "msg-2002"}, "REMOVE_TAG", "b", &affected));
    EXPECT_EQ(Str(M(0).tags), "a|c");
    EXPECT_EQ(Str(M(1).tags), "a");
    EXPECT_TRUE(Batch({"msg-2001"}, "REMOVE_TAG", "", &affected)); // no tag: no change
    EXPECT_EQ(Str(M(0).tags), "a|c");
    // Set directly, because the first removal left just "a" and the empty entry is needed again.
    S().messages.items[1].tags = Z("a||b");
    EXPECT_TRUE(Batch({"msg-2002"}, "REMOVE_TAG", "x", &affected));
    EXPECT_EQ(Str(M(1).tags), "a|b");
    EXPECT_TRUE(Batch({"msg-2002"}, "ADD_TAG", "tag-urgent", &affected));
    // Adding a tag the message already has succeeds and leaves the list alone.
    EXPECT_TRUE(Batch({"msg-2002"}, "ADD_TAG", "tag-urgent", &affected));
    EXPECT_EQ(Str(M(1).tags), "a|b|tag-urgent");
}

// False means that no named message was found or that the call had no ids or no action. An unknown
// action is different: it returns true and counts the message, yet leaves it as it was.
TEST_F(EMStoreActions, UnknownIdsAndActions) {
    int32_t affected = -1;
    EXPECT_FALSE(Batch({"msg-9999", "", nullptr}, "MARK_READ", nullptr, &affected));
    EXPECT_EQ(affected, 0);
    EXPECT_TRUE(Batch({"msg-2002"}, "EXPLODE", "x", &affected));
    EXPECT_EQ(affected, 1);
    EXPECT_FALSE(M(1).isRead);
    EXPECT_FALSE(Batch({}, "MARK_READ", nullptr, &affected));
    EXPECT_FALSE(Batch({"msg-2001"}, "", nullptr, &affected));
    // A null list is refused even with a count of 3.
    EXPECT_FALSE(EMStore::BatchUpdateMessages(nullptr, 3, "MARK_READ", nullptr, &affected));
    EXPECT_FALSE(Batch({"msg-2001"}, nullptr, nullptr, nullptr));
}

// A target the page names that is not a place for mail, or a tag that does
// not exist, fails the whole batch before anything changes.
TEST_F(EMStoreActions, BadTargetsChangeNothing) {
    // Taken before the batches, to be compared with the file's inode at the end.
    struct stat before {};
    ASSERT_EQ(stat(Path("mail_index.jsonl").c_str(), &before), 0);
    std::string index = Index(), settings = Settings();
    struct Case {
        const char* action;
        const char* argument;
        const char* error;
    };
    const Case cases[] = {{"MOVE_FOLDER", "NOPE", "Target folder not found"},
                          {"MOVE_FOLDER", "STARRED", "Target folder not found"},
                          {"MOVE_FOLDER", "TODO", "Target folder not found"},
                          {"MOVE_FOLDER", "UNREAD", "Target folder not found"},
                          {"MOVE_FOLDER", "", "Target folder not found"},
                          {"MOVE_FOLDER", nullptr, "Target folder not found"},
                          {"ADD_TAG", "tag-nope", "Tag not found"},
                          {"ADD_TAG", "", "Tag not found"}};
    for (const Case& c : cases) {
        int32_t affected = -1;
        ZString error;
        EXPECT_FALSE(Batch({"msg-2001", "msg-2002"}, c.action, c.argument, &affected, &error));
        EXPECT_EQ(affected, 0);
        EXPECT_EQ(Str(error), c.error) << c.action << " " << (c.argument ? c.argument : "null");
    }
    EXPECT_EQ(Str(M(0).folderId), "INBOX");
    EXPECT_EQ(Str(M(0).tags), "a|b|c");
    struct stat after {};
    ASSERT_EQ(stat(Path("mail_index.jsonl").c_str(), &after), 0);
    EXPECT_EQ(Index(), index);
    EXPECT_EQ(Settings(), settings);
    // Equal text does not rule out a rewrite. A save that puts a new file in the old one's place
    // would give another inode, so this shows that the file was not replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(EMStoreActions, PermanentDeletionRemovesRecordsAndFiles) {
    int32_t affected = 0;
    // The ids are not in table order, and one is unknown; neither may disturb the message that
    // stays.
    EXPECT_TRUE(Batch({"msg-2003", "msg-9999", "msg-2001", "msg-2001"}, "DELETE_PERMANENT", nullptr,
                      &affected));
    EXPECT_EQ(affected, 2); // the second msg-2001 finds no message left
    ASSERT_EQ(S().messages.count, 1);
    EXPECT_EQ(Str(M(0).id), "msg-2002");
    EXPECT_FALSE(Exists(Path("eml/msg-2001.eml")));
    EXPECT_TRUE(Exists(Path("eml/msg-2002.eml")));
    EXPECT_FALSE(Exists(Path("eml/msg-2003.eml")));
    Restart();
    ASSERT_EQ(S().messages.count, 1);
    EMMessage found;
    ASSERT_TRUE(EMStore::FindMessage("msg-2002", &found));
    EXPECT_EQ(Str(found.textBody), "two");
}

// Every id of a batch removes the next message that carries it; the rest
// keep their order through the one compaction.
TEST_F(EMStoreActions, LargeDeletionKeepsTheRestInOrder) {
    // Clears the three messages from SetUp, so that the 20000 below are the whole table.
    EMStore::ClearMessages(false);
    std::vector<std::string> names;
    for (int i = 0; i < 20000; i++) {
        // Numbers 7, 1007 and so on up to 19007 get the same id, which makes 20 messages called
        // "dup". All of them are odd, so they never fall among the even ones picked for deletion.
        std::string id = i % 1000 == 7 ? "dup" : "msg-" + std::to_string(5000 + i);
        AddMessage(id, "acc-1");
        if (i % 2 == 0 && id != "dup") names.push_back(id);
    }
    // Named twice, so two of the 20 go. With the 10000 even messages that makes 10002 deletions
    // and leaves 9998.
    names.push_back("dup");
    names.push_back("dup");
    std::vector<const char*> ids;
    // The pointers are taken only once names is complete; a later push_back could move the strings
    // and leave them dangling.
    for (const std::string& n : names)
        ids.push_back(n.c_str());
    int32_t affected = 0;
    EXPECT_TRUE(Batch(ids, "DELETE_PERMANENT", nullptr, &affected));
    EXPECT_EQ(affected, int32_t(names.size()));
    std::vector<std::string> left;
    for (int32_t i = 0; i < S().messages.count; i++)
        left.push_back(Str(M(i).id));
    std::vector<std::string> expect;
    int dups = 0;
    for (int i = 0; i < 20000; i++) {
        bool dup = i % 1000 == 7;
        // The first two in table order, 7 and 1007, are the ones removed. dups is raised only for
        // a "dup" row, since && stops at a false left side.
        if (dup && ++dups <= 2) continue;
        if (!dup && i % 2 == 0) continue;
        expect.push_back(dup ? "dup" : "msg-" + std::to_string(5000 + i));
    }
    EXPECT_EQ(left, expect);
}

// Small changes move the folder counters by the changed messages' shares;
// after every step of a mixed run (batches, todo edits, a message opened)
// they equal a full recount, whichever way the step took.
TEST_F(EMStoreActions, CountersEqualARecountAfterEveryChange) {
    const char* places[] = {"INBOX", "TRASH", "SPAM", "SENT", "fld-2004", "STARRED", "TODO"};
    for (int i = 0; i < 70; i++) {
        EMMessage& m = AddMessage("msg-" + std::to_string(3000 + i), "acc-1", places[i % 7]);
        m.isRead = i % 3 == 0;
        m.isStarred = i % 4 == 1;
        m.isTodo = i % 5 == 2;
    }
    for (const char* id : {"fld-2004", "fld-2004"}) { // two records, one id: both count
        EMFolder* folder = EMStore::AppendFolder();
        folder->id = Z(id);
        folder->role = Z("custom");
    }
    // The messages and folders above were added directly, so the counters need this full recount
    // as a starting point.
    EMStore::RecountFolders();
    // Copies the total and unread count of each folder in table order, so two snapshots can be
    // compared with ==.
    auto counters = [this] {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < S().folders.count; i++)
            out.emplace_back(S().folders.items[i].totalCount, S().folders.items[i].unreadCount);
        return out;
    };
    std::vector<std::string> names; // deletions free the records' own texts
    for (int32_t i = 0; i < S().messages.count; i++)
        names.push_back(Str(M(i).id));
    // Points into names, which therefore has to stay unchanged until the last step has run.
    std::vector<const char*> all;
    for (const std::string& n : names)
        all.push_back(n.c_str());
    // Returns a step to run later, holding its own copy of the id pointers. The result of Batch is
    // dropped on purpose, as only the counters are compared.
    auto batch = [this](std::vector<const char*> ids, const char* action, const char* argument) {
        return [=, this] { Batch(ids, action, argument, nullptr); };
    };
    // A due time of 0 and a null note leave those two fields alone, so the step is about the
    // flags.
    auto todo = [](const char* id, bool isTodo, bool done) {
        return [=] { EMStore::UpdateMessageTodo(id, isTodo, done, 0, nullptr); };
    };
    auto open = [](const char* id) {
        return [=] {
            ZString out;
            EMStore::GetMessageDetailJson(out, id, true, true);
        };
    };
    // The steps build on each other, so their order matters. msg-3001 is read after "read two";
    // "one id twice" then names it twice, and its share of the unread count must move only once.
    // msg-3025 is still unread when it is opened, as 25 % 3 is 1.
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"unread", batch({"msg-3000"}, "MARK_UNREAD", nullptr)},
        {"read two", batch({"msg-3001", "msg-3004"}, "MARK_READ", nullptr)},
        {"one id twice", batch({"msg-3001", "msg-3001"}, "MARK_UNREAD", nullptr)},
        {"star", batch({"msg-3002", "msg-3005"}, "STAR", nullptr)},
        {"unstar", batch({"msg-3005"}, "UNSTAR", nullptr)},
        {"move", batch({"msg-3003", "msg-3009"}, "MOVE_FOLDER", "fld-2004")},
        {"move to trash", batch({"msg-3004"}, "MOVE_FOLDER", "TRASH")},
        {"trash", batch({"msg-3006", "msg-3007"}, "DELETE_TRASH", nullptr)},
        {"spam", batch({"msg-3008", "msg-3009", "msg-3012"}, "MARK_SPAM", nullptr)},
        {"not spam", batch({"msg-3008"}, "MARK_NOT_SPAM", nullptr)},
        {"tag", batch({"msg-3013"}, "ADD_TAG", "tag-vip")},
        {"pin", batch({"msg-3014", "msg-9999"}, "PIN", nullptr)},
        {"unknown action", batch({"msg-3015"}, "EXPLODE", nullptr)},
        {"delete", batch({"msg-3016", "msg-3017"}, "DELETE_PERMANENT", nullptr)},
        {"unread again", batch({"msg-3018"}, "MARK_UNREAD", nullptr)},
        {"todo", todo("msg-3023", true, false)},
        {"todo done", todo("msg-3023", true, true)},
        {"todo in trash", todo("msg-3029", true, false)},
        {"not todo", todo("msg-3002", false, false)},
        {"open unread", open("msg-3025")},
        {"open in spam", open("msg-3002")},
        {"every message", batch(all, "MARK_READ", nullptr)}, // a recount
        {"unread three", batch({"msg-3019", "msg-3020", "msg-3021"}, "MARK_UNREAD", nullptr)},
    };
    for (const auto& s : steps) {
        s.step();
        // The snapshot must come before the recount, which overwrites the counters. The recount
        // also gives the next step a correct start, so one wrong step does not make the later ones
        // fail.
        auto moved = counters();
        EMStore::RecountFolders();
        EXPECT_EQ(moved, counters()) << s.name;
    }
    // A message added past the store's operations: the next change recounts.
    AddMessage("msg-4000", "acc-1", "INBOX");
    EMStore::UpdateMessageTodo("msg-3022", true, false, 0, nullptr);
    auto moved = counters();
    EMStore::RecountFolders();
    EXPECT_EQ(moved, counters());
}

TEST_F(EMStoreActions, StickyNoteAndTodo) {
    EXPECT_TRUE(EMStore::UpdateMessageStickyNote("msg-2002", "call back"));
    EXPECT_EQ(Str(M(1).stickyNote), "call back");
    EXPECT_TRUE(EMStore::UpdateMessageStickyNote("msg-2002", nullptr));
    EXPECT_TRUE(M(1).stickyNote.IsEmpty());
    EXPECT_FALSE(EMStore::UpdateMessageStickyNote("msg-9999", "x"));
    EXPECT_FALSE(EMStore::UpdateMessageStickyNote("", "x"));
    EXPECT_FALSE(EMStore::UpdateMessageStickyNote(nullptr, "x"));

    auto todoCount = [this] {
        for (int32_t i = 0; i < S().folders.count; i++)
            if (Str(S().folders.items[i].id) == "TODO") return S().folders.items[i].totalCount;
        return -1;
    };
    EXPECT_TRUE(EMStore::UpdateMessageTodo("msg-2001", true, false, 1800000000, "draft reply"));
    EXPECT_EQ(todoCount(), 1);
    EXPECT_TRUE(EMStore::UpdateMessageTodo("msg-2001", true, true, 0, nullptr));
    EXPECT_EQ(M(0).todoDueSec, 1800000000); // 0 keeps the due time
    EXPECT_EQ(Str(M(0).todoNote), "draft reply");
    EXPECT_TRUE(M(0).todoCompleted);
    EXPECT_TRUE(EMStore::UpdateMessageTodo("msg-2001", false, false, -5, ""));
    EXPECT_EQ(M(0).todoDueSec, 1800000000);
    EXPECT_TRUE(M(0).todoNote.IsEmpty());
    EXPECT_EQ(todoCount(), 0);
    EXPECT_FALSE(EMStore::UpdateMessageTodo("msg-9999", true, false, 0, nullptr));
    Restart();
    EXPECT_FALSE(M(0).isTodo);
    // The due time outlives both the cleared flag and the restart.
    EXPECT_EQ(M(0).todoDueSec, 1800000000);
}

} // namespace
