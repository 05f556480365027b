// Message queries over the mail fixture: one table of queries with the ids,
// totals, paging and thread counts they must give, the edge cases as
// rows; then what only a table cannot show (the clock, message files).
#include "EMMailFixture.h"

#include "ZTime.h"

#include <climits>

#include <functional>
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

class EMStoreQuery : public StoreTest {
protected:
    // The base sets the store up first, since the fixture's rows go into it. The time is read once
    // and handed to the fixture.
    void SetUp() override {
        StoreTest::SetUp();
        now = ZTime::NowUnix();
        AddMailFixture(now);
    }
    int64_t now = 0;
};

using IdList = std::vector<std::string>;

struct QueryRow {
    const char* name;
    // Changes a query that already asks for INBOX, so a row that sets no folder is a question
    // about the inbox.
    std::function<void(EMMessageQuery&)> set;
    // The order counts as well as the ids.
    IdList ids;
    // Messages that match, before paging and before grouping: the row "limit 2 of 7" lists two ids
    // with a total of 7, and the thread rows list four items, also with 7.
    int total;
    // Whether items follow this page. Thread rows page by thread: of 4 threads, offset 0 with
    // limit 2 leaves more, offset 2 with limit 2 does not, though the total is 7 both times.
    bool hasMore;
    // A thread's count looks beyond the folder asked for: in the inbox row 2 + 3 + 2 + 1 = 8, one
    // more than the 7 messages matched there.
    std::vector<int> threadCounts; // empty: 1 for every item
};

// The lambda keeps the pointer, not a copy of the text, so pass a literal or something that lives
// as long as the table.
std::function<void(EMMessageQuery&)> Folder(const char* folder) {
    return [folder](EMMessageQuery& q) { q.folderId = Z(folder); };
}

// m04 is pinned and leads in every date, size and priority order: oldest first gives m04 and then
// the other six reversed. Must stay above the table, which copies it while the globals of this
// file are set up in order.
const IdList kInbox = {"m04", "m01", "m02", "m03", "m09", "m10", "m12"};

