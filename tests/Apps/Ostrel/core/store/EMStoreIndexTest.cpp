// The message index: lines other writers could have made, read as python's
// json reads them; our lines read back by python and jq; the tolerance
// rules; message files and bodies on demand.
#include "EMStoreFixture.h"

#include "EMMimeWriter.h"
#include "EMStoreIo.h"
#include "ZTestSupport.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;
using EMStoreIndex = StoreTest;

// Settings text that OpenWith puts beside a hand-made index. It stores acc-1 and acc-2 and nothing
// else, which is why acc-9 can stand for an account that is no longer stored in the tolerance
// cases.
const char kTwoAccounts[] =
    "{\"userAccountCount\":2,\"acc.0.id\":\"acc-1\",\"acc.0.email\":\"a@x.org\","
    "\"acc.1.id\":\"acc-2\",\"acc.1.email\":\"b@x.org\"}";

// The order in which a written line must hold its members, compared name by name with what python
// reads back. It has 37 entries, the same number jq must count in each line, so a new index member
// has to be added here, in AsJson and in the jq answers.
const char* const kMemberOrder[] = {"id",
                                    "accountId",
                                    "folderId",
                                    "uid",
                                    "imapUid",
                                    "remoteFolder",
                                    "messageId",
                                    "threadId",
                                    "fromName",
                                    "fromAddr",
                                    "toList",
                                    "ccList",
                                    "subject",
                                    "snippet",
                                    "dateSec",
                                    "sizeBytes",
                                    "priority",
                                    "isRead",
                                    "isStarred",
                                    "isPinned",
                                    "isDraft",
                                    "isTodo",
                                    "todoCompleted",
                                    "todoDueSec",
                                    "todoNote",
                                    "stickyNote",
                                    "tags",
                                    "spamScore",
                                    "spfStatus",
                                    "dkimStatus",
                                    "dmarcStatus",
                                    "attachmentCount",
                                    "hasCalendarInvite",
                                    "calendarEventId",
                                    "imapUidValidity",
                                    "requestReadReceipt",
                                    "readReceiptSent"};

// The record as the python side describes it.
nlohmann::json AsJson(const EMMessage& m) {
    // This json type sorts its keys, so comparing two of these objects checks names and values but
    // not the order of members; kMemberOrder covers that. Body fields such as textBody are left
    // out because they come from the message file and not from the index.
    nlohmann::json j;
    j["id"] = Str(m.id);
    j["accountId"] = Str(m.accountId);
    j["folderId"] = Str(m.folderId);
    j["uid"] = Str(m.uid);
    j["imapUid"] = m.imapUid;
    j["remoteFolder"] = Str(m.remoteFolder);
    j["messageId"] = Str(m.messageId);
    j["threadId"] = Str(m.threadId);
    j["fromName"] = Str(m.fromName);
    j["fromAddr"] = Str(m.fromAddr);
    j["toList"] = Str(m.toList);
    j["ccList"] = Str(m.ccList);
    j["subject"] = Str(m.subject);
    j["snippet"] = Str(m.snippet);
    j["dateSec"] = m.dateSec;
    j["sizeBytes"] = m.sizeBytes;
    j["priority"] = m.priority;
    j["isRead"] = m.isRead;
    j["isStarred"] = m.isStarred;
    j["isPinned"] = m.isPinned;
    j["isDraft"] = m.isDraft;
    j["isTodo"] = m.isTodo;
    j["todoCompleted"] = m.todoCompleted;
    j["todoDueSec"] = m.todoDueSec;
    j["todoNote"] = Str(m.todoNote);
    j["stickyNote"] = Str(m.stickyNote);
    j["tags"] = Str(m.tags);
    j["spamScore"] = m.spamScore;
    j["spfStatus"] = Str(m.spfStatus);
    j["dkimStatus"] = Str(m.dkimStatus);
    j["dmarcStatus"] = Str(m.dmarcStatus);
    j["attachmentCount"] = m.attachmentCount;
    j["hasCalendarInvite"] = m.hasCalendarInvite;
    j["calendarEventId"] = Str(m.calendarEventId);
    j["imapUidValidity"] = m.imapUidValidity;
    j["requestReadReceipt"] = m.requestReadReceipt;
    j["readReceiptSent"] = m.readReceiptSent;
    return j;
}

