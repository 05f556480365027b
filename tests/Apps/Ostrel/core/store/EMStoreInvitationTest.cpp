// Answering invitations that came from outside, imported from files as a
// user's mail is: an update moves the meeting and an older version never
// moves it back; an outside message never changes an event made here nor
// has its file rewritten; only requests take an answer; an event an
// earlier build kept with the version of a series' changed instance.
#include "EMInvitationFixture.h"
#include "EMMailDomain.h"
#include "EMStoreOrganiser.h"

namespace {

using namespace emstoretest;

class EMStoreInvitation : public InvitationTest {};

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
    EXPECT_EQ(Str(Event(0).organizer), "carol@other.test");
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
// takes the new answer and nothing else.
TEST_F(EMStoreInvitation, VersionsAreOrderedBySequenceThenStamp) {
    struct Case {
        const char* name;
        const char *firstSequence, *firstStamp, *secondSequence, *secondStamp;
        bool secondTaken;
        bool moves; // the second takes the organiser's fields
    } cases[] = {
        {"no sequence, later stamp", "", "20270101T080000Z", "", "20270102T080000Z", true, true},
        {"no sequence, earlier stamp", "", "20270102T080000Z", "", "20270101T080000Z", false,
         false},
        {"higher sequence, earlier stamp", "0", "20270102T080000Z", "1", "20270101T080000Z", true,
         true},
        {"lower sequence, later stamp", "2", "20270101T080000Z", "1", "20270102T080000Z", false,
         false},
        // The same version again changes the answer alone.
        {"the same version", "1", "20270101T080000Z", "1", "20270101T080000Z", true, false},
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
        EXPECT_EQ(e.startSec, c.moves ? kJan12At15 : kJan10At9);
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

namespace {

using namespace emstoretest;

// A series with one changed instance after it, as web calendars send it:
// the instance's SEQUENCE is its own, above the series'.
std::string SeriesEml(const char* sequence, const char* start) {
    InvitationSpec series;
    series.sequence = sequence;
    series.start = start;
    series.end = std::string(start).replace(9, 2, "16");
    std::string eml = InvitationEml(series);
    const std::string instance =
        "BEGIN:VEVENT\r\nUID:weekly-sync-42@other.test\r\nRECURRENCE-ID:20270117T090000Z\r\n"
        "SEQUENCE:5\r\nDTSTAMP:20270101T080000Z\r\nDTSTART:20270117T110000Z\r\n"
        "DTEND:20270117T120000Z\r\nSUMMARY:Weekly sync (later this once)\r\nEND:VEVENT\r\n";
    eml.insert(eml.find("END:VCALENDAR"), instance);
    return eml;
}

class EMStoreInvitationEarlierBuild : public InvitationTest {
protected:
    std::string ImportText(const std::string& eml) {
        std::string path = Path("series-" + std::to_string(++m_series) + ".eml");
        WriteFile(path, eml);
        EMMessage m;
        ZString error;
        EXPECT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", &m, &error));
        return Str(m.id);
    }

private:
    int32_t m_series = 0;
};

// An earlier build read a series' version from its changed instance (the
// last SEQUENCE of the text) and kept it with the event. The invitation it
// came from still reads as answered, and the organiser's next version of
// the series (above the series', below the instance's) moves the meeting.
TEST_F(EMStoreInvitationEarlierBuild, AVersionReadFromAChangedInstanceStillAnswers) {
    std::string first = ImportText(SeriesEml("1", "20270110T090000Z"));
    ASSERT_TRUE(Answer(first, "ACCEPTED").first);
    ASSERT_EQ(S().events.count, 1);
    std::string eventId = Str(Event(0).id);
    EXPECT_EQ(Event(0).sequence, 1);

    // The event as the earlier build saved it.
    nlohmann::json settings = nlohmann::json::parse(Settings());
    ASSERT_EQ(settings["ev.0.id"], eventId) << Settings();
    settings["ev.0.sequence"] = 5;
    OpenWith(settings.dump(), Index());
    ASSERT_EQ(S().events.count, 1);
    ASSERT_EQ(Event(0).sequence, 5);

    EXPECT_EQ(Card(first)["noAnswerReason"], "");
    EXPECT_EQ(Card(first)["answerEventId"], eventId);
    EXPECT_EQ(Answer(first, "TENTATIVE"), std::make_pair(true, std::string()));
    EXPECT_EQ(Str(Event(0).rsvp), "TENTATIVE");

    std::string update = ImportText(SeriesEml("2", "20270112T150000Z"));
    EXPECT_EQ(Card(update)["noAnswerReason"], "");
    EXPECT_EQ(Answer(update, "ACCEPTED"), std::make_pair(true, std::string()));
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Event(0).startSec, kJan12At15);
    EXPECT_EQ(Event(0).sequence, 2);
    // And the first version is now older.
    EXPECT_EQ(Answer(first, "DECLINED").first, false);
}

} // namespace
