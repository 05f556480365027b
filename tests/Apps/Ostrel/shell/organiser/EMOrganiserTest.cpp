// The organiser commands: the records built from the page's arguments,
// the answers with the store's fresh data, store refusals, and the vCard
// export read back by python3's vobject and by our own reader.
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

#include "EMOrganiserArgs.h"
#include "EMShellFixture.h"
#include "EMStore.h"
#include "EMVCard.h"
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// RuleFromArgs gives a field its default when the argument is missing, empty, of the wrong JSON
// type, or when the text is no JSON at all. So condField 7, enabled "no" and actionSetPriority "2"
// come out as FROM, true and 0: a string is not converted to a flag or a number.
TEST(EMOrganiserArgs, RuleDefaults) {
    struct Case {
        // The raw argument text as the page would send it; the fields below are what the rule must
        // hold afterwards.
        const char* args;
        const char* condField;
        const char* condOp;
        bool enabled;
        int32_t priority;
    } cases[] = {
        {"{}", "FROM", "CONTAINS", true, 0},
        {R"({"condField":"","condOp":""})", "FROM", "CONTAINS", true, 0},
        {R"({"condField":"SUBJECT","condOp":"REGEX","enabled":false,"actionSetPriority":2})",
         "SUBJECT", "REGEX", false, 2},
        {R"({"condField":7,"enabled":"no","actionSetPriority":"2"})", "FROM", "CONTAINS", true, 0},
        {"not json", "FROM", "CONTAINS", true, 0},
    };
    for (const Case& c : cases) {
        EMRule rule;
        // The record is dirtied first. The call has to reset fields the arguments don't name,
        // otherwise a reused record would carry an old regex or hit count into a new rule.
        rule.subjectRegex = ZString::FromCString("left over");
        rule.hitCount = 9;
        EMBridge::RuleFromArgs(c.args, rule);
        EXPECT_STREQ(rule.condField.CStr(), c.condField) << c.args;
        EXPECT_STREQ(rule.condOp.CStr(), c.condOp) << c.args;
        EXPECT_EQ(rule.enabled, c.enabled) << c.args;
        EXPECT_EQ(rule.actionSetPriority, c.priority) << c.args;
        EXPECT_EQ(rule.subjectRegex.Length(), 0);
        EXPECT_EQ(rule.hitCount, 0);
        EXPECT_FALSE(rule.stopProcessing);
    }
}

// A missing start is an hour after now, and a missing end is an hour after the start: startSec
// 1000 alone ends at 1000 + 3600 = 4600. The last case starts 1023 seconds below INT64_MAX, so
// adding 3600 would overflow; the end stops at INT64_MAX instead.
TEST(EMOrganiserArgs, EventDefaults) {
    // EventFromArgs takes the current time as a parameter, so a fixed value makes the expected
    // times exact.
    const int64_t now = 1700000000;
    struct Case {
        const char* args;
        int64_t start, end;
        // Minutes; an explicit 0 is kept and must not be mistaken for a missing value, which gives
        // 15.
        int32_t reminder;
        const char* status;
        const char* rsvp;
        const char* color;
    } cases[] = {
        {R"({"title":"t"})", now + 3600, now + 7200, 15, "CONFIRMED", "ACCEPTED", "#2563EB"},
        {R"({"startSec":1000})", 1000, 4600, 15, "CONFIRMED", "ACCEPTED", "#2563EB"},
        {R"({"startSec":1000,"endSec":1500,"reminderMin":0})", 1000, 1500, 0, "CONFIRMED",
         "ACCEPTED", "#2563EB"},
        {R"({"status":"","rsvp":"","color":""})", now + 3600, now + 7200, 15, "CONFIRMED",
         "ACCEPTED", "#2563EB"},
        {R"({"status":"TENTATIVE","rsvp":"DECLINED","color":"#000000"})", now + 3600, now + 7200,
         15, "TENTATIVE", "DECLINED", "#000000"},
        {R"({"startSec":9223372036854774784})", 9223372036854774784, INT64_MAX, 15, "CONFIRMED",
         "ACCEPTED", "#2563EB"},
    };
    for (const Case& c : cases) {
        EMEvent event;
        EMBridge::EventFromArgs(c.args, now, event);
        EXPECT_EQ(event.startSec, c.start) << c.args;
        EXPECT_EQ(event.endSec, c.end) << c.args;
        EXPECT_EQ(event.reminderMin, c.reminder) << c.args;
        EXPECT_STREQ(event.status.CStr(), c.status) << c.args;
        EXPECT_STREQ(event.rsvp.CStr(), c.rsvp) << c.args;
        EXPECT_STREQ(event.color.CStr(), c.color) << c.args;
    }
}

