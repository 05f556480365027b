// The JSON texts of messages, the detail view and the bootstrap: member
// order as python's json reads it, the invitation as python's icalendar
// reads it, the thread list, marking read, the raw message text.
#include "EMMailFixture.h"

#include "EMICalendar.h"
#include "EMMimeWriter.h"
#include "ZTestSupport.h"
#include "ZTime.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// Members of a list item, in the order the JSON text must give them. The tests compare the whole
// vector, so a member that is added, dropped or moved in the store's output needs the same change
// here. The detail view starts with this same run, so an edit here shifts both expectations.
const std::vector<std::string> kItemKeys = {"id",
                                            "accountId",
                                            "folderId",
                                            "uid",
                                            "imapUid",
                                            "remoteFolder",
                                            "messageId",
                                            "threadId",
                                            "threadCount",
                                            "fromName",
                                            "fromAddr",
                                            "toList",
                                            "ccList",
                                            "subject",
                                            "snippet",
                                            "dateSec",
                                            "dateRfc2822",
                                            "sizeBytes",
                                            "priority",
                                            "isRead",
                                            "isStarred",
                                            "isPinned",
                                            "isDraft",
                                            "requestReadReceipt",
                                            "readReceiptSent",
                                            "isSeparateSend",
                                            "scheduledSendSec",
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
                                            "isVipSender"};
// What the detail view appends after kItemKeys, again in order. calendarInvite belongs here
// because the message under test carries an invitation that parses. Without one the member is
// missing altogether, so this list fits the detail of InviteMessage, not that of a plain message.
const std::vector<std::string> kDetailTail = {
    "bccList",        "replyTo",     "inReplyTo",       "references",
    "textBody",       "htmlBody",    "sanitizedHtml",   "blockedExternalImages",
    "rawHeaders",     "spamReason",  "calendarEventId", "icsRaw",
    "calendarInvite", "attachments", "reply",           "replyAll",
    "fromSelf"};

// MessageKeys of an object as python read it ([[key, value], ...]).
std::vector<std::string> MessageKeys(const nlohmann::json& pairs) {
    // Order is checked on pairs because nlohmann::json sorts the members of a parsed object by
    // name, so a direct parse would hide a wrong order.
    std::vector<std::string> keys;
    for (const auto& p : pairs)
        keys.push_back(p[0]);
    return keys;
}

// Looks a member up by a linear search and returns a reference into pairs, so the parsed value
// must outlive the result and must not be reassigned while the result is in use.
const nlohmann::json& Member(const nlohmann::json& pairs, const std::string& key) {
    for (const auto& p : pairs)
        if (p[0] == key) return p[1];
    // Static, so that the reference handed back after a miss is still valid when the function has
    // returned. The miss is recorded without ending the test, and the null value then fails the
    // caller's comparison too.
    static const nlohmann::json none;
    ADD_FAILURE() << "no member " << key;
    return none;
}

// Gives the tests one message that fills the parts of the detail view a plain message leaves out:
// an invitation and an attachment.
class EMStoreMessageJson : public StoreTest {
protected:
    EMMessage& InviteMessage();
};

// Adds msg-2001 to the store and returns the stored record itself, so a test can go on changing it
// before asking for JSON. The invitation is kept just as calendar text in icsRaw plus a flag; the
// event it was built from is gone on return, so whatever the detail shows of it has been parsed
// back from that text.
EMMessage& EMStoreMessageJson::InviteMessage() {
    EMEvent event;
    event.uid = Z("ev-77@demo.test");
    // The comma has to be escaped in iCalendar text and the quotes in JSON, so this title passes
    // through both kinds of escaping.
    event.title = Z("Design review, \"phase 2\"");
    event.location = Z("Room 4");
    event.organizer = Z("alice@a.test");
    event.attendees = Z("bob@x.test");
    event.startSec = 1794043800;
    // 1794047400 - 1794043800 = 3600, a meeting of one hour.
    event.endSec = 1794047400;
    EMMessage& m = AddMessage("msg-2001", "acc-1");
    m.subject = Z("Invitation");
    m.fromAddr = Z("vip@corp.test");
    m.textBody = Z("Join us\nat 10");
    EMMime::BuildICalendar(m.icsRaw, event, "REQUEST");
    m.hasCalendarInvite = true;
    // The count has to agree with the slots filled below: one attachment, in slot 0.
    m.attachmentCount = 1;
    EMAttachment& a = m.attachments[0];
    a.id = Z("att-1");
    a.fileName = Z("agenda.pdf");
    a.mimeType = Z("application/pdf");
    a.sizeBytes = 3;
    a.sha256 = Z("ab");
    // The path and the base64 data are markers: the detail test searches the finished text for
    // both and expects neither.
    a.localPath = Z("/secret/local/path");
    a.dataBase64 = Z("QUJD");
    return m;
}

