// Outgoing messages of a compose record, read back by python's email and
// icalendar packages: recipients, greetings, signatures, stationery,
// invitations and the order of ids.
#include "EMMailReader.h"
#include "EMStoreFixture.h"
#include "ZTime.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// Stores one account, one signature and two templates, which the compose records below refer to by
// id.
class EMStoreCompose : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        EMAccount& a = AddAccount("acc-1", "me@x.test");
        a.displayName = Z("Mia Chen");
        // The line break and the angle brackets show that plain signature text is turned into
        // HTML: "<br/>" for the break and escaped brackets.
        a.signatureText = Z("Mia\nTeam <Ops>");
        EMSignature* sig = EMStore::AppendSignature();
        sig->id = Z("sig-a");
        sig->name = Z("A");
        sig->htmlContent = Z("<p>SIG-A</p>");
        // The first template has a place for the body and the second has none, so a message using
        // the second loses its body and signature.
        AddTemplate("tpl-wrap", "<div class=\"wrap\">{{BODY}}</div><i>end</i>");
        AddTemplate("tpl-flat", "<div>FLAT</div>");
    }
    void AddTemplate(const char* id, const char* body) {
        EMTemplate* t = EMStore::AppendTemplate();
        t->id = Z(id);
        t->htmlBodyTpl = Z(body);
    }
    // Names the account and sets subject and body, but no signature or stationery; each test adds
    // what it needs.
    static EMCompose Compose(const char* to) {
        EMCompose c;
        c.accountId = Z("acc-1");
        c.toList = Z(to);
        c.subject = Z("Plan 计划");
        c.htmlBody = Z("<p>Body text</p>");
        return c;
    }
};

// One expected outcome per compose record: html has one list of pieces for each message built, and
// htmlLacks, unless null, must appear in none of them.
struct BuildCase {
    const char* name;
    const char* to;
    bool separate;
    const char* signatureId;
    const char* stationeryId;
    int32_t count; // 0: refused
    // Each message's HTML holds these (python's reading), in this order.
    std::vector<std::vector<std::string>> html;
    const char* htmlLacks;
};

// Commas and semicolons both separate recipients, but not inside quotes. The greeting comes with
// separate sending, even to one person, and escapes the name: O'Neil & <Co> becomes O&#39;Neil
// &amp; &lt;Co&gt;. An unknown signature falls back to the account's own text, and an unknown
// stationery leaves the body unwrapped. An entry without an address is dropped, and with none left
// the build is refused.
const BuildCase kBuildCases[] = {
    {"single to two",
     "Ann <a@x.test>, b@x.test",
     false,
     "",
     "",
     1,
     {{"<p>Body text</p>", "Mia<br/>Team &lt;Ops&gt;</div>"}},
     "尊敬的"},
    {"separate to one",
     "Ann <a@x.test>",
     true,
     "sig-a",
     "",
     1,
     {{"<p>尊敬的 <b>Ann</b>，您好：</p>", "<p>Body text</p>", "<p>SIG-A</p>"}},
     nullptr},
    {"separate to three",
     "Ann <a@x.test>; \"O'Neil & <Co>\" <o@x.test>, \"Q \\\"R\\\"\" <q@x.test>",
     true,
     "sig-a",
     "tpl-none",
     3,
     {{"<b>Ann</b>", "<p>Body text</p>"},
      {"<b>O&#39;Neil &amp; &lt;Co&gt;</b>", "<p>Body text</p>"},
      {"<b>Q &quot;R&quot;</b>", "<p>Body text</p>"}},
     "{{BODY}}"},
    {"missing signature falls back",
     "a@x.test",
     false,
     "sig-none",
     "",
     1,
     {{"<p>Body text</p>", "border-top:1px solid #334155", "Mia<br/>"}},
     "SIG-A"},
    {"template wraps",
     "a@x.test",
     false,
     "sig-a",
     "tpl-wrap",
     1,
     {{"<div class=\"wrap\"><p>Body text</p>\n<p>SIG-A</p></div><i>end</i>"}},
     nullptr},
    {"template without body replaces it",
     "a@x.test",
     false,
     "sig-a",
     "tpl-flat",
     1,
     {{"<div>FLAT</div>"}},
     "Body text"},
    {"no valid address", ";;  , \"Bo\" <>", false, "", "", 0, {}, nullptr},
};

