// An event knows where it came from, whatever its UID says: an invitation
// without a UID, one whose UID names an id the store gives its own events,
// an edit of the user's event that shares a UID with an outside one, and
// the events of an earlier build's settings file, which said nothing of
// where they came from nor of their version.
#include "EMInvitationFixture.h"
#include "EMMailDomain.h"
#include "EMStoreOrganiser.h"

#include <cstdio>

namespace {

using namespace emstoretest;

const std::string kOlder = "日历中已有这场会议的较新版本，这份旧邀请不能再改动它";
const std::string kOwnEvent =
    "这份邀请来自外部，却指向你在本机创建的活动，不能用它答复或改动该活动";

class EMStoreEventOrigin : public InvitationTest {
protected:
    // An event made here, as the calendar makes one; its id.
    std::string MakeEvent(const char* title) {
        EMEvent e;
        e.title = Z(title);
        e.startSec = kJan10At9;
        e.endSec = kJan10At9 + 3600;
        ZString id, error;
        EXPECT_TRUE(EMStore::SaveEvent(e, &id, &error)) << Str(error);
        return Str(id);
    }
    // The UID the store gives its own event "ev-<n>".
    static std::string OwnUid(int32_t n) { return "ev-" + std::to_string(n) + "@" + kEMMailDomain; }
};

TEST_F(EMStoreEventOrigin, AnInvitationWithoutUidIsOneEventHoldingTheLastAnswer) {
    InvitationSpec review;
    review.uid = "";
    review.title = "Quarterly review";
    review.subject = "Invitation: Quarterly review";
    std::string message = Import(review);
    std::string file = FileOf(message);
    ASSERT_TRUE(Answer(message, "ACCEPTED").first);
    EXPECT_EQ(Answer(message, "DECLINED"), std::make_pair(true, std::string()));
    ASSERT_EQ(S().events.count, 1);
    std::string eventId = Str(Event(0).id);
    EXPECT_EQ(Str(Event(0).title), "Quarterly review");
    EXPECT_EQ(Str(Event(0).rsvp), "DECLINED");
    EXPECT_EQ(Card(message)["answerEventId"], eventId);
    EXPECT_EQ(Card(message)["noAnswerReason"], "");

    Restart();
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Card(message)["answerEventId"], eventId);
    EXPECT_EQ(Answer(message, "TENTATIVE"), std::make_pair(true, std::string()));
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(Event(0).rsvp), "TENTATIVE");
    EXPECT_EQ(FileOf(message), file);

    // Another invitation without a UID is another meeting; so is one whose
    // UID is the one the store gave the first: it proves nothing.
    InvitationSpec offsite = review;
    offsite.title = "Offsite";
    offsite.subject = "Invitation: Offsite";
    InvitationSpec named = review;
    named.uid = Str(Event(0).uid);
    named.title = "Free gift card";
    named.subject = "Free gift card";
    for (const InvitationSpec& other : {offsite, named}) {
        SCOPED_TRACE(other.title);
        std::string id = Import(other);
        EXPECT_EQ(Card(id)["answerEventId"], "");
        EXPECT_EQ(Card(id)["noAnswerReason"], "");
        EXPECT_EQ(Answer(id, "ACCEPTED"), std::make_pair(true, std::string()));
    }
    ASSERT_EQ(S().events.count, 3);
    EXPECT_EQ(Str(Event(0).title), "Quarterly review");
    EXPECT_EQ(Str(Event(0).rsvp), "TENTATIVE");
    EXPECT_EQ(Str(Event(1).title), "Offsite");
    EXPECT_EQ(Str(Event(2).title), "Free gift card");
}

TEST_F(EMStoreEventOrigin, AnOutsideUidNamingTheNextEventIdStaysTheOutsideMeeting) {
    const int32_t next = S().nextSeq + 50;
    InvitationSpec board;
    board.uid = OwnUid(next);
    board.title = "Board meeting";
    std::string message = Import(board);
    S().nextSeq = next - 1; // the answer's event takes the id the UID names
    ASSERT_TRUE(Answer(message, "ACCEPTED").first);
    ASSERT_EQ(S().events.count, 1);
    ASSERT_EQ(Str(Event(0).id), "ev-" + std::to_string(next));
    ASSERT_EQ(Str(Event(0).uid), board.uid);
    EXPECT_EQ(Card(message)["noAnswerReason"], "");
    EXPECT_EQ(Answer(message, "DECLINED"), std::make_pair(true, std::string()));
    EXPECT_EQ(Str(Event(0).rsvp), "DECLINED");
    EXPECT_EQ(Card(message)["answerEventId"], Str(Event(0).id));
    Restart();
    EXPECT_EQ(Answer(message, "TENTATIVE"), std::make_pair(true, std::string()));
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(Event(0).rsvp), "TENTATIVE");
}