// clang-format off
const QueryRow kQueryRows[] = {
    {"inbox, pinned first then newest", Folder("INBOX"), kInbox, 7, false, {}},
    {"empty folder is the inbox", Folder(""), kInbox, 7, false, {}},
    {"unified inbox", Folder("UNIFIED_INBOX"), kInbox, 7, false, {}},
    {"one account", [](EMMessageQuery& q) { q.folderId = Z("INBOX"); q.accountId = Z("acc-2"); },
     {"m03"}, 1, false, {}},
    {"ALL and * are every account", [](EMMessageQuery& q) { q.accountId = Z("*"); }, kInbox, 7, false, {}},
    {"unread leaves out spam and trash", Folder("UNREAD"), {"m01", "m03", "m09", "m10", "m11"}, 5, false, {}},
    {"starred keeps spam, not trash", Folder("STARRED"), {"m03", "m05"}, 2, false, {}},
    {"todo keeps completed ones", Folder("TODO"), {"m04", "m07"}, 2, false, {}},
    {"with attachments", Folder("WITH_ATTACH"), {"m03", "m11"}, 2, false, {}},
    {"VIP senders, whole address any case", Folder("VIP"), {"m04", "m12"}, 2, false, {}},
    {"all mail", Folder("ALL_MAIL"),
     {"m04", "m01", "m02", "m03", "m05", "m08", "m09", "m10", "m11", "m12", "m07", "m06"}, 12, false, {}},
    {"a real folder", Folder("fld-2001"), {"m11"}, 1, false, {}},
    {"an unknown folder", Folder("NOPE"), {}, 0, false, {}},
    {"contact: from, to, cc, trash too; never a longer address",
     [](EMMessageQuery& q) { q.contactEmail = Z(" Bob@X.test "); q.folderId = Z("STARRED"); },
     {"m02", "m03", "m08", "m07", "m06"}, 5, false, {}},
    {"tag, whatever the folder", [](EMMessageQuery& q) { q.tagId = Z("tag-a"); }, {"m01", "m03", "m11"}, 3, false, {}},
    {"tag must be a whole entry", [](EMMessageQuery& q) { q.tagId = Z("tag"); }, {}, 0, false, {}},
    {"unread only", [](EMMessageQuery& q) { q.unreadOnly = true; }, {"m01", "m03", "m09", "m10"}, 4, false, {}},
    {"starred only", [](EMMessageQuery& q) { q.starredOnly = true; }, {"m03"}, 1, false, {}},
    {"attachments only", [](EMMessageQuery& q) { q.hasAttachmentOnly = true; }, {"m03"}, 1, false, {}},
    {"todo only", [](EMMessageQuery& q) { q.todoOnly = true; }, {"m04"}, 1, false, {}},
    {"subject keyword", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("BUDGET"); q.searchScope = Z("SUBJECT"); },
     {"m04", "m07", "m06"}, 3, false, {}},
    {"all fields: body and note too", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("budget"); q.searchScope = Z("ALL"); },
     {"m04", "m08", "m09", "m07", "m06"}, 5, false, {}},
    {"an unknown scope is all fields", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("budget"); q.searchScope = Z("xyz"); },
     {"m04", "m08", "m09", "m07", "m06"}, 5, false, {}},
    {"body scope: text and note", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("budget"); q.searchScope = Z("BODY"); },
     {"m08", "m09"}, 2, false, {}},
    {"from scope: name or address", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("bob"); q.searchScope = Z("FROM"); },
     {"m02", "m06"}, 2, false, {}},
    {"attachment names", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("REPORT"); q.searchScope = Z("ATTACHMENT"); },
     {"m11"}, 1, false, {}},
    {"regex, ignoring case", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("regex:^re"); q.searchScope = Z("SUBJECT"); },
     {"m02", "m03", "m11"}, 3, false, {}},
    {"a bare regex: is plain text", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("regex:"); },
     {}, 0, false, {}},
    {"a pattern that does not compile matches nothing", [](EMMessageQuery& q) { q.folderId = Z("ALL_MAIL"); q.searchKeyword = Z("regex:(re"); },
     {}, 0, false, {}},
    {"oldest first", [](EMMessageQuery& q) { q.sortBy = Z("DATE_ASC"); },
     {"m04", "m12", "m10", "m09", "m03", "m02", "m01"}, 7, false, {}},
    {"largest first, equal sizes in table order", [](EMMessageQuery& q) { q.sortBy = Z("SIZE_DESC"); },
     {"m04", "m02", "m03", "m01", "m12", "m09", "m10"}, 7, false, {}},
    {"highest priority first", [](EMMessageQuery& q) { q.sortBy = Z("PRIORITY_ASC"); },
     {"m04", "m03", "m01", "m02", "m09", "m10", "m12"}, 7, false, {}},
    {"an unknown order is newest first", [](EMMessageQuery& q) { q.sortBy = Z("XYZ"); }, kInbox, 7, false, {}},
    {"limit 2 of 7", [](EMMessageQuery& q) { q.limit = 2; }, {"m04", "m01"}, 7, true, {}},
    {"limit 7 of 7", [](EMMessageQuery& q) { q.limit = 7; }, kInbox, 7, false, {}},
    {"last page", [](EMMessageQuery& q) { q.offset = 6; q.limit = 5; }, {"m12"}, 7, false, {}},
    {"offset past the end", [](EMMessageQuery& q) { q.offset = 10; q.limit = 2; }, {}, 7, false, {}},
    {"negative paging counts as 0", [](EMMessageQuery& q) { q.offset = -3; q.limit = -1; }, kInbox, 7, false, {}},
    {"threads: by id, by subject, all subjectless together",
     [](EMMessageQuery& q) { q.groupByThread = true; },
     {"m04", "m01", "m09", "m12"}, 7, false, {2, 3, 2, 1}},
    {"threads, first page", [](EMMessageQuery& q) { q.groupByThread = true; q.limit = 2; },
     {"m04", "m01"}, 7, true, {2, 3}},
    {"threads, second page", [](EMMessageQuery& q) { q.groupByThread = true; q.offset = 2; q.limit = 2; },
     {"m09", "m12"}, 7, false, {2, 1}},
    {"threads past the end", [](EMMessageQuery& q) { q.groupByThread = true; q.offset = 4; q.limit = 2; },
     {}, 7, false, {}},
    {"threads oldest first pick the oldest", [](EMMessageQuery& q) { q.groupByThread = true; q.sortBy = Z("DATE_ASC"); },
     {"m04", "m12", "m10", "m03"}, 7, false, {2, 1, 2, 3}},
    {"thread counts leave out trash and spam",
     [](EMMessageQuery& q) { q.groupByThread = true; q.folderId = Z("TRASH"); },
     {"m06"}, 1, false, {1}},
};
// clang-format on

TEST_F(EMStoreQuery, TableOfQueries) {
    for (const QueryRow& row : kQueryRows) {
        EMMessageQuery q;
        // Set before the row's own change, so that the row with an empty folder really clears it
        // and the others can build on the inbox.
        q.folderId = Z("INBOX");
        row.set(q);
        nlohmann::json answer = Query(q);
        const IdList& expect = row.ids;
        EXPECT_EQ(Ids(answer), expect) << row.name;
        EXPECT_EQ(answer["totalMatched"], row.total) << row.name;
        EXPECT_EQ(answer["hasMore"], row.hasMore) << row.name;
        EXPECT_EQ(answer["groupByThread"], q.groupByThread) << row.name;
        // The answer reports the paging as used, not as asked: offset -3 and limit -1 come back as
        // 0 and 0. The row for these lists all 7, so a limit of 0 is no limit.
        EXPECT_EQ(answer["offset"], q.offset > 0 ? q.offset : 0) << row.name;
        EXPECT_EQ(answer["limit"], q.limit > 0 ? q.limit : 0) << row.name;
        std::vector<int> counts = row.threadCounts;
        // Sized by the ids expected, so a row that expects no items also expects no counts.
        if (counts.empty()) counts.assign(expect.size(), 1);
        EXPECT_EQ(ThreadCounts(answer), counts) << row.name;
    }
}