TEST_F(EMStoreCompose, OutgoingMessagesAsPythonReadsThem) {
    for (const BuildCase& k : kBuildCases) {
        SCOPED_TRACE(k.name);
        EMCompose c = Compose(k.to);
        c.separateSend = k.separate;
        c.signatureId = Z(k.signatureId);
        c.stationeryId = Z(k.stationeryId);
        EMAccount account;
        EMMessage out[4];
        // The preset -1 shows that a refused build writes 0 itself.
        int32_t n = -1;
        ZString error;
        // Read before the build, because the ids expected below are counted from it.
        int32_t seq = S().nextSeq;
        bool ok = EMStore::BuildOutgoingMessages(c, &account, out, 4, &n, &error);
        ASSERT_EQ(ok, k.count > 0) << Str(error);
        ASSERT_EQ(n, k.count);
        if (!ok) {
            EXPECT_EQ(Str(error), "请至少填写一位有效的收件人邮箱地址");
            // A refused build must not use up any number.
            EXPECT_EQ(S().nextSeq, seq);
            continue;
        }
        EXPECT_EQ(S().messages.count, 0); // built, not stored
        EXPECT_EQ(Str(account.id), "acc-1");
        // Python parses the finished messages, so the checks do not depend on the store's own
        // reader. The entries come in the order of out.
        nlohmann::json mail = ReadBuilt(out, n);
        for (int32_t i = 0; i < n; i++) {
            const nlohmann::json& m = mail[i];
            EXPECT_EQ(m["defects"], 0);
            EXPECT_EQ(m["subject"], "Plan 计划");
            EXPECT_EQ(m["from"], "Mia Chen <me@x.test>");
            // The counter is raised before use, so the first message gets seq + 1. With no
            // attachments or events in between, the following ones are consecutive.
            EXPECT_EQ(Str(out[i].id), "msg-" + std::to_string(seq + 1 + i));
            EXPECT_EQ(Str(out[i].uid), "sent-" + Str(out[i].id));
            EXPECT_EQ(Str(out[i].threadId), "thr-" + Str(out[i].id));
            EXPECT_EQ(m["messageId"], Str(out[i].messageId));
            EXPECT_NE(Str(out[i].messageId).find("." + Str(out[i].id) + "@"), std::string::npos);
            EXPECT_EQ(Str(out[i].folderId), "SENT");
            EXPECT_TRUE(out[i].isRead);
            EXPECT_EQ(out[i].isSeparateSend, k.separate);
            if (k.count > 1) {
                EXPECT_EQ(m["cc"], "");
            }
            std::string html = m["html"];
            // Each search starts where the last piece was found, so the pieces must come in the
            // listed order and not merely be present.
            size_t at = 0;
            for (const std::string& piece : k.html[size_t(i)]) {
                at = html.find(piece, at);
                ASSERT_NE(at, std::string::npos) << piece << " in " << html;
            }
            if (k.htmlLacks) {
                EXPECT_EQ(html.find(k.htmlLacks), std::string::npos) << html;
            }
            // The greeting belongs to the HTML part only; the plain text goes without it in every
            // case.
            EXPECT_EQ(std::string(m["text"]).find("尊敬的"), std::string::npos);
        }
        // Separate messages follow the order of the recipient list and name one person each. Names
        // with special characters must come back quoted, or a comma or bracket in them could be
        // read as part of the address list.
        if (k.count == 3) {
            EXPECT_EQ(mail[0]["to"], "Ann <a@x.test>");
            EXPECT_EQ(mail[1]["to"], "\"O'Neil & <Co>\" <o@x.test>");
            EXPECT_EQ(mail[2]["to"], "\"Q \\\"R\\\"\" <q@x.test>");
        } else if (k.count == 1 && !k.separate) {
            EXPECT_EQ(mail[0]["to"], k.to);
        }
    }
}

TEST_F(EMStoreCompose, AccountMustBeStored) {
    // Ids must match exactly: the trailing space in "acc-1 " is enough to fail, and an empty id
    // does not fall back to the only account.
    for (const char* id : {"", "acc-9", "acc-work", "acc-1 "}) {
        SCOPED_TRACE(id);
        EMCompose c = Compose("a@x.test");
        c.accountId = Z(id);
        EMAccount account;
        EMMessage out[1];
        int32_t n = -1;
        ZString error;
        EXPECT_FALSE(EMStore::BuildOutgoingMessages(c, &account, out, 1, &n, &error));
        EXPECT_EQ(Str(error), "Account not found");
        EXPECT_EQ(n, 0);
        // The account is checked before any id is taken, so the counter stays at its first value.
        EXPECT_EQ(S().nextSeq, kEMFirstSeq);
    }
    // The account is a required output, so null is refused with an error of its own, although the
    // compose record is valid.
    EMCompose c = Compose("a@x.test");
    EMMessage out[1];
    int32_t n = 0;
    ZString error;
    EXPECT_FALSE(EMStore::BuildOutgoingMessages(c, nullptr, out, 1, &n, &error));
    EXPECT_EQ(Str(error), "Invalid compose parameters");
}