// Checks the two message views on one record. The fixture's mail goes in first, then the
// invitation message, whose sender the list item is expected to flag as a VIP.
TEST_F(EMStoreMessageJson, ListItemAndDetailMembersInOrder) {
    AddMailFixture(ZTime::NowUnix());
    EMMessage& m = InviteMessage();
    // Covers what a JSON string must escape (quote, backslash, newline, a control character)
    // together with multi-byte UTF-8. The space after \x01 matters: a hex digit there would be
    // read as part of the escape.
    m.subject = Z("Quote \" and \\ and \n and \x01 and 中文");
    ZString item, detail;
    // The thread count is the caller's to give: the 7 passed here comes out unchanged, whereas the
    // detail view below, which takes no count, reports 1.
    EMStore::MessageListItemJson(item, m, 7);
    nlohmann::json read = PythonReads(Str(item));
    EXPECT_EQ(MessageKeys(read), kItemKeys);
    EXPECT_EQ(Member(read, "threadCount"), 7);
    EXPECT_EQ(Member(read, "subject"), Str(m.subject));
    EXPECT_EQ(Member(read, "isVipSender"), true);
    EXPECT_EQ(Member(read, "spfStatus"), "PASS");

    EMStore::MessageDetailJson(detail, m, true);
    read = PythonReads(Str(detail));
    std::vector<std::string> keys = kItemKeys;
    // The detail is expected to be the list item's members in the same order, followed by the
    // tail.
    keys.insert(keys.end(), kDetailTail.begin(), kDetailTail.end());
    EXPECT_EQ(MessageKeys(read), keys);
    EXPECT_EQ(Member(read, "threadCount"), 1);
    // No HTML was set, yet the member must be present as a string, so a reader need not test for
    // it.
    EXPECT_EQ(Member(read, "htmlBody"), "");
    // Where a reply goes, as the quick reply sends it: name and address.
    for (const char* key : {"reply", "replyAll"}) {
        const nlohmann::json& reply = Member(read, key);
        EXPECT_EQ(MessageKeys(reply), (std::vector<std::string>{"to", "cc"})) << key;
        const nlohmann::json& to = Member(reply, "to");
        // Stops here on a wrong size, since to[0] is read next. One recipient is expected for
        // replyAll as well as for reply.
        ASSERT_EQ(to.size(), 1u) << key;
        EXPECT_EQ(MessageKeys(to[0]), (std::vector<std::string>{"name", "address"})) << key;
        EXPECT_EQ(Member(to[0], "address"), "vip@corp.test") << key;
    }
    const nlohmann::json& invite = Member(read, "calendarInvite");
    EXPECT_EQ(
        MessageKeys(invite),
        (std::vector<std::string>{"uid", "title", "location", "organizer", "attendees", "startSec",
                                  "endSec", "status", "rsvp", "description", "answerEventId",
                                  "noAnswerReason", "cancelEventId", "cancelNote"}));
    // The start time set in InviteMessage, after a trip through the calendar text and back.
    EXPECT_EQ(Member(invite, "startSec"), 1794043800);
    const nlohmann::json& attachment = Member(read, "attachments")[0];
    EXPECT_EQ(MessageKeys(attachment),
              (std::vector<std::string>{"id", "fileName", "mimeType", "contentId", "isInline",
                                        "sizeBytes", "sha256"}));
    // Searches the whole text instead of the attachment's members, so a leak under another name
    // would be found too.
    EXPECT_EQ(Str(detail).find("/secret/local/path"), std::string::npos);
    EXPECT_EQ(Str(detail).find("QUJD"), std::string::npos);

    // python's icalendar reads the invitation text as the detail shows it.
    int code = -1;
    std::string ics = Member(read, "icsRaw");
    // Takes the first VEVENT and prints five of its values as a JSON array, in the order compared
    // below. The times are turned into Unix seconds, so the check does not depend on how the
    // calendar text spells a date.
    std::string out = ztest::RunPython(
        "import sys, json, icalendar\n"
        "cal = icalendar.Calendar.from_ical(sys.stdin.read())\n"
        "ev = [c for c in cal.walk() if c.name == 'VEVENT'][0]\n"
        "print(json.dumps([str(ev['UID']), str(ev['SUMMARY']), str(ev['LOCATION']),\n"
        "                  int(ev['DTSTART'].dt.timestamp()), int(ev['DTEND'].dt.timestamp())]))\n",
        ics, &code);
    // A script that failed has printed no array to parse, so the test ends here and shows its
    // output.
    ASSERT_EQ(code, 0) << out;
    nlohmann::json cal = nlohmann::json::parse(out);
    EXPECT_EQ(cal[0], Member(invite, "uid"));
    EXPECT_EQ(cal[1], Member(invite, "title"));
    EXPECT_EQ(cal[2], Member(invite, "location"));
    EXPECT_EQ(cal[3], Member(invite, "startSec"));
    EXPECT_EQ(cal[4], Member(invite, "endSec"));
}