TEST_F(EMStoreEventOrigin, EditsLandOnTheEditedIdAloneWhenAnOutsideEventSharesItsUid) {
    const int32_t shared = S().nextSeq + 50;
    InvitationSpec board;
    board.uid = OwnUid(shared);
    board.title = "Board meeting";
    std::string message = Import(board);
    ASSERT_TRUE(Answer(message, "ACCEPTED").first);
    std::string outside = Str(Event(0).id);
    // The user's own events reach the id the outside UID names.
    S().nextSeq = shared - 2;
    std::string before = MakeEvent("Planning");
    std::string mine = MakeEvent("Team lunch");
    ASSERT_EQ(mine, "ev-" + std::to_string(shared));
    ASSERT_EQ(Str(Event(2).uid), board.uid);

    EMEvent edit;
    EMEvent::Assign(edit, Event(2));
    edit.title = Z("Team lunch (moved)");
    edit.startSec = kJan12At15;
    edit.endSec = kJan12At15 + 3600;
    ZString savedId, error;
    ASSERT_TRUE(EMStore::SaveEvent(edit, &savedId, &error)) << Str(error);
    EXPECT_EQ(Str(savedId), mine);
    auto expectCalendar = [&](const char* outsideRsvp) {
        ASSERT_EQ(S().events.count, 3);
        int32_t at[3] = {EventIndex(outside), EventIndex(before), EventIndex(mine)};
        for (int32_t i : at)
            ASSERT_GE(i, 0) << "an event is gone";
        EXPECT_EQ(Str(Event(at[0]).title), "Board meeting");
        EXPECT_EQ(Event(at[0]).startSec, kJan10At9);
        EXPECT_EQ(Str(Event(at[0]).rsvp), outsideRsvp);
        EXPECT_EQ(Str(Event(at[1]).title), "Planning");
        EXPECT_EQ(Str(Event(at[2]).title), "Team lunch (moved)");
        EXPECT_EQ(Event(at[2]).startSec, kJan12At15);
        EXPECT_EQ(Str(Event(at[2]).rsvp), "ACCEPTED");
    };
    expectCalendar("ACCEPTED");

    // The outside invitation still answers its own event, not refused.
    EXPECT_EQ(Card(message)["noAnswerReason"], "");
    EXPECT_EQ(Answer(message, "DECLINED"), std::make_pair(true, std::string()));
    EXPECT_EQ(Card(message)["answerEventId"], outside);
    expectCalendar("DECLINED");
    Restart();
    expectCalendar("DECLINED");
    EXPECT_EQ(Answer(message, "TENTATIVE"), std::make_pair(true, std::string()));
    expectCalendar("TENTATIVE");
}

// An earlier build answered the first request, then its update, linking
// both messages to the event. Opened now, the first request (a fresh copy
// of it) never moves the meeting back, whatever of the two can still be
// read; the events learn where they came from once.
TEST_F(EMStoreEventOrigin, AnEarlierBuildsEventIsNotMovedBackByAnOlderInvitation) {
    struct Case {
        const char* name;
        bool firstReadable, updateReadable;
        bool refused; // as older than the event
    } cases[] = {
        {"both invitations readable", true, true, true},
        {"the update's file gone", true, false, false},
        {"neither file left", false, false, false},
    };
    struct Meeting {
        InvitationSpec first, update;
        std::string firstId, updateId;
    };
    std::vector<Meeting> meetings;
    int32_t n = 0;
    for (const Case& c : cases) {
        Meeting m;
        m.first.uid = "earlier-" + std::to_string(++n) + "@other.test";
        m.first.sequence = "0";
        m.update = m.first;
        m.update.sequence = "1";
        m.update.stamp = "20270105T080000Z";
        m.update.start = "20270112T150000Z";
        m.update.end = "20270112T160000Z";
        m.update.title = "Weekly sync (moved)";
        m.firstId = Import(m.first);
        m.updateId = Import(m.update);
        ASSERT_TRUE(Answer(m.firstId, "ACCEPTED").first) << c.name;
        ASSERT_TRUE(Answer(m.updateId, "ACCEPTED").first) << c.name;
        meetings.push_back(m);
    }
    std::string made = MakeEvent("Dentist");
    ASSERT_EQ(S().events.count, 4);

    EMStore::Shutdown();
    for (size_t i = 0; i < meetings.size(); i++) {
        if (!cases[i].firstReadable)
            std::remove(Path("eml/" + meetings[i].firstId + ".eml").c_str());
        if (!cases[i].updateReadable)
            std::remove(Path("eml/" + meetings[i].updateId + ".eml").c_str());
    }
    OpenWith(EarlierBuildSettings(Settings(), false), Index());
    ASSERT_EQ(S().events.count, 4);
    for (size_t i = 0; i < meetings.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string copy = Import(meetings[i].first);
        auto [ok, error] = Answer(copy, "DECLINED");
        EXPECT_EQ(ok, !c.refused);
        EXPECT_EQ(error, c.refused ? kOlder : "");
        const EMEvent& e = Event(int32_t(i));
        EXPECT_EQ(Str(e.uid), meetings[i].first.uid);
        EXPECT_EQ(e.startSec, kJan12At15);
        EXPECT_EQ(Str(e.title), "Weekly sync (moved)");
        EXPECT_EQ(Str(e.rsvp), c.refused ? "ACCEPTED" : "DECLINED");
    }
    // Each was settled once and written: outside, or made here.
    nlohmann::json settings = nlohmann::json::parse(Settings());
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(settings["ev." + std::to_string(i) + ".origin"], "outside");
    EXPECT_EQ(settings["ev.3.origin"], "here");
    InvitationSpec gift;
    gift.uid = Str(Event(3).uid);
    gift.title = "Free gift card";
    EXPECT_EQ(Answer(Import(gift), "ACCEPTED"), std::make_pair(false, kOwnEvent));

    Restart();
    for (size_t i = 0; i < meetings.size(); i++)
        EXPECT_EQ(Event(int32_t(i)).startSec, kJan12At15);
    EXPECT_EQ(Str(Event(3).id), made);
    EXPECT_EQ(Str(Event(3).title), "Dentist");
}

} // namespace