void ExpectTable(EMStoreBlock& s, const nlohmann::json& expect) {
    // A wrong count returns here, before the loop could index past the table. The return leaves
    // only this helper, so the calling test still runs its next steps.
    ASSERT_EQ(s.messages.count, int32_t(expect.size()));
    for (size_t i = 0; i < expect.size(); i++)
        ASSERT_EQ(AsJson(s.messages.items[i]), expect[i]) << "message " << i;
}

TEST_F(EMStoreIndex, ReadsWhatPythonReadsAndWritesWhatPythonReadsBack) {
    std::string script;
    // The script makes both the index text and the records expected from it, so the expectation
    // comes from python's own json reader and not from values typed in here.
    ASSERT_TRUE(ztest::ReadFile(
        ztest::SourceDir() + "/tests/Apps/Ostrel/core/store/data/index_lines.py", &script));
    int code = -1;
    nlohmann::json cases = nlohmann::json::parse(ztest::RunPython(script, "", &code));
    ASSERT_EQ(code, 0);
    OpenWith(kTwoAccounts, cases["index"]);
    ZString report;
    EMStore::GetOpenReport(report);
    EXPECT_TRUE(report.IsEmpty()) << Str(report);
    ExpectTable(S(), cases["expect"]);
    ExpectIndexCurrent(); // the start rewrote the file the way we write it

    // Our own lines: python reads the same values back, in the fixed order.
    std::string ours = Index();
    // The pairs hook keeps each object as a list of name and value pairs, because a dict would
    // hide a repeated member. The first element printed is the list of names in the first row, and
    // the rows follow as dicts. Splitting on the line feed matters too: splitlines would also
    // break at characters such as U+2028, which may stand unescaped inside a JSON string.
    std::string out = ztest::RunPython(
        "import json, sys\n"
        "rows = [json.loads(l, object_pairs_hook=lambda p: p) for l in "
        "sys.stdin.read().split('\\n') if l]\n"
        "print(json.dumps([[k for k, v in r] for r in rows[:1]] + [dict(r) for r in rows]))\n",
        ours, &code);
    ASSERT_EQ(code, 0);
    nlohmann::json back = nlohmann::json::parse(out);
    std::vector<std::string> order(std::begin(kMemberOrder), std::end(kMemberOrder));
    EXPECT_EQ(back[0].get<std::vector<std::string>>(), order);
    // With the list of names gone, element 0 is the first message again and the rest lines up with
    // the expected records.
    back.erase(back.begin());
    EXPECT_EQ(back, cases["expect"]);
    // The second load reads the lines the store wrote itself, so values must survive the store's
    // writer and reader together, not just python's.
    Restart();
    ExpectTable(S(), cases["expect"]);
}

