/*
 * Fills the store's account, contact and message tables straight from a constant table, then
 * offers small readers for what queries answer. AddMailFixture copies the rows in order; after
 * that a test calls Query, which parses the store's JSON text, and passes the result to Ids or
 * ThreadCounts to compare plain vectors. PythonReads stands apart: it sends a JSON text through
 * python as a second parser, so the store's output is not judged by nlohmann alone.
 */
#include "EMMailFixture.h"

#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace emstoretest {

namespace {

// Every text but attachment must be non-null; an empty string stands for a field that is not set.
// Tags are joined with '|', so "tag-a|tag-b" gives m03 two tags.
struct MessageRow {
    const char* id;
    const char* account;
    const char* folder;
    const char* subject;
    const char* fromName;
    const char* fromAddr;
    const char* toList;
    const char* ccList;
    int hoursAgo;
    uint64_t size;
    int32_t priority;
    bool read, starred, pinned, todo, todoDone;
    const char* tags;
    const char* threadId;
    const char* textBody;
    const char* stickyNote;
    const char* attachment; // one attachment's file name, or null
};

// clang-format off
const MessageRow kRows[] = {
    {"m01", "acc-1", "INBOX", "Hello", "Alice", "alice@a.test", "me@x.test", "", 1, 100, 3,
     false, false, false, false, false, "tag-a", "", "", "", nullptr},
    {"m02", "acc-1", "INBOX", "Re: Hello", "Bob", "bob@x.test", "me@x.test", "", 2, 300, 3,
     true, false, false, false, false, "", "", "", "", nullptr},
    {"m03", "acc-2", "INBOX", "RE: Hello", "Carol", "carol@c.test", "Bob <BOB@x.test>", "", 3, 200, 1,
     false, true, false, false, false, "tag-a|tag-b", "", "", "", "hello.png"},
    {"m04", "acc-1", "INBOX", "Budget 2026", "VIP Person", "vip@corp.test", "", "bob@x.test.evil.net",
     30, 50, 5, true, false, true, true, false, "", "t-budget", "", "", nullptr},
    {"m05", "acc-1", "SPAM", "Win money", "Spammer", "spam@bad.test", "", "", 4, 10, 3,
     false, true, false, false, false, "", "", "", "", nullptr},
    {"m06", "acc-1", "TRASH", "Old budget", "Bob", "bob@x.test", "", "", 50, 20, 3,
     false, true, false, true, false, "", "t-budget", "", "", "old.xls"},
    {"m07", "acc-2", "ARCHIVE", "Fwd: Budget 2026", "Dave", "dave@d.test", "", "bob@x.test", 40, 70, 3,
     true, false, false, true, true, "tag-b", "", "", "", nullptr},
    {"m08", "acc-2", "SENT", "Notes", "Me", "me@y.test", "bob@x.test", "", 5, 400, 3,
     true, false, false, false, false, "", "", "see the budget numbers", "", nullptr},
    {"m09", "acc-1", "INBOX", "", "Eve", "eve@e.test", "", "", 6, 5, 3,
     false, false, false, false, false, "", "", "", "Call about BUDGET", nullptr},
    {"m10", "acc-1", "INBOX", "  ", "Eve", "eve@e.test", "", "", 7, 5, 3,
     false, false, false, false, false, "", "", "", "", nullptr},
    {"m11", "acc-2", "fld-2001", "Report", "Frank", "frank@f.test", "", "", 8, 90, 2,
     false, false, false, false, false, "tag-a", "", "", "", "report-q3.pdf"},
    {"m12", "acc-1", "INBOX", "Weekly report", "VIP", "VIP@Corp.test", "", "", 9, 60, 3,
     true, false, false, false, false, "", "", "", "", nullptr},
};
// clang-format on

void AddContact(const char* id, const char* email, bool vip) {
    // isWhitelisted is the opposite of vip, so ct-2001 is VIP only and ct-2002 whitelisted only. A
    // failed ASSERT returns from this function alone; AddMailFixture carries on.
    EMContact* c = EMStore::AppendContact();
    ASSERT_NE(c, nullptr);
    c->id = ZString::FromCString(id);
    c->email = ZString::FromCString(email);
    c->isVip = vip;
    c->isWhitelisted = !vip;
}

} // namespace