// A contact is whitelisted unless the arguments say otherwise, while the VIP and blacklist flags
// start off.
TEST(EMOrganiserArgs, ContactAndSignatureFlags) {
    EMContact contact;
    EMBridge::ContactFromArgs(R"({"email":"a@b.c"})", contact);
    EXPECT_TRUE(contact.isWhitelisted);
    EXPECT_FALSE(contact.isVip);
    EXPECT_FALSE(contact.isBlacklisted);
    // The same record is filled a second time, without an email. The address of the first call
    // must be gone afterwards, which shows that the record is rebuilt and not merged.
    EMBridge::ContactFromArgs(R"({"isWhitelisted":false,"isVip":true,"notes":"n"})", contact);
    EXPECT_FALSE(contact.isWhitelisted);
    EXPECT_TRUE(contact.isVip);
    EXPECT_STREQ(contact.notes.CStr(), "n");
    EXPECT_EQ(contact.email.Length(), 0);

    EMSignature signature;
    EMBridge::SignatureFromArgs(R"({"name":"s","isDefaultReply":true})", signature);
    // The two default flags are independent: asking for the reply default leaves the one for new
    // mail off.
    EXPECT_FALSE(signature.isDefaultNew);
    EXPECT_TRUE(signature.isDefaultReply);
}

// Runs the commands through the shell's Call against a real store, so a test sees both the JSON
// answer and what was stored.
class EMOrganiser : public EMShellFixture {
protected:
    // Removes every contact, so exports start from a known store.
    void ClearContacts() {
        EMContact contact;
        // Deleting index 0 moves the next contact there, so the loop needs no counter. The
        // assertion also ends the loop when a delete fails, which would otherwise repeat forever;
        // it leaves only this helper, not the calling test.
        while (EMStore::GetContactCount() > 0 && EMStore::GetContactAt(0, &contact))
            ASSERT_TRUE(EMStore::DeleteContact(contact.id.CStr()));
    }
};

// Walks through the saving commands in turn. Their answers differ in shape: events and contacts
// come back as a bare array, while a rule, a folder or a tag answers with an object holding "ok".
TEST_F(EMOrganiser, SavesAnswerWithFreshData) {
    json r = Call("em.saveEvent", R"({"title":"Standup"})");
    ASSERT_EQ(r["t"], "res") << r;
    json saved;
    for (const json& e : r["r"])
        if (e["title"] == "Standup") saved = e;
    // saved stays null unless the list in the answer already holds the new event, so this catches
    // an answer made from data read before the save.
    ASSERT_FALSE(saved.is_null()) << r;
    EXPECT_EQ(saved["rsvp"], "ACCEPTED");
    EXPECT_EQ(saved["color"], "#2563EB");

    r = Call("em.saveRule", R"({"name":"r1","condField":"","condValue":"boss"})");
    ASSERT_EQ(r["t"], "res") << r;
    EXPECT_EQ(r["r"]["ok"], true);
    std::string ruleId = r["r"]["ruleId"];
    // Becomes true only if the new rule is listed and its empty condField was stored as FROM, the
    // same default RuleFromArgs gives.
    bool found = false;
    for (const json& rule : r["r"]["rules"])
        if (rule["id"] == ruleId) found = rule["condField"] == "FROM";
    EXPECT_TRUE(found) << r;

    r = Call("em.applyRules");
    EXPECT_EQ(r["r"]["ok"], true) << r;
    EXPECT_TRUE(r["r"]["hitMessages"].is_number());
    EXPECT_TRUE(r["r"]["bootstrap"].is_object());

    // The quotes in the name must survive the JSON on the way in and in the answer.
    r = Call("em.createFolder", R"({"name":"Projekte \"X\"","color":"#123456"})");
    ASSERT_EQ(r["t"], "res") << r;
    std::string folderId = r["r"]["folderId"];
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(folderId.rfind("fld-", 0), 0u);
    r = Call("em.deleteFolder", json({{"id", folderId}}).dump());
    EXPECT_EQ(r["r"]["ok"], true) << r;

    r = Call("em.saveTag", R"({"name":"紧急"})");
    EXPECT_EQ(r["r"]["ok"], true) << r;
    r = Call("em.saveContact", R"({"email":"new@example.org","name":"N"})");
    ASSERT_TRUE(r["r"].is_array()) << r;
    r = Call("em.contacts", R"({"searchKeyword":"new@example"})");
    ASSERT_EQ(r["r"].size(), 1u) << r;
    EXPECT_EQ(r["r"][0]["isWhitelisted"], true);
    r = Call("em.signaturesAndTemplates");
    EXPECT_TRUE(r["r"]["signatures"].is_array()) << r;
}