TEST_F(EMStoreIndex, JqReadsEveryLine) {
    AddAccount("acc-1", "a@x.org");
    EMMessage& m = AddMessage("msg-2001", "acc-1");
    m.subject = Z("Quote \" LF \n CR \r tab \t back \\ ctl \x01 中文 😀");
    m.sizeBytes = 18446744073709551615ull;
    m.dateSec = -5;
    AddMessage("msg-2002", "acc-1").priority = 1;
    ASSERT_TRUE(EMStore::Save());
    int code = -1;
    std::string out =
        ztest::RunCommand("jq -c '[.subject, .sizeBytes, .dateSec, .priority, (keys_unsorted | "
                          "length)]'",
                          Index(), &code);
    ASSERT_EQ(code, 0);
    // jq shows the largest 64-bit size rounded, 18446744073709552000, as it computes with doubles.
    // The search below therefore looks for the exact digits in the file itself. The 3 in the first
    // row is the default priority, which this test never set there.
    EXPECT_EQ(out, "[\"Quote \\\" LF \\n CR \\r tab \\t back \\\\ ctl \\u0001 中文 😀\","
                   "18446744073709552000,-5,3,37]\n"
                   "[\"\",0,0,1,37]\n");
    EXPECT_NE(Index().find("\"sizeBytes\":18446744073709551615,"), std::string::npos);

    // The ends of the number ranges come back as they went.
    EMMessage& edges = AddMessage("msg-2003", "acc-1");
    // The smallest value is the hard one to read back: its digits without the sign,
    // 9223372036854775808, are one more than INT64_MAX, so a reader that built the positive number
    // first and negated it afterwards would overflow.
    edges.dateSec = INT64_MIN;
    edges.todoDueSec = INT64_MAX;
    edges.imapUid = UINT32_MAX;
    edges.imapUidValidity = UINT32_MAX;
    edges.spamScore = INT32_MIN;
    ASSERT_TRUE(EMStore::Save());
    EXPECT_NE(Index().find("\"dateSec\":-9223372036854775808,"), std::string::npos);
    Restart();
    ASSERT_EQ(S().messages.count, 3);
    const EMMessage& back = S().messages.items[2];
    EXPECT_EQ(back.dateSec, INT64_MIN);
    EXPECT_EQ(back.todoDueSec, INT64_MAX);
    EXPECT_EQ(back.imapUid, UINT32_MAX);
    EXPECT_EQ(back.imapUidValidity, UINT32_MAX);
    EXPECT_EQ(back.spamScore, INT32_MIN);
}

struct ToleranceCase {
    const char* name;
    const char* lines;
    const char* expectJson; // a JSON array of [id, member, value] checks; ids absent = dropped
    // Counts the messages in the table after the open and also the lines in the file the open
    // leaves, since a dropped record must vanish from both.
    int32_t kept;
};