using EMStoreQueryFiles = StoreTest;

// "Today" is the last 86400 seconds and anything dated later. The clock is
// read once per query: a run that straddles a second is tried again.
TEST_F(EMStoreQueryFiles, TodayIsTheLastDayAndTheFuture) {
    AddAccount("acc-1", "a@x.test");
    EMMessageQuery q;
    q.folderId = Z("TODAY");
    q.sortBy = Z("DATE_ASC");
    for (int attempt = 0; attempt < 5; attempt++) {
        // Drops the rows of the attempt before, which would otherwise be listed twice; the account
        // stays.
        S().messages.Clear(false);
        int64_t now = ZTime::NowUnix();
        AddMessage("future", "acc-1").dateSec = now + 3600;
        // The edge itself: 86400 seconds back still counts as today, and the next row, one second
        // older, does not.
        AddMessage("day-old", "acc-1").dateSec = now - 86400;
        AddMessage("older", "acc-1").dateSec = now - 86401;
        // Dated now, so it is the folder alone that keeps it out; the spam row with the same date
        // is listed.
        AddMessage("trashed", "acc-1", "TRASH").dateSec = now;
        AddMessage("spam", "acc-1", "SPAM").dateSec = now;
        // The earliest date there is. Working out now - dateSec would overflow for it, and it must
        // simply count as old.
        AddMessage("ancient", "acc-1").dateSec = INT64_MIN;
        nlohmann::json answer = Query(q);
        // If the second changed, the query may have used now + 1, which puts "day-old" 86401
        // seconds back and out of the list. Such an answer proves nothing either way, so it is
        // dropped before the check.
        if (ZTime::NowUnix() != now) continue;
        EXPECT_EQ(Ids(answer), (IdList{"day-old", "spam", "future"}));
        return;
    }
    // Reached when five attempts in a row were dropped: the test then fails instead of passing
    // with nothing checked.
    FAIL() << "the clock never stood still for a query";
}

// Searching bodies reads the message files but keeps none of them; a
// message without a file is searched with what the index holds.
TEST_F(EMStoreQueryFiles, BodySearchReadsFilesWithoutKeepingThem) {
    AddAccount("acc-1", "a@x.test");
    for (int i = 0; i < 3; i++) {
        EMMessage& m = AddMessage("msg-" + std::to_string(2001 + i), "acc-1");
        m.subject = Z("Subject " + std::to_string(i));
        // The word sits in the body of msg-2002 and in an attachment name of msg-2003, and in no
        // subject, so each scope has its own answer. The capital in the body also makes the search
        // ignore case.
        m.textBody = Z(i == 1 ? "the Zebra crossing" : "nothing here");
        m.attachmentCount = 1;
        m.attachments[0].fileName = Z(i == 2 ? "zebra.pdf" : "plain.txt");
        m.attachments[0].mimeType = Z("application/pdf");
        // Some content, so that finding it empty after the searches means something.
        m.attachments[0].dataBase64 = Z("QUJD");
        // Writes this message's file, which has to happen before the restart: after it the file is
        // the one place the body can come from.
        ASSERT_TRUE(EMStore::WriteMessageEml(m));
    }
    // No file is written for this one, so the store has the index entry alone.
    AddMessage("msg-2004", "acc-1").subject = Z("no file");
    ASSERT_TRUE(EMStore::Save());
    // Drops what is in memory, so the searches below start from the index and the files.
    Restart();
    struct Case {
        const char* scope;
        IdList ids;
    };
    // An attachment name is no part of BODY and a body is no part of ATTACHMENT; ALL finds both.
    const Case cases[] = {{"BODY", {"msg-2002"}},
                          {"ATTACHMENT", {"msg-2003"}},
                          {"ALL", {"msg-2002", "msg-2003"}},
                          {"SUBJECT", {}}};
    for (const Case& c : cases) {
        EMMessageQuery q;
        q.searchKeyword = Z("zebra");
        q.searchScope = Z(c.scope);
        q.sortBy = Z("DATE_ASC");
        EXPECT_EQ(Ids(Query(q)), c.ids) << c.scope;
        // The three messages with files, looked at after each search, so a scope that kept a body
        // is named in the failure. The fourth is checked apart, below.
        for (int32_t i = 0; i < 3; i++) {
            const EMMessage& m = S().messages.items[i];
            EXPECT_FALSE(m.bodyLoaded) << c.scope << " kept the body of " << Str(m.id);
            EXPECT_TRUE(m.textBody.IsEmpty());
            EXPECT_TRUE(m.attachments[0].dataBase64.IsEmpty());
        }
    }
    // msg-2004. With no file to read it ends up marked loaded and unavailable at once, unlike the
    // three above, which stay unloaded.
    const EMMessage& missing = S().messages.items[3];
    EXPECT_TRUE(missing.bodyLoaded && missing.bodyUnavailable);
    // A later look at one message still finds its body in the file.
    EMMessage found;
    // The full body goes into the caller's own message.
    ASSERT_TRUE(EMStore::FindMessage("msg-2002", &found));
    EXPECT_EQ(Str(found.textBody), "the Zebra crossing");
}

} // namespace