// A store refusal has to arrive as a rejected call with code ESTORE and a text to show. The cases
// cover unknown ids, a missing name or address, and INBOX, which is a folder that can't be
// deleted.
TEST_F(EMOrganiser, RefusalsRejectWithTheStoreText) {
    struct Case {
        const char* method;
        const char* args;
    } cases[] = {
        {"em.saveRule", R"({"id":"rule-999"})"},
        {"em.saveContact", R"({"name":"no address"})"},
        {"em.saveEvent", R"({"id":"ev-999","title":"x"})"},
        {"em.saveSignature", R"({"id":"","name":""})"},
        {"em.saveTag", R"({"name":""})"},
        {"em.createFolder", R"({"name":""})"},
        {"em.deleteRule", R"({"id":"rule-999"})"},
        {"em.deleteContact", "{}"},
        {"em.deleteEvent", R"({"id":"ev-999"})"},
        {"em.deleteSignature", R"({"id":"sig-999"})"},
        {"em.deleteTag", R"({"id":"tag-999"})"},
        {"em.deleteFolder", R"({"id":"INBOX"})"},
    };
    for (const Case& c : cases) {
        json r = Call(c.method, c.args);
        EXPECT_EQ(r["t"], "err") << c.method << " " << r;
        EXPECT_EQ(r["c"], "ESTORE") << c.method;
        EXPECT_FALSE(r["e"].get<std::string>().empty()) << c.method;
    }
}

