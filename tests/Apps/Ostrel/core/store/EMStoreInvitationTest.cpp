// Answering invitations that came from outside, imported from files as a
// user's mail is: an update moves the meeting and an older version never
// moves it back; an outside message never changes an event made here nor
// has its file rewritten; only requests take an answer.
#include "EMMailDomain.h"
#include "EMStoreFixture.h"
#include "EMStoreOrganiser.h"

#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// 10 Jan 2027 09:00 and 12 Jan 2027 15:00, UTC.
constexpr int64_t kJan10At9 = 1799571600;
constexpr int64_t kJan12At15 = 1799766000;

struct InvitationSpec {
    std::string uid = "weekly-sync-42@other.test";
    std::string method = "REQUEST"; // empty: no METHOD line
    std::string sequence;           // empty: no SEQUENCE line
    std::string stamp = "20270101T080000Z";
    std::string start = "20270110T090000Z";
    std::string end = "20270110T100000Z";
    std::string title = "Weekly sync";
    std::string status = "CONFIRMED";
    std::string from = "carol@other.test";
    std::string subject = "Invitation: Weekly sync";
};

std::string InvitationEml(const InvitationSpec& i) {
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Cal//EN\r\n";
    if (!i.method.empty()) ics += "METHOD:" + i.method + "\r\n";
    ics += "BEGIN:VEVENT\r\nUID:" + i.uid + "\r\n";
    if (!i.sequence.empty()) ics += "SEQUENCE:" + i.sequence + "\r\n";
    if (!i.stamp.empty()) ics += "DTSTAMP:" + i.stamp + "\r\n";
    ics += "DTSTART:" + i.start + "\r\nDTEND:" + i.end + "\r\nSUMMARY:" + i.title +
           "\r\nLOCATION:Room " + i.start.substr(6, 2) + "\r\nORGANIZER:mailto:" + i.from +
           "\r\nATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:me@x.test\r\nSTATUS:" + i.status +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return "From: Carol <" + i.from + ">\r\nTo: Mia <me@x.test>\r\nSubject: " + i.subject +
           "\r\nDate: Fri, 1 Jan 2027 08:00:00 +0000\r\nMessage-ID: <" + i.stamp + "." + i.uid +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the invitation.\r\n"
           "--b1\r\nContent-Type: text/calendar; charset=utf-8; method=" +
           (i.method.empty() ? "REQUEST" : i.method) + "\r\n\r\n" + ics + "--b1--\r\n";
}

class EMStoreInvitation : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "me@x.test");
        ASSERT_TRUE(EMStore::Save());
    }
    // The message id of the invitation imported into the inbox.
    std::string Import(const InvitationSpec& i) {
        std::string path = Path("in-" + std::to_string(++m_files) + ".eml");
        WriteFile(path, InvitationEml(i));
        EMMessage m;
        ZString error;
        EXPECT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", &m, &error))
            << Str(error);
        return Str(m.id);
    }
    std::string FileOf(const std::string& id) { return ReadFile(Path("eml/" + id + ".eml")); }
    // The invitation as the message's details give it to the page.
    nlohmann::json Card(const std::string& id) {
        ZString json;
        EMStore::GetMessageDetailJson(json, id.c_str(), false, true);
        return nlohmann::json::parse(Str(json))["message"]["calendarInvite"];
    }
    // The answer's result and the refusal's text.
    std::pair<bool, std::string> Answer(const std::string& id, const char* rsvp) {
        ZString error;
        bool ok = EMStore::RespondToInvite(id.c_str(), rsvp, nullptr, &error);
        return {ok, Str(error)};
    }
    const EMEvent& Event(int32_t i) { return S().events.items[i]; }

private:
    int32_t m_files = 0;
};