// The detail shows an invitation when two things hold: the flag is set and the text yields an
// event. The second case has good text without the flag; the last has the flag and a well-formed
// calendar with no event inside. In such cases the member is absent, not null.
TEST_F(EMStoreMessageJson, InvitationOnlyWhenItParses) {
    EMMessage& m = InviteMessage();
    struct Case {
        bool flag;
        const char* ics; // null: keep the built one
        bool shown;
    };
    const Case cases[] = {{true, nullptr, true},
                          {false, nullptr, false},
                          {true, "", false},
                          {true, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", false}};
    // Copied before the loop, because each pass overwrites m.icsRaw and a case with a null text
    // has to put the built one back.
    ZString built = m.icsRaw;
    for (const Case& c : cases) {
        m.hasCalendarInvite = c.flag;
        m.icsRaw = c.ics ? Z(c.ics) : built;
        ZString detail;
        EMStore::MessageDetailJson(detail, m, true);
        EXPECT_EQ(nlohmann::json::parse(Str(detail)).contains("calendarInvite"), c.shown)
            << (c.ics ? c.ics : "built");
    }
}

// Follows the unread count through three stages: failed lookups, a look that leaves the message
// unread, and a look that marks it read and saves.
TEST_F(EMStoreMessageJson, DetailErrorsAndMarkingRead) {
    AddMailFixture(ZTime::NowUnix());
    ZString out;
    EMStore::GetMessageDetailJson(out, "", true, true);
    EXPECT_EQ(Str(out), "{\"ok\":false,\"error\":\"Empty message ID\"}");
    EMStore::GetMessageDetailJson(out, nullptr, true, true);
    EXPECT_EQ(Str(out), "{\"ok\":false,\"error\":\"Empty message ID\"}");
    // A beginning of m01, an id the fixture holds: ids must match in full.
    EMStore::GetMessageDetailJson(out, "m0", true, true);
    EXPECT_EQ(Str(out), "{\"ok\":false,\"error\":\"Message not found\"}");

    // Asks for a new bootstrap on each call, so it sees the count a client would get at that
    // moment. The -1 for a missing INBOX cannot pass for a real count.
    auto inboxUnread = [] {
        ZString boot;
        EMStore::GetBootstrapJson(boot);
        nlohmann::json j = nlohmann::json::parse(Str(boot));
        for (const auto& f : j["folders"])
            if (f["id"] == "INBOX") return int(f["unreadCount"]);
        return -1;
    };
    EXPECT_EQ(inboxUnread(), 4); // m01, m03, m09, m10
    // With false as the third argument the message is shown but stays unread, so the count remains
    // 4.
    EMStore::GetMessageDetailJson(out, "m01", false, true);
    nlohmann::json reply = nlohmann::json::parse(Str(out));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["message"]["isRead"], false);
    EXPECT_EQ(inboxUnread(), 4);
    // Taken right before the marking call, so a difference afterwards comes from that call. The
    // test itself never calls Save.
    std::string indexBefore = Index();
    EMStore::GetMessageDetailJson(out, "m01", true, true);
    // The answer already carries the new state, not the one from before the call.
    EXPECT_EQ(nlohmann::json::parse(Str(out))["message"]["isRead"], true);
    EXPECT_EQ(inboxUnread(), 3);
    EXPECT_NE(Index(), indexBefore); // saved
    Restart();
    // Read from the reopened store, so the mark must have reached the disk.
    EXPECT_TRUE(S().messages.items[0].isRead);
}

// Checks which messages a thread list picks, how many, and in what order. Two messages belong
// together when they share a thread id or when their subjects agree once a leading "Re:" is
// dropped.
TEST_F(EMStoreMessageJson, ThreadListHoldsThe32OldestFoundFirst) {
    AddAccount("acc-1", "a@x.test");
    // 40 messages of one thread, dated in a shuffled order; the first 32 in
    // table order are listed, oldest first.
    for (int i = 0; i < 40; i++) {
        EMMessage& m = AddMessage("msg-" + std::to_string(3000 + i), "acc-1");
        m.threadId = Z("thr-big");
        m.subject = Z(i % 2 ? "Re: Plan" : "Other " + std::to_string(i));
        // 7919 leaves 39 when divided by 40, so the offsets run 0, 39, 38 and so on down to 1, all
        // different. The last eight messages, i = 32 to 39, get offsets 8 to 1 and are thus older
        // than nearly all the others. A list of the 32 oldest would hold them; the expected list
        // does not.
        m.dateSec = 1000000 + (i * 7919) % 40;
    }
    AddMessage("msg-4000", "acc-1").subject = Z("Plan"); // same key, other id
    ZString out;
    EMStore::GetMessageDetailJson(out, "msg-3001", false, true);
    nlohmann::json reply = PythonReads(Str(out));
    EXPECT_EQ(MessageKeys(reply), (std::vector<std::string>{"ok", "message", "threadMessages"}));
    // Parsed a second time, now for lookup by name; the pairs above served to check the order.
    reply = nlohmann::json::parse(Str(out));
    EXPECT_EQ(reply["message"]["threadCount"], 1);
    const auto& list = reply["threadMessages"];
    ASSERT_EQ(list.size(), 32u);
    std::vector<int64_t> dates;
    for (const auto& item : list) {
        // The listed items carry the size of the cut list, 32, not the 41 messages that match. The
        // message itself still says 1.
        EXPECT_EQ(item["threadCount"], 32);
        dates.push_back(item["dateSec"]);
    }
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    std::vector<int64_t> expect;
    for (int i = 0; i < 32; i++)
        expect.push_back(1000000 + (i * 7919) % 40);
    // Offsets 0 and 9 to 39: the dates of the first 32 records, sorted.
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(dates, expect);

    // By subject alone: the message of key "Plan" finds the odd ones too.
    EMStore::GetMessageDetailJson(out, "msg-4000", false, true);
    // Itself plus the 20 messages with an odd i, whose subject is "Re: Plan". The "Other" ones
    // stay out although they share a thread id with those 20: matching starts from the message
    // asked for and does not spread through what it finds.
    EXPECT_EQ(nlohmann::json::parse(Str(out))["threadMessages"].size(), 21u);
}

// Checks the start-up answer: its members and their order, that neither password appears in it,
// and its counters against the fixture's mail.
TEST_F(EMStoreMessageJson, BootstrapMembersCountersAndIssues) {
    AddMailFixture(ZTime::NowUnix());
    // Changes the live record without saving; the bootstrap is built from the tables in memory.
    EMAccount& a = S().accounts.items[0];
    a.passwordOrToken = Z("hunter2-pw");
    a.proxyPassword = Z("proxy-pw-9");
    a.recvProto = 7;
    ZString boot;
    EMStore::GetBootstrapJson(boot);
    EXPECT_EQ(Str(boot).find("hunter2-pw"), std::string::npos);
    EXPECT_EQ(Str(boot).find("proxy-pw-9"), std::string::npos);
    nlohmann::json read = PythonReads(Str(boot));
    EXPECT_EQ(MessageKeys(read),
              (std::vector<std::string>{"appName", "appNameEn", "version", "lang", "dataRootDir",
                                        "secretStoreAvailable", "accounts", "folders", "tags",
                                        "smartCounts", "storeIssues"}));
    EXPECT_EQ(Member(read, "appName"), "霁屿邮件");
    // A literal, so it has to be raised together with the application's version.
    EXPECT_EQ(Member(read, "version"), "1.0.11");
    EXPECT_EQ(Member(read, "dataRootDir"), root);
    EXPECT_EQ(MessageKeys(Member(read, "accounts")[0]),
              (std::vector<std::string>{"id",
                                        "email",
                                        "displayName",
                                        "providerId",
                                        "avatarColor",
                                        "recvProto",
                                        "recvProtoName",
                                        "recvHost",
                                        "recvPort",
                                        "recvSecurity",
                                        "smtpHost",
                                        "smtpPort",
                                        "smtpSecurity",
                                        "saslMech",
                                        "username",
                                        "proxyType",
                                        "proxyHost",
                                        "proxyPort",
                                        "proxyUser",
                                        "signatureText",
                                        "keepCopyOnServer",
                                        "allowInsecureTls",
                                        "defaultSigId",
                                        "replySigId",
                                        "lastSyncSec",
                                        "lastStatus",
                                        "inboxUnread",
                                        "inboxTotal",
                                        "sentCount",
                                        "draftsCount",
                                        "spamCount",
                                        "trashCount"}));
    EXPECT_EQ(MessageKeys(Member(read, "folders")[0]),
              (std::vector<std::string>{"id", "name", "nameEn", "role", "icon", "color",
                                        "unreadCount", "totalCount"}));
    EXPECT_EQ(MessageKeys(Member(read, "tags")[0]),
              (std::vector<std::string>{"id", "name", "color"}));
    // With nothing to report the member is still there, as an empty array.
    EXPECT_EQ(Member(read, "storeIssues"), nlohmann::json::array());

    nlohmann::json j = nlohmann::json::parse(Str(boot));
    const auto& acc1 = j["accounts"][0];
    EXPECT_EQ(acc1["recvProtoName"], "IMAP4rev1"); // anything but 1
    // The INBOX folder counts 4 unread over all accounts. m03 is the one missing here, as an
    // account's counters cover its own mail.
    EXPECT_EQ(acc1["inboxUnread"], 3);             // m01, m09, m10
    EXPECT_EQ(acc1["inboxTotal"], 6);
    EXPECT_EQ(acc1["spamCount"], 1);
    EXPECT_EQ(acc1["trashCount"], 1);
    EXPECT_EQ(j["accounts"][1]["sentCount"], 1);
    // Comparing parsed objects ignores member order but demands exactly these members. The 5
    // unread are one more than INBOX holds, so this counter also reaches beyond that folder.
    EXPECT_EQ(j["smartCounts"],
              nlohmann::json::parse("{\"unread\":5,\"starred\":1,\"todo\":1,\"withAttach\":2,"
                                    "\"vip\":2,\"totalMessages\":12,\"totalContacts\":2,"
                                    "\"totalEvents\":0,\"totalRules\":0}"));
}

// A new store already has built-in folders and tags, so they are cleared to reach the empty case.
// Lists must then be empty arrays, not null, and the counters 0.
TEST_F(EMStoreMessageJson, BootstrapOfEmptyTables) {
    EMStore::ClearFolders(false);
    EMStore::ClearTags(false);
    ZString boot;
    EMStore::GetBootstrapJson(boot);
    nlohmann::json j = nlohmann::json::parse(Str(boot));
    EXPECT_EQ(j["accounts"], nlohmann::json::array());
    EXPECT_EQ(j["folders"], nlohmann::json::array());
    EXPECT_EQ(j["tags"], nlohmann::json::array());
    for (const auto& [name, value] : j["smartCounts"].items())
        EXPECT_EQ(value, 0) << name;
}

TEST_F(EMStoreMessageJson, StoreIssuesListWhatTheStartSetAside) {
    // The settings text comes first, the message index second. Neither is complete JSON, but the
    // second report gives the lost settings as the reason, not the state of the index.
    OpenWith("{not json", "{\"id\":");
    ZString boot;
    EMStore::GetBootstrapJson(boot);
    nlohmann::json read = PythonReads(Str(boot));
    EXPECT_EQ(MessageKeys(read).back(), "storeIssues");
    nlohmann::json issues = nlohmann::json::parse(Str(boot))["storeIssues"];
    ASSERT_EQ(issues.size(), 2u);
    // In the user's words, with where each file was kept.
    EXPECT_EQ(std::string(issues[0]).rfind("The settings could not be read (parse failed); "
                                           "default settings are used; the file was kept "
                                           "aside, unchanged, as " +
                                               root + "/ostrel_settings.json.broken-",
                                           0),
              0u)
        << issues;
    EXPECT_EQ(std::string(issues[1]).rfind("The message list goes with those settings; the file "
                                           "was kept aside, unchanged, as " +
                                               root + "/mail_index.jsonl.broken-",
                                           0),
              0u)
        << issues;
}

// Writes a message file, reopens the store and compares the raw text with one built anew from the
// loaded record. The two can match only while BuildEml gives the same bytes for the same record.
TEST_F(EMStoreMessageJson, RawMessageIsTheRecordWrittenAgain) {
    AddAccount("acc-1", "a@x.test");
    EMMessage& m = AddMessage("msg-2001", "acc-1");
    m.subject = Z("Raw 中文");
    m.fromAddr = Z("alice@a.test");
    m.textBody = Z("line one\nline two");
    ASSERT_TRUE(EMStore::WriteMessageEml(m));
    ASSERT_TRUE(EMStore::Save());
    Restart(); // the body comes back from the file
    ZString raw;
    EMStore::GetRawEml(raw, "msg-2001");
    EMMessage found;
    // Fetched again after the restart; the reference m belongs to the store as it was before.
    ASSERT_TRUE(EMStore::FindMessage("msg-2001", &found));
    ZBytes again = EMMime::BuildEml(found);
    // Built from pointer and size, since the bytes are not taken to end in a zero.
    EXPECT_EQ(Str(raw), std::string(reinterpret_cast<const char*>(again.Data()), again.Size()));
    int code = -1;
    // Has python's email package read the message independently. Line ends are unified and outer
    // blanks stripped, so the transport's CRLF and a final newline do not count as differences.
    std::string out = ztest::RunPython(
        "import sys, email, email.policy\n"
        "m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)\n"
        "print(m['Subject'])\n"
        "print(m.get_body(('plain',)).get_content().replace('\\r\\n', '\\n').strip())\n",
        Str(raw), &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(out, "Raw 中文\nline one\nline two\n");
    // raw still holds the message when the loop starts, so the first pass also shows that a failed
    // lookup clears the output.
    for (const char* id : {"", "msg-9999"}) {
        EMStore::GetRawEml(raw, id);
        EXPECT_TRUE(raw.IsEmpty()) << id;
    }
    EMStore::GetRawEml(raw, nullptr);
    EXPECT_TRUE(raw.IsEmpty());
}

} // namespace