TEST_F(EMStoreIndex, ToleranceTable) {
    // Numbers follow three different rules here. A fraction is cut toward zero (2.9 gives 2, -0.5
    // gives 0), and 4294967297, which is 2^32 + 1, keeps its low 32 bits and gives 1. A value such
    // as 1e300 for a date or -5 for a size leaves the default 0 in place. Attachment counts are
    // clamped instead, 40 to 16 and -3 to 0. Of the demo ids, msg-1001 is dropped while msg-10000
    // stays, so a shared beginning is not enough to match.
    const ToleranceCase cases[] = {
        {"CR LF and blank lines",
         "\r\n{\"id\":\"msg-1\",\"accountId\":\"acc-1\"}\r\n\r\n\n"
         "{\"id\":\"msg-2\",\"accountId\":\"acc-1\"}\r",
         "[[\"msg-1\",\"folderId\",\"INBOX\"],[\"msg-2\",\"priority\",3]]", 2},
        {"missing members", "{\"id\":\"msg-1\",\"accountId\":\"acc-1\"}",
         "[[\"msg-1\",\"threadId\",\"thr-msg-1\"],[\"msg-1\",\"spfStatus\",\"PASS\"],"
         "[\"msg-1\",\"priority\",3],[\"msg-1\",\"folderId\",\"INBOX\"]]",
         1},
        {"attachment counts",
         "{\"id\":\"msg-1\",\"accountId\":\"acc-1\",\"attachmentCount\":40}\n"
         "{\"id\":\"msg-2\",\"accountId\":\"acc-1\",\"attachmentCount\":-3}",
         "[[\"msg-1\",\"attachmentCount\",16],[\"msg-2\",\"attachmentCount\",0]]", 2},
        {"demo ids",
         "{\"id\":\"msg-1001\",\"accountId\":\"acc-1\"}\n"
         "{\"id\":\"msg-1008\",\"accountId\":\"acc-1\"}\n"
         "{\"id\":\"msg-10000\",\"accountId\":\"acc-1\"}",
         "[[\"msg-10000\",\"accountId\",\"acc-1\"]]", 1},
        {"no id, no account or a demo account",
         "{\"accountId\":\"acc-1\"}\n"
         "{\"id\":\"\",\"accountId\":\"acc-1\"}\n"
         "{\"id\":\"msg-1\",\"accountId\":\"\"}\n"
         "{\"id\":\"msg-2\"}\n{}\n"
         "{\"id\":\"msg-3\",\"accountId\":\"acc-work\"}",
         "[]", 0},
        // The settings that held the account may be lost: its mail stays.
        {"an account no longer stored",
         "{\"id\":\"msg-1\",\"accountId\":\"acc-9\"}\n"
         "{\"id\":\"msg-2\",\"accountId\":\"acc-9\"}",
         "[[\"msg-1\",\"accountId\",\"acc-9\"],[\"msg-2\",\"accountId\",\"acc-9\"]]", 2},
        {"wrong types keep defaults",
         "{\"id\":\"msg-1\",\"accountId\":\"acc-1\",\"isRead\":\"yes\",\"priority\":\"1\","
         "\"folderId\":7,\"subject\":null,\"dateSec\":1e300,\"sizeBytes\":-5}",
         "[[\"msg-1\",\"isRead\",false],[\"msg-1\",\"priority\",3],[\"msg-1\",\"folderId\","
         "\"INBOX\"],[\"msg-1\",\"subject\",\"\"],[\"msg-1\",\"dateSec\",0],[\"msg-1\","
         "\"sizeBytes\",0]]",
         1},
        {"numbers truncate",
         "{\"id\":\"msg-1\",\"accountId\":\"acc-1\",\"priority\":2.9,"
         "\"dateSec\":1.7e9,\"todoDueSec\":-0.5,\"imapUid\":4294967297}",
         "[[\"msg-1\",\"priority\",2],[\"msg-1\",\"dateSec\",1700000000],[\"msg-1\","
         "\"todoDueSec\",0],[\"msg-1\",\"imapUid\",1]]",
         1},
        {"first of duplicate members, escaped names",
         "{\"id\":\"msg-1\",\"accountId\":\"acc-1\",\"subject\":\"first\",\"subject\":\"second\","
         "\"\\u0066olderId\":\"SENT\"}",
         "[[\"msg-1\",\"subject\",\"first\"],[\"msg-1\",\"folderId\",\"SENT\"]]", 1},
    };
    for (const ToleranceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces both files at the same root, so nothing from the case before is left
        // in the table or on disk.
        OpenWith(kTwoAccounts, c.lines);
        ZString report;
        EMStore::GetOpenReport(report);
        // Dropping a record by these rules is normal and must stay out of the report, unlike a
        // broken line, which is named there.
        EXPECT_TRUE(report.IsEmpty()) << Str(report);
        ASSERT_EQ(S().messages.count, c.kept);
        // A check is a triple of id, member and value. The comparison is between json values, so a
        // flag must come back as false and not as 0. The case with an empty array makes no checks
        // here and rests on the two counts.
        for (const nlohmann::json& check : nlohmann::json::parse(c.expectJson)) {
            bool found = false;
            for (int32_t i = 0; i < S().messages.count; i++) {
                nlohmann::json j = AsJson(S().messages.items[i]);
                if (j["id"] != check[0]) continue;
                found = true;
                EXPECT_EQ(j[check[1].get<std::string>()], check[2]) << check.dump();
                EXPECT_FALSE(S().messages.items[i].bodyLoaded);
            }
            // Without this, a check whose id is not in the table would pass, as the loop above
            // would skip every message.
            EXPECT_TRUE(found) << check.dump();
        }
        // What was dropped is gone from the index the start wrote.
        int lines = 0;
        // Each written record ends with one line feed and line breaks inside texts are escaped, so
        // counting line feeds counts records.
        for (char ch : Index())
            lines += ch == '\n';
        EXPECT_EQ(lines, c.kept);
        ExpectIndexCurrent();
    }
}