// The semicolon in "Acme; Research" is the point of this test: vCard separates the parts of ORG
// with semicolons, so an unescaped one would give three parts instead of company and department.
TEST_F(EMOrganiser, ExportReadBackByVobjectAndOurReader) {
    ClearContacts();
    Call(
        "em.saveContact",
        R"({"email":"li@example.cn","name":"李雷","company":"Acme; Research","department":"Lab"})");
    Call("em.saveContact", R"({"email":"ann@example.org","name":"Ann O'Neil","phone":"+1 555"})");
    json r = Call("em.exportVCard");
    ASSERT_EQ(r["t"], "res") << r;
    EXPECT_EQ(r["r"]["count"], 2);
    std::string path = r["r"]["path"];
    EXPECT_EQ(path, DataRoot() + "/BrenlowMail_Contacts.vcf");
    std::string text;
    ASSERT_TRUE(ztest::ReadFile(path, &text));
    EXPECT_EQ(text, r["r"]["vcf"].get<std::string>());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the export, as it holds the whole address book.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int code = -1;
    // vobject is a reader independent of our own code, so a mistake shared by our writer and
    // reader still shows. Ann has no company, hence the test for org before it is printed.
    std::string out = ztest::RunPython(R"(
import sys, vobject
for card in vobject.readComponents(sys.stdin.read()):
    print(card.fn.value, '|', card.email.value, '|', card.org.value if hasattr(card, 'org') else '')
)",
                                       text, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("李雷 | li@example.cn | ['Acme; Research', 'Lab']"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Ann O'Neil | ann@example.org"), std::string::npos) << out;

    // There is room for four cards although two are expected, so a stray extra card would show in
    // the count.
    EMContact back[4];
    ASSERT_EQ(EMMime::ParseContactsVCard(text.c_str(), back, 4), 2);
    EXPECT_STREQ(back[0].name.CStr(), "李雷");
    EXPECT_STREQ(back[0].company.CStr(), "Acme; Research");
    EXPECT_STREQ(back[0].department.CStr(), "Lab");
}

// An empty address book is no error: the count is 0 and the file is still written.
TEST_F(EMOrganiser, ExportWithNoContactsAndAnUnwritableFile) {
    ClearContacts();
    json r = Call("em.exportVCard");
    ASSERT_EQ(r["t"], "res") << r;
    EXPECT_EQ(r["r"]["count"], 0);
    EXPECT_TRUE(ztest::FileExists(DataRoot() + "/BrenlowMail_Contacts.vcf"));

    ztest::RemoveTree(DataRoot() + "/BrenlowMail_Contacts.vcf");
    // A directory under the export's name makes the write fail whatever the user's rights, even
    // for root, where removing permissions would not. The old file has to go first, or mkdir would
    // fail.
    ASSERT_EQ(mkdir((DataRoot() + "/BrenlowMail_Contacts.vcf").c_str(), 0700), 0);
    r = Call("em.exportVCard");
    EXPECT_EQ(r["t"], "err") << r;
    EXPECT_EQ(r["c"], "EIO");
}

} // namespace

namespace {

// The steps share one store and build on each other, so their order matters. A refused answer
// still resolves as "res", with "ok" false, the reason in "error" and the rsvp echoed back, quotes
// included.
TEST_F(EMOrganiser, RespondToAnInvitation) {
    json r = Call("em.respondInvite", R"({"msgId":"msg-none","rsvp":"TENTATIVE \"?\""})");
    ASSERT_EQ(r["t"], "res") << r;
    EXPECT_EQ(r["r"]["ok"], false);
    EXPECT_EQ(r["r"]["rsvp"], "TENTATIVE \"?\"");
    EXPECT_TRUE(r["r"]["events"].is_array());

    // A sent invitation keeps its event with the message.
    EMAccount account;
    account.email = ZString::FromCString("me@example.org");
    ZString accountId;
    ASSERT_TRUE(EMStore::SaveAccount(account, &accountId, nullptr));
    EMCompose compose;
    compose.accountId = accountId;
    compose.toList = ZString::FromCString("bo@example.org");
    compose.subject = ZString::FromCString("Planning");
    compose.textBody = ZString::FromCString("Agenda");
    // This makes the built mail carry an invitation, which the answer below needs.
    compose.attachMeetingIcs = true;
    compose.meetingTitle = ZString::FromCString("Planning");
    EMAccount sender;
    EMMessage out[2];
    EMProtoTrace traces[2];
    int32_t n = 0;
    ZString error;
    ASSERT_TRUE(EMStore::BuildOutgoingMessages(compose, &sender, out, 2, &n, &error))
        << error.CStr();
    EMSendResult sent;
    // The mail is built and committed directly in the store with blank traces, so no mail server
    // is needed; the result gives the id of the stored message.
    ASSERT_TRUE(EMStore::CommitSentMail(compose, out, traces, n, &sent, nullptr));
    EMMessage message;
    message.id = sent.firstSentMsgId;
    r = Call("em.respondInvite", json({{"msgId", message.id.CStr()}, {"rsvp", "ACCEPTED"}}).dump());
    EXPECT_EQ(r["r"]["ok"], true) << r;
    bool answered = false;
    // Id, title and answer must match on the same event, not be spread over several.
    for (const json& e : r["r"]["events"])
        answered = answered || (e["id"] == r["r"]["eventId"] && e["title"] == "Planning" &&
                                e["rsvp"] == "ACCEPTED");
    EXPECT_TRUE(answered) << r;
    EXPECT_EQ(r["r"]["error"], "");

    // A cancellation takes no answer, and the answer says why.
    std::string path = folder + "/cancel.eml";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("From: carol@other.test\r\nSubject: Cancelled: Planning\r\nMIME-Version: 1.0\r\n"
          "Content-Type: text/calendar; method=CANCEL\r\n\r\nBEGIN:VCALENDAR\r\n"
          "METHOD:CANCEL\r\nBEGIN:VEVENT\r\nUID:planning-7@other.test\r\nSUMMARY:Planning\r\n"
          "STATUS:CANCELLED\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
          f);
    fclose(f);
    EMMessage cancel;
    ASSERT_TRUE(
        EMStore::ImportEmlToFolder(path.c_str(), accountId.CStr(), "INBOX", &cancel, &error))
        << error.CStr();
    r = Call("em.respondInvite", json({{"msgId", cancel.id.CStr()}, {"rsvp", "ACCEPTED"}}).dump());
    EXPECT_EQ(r["r"]["ok"], false) << r;
    EXPECT_EQ(r["r"]["error"], "组织者已取消此会议，无需答复");
    EXPECT_EQ(r["r"]["eventId"], "");
    // The one event is that of the sent invitation; refusing the answer to the cancellation added
    // none.
    EXPECT_EQ(r["r"]["events"].size(), 1u);

    // The answer "CANCELLED" asks for the organiser's cancellation to be
    // applied; the calendar holds no such meeting, and the answer says so.
    r = Call("em.respondInvite", json({{"msgId", cancel.id.CStr()}, {"rsvp", "CANCELLED"}}).dump());
    // The sent invitation's event is also titled "Planning", yet the cancellation doesn't touch
    // it: a shared title is not enough to make it the same meeting.
    EXPECT_EQ(r["r"]["ok"], false) << r;
    EXPECT_EQ(r["r"]["rsvp"], "CANCELLED");
    EXPECT_EQ(r["r"]["error"], "日历中没有这场会议");

    // Once the meeting is in the calendar, the organiser's cancellation
    // marks it cancelled.
    auto import = [&](const char* name, const char* method, const char* sequence) {
        // Writes a one-event mail, imports it into INBOX and returns its message id. The UID is
        // fixed, so the mails made here concern the same meeting. Failures use EXPECT because
        // ASSERT can't be used in a function that returns a value.
        std::string at = folder + "/" + name;
        FILE* file = fopen(at.c_str(), "wb");
        EXPECT_TRUE(file);
        // The method goes in twice, in the Content-Type and in the calendar body, and the two must
        // agree.
        fprintf(file,
                "From: carol@other.test\r\nSubject: Planning\r\nMIME-Version: 1.0\r\n"
                "Content-Type: text/calendar; method=%s\r\n\r\nBEGIN:VCALENDAR\r\n"
                "METHOD:%s\r\nBEGIN:VEVENT\r\nUID:planning-8@other.test\r\nSEQUENCE:%s\r\n"
                "SUMMARY:Planning\r\nORGANIZER:mailto:carol@other.test\r\n"
                "DTSTART:20270110T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                method, method, sequence);
        fclose(file);
        EMMessage m;
        EXPECT_TRUE(EMStore::ImportEmlToFolder(at.c_str(), accountId.CStr(), "INBOX", &m, &error))
            << error.CStr();
        return std::string(m.id.CStr());
    };
    // Accepting the request is what puts the meeting in the calendar; without this step the
    // cancellation would be refused as above.
    std::string request = import("request.eml", "REQUEST", "0");
    r = Call("em.respondInvite", json({{"msgId", request}, {"rsvp", "ACCEPTED"}}).dump());
    ASSERT_EQ(r["r"]["ok"], true) << r;
    std::string eventId = r["r"]["eventId"];
    // The import runs while the arguments are built, so the cancellation is stored before the
    // command looks for it. Its sequence 1 is newer than the request's 0.
    r = Call(
        "em.respondInvite",
        json({{"msgId", import("cancel-8.eml", "CANCEL", "1")}, {"rsvp", "CANCELLED"}}).dump());
    EXPECT_EQ(r["r"]["ok"], true) << r;
    EXPECT_EQ(r["r"]["eventId"], eventId);
    bool cancelled = false;
    // The existing event changes its status but keeps the user's answer and its start: 1799571600
    // is 2027-01-10 09:00 UTC, the DTSTART written above.
    for (const json& e : r["r"]["events"])
        cancelled = cancelled || (e["id"] == eventId && e["status"] == "CANCELLED" &&
                                  e["rsvp"] == "ACCEPTED" && e["startSec"] == 1799571600);
    EXPECT_TRUE(cancelled) << r;

    // Only the page's answers are recorded; anything else leaves the
    // event's answer as it was and says why.
    for (const char* rsvp : {"NEEDS-ACTION", "accepted", "DELEGATED", "ACCEPTED\r\nX-A:1", " "}) {
        SCOPED_TRACE(rsvp);
        // Matching is exact: lower case and a lone space are refused, and so are the iCalendar
        // values the page doesn't offer. The value with a line break would add a line of its own
        // if it were copied into calendar text.
        r = Call("em.respondInvite", json({{"msgId", request}, {"rsvp", rsvp}}).dump());
        EXPECT_EQ(r["r"]["ok"], false) << r;
        EXPECT_EQ(r["r"]["error"],
                  "无效的答复：只能接受、暂定或拒绝，或把组织者取消的会议标为已取消");
        for (const json& e : r["r"]["events"])
            if (e["id"] == eventId) {
                EXPECT_EQ(e["rsvp"], "ACCEPTED");
            }
    }
}

} // namespace