TEST_F(EMStoreInvitation, AnUpdateMovesTheMeetingAndAnOlderVersionNeverMovesItBack) {
    std::string first = Import(InvitationSpec{});
    ASSERT_TRUE(Answer(first, "ACCEPTED").first);
    ASSERT_EQ(S().events.count, 1);
    std::string eventId = Str(Event(0).id);
    EXPECT_EQ(Card(first)["answerEventId"], eventId);

    InvitationSpec moved;
    moved.sequence = "1";
    moved.stamp = "20270105T080000Z";
    moved.start = "20270112T150000Z";
    moved.end = "20270112T160000Z";
    moved.title = "Weekly sync (moved)";
    moved.from = "dan@other.test";
    std::string update = Import(moved);
    // The earlier answer was given to the earlier version.
    EXPECT_EQ(Card(update)["answerEventId"], "");
    EXPECT_EQ(Card(update)["noAnswerReason"], "");
    ASSERT_TRUE(Answer(update, "ACCEPTED").first);
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(Event(0).id), eventId);
    EXPECT_EQ(Event(0).startSec, kJan12At15);
    EXPECT_EQ(Event(0).endSec, kJan12At15 + 3600);
    EXPECT_EQ(Str(Event(0).title), "Weekly sync (moved)");
    EXPECT_EQ(Str(Event(0).location), "Room 12");
    EXPECT_EQ(Str(Event(0).organizer), "dan@other.test");
    EXPECT_EQ(Str(Event(0).rsvp), "ACCEPTED");
    EXPECT_EQ(Card(update)["answerEventId"], eventId);

    // An edit made here (the page sends no version) keeps the one the
    // event holds.
    EMEvent edited;
    EMEvent::Assign(edited, Event(0));
    edited.sequence = 0;
    edited.stampSec = 0;
    edited.reminderMin = 30;
    ASSERT_TRUE(EMStore::SaveEvent(edited, nullptr));
    EXPECT_EQ(Event(0).sequence, 1);
    EXPECT_EQ(Card(update)["answerEventId"], eventId);

    // The first version, answered again, is refused and says why.
    const std::string older = "日历中已有这场会议的较新版本，这份旧邀请不能再改动它";
    EXPECT_EQ(Card(first)["answerEventId"], "");
    EXPECT_EQ(Card(first)["noAnswerReason"], older);
    EXPECT_EQ(Answer(first, "DECLINED"), std::make_pair(false, older));
    Restart();
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Event(0).startSec, kJan12At15);
    EXPECT_EQ(Str(Event(0).title), "Weekly sync (moved)");
    EXPECT_EQ(Str(Event(0).rsvp), "ACCEPTED");
    EXPECT_EQ(Answer(first, "DECLINED"), std::make_pair(false, older));
    EXPECT_EQ(Event(0).startSec, kJan12At15);
}

// The version order: SEQUENCE first, then DTSTAMP; the same version again
// takes the new answer.
TEST_F(EMStoreInvitation, VersionsAreOrderedBySequenceThenStamp) {
    struct Case {
        const char* name;
        const char *firstSequence, *firstStamp, *secondSequence, *secondStamp;
        bool secondTaken;
    } cases[] = {
        {"no sequence, later stamp", "", "20270101T080000Z", "", "20270102T080000Z", true},
        {"no sequence, earlier stamp", "", "20270102T080000Z", "", "20270101T080000Z", false},
        {"higher sequence, earlier stamp", "0", "20270102T080000Z", "1", "20270101T080000Z", true},
        {"lower sequence, later stamp", "2", "20270101T080000Z", "1", "20270102T080000Z", false},
        {"the same version", "1", "20270101T080000Z", "1", "20270101T080000Z", true},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitationSpec a, b;
        a.uid = b.uid = "case-" + std::to_string(++n) + "@other.test";
        a.sequence = c.firstSequence;
        a.stamp = c.firstStamp;
        b.sequence = c.secondSequence;
        b.stamp = c.secondStamp;
        b.start = "20270112T150000Z";
        b.end = "20270112T160000Z";
        std::string first = Import(a), second = Import(b);
        ASSERT_TRUE(Answer(first, "ACCEPTED").first);
        EXPECT_EQ(Answer(second, "TENTATIVE").first, c.secondTaken);
        const EMEvent& e = Event(S().events.count - 1);
        EXPECT_EQ(Str(e.uid), a.uid);
        EXPECT_EQ(e.startSec, c.secondTaken ? kJan12At15 : kJan10At9);
        EXPECT_EQ(Str(e.rsvp), c.secondTaken ? "TENTATIVE" : "ACCEPTED");
    }
    EXPECT_EQ(S().events.count, n);
}