// A line that says the same in other words is read alike and rewritten
// the way the store writes it; the store's own line is left alone.
TEST_F(EMStoreIndex, OtherSpellingsAreRewritten) {
    AddAccount("acc-1", "a@x.org");
    EMMessage& m = AddMessage("msg-2001", "acc-1");
    // The subject carries a control character, a quote and a slash so that the replacements below
    // have an escape to respell. The date is negative so that -7.9 shows cutting toward zero: it
    // must read as -7, where rounding down would give -8.
    m.subject = Z("a\x1f\"b/");
    m.priority = 3;
    m.dateSec = -7;
    ASSERT_TRUE(EMStore::Save());
    const std::string canonical = Index();
    const std::string settings = Settings();
    // Each pair replaces the first match of its left text in the store's own line. The right text
    // must still mean the same record: the first of two isRead members wins, the unknown member x
    // is skipped, a missing isRead is false, and an empty spfStatus or folderId is filled in with
    // PASS or INBOX.
    const std::pair<std::string, std::string> spellings[] = {
        {"\"priority\":3,", "\"priority\":3.0,"},
        {"\"priority\":3,", "\"priority\":3e0,"},
        {"\"dateSec\":-7,", "\"dateSec\":-7.9,"},
        {"\"imapUid\":0,", "\"imapUid\":-0,"},
        {"\\u001f", "\\u001F"},
        {"b/\"", "b\\/\""},
        {"{\"id\":\"msg-2001\"", "{\"i\\u0064\":\"msg-2001\""},
        {"{\"id\"", "{ \"id\""},
        {"\"isRead\":false,", "\"isRead\":false,\"isRead\":true,"},
        {"\"isRead\":false,", "\"isRead\":false,\"x\":[1,{}],"},
        {"\"isRead\":false,", ""},
        {"\"spfStatus\":\"PASS\"", "\"spfStatus\":\"\""},
        {"\"folderId\":\"INBOX\"", "\"folderId\":\"\""},
        {"}\n", "}\r\n"},
        {"}\n", "}\n\n"},
        {"}\n", "}"},
    };
    for (const auto& [from, to] : spellings) {
        std::string line = canonical;
        size_t at = line.find(from);
        // Fails clearly when the store's line no longer contains the text to replace; replace
        // would throw on npos.
        ASSERT_NE(at, std::string::npos) << from;
        line.replace(at, from.size(), to);
        SCOPED_TRACE(line);
        OpenWith(settings, line);
        ASSERT_EQ(S().messages.count, 1);
        EXPECT_EQ(Str(S().messages.items[0].subject), "a\x1f\"b/");
        // No save is called in between, so the open itself must have put the line back into the
        // store's own form.
        EXPECT_EQ(Index(), canonical);
    }
    OpenWith(settings, canonical);
    ExpectIndexCurrent();
}

// A line the store wrote ends where its object does; a line break inside
// an object, or a second object on its line, still makes broken lines,
// never one message.
TEST_F(EMStoreIndex, LineBreaksInsideAnObjectBreakIt) {
    AddAccount("acc-1", "a@x.org");
    AddMessage("msg-2001", "acc-1");
    ASSERT_TRUE(EMStore::Save());
    const std::string canonical = Index();
    const std::string settings = Settings();
    // The first three put a line feed or a lone carriage return between tokens, where plain JSON
    // would allow it, but here either one ends the line and leaves two broken halves. The last
    // removes the line feed between two whole copies, giving {...}{...} on one line; neither copy
    // may be taken, though each would be valid alone.
    const std::pair<std::string, std::string> breaks[] = {
        {",\"isRead\"", ",\n\"isRead\""},
        {",\"isRead\"", ",\r\"isRead\""},
        {":false,\"isStarred\"", ":false\n,\"isStarred\""},
        {"}\n", "}" + canonical},
    };
    for (const auto& [from, to] : breaks) {
        std::string text = canonical;
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        SCOPED_TRACE(text);
        OpenWith(settings, text);
        EXPECT_EQ(S().messages.count, 0);
        ZString report;
        EMStore::GetOpenReport(report);
        // The lost line has to be reported by file name, so that the user can learn that mail is
        // missing from the list.
        EXPECT_NE(Str(report).find("mail_index.jsonl"), std::string::npos) << Str(report);
    }
}