// Has to return void because it uses ASSERT macros. It calls neither RecountFolders nor Save
// itself.
void AddMailFixture(int64_t now) {
    const char* const kAccounts[][2] = {{"acc-1", "a@x.test"}, {"acc-2", "b@y.test"}};
    for (const auto& a : kAccounts) {
        EMAccount* account = EMStore::AppendAccount();
        ASSERT_NE(account, nullptr);
        account->id = ZString::FromCString(a[0]);
        account->email = ZString::FromCString(a[1]);
    }
    AddContact("ct-2001", "vip@corp.test", true);
    AddContact("ct-2002", "bob@x.test", false);
    for (const MessageRow& r : kRows) {
        EMMessage* m = EMStore::AppendMessage();
        ASSERT_NE(m, nullptr);
        m->id = Z(r.id);
        m->accountId = Z(r.account);
        m->folderId = Z(r.folder);
        m->subject = Z(r.subject);
        m->fromName = Z(r.fromName);
        m->fromAddr = Z(r.fromAddr);
        m->toList = Z(r.toList);
        m->ccList = Z(r.ccList);
        // Widened before the multiplication, to match now. m04 at 30 hours lands on now - 108000.
        // No two rows share an hoursAgo, so ordering by date has no ties; keep it so when adding
        // rows.
        m->dateSec = now - int64_t(r.hoursAgo) * 3600;
        m->sizeBytes = r.size;
        m->priority = r.priority;
        m->isRead = r.read;
        m->isStarred = r.starred;
        m->isPinned = r.pinned;
        m->isTodo = r.todo;
        m->todoCompleted = r.todoDone;
        m->tags = Z(r.tags);
        m->threadId = Z(r.threadId);
        m->textBody = Z(r.textBody);
        m->stickyNote = Z(r.stickyNote);
        // Only the count and the file name are set; a null leaves the record's attachment fields
        // as AppendMessage gave them.
        if (r.attachment) {
            m->attachmentCount = 1;
            m->attachments[0].fileName = Z(r.attachment);
        }
    }
}

// parse throws on malformed text, so a broken answer fails the calling test instead of coming back
// empty.
nlohmann::json Query(const EMMessageQuery& q) {
    ZString out;
    EMStore::QueryMessagesJson(out, q);
    return nlohmann::json::parse(Str(out));
}

// The answer must hold "items": operator[] on a const json does not add a missing key. Items keep
// the answer's order, so entry i here and entry i of ThreadCounts belong to the same message.
std::vector<std::string> Ids(const nlohmann::json& answer) {
    std::vector<std::string> ids;
    for (const auto& item : answer["items"])
        ids.push_back(item["id"]);
    return ids;
}

std::vector<int> ThreadCounts(const nlohmann::json& answer) {
    std::vector<int> counts;
    for (const auto& item : answer["items"])
        counts.push_back(item["threadCount"]);
    return counts;
}

// The hook turns objects at every depth into pair lists, so a repeated key stays visible:
// {"a":1,"a":2} gives [["a",1],["a",2]], where a dict would keep the last. An empty object and an
// empty array both come back as [].
nlohmann::json PythonReads(const std::string& text) {
    int code = -1;
    std::string out = ztest::RunPython(
        "import json, sys\n"
        "def pairs(p):\n"
        "    return [[k, v] for k, v in p]\n"
        "print(json.dumps(json.loads(sys.stdin.read(), object_pairs_hook=pairs)))\n",
        text, &code);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the next line then
    // returns a null json.
    EXPECT_EQ(code, 0) << out;
    if (code != 0) return nullptr;
    return nlohmann::json::parse(out);
}

} // namespace emstoretest