// A start or end of 0 means the time was not given, and the store has to choose one.
struct MeetingCase {
    const char* name;
    int64_t start; // relative to the send time when `relative`
    int64_t end;
    bool relative;
    int64_t expectStart, expectEnd; // relative to the send time
};

TEST_F(EMStoreCompose, InvitationsAndTheOrderOfIds) {
    // Without a start the meeting begins 3600 seconds after sending and ends at 3600 + 3600 =
    // 7200. An end of 600 lies before the start of 86400 and is replaced by 86400 + 3600 = 90000.
    const MeetingCase cases[] = {
        {"no start: an hour after sending, an hour long", 0, 0, true, 3600, 7200},
        {"end before start: an hour after the start", 86400, 600, true, 86400, 90000},
        {"as given", 7200, 9000, true, 7200, 9000},
    };
    for (const MeetingCase& k : cases) {
        SCOPED_TRACE(k.name);
        EMCompose c = Compose("Ann <a@x.test>, Bo <b@x.test>");
        c.separateSend = true;
        c.attachMeetingIcs = true;
        c.meetingTitle = Z("Review 评审");
        int64_t now = ZTime::NowUnix();
        // An offset of 0 is passed on as 0 and not as the current time, since 0 is what marks a
        // time as not given.
        c.meetingStartSec = k.start ? now + k.start : 0;
        c.meetingEndSec = k.end ? now + k.end : 0;
        c.attachmentCount = 2;
        // The first attachment has no id and takes a new one from the counter. The second keeps
        // att-keep and uses no number, so each message spends three: seq + 1 to seq + 3, then seq
        // + 4 to seq + 6.
        c.attachments[0].fileName = Z("a.txt");
        c.attachments[0].mimeType = Z("text/plain");
        c.attachments[0].dataBase64 = Z("aGVsbG8=");
        c.attachments[1].id = Z("att-keep");
        c.attachments[1].fileName = Z("b.txt");
        c.attachments[1].mimeType = Z("text/plain");
        c.attachments[1].dataBase64 = Z("d29ybGQ=");
        // Read anew for each case, because the cases share one store and the earlier ones have
        // moved the counter and added events.
        int32_t seq = S().nextSeq;
        int32_t events = S().events.count;
        EMAccount account;
        EMMessage out[2];
        int32_t n = 0;
        ASSERT_TRUE(EMStore::BuildOutgoingMessages(c, &account, out, 2, &n, nullptr));
        ASSERT_EQ(n, 2);
        // message, attachment, event: one counter, in that order, per message
        auto id = [&](const char* prefix, int step) { return prefix + std::to_string(seq + step); };
        EXPECT_EQ(Str(out[0].id), id("msg-", 1));
        EXPECT_EQ(Str(out[0].attachments[0].id), id("att-", 2));
        EXPECT_EQ(Str(out[0].attachments[1].id), "att-keep");
        EXPECT_EQ(Str(out[0].calendarEventId), id("ev-", 3));
        EXPECT_EQ(Str(out[1].id), id("msg-", 4));
        // The second message gets its own attachment id and does not share the one made for the
        // first.
        EXPECT_EQ(Str(out[1].attachments[0].id), id("att-", 5));
        EXPECT_EQ(Str(out[1].calendarEventId), id("ev-", 6));
        // only the first message's event enters the calendar
        ASSERT_EQ(S().events.count, events + 1);
        EXPECT_EQ(Str(S().events.items[events].id), id("ev-", 3));
        nlohmann::json mail = ReadBuilt(out, n);
        for (int32_t i = 0; i < 2; i++) {
            // Each invitation carries the event id of its own message and only that message's
            // recipient, so separate recipients do not learn of each other.
            const nlohmann::json& ics = mail[i]["ics"];
            EXPECT_EQ(ics["method"], "REQUEST");
            EXPECT_EQ(ics["summary"], "Review 评审");
            EXPECT_EQ(ics["location"], "线上腾讯会议");
            EXPECT_EQ(ics["uid"], Str(out[i].calendarEventId) + "@mail.brenlow.app");
            EXPECT_EQ(ics["start"].get<int64_t>() - out[i].dateSec, k.expectStart);
            EXPECT_EQ(ics["end"].get<int64_t>() - out[i].dateSec, k.expectEnd);
            ASSERT_EQ(ics["attendees"].size(), 1u);
            EXPECT_NE(std::string(ics["attendees"][0]).find(i ? "b@x.test" : "a@x.test"),
                      std::string::npos);
            // The invitation is not counted among the attachments. The digest of the first one
            // shows that its decoded bytes came through unchanged.
            ASSERT_EQ(mail[i]["attachments"].size(), 2u);
            EXPECT_EQ(mail[i]["attachments"][0]["sha256"],
                      "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
        }
    }
}

} // namespace