// The file is read in pieces: lines across a piece's end, one longer than
// two pieces, and line breaks that fall on a piece's end read as in one
// text, as python reads them; what is not written our way is rewritten.
TEST_F(EMStoreIndex, ReadInPieces) {
    int code = -1;
    // The script is given the piece size the store reads with, so the text it makes keeps its line
    // ends on the piece's edge when that constant changes.
    nlohmann::json made = nlohmann::json::parse(ztest::RunCommand(
        "python3 " + ztest::SourceDir() + "/tests/Apps/Ostrel/core/store/data/index_pieces.py " +
            std::to_string(kEMIndexReadPiece),
        "", &code));
    ASSERT_EQ(code, 0);
    const std::string written = made["index"];
    const size_t end = size_t(kEMIndexReadPiece); // a line ends right here
    // The cases below cut the text at this offset, so they test the edge only while the first
    // piece's last byte is a line feed.
    ASSERT_EQ(written[end - 1], '\n');
    struct Case {
        const char* name;
        std::string text;
        bool current; // the start leaves the file as it is
    };
    std::string crOnly = written;
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    // A first piece that needed no look for CR, in a file that has one.
    std::string crLater = "{ " + written.substr(1, end - 1) + crOnly.substr(end);
    // With end as the piece size, the CR LF case puts CR at end - 1, the last byte of the first
    // piece, and LF at end, the first byte of the second; counting them as two breaks must not
    // matter to the result. The blank line likewise starts the second piece. In crLater the extra
    // space after the brace moves the first piece's final line feed to offset end, and from there
    // on the lines end in CR.
    const Case cases[] = {
        {"as written", written, true},
        {"blank line at a piece's end", written.substr(0, end) + "\n" + written.substr(end), false},
        {"CR LF across a piece's end", written.substr(0, end - 1) + "\r\n" + written.substr(end),
         false},
        {"CR alone ends every line", crOnly, false},
        {"CR alone ends the lines after the first piece", crLater, false},
        {"no final line feed", written.substr(0, written.size() - 1), false},
    };
    const std::string settings = kTwoAccounts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // OpenWith is spelled out here because the inode has to be taken after the files are
        // written and before Init may replace the index.
        EMStore::Shutdown();
        WriteFile(Path("ostrel_settings.json"), settings);
        WriteFile(Path("mail_index.jsonl"), c.text);
        struct stat before {};
        ASSERT_EQ(stat(Path("mail_index.jsonl").c_str(), &before), 0);
        ASSERT_TRUE(EMStore::Init(root.c_str()));
        struct stat after {};
        ASSERT_EQ(stat(Path("mail_index.jsonl").c_str(), &after), 0);
        // An equal inode means Init kept the file, which is right only for the text already in the
        // store's own form; the other cases must show a new file.
        EXPECT_EQ(before.st_ino == after.st_ino, c.current);
        ZString report;
        EMStore::GetOpenReport(report);
        EXPECT_TRUE(report.IsEmpty()) << Str(report);
        ExpectTable(S(), made["expect"]);
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two texts
        // that are longer than two pieces.
        EXPECT_TRUE(Index() == written) << "the start did not write the index our way";
        ExpectIndexCurrent();
    }
}

TEST_F(EMStoreIndex, EmptyStoreWritesAnEmptyIndex) {
    // The test has saved nothing yet, so the file comes from the Init in SetUp.
    EXPECT_TRUE(Exists(Path("mail_index.jsonl")));
    EXPECT_EQ(Index(), "");
    // An empty index is a successful load of no messages, while a missing file is a failure;
    // callers can tell the two apart by the result.
    EXPECT_TRUE(EMStore::LoadMessageIndex());
    EXPECT_EQ(S().messages.count, 0);
    ASSERT_EQ(unlink(Path("mail_index.jsonl").c_str()), 0);
    EXPECT_FALSE(EMStore::LoadMessageIndex());
}