TEST_F(EMStoreInvitation, AnOutsideMessageNeverChangesAnEventMadeHereNorItsOwnFile) {
    EMEvent dentist;
    dentist.title = Z("Dentist");
    dentist.location = Z("Main St 4");
    dentist.startSec = kJan10At9;
    dentist.endSec = kJan10At9 + 1800;
    ZString id;
    ASSERT_TRUE(EMStore::SaveEvent(dentist, &id));
    const EMEvent& made = Event(0);
    ASSERT_EQ(Str(made.uid), Str(id) + "@" + kEMMailDomain);

    InvitationSpec gift;
    gift.uid = Str(made.uid);
    gift.title = "Free gift card";
    gift.subject = "Free gift card";
    std::string message = Import(gift);
    std::string file = FileOf(message);
    std::string settings = Settings();
    const std::string refused =
        "这份邀请来自外部，却指向你在本机创建的活动，不能用它答复或改动该活动";
    EXPECT_EQ(Card(message)["noAnswerReason"], refused);
    EXPECT_EQ(Card(message)["answerEventId"], "");
    for (const char* rsvp : {"DECLINED", "ACCEPTED"})
        EXPECT_EQ(Answer(message, rsvp), std::make_pair(false, refused));

    Restart();
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(Event(0).title), "Dentist");
    EXPECT_EQ(Str(Event(0).rsvp), "ACCEPTED");
    EXPECT_EQ(Event(0).startSec, kJan10At9);
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(FileOf(message), file);
    EXPECT_EQ(FileOf(message), InvitationEml(gift));
    EMMessage kept;
    ASSERT_TRUE(EMStore::FindMessage(message.c_str(), &kept));
    EXPECT_EQ(Str(kept.calendarEventId), "");
}

// Only a request is answered: a cancellation, an attendee's reply and a
// published calendar take none, and the card says why.
TEST_F(EMStoreInvitation, OnlyRequestsTakeAnAnswer) {
    struct Case {
        const char* method;
        const char* status;
        const char* reason; // empty: answered
    } cases[] = {
        {"CANCEL", "CANCELLED", "组织者已取消此会议，无需答复"},
        {"REPLY", "CONFIRMED", "这是参与者对会议的答复，无需答复"},
        {"PUBLISH", "CONFIRMED", "这是发布的日历，不是会议邀请，无需答复"},
        {"cancel", "CANCELLED", "组织者已取消此会议，无需答复"},
        {"COUNTER", "CONFIRMED", "这份日历消息不是会议邀请，无需答复"},
        {"", "CONFIRMED", ""},
        {"REQUEST", "CONFIRMED", ""},
    };
    int32_t answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("METHOD ") + c.method);
        InvitationSpec i;
        i.uid = std::string("m-") + c.method + "@other.test";
        i.method = c.method;
        i.status = c.status;
        std::string message = Import(i);
        std::string file = FileOf(message);
        EXPECT_EQ(Card(message)["noAnswerReason"], c.reason);
        auto [ok, error] = Answer(message, "ACCEPTED");
        EXPECT_EQ(ok, !*c.reason);
        EXPECT_EQ(error, c.reason);
        answered += ok;
        EXPECT_EQ(S().events.count, answered);
        EXPECT_EQ(FileOf(message), file);
    }
}

} // namespace