TEST_F(EMStoreIndex, DemoMessagesAreNeverWritten) {
    AddAccount("acc-1", "a@x.org");
    AddMessage("msg-1003", "acc-1");
    AddMessage("msg-10000", "acc-1");
    // A record with no id is skipped as well, so of the three added here one line remains.
    AddMessage("", "acc-1");
    ASSERT_TRUE(EMStore::Save());
    std::string index = Index();
    EXPECT_EQ(index.find("msg-1003"), std::string::npos);
    EXPECT_NE(index.find("\"id\":\"msg-10000\""), std::string::npos);
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 1);
}

// Bodies stay on disk until asked for, are read once, and a record without
// its body never replaces its message file.
TEST_F(EMStoreIndex, BodiesOnDemand) {
    AddAccount("acc-1", "a@x.org");
    EMMessage& m = AddMessage("msg-2001", "acc-1");
    m.subject = Z("Hello");
    m.fromAddr = Z("from@x.org");
    m.textBody = Z("The body text");
    m.bccList = Z("hidden@x.org");
    // The message file is written on its own, apart from the index that Save writes. msg-2002 gets
    // an index line but no file, which sets up the unavailable body further down.
    EXPECT_TRUE(EMStore::WriteMessageEml(m));
    AddMessage("msg-2002", "acc-1").subject = Z("No file");
    ASSERT_TRUE(EMStore::Save());
    // The reopened store knows only the index, so the body has to be fetched from the file again.
    Restart();
    ASSERT_EQ(S().messages.count, 2);
    EXPECT_FALSE(S().messages.items[0].bodyLoaded);
    EXPECT_TRUE(S().messages.items[0].textBody.IsEmpty());
    // Keeps the file's bytes so that the refused write can be shown to have left them untouched,
    // not emptied them.
    std::string file = ReadFile(Path("eml/msg-2001.eml"));
    EXPECT_FALSE(EMStore::WriteMessageEml(S().messages.items[0])); // no body yet
    EXPECT_EQ(ReadFile(Path("eml/msg-2001.eml")), file);

    EMMessage found;
    ASSERT_TRUE(EMStore::FindMessage("msg-2001", &found));
    // Compares just the 13 characters of the text that was set, so anything the mail format adds
    // after it, such as a line break, does not matter.
    EXPECT_EQ(Str(found.textBody).substr(0, 13), "The body text");
    EXPECT_EQ(Str(found.subject), "Hello"); // index fields stay as stored
    // With the file gone, the second lookup can succeed only from the body kept in memory since
    // the first. The write after it then rebuilds the file from the found record.
    ASSERT_EQ(unlink(Path("eml/msg-2001.eml").c_str()), 0);
    ASSERT_TRUE(EMStore::FindMessage("msg-2001", &found)); // not read again
    EXPECT_EQ(Str(found.textBody).substr(0, 13), "The body text");
    EXPECT_TRUE(EMStore::WriteMessageEml(found));
    EXPECT_TRUE(Exists(Path("eml/msg-2001.eml")));

    ASSERT_TRUE(EMStore::FindMessage("msg-2002", &found));
    // A missing file does not make the lookup fail. bodyLoaded then says that the load was tried,
    // not that there is text, so code that needs the body must look at bodyUnavailable too;
    // WriteMessageEml refuses such a record, and no empty file appears.
    EXPECT_TRUE(found.bodyLoaded);
    EXPECT_TRUE(found.bodyUnavailable);
    EXPECT_FALSE(EMStore::WriteMessageEml(found));
    EXPECT_FALSE(Exists(Path("eml/msg-2002.eml")));
    EXPECT_FALSE(EMStore::FindMessage("msg-2003", nullptr));
    EXPECT_FALSE(EMStore::FindMessage("", nullptr));
    // The argument is a position in the table, which holds two messages, so 2 is one past the end.
    EXPECT_FALSE(EMStore::EnsureBodyLoaded(2));
    EXPECT_FALSE(EMStore::EnsureBodyLoaded(-1));
}

} // namespace
