// What an answer and a cancellation change in the calendar: an answer to
// the same version changes the answer alone, a newer version takes what
// the organiser changed and keeps the user's notes, and the organiser's
// cancellation marks the meeting cancelled only when the user asks.
#include "EMInvitationFixture.h"
#include "EMStoreActions.h"
#include "EMStoreOrganiser.h"

namespace {

using namespace emstoretest;

const std::string kNotes = "My notes: ask about the Q3 budget; room code 4471";

class EMStoreInvitationEdits : public InvitationTest {
protected:
    // The user's edit in the calendar, as the page saves it: the event's
    // id, uid, organiser, status and answer with the form's fields.
    void EditAsUser(int32_t index, const char* title, int64_t startSec, const std::string& notes) {
        const EMEvent& stored = Event(index);
        EMEvent edit;
        edit.id = stored.id;
        edit.uid = stored.uid;
        edit.organizer = stored.organizer;
        edit.status = stored.status;
        edit.rsvp = stored.rsvp;
        edit.title = Z(title);
        edit.location = stored.location;
        edit.attendees = stored.attendees;
        edit.startSec = startSec;
        edit.endSec = stored.endSec;
        edit.description = Z(notes);
        ZString error;
        ASSERT_TRUE(EMStore::SaveEvent(edit, nullptr, &error)) << Str(error);
    }
    static InvitationSpec Review() {
        InvitationSpec review;
        review.uid = "design-review-7@other.test";
        review.sequence = "0";
        review.title = "Design review";
        review.subject = "Invitation: Design review";
        review.description = "Agenda: the prototype";
        return review;
    }
    static InvitationSpec Moved(InvitationSpec spec) {
        spec.sequence = "1";
        spec.stamp = "20270105T080000Z";
        spec.start = "20270112T150000Z";
        spec.end = "20270112T160000Z";
        return spec;
    }
};

TEST_F(EMStoreInvitationEdits, AChangedAnswerToTheSameVersionKeepsTheUsersEdits) {
    InvitationSpec review = Review();
    std::string message = Import(review);
    ASSERT_TRUE(Answer(message, "ACCEPTED").first);
    ASSERT_EQ(S().events.count, 1);
    EditAsUser(0, "Design review (bring the prototype)", kJan10At9 + 1800, kNotes);
    auto expectEdits = [&](const char* rsvp) {
        ASSERT_EQ(S().events.count, 1);
        EXPECT_EQ(Str(Event(0).title), "Design review (bring the prototype)");
        EXPECT_EQ(Event(0).startSec, kJan10At9 + 1800);
        EXPECT_EQ(Event(0).endSec, kJan10At9 + 3600);
        EXPECT_EQ(Str(Event(0).description), kNotes);
        EXPECT_EQ(Str(Event(0).location), "Room 10");
        EXPECT_EQ(Str(Event(0).rsvp), rsvp);
    };
    EXPECT_EQ(Answer(message, "TENTATIVE"), std::make_pair(true, std::string()));
    expectEdits("TENTATIVE");
    // A second copy of the same version (sent again) answers the same way.
    std::string again = Import(review);
    EXPECT_EQ(Card(again)["answerEventId"], Str(Event(0).id));
    EXPECT_EQ(Answer(again, "DECLINED"), std::make_pair(true, std::string()));
    expectEdits("DECLINED");
    Restart();
    EXPECT_EQ(Answer(message, "ACCEPTED"), std::make_pair(true, std::string()));
    expectEdits("ACCEPTED");
}

// A newer version takes the fields the organiser changed since the last
// sending the event keeps and keeps what the user made of the others; the
// user's notes stay. The event keeps that sending itself, so deleting the
// answered message changes nothing. An event an earlier build stored
// without it takes every field of the organiser's, and a description
// nothing shows to be the organiser's stays.
TEST_F(EMStoreInvitationEdits, ANewerVersionTakesWhatTheOrganiserChangedAndKeepsTheNotes) {
    struct Case {
        const char* name;
        bool userEdits;    // title and notes changed here
        bool deleted;      // the answered version's message deleted
        bool earlierBuild; // the settings written without the organiser's last sending
        const char* title; // expected after the update
        const char* notes; // expected after the update; null: the organiser's new one
    } cases[] = {
        {"edited here", true, false, false, "Design review (bring the prototype)", kNotes.c_str()},
        {"not edited", false, false, false, "Design review", nullptr},
        {"edited, the answered message deleted", true, true, false,
         "Design review (bring the prototype)", kNotes.c_str()},
        {"not edited, the answered message deleted", false, true, false, "Design review", nullptr},
        {"edited, stored by an earlier build", true, true, true, "Design review", kNotes.c_str()},
        {"not edited, stored by an earlier build", false, true, true, "Design review",
         "Agenda: the prototype"},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitationSpec review = Review();
        review.uid = "review-" + std::to_string(++n) + "@other.test";
        std::string first = Import(review);
        ASSERT_TRUE(Answer(first, "ACCEPTED").first);
        int32_t at = S().events.count - 1;
        if (c.userEdits) EditAsUser(at, "Design review (bring the prototype)", kJan10At9, kNotes);
        if (c.deleted) {
            const char* ids[] = {first.c_str()};
            int32_t affected = 0;
            ASSERT_TRUE(
                EMStore::BatchUpdateMessages(ids, 1, "DELETE_PERMANENT", nullptr, &affected));
            Restart();
        }
        if (c.earlierBuild) {
            EMStore::Shutdown();
            nlohmann::ordered_json settings = nlohmann::ordered_json::parse(Settings());
            for (const char* field : {"sentKnown", "sentTitle", "sentLocation", "sentAttendees",
                                      "sentDescription", "sentStartSec", "sentEndSec", "takeNext"})
                settings.erase("ev." + std::to_string(at) + "." + field);
            OpenWith(settings.dump(), Index());
            ASSERT_EQ(S().events.count, at + 1);
        }
        // The organiser moves the meeting and rewrites the agenda; the
        // title stays as the organiser had it.
        InvitationSpec moved = Moved(review);
        moved.description = "Agenda: the prototype, second round";
        std::string update = Import(moved);
        EXPECT_EQ(Answer(update, "TENTATIVE"), std::make_pair(true, std::string()));
        const EMEvent& e = Event(at);
        EXPECT_EQ(S().events.count, at + 1);
        EXPECT_EQ(e.startSec, kJan12At15);
        EXPECT_EQ(e.endSec, kJan12At15 + 3600);
        EXPECT_EQ(Str(e.location), "Room 12");
        EXPECT_EQ(Str(e.organizer), "carol@other.test");
        EXPECT_EQ(Str(e.title), c.title);
        EXPECT_EQ(Str(e.description), c.notes ? c.notes : moved.description);
        EXPECT_EQ(Str(e.rsvp), "TENTATIVE");
        EXPECT_EQ(Card(update)["answerEventId"], Str(e.id));
    }
}

TEST_F(EMStoreInvitationEdits, TheOrganisersCancellationMarksTheMeetingCancelledOnlyWhenAsked) {
    InvitationSpec request;
    request.sequence = "0";
    std::string asked = Import(request);
    ASSERT_TRUE(Answer(asked, "ACCEPTED").first);
    std::string eventId = Str(Event(0).id);
    InvitationSpec cancel = request;
    cancel.method = "CANCEL";
    cancel.status = "CANCELLED";
    cancel.sequence = "1";
    cancel.stamp = "20270103T080000Z";
    cancel.subject = "Cancelled: Weekly sync";
    std::string message = Import(cancel);
    std::string file = FileOf(message);
    nlohmann::json card = Card(message);
    EXPECT_EQ(card["noAnswerReason"], "组织者已取消此会议，无需答复");
    EXPECT_EQ(card["cancelEventId"], eventId);
    EXPECT_EQ(card["cancelNote"], "");
    // Reading it changes nothing, also across a restart.
    Restart();
    EXPECT_EQ(Str(Event(0).status), "CONFIRMED");
    EXPECT_EQ(Answer(message, "ACCEPTED").first, false);
    EXPECT_EQ(Str(Event(0).status), "CONFIRMED");

    EXPECT_EQ(Answer(message, "CANCELLED"), std::make_pair(true, std::string()));
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(Event(0).status), "CANCELLED");
    EXPECT_EQ(Event(0).startSec, kJan10At9);
    EXPECT_EQ(Event(0).endSec, kJan10At9 + 3600);
    EXPECT_EQ(Str(Event(0).title), "Weekly sync");
    EXPECT_EQ(Str(Event(0).rsvp), "ACCEPTED");
    EXPECT_EQ(FileOf(message), file);
    Restart();
    EXPECT_EQ(Str(Event(0).status), "CANCELLED");
    EXPECT_EQ(Card(message)["cancelEventId"], eventId);
    // The request it cancelled can no longer undo it.
    EXPECT_EQ(Answer(asked, "ACCEPTED").first, false);
    EXPECT_EQ(Str(Event(0).status), "CANCELLED");
}

// A cancellation that may not mark the meeting says why on its card and
// when asked, and changes nothing.
TEST_F(EMStoreInvitationEdits, ACancellationThatMayNotMarkTheMeetingSaysWhy) {
    // The calendar: a meeting accepted at its second version, and one made here.
    InvitationSpec request;
    request.sequence = "2";
    ASSERT_TRUE(Answer(Import(request), "ACCEPTED").first);
    EMEvent dentist;
    dentist.title = Z("Dentist");
    dentist.startSec = kJan10At9;
    ZString madeId;
    ASSERT_TRUE(EMStore::SaveEvent(dentist, &madeId));
    std::string madeUid = Str(Event(1).uid);
    struct Case {
        const char* name;
        const char *uid, *sequence, *from, *method;
        std::string why;
    } cases[] = {
        {"from another organiser", "weekly-sync-42@other.test", "3", "mallory@other.test", "CANCEL",
         "这份取消通知不是这场会议的组织者发出的，不能改动日历中的会议"},
        {"older than the meeting", "weekly-sync-42@other.test", "1", "carol@other.test", "CANCEL",
         "日历中已有这场会议的较新版本，这份旧邀请不能再改动它"},
        {"naming an event made here", madeUid.c_str(), "3", "carol@other.test", "CANCEL",
         "这份邀请来自外部，却指向你在本机创建的活动，不能用它答复或改动该活动"},
        {"a meeting not in the calendar", "elsewhere-1@other.test", "3", "carol@other.test",
         "CANCEL", "日历中没有这场会议"},
        {"a request", "weekly-sync-42@other.test", "3", "carol@other.test", "REQUEST",
         "这封邮件不是组织者取消会议的通知"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitationSpec cancel;
        cancel.uid = c.uid;
        cancel.sequence = c.sequence;
        cancel.from = c.from;
        cancel.method = c.method;
        cancel.status = "CANCELLED";
        std::string message = Import(cancel);
        nlohmann::json card = Card(message);
        EXPECT_EQ(card["cancelEventId"], "");
        EXPECT_EQ(card["cancelNote"], std::string(c.method) == "CANCEL" ? c.why : "");
        EXPECT_EQ(Answer(message, "CANCELLED"), std::make_pair(false, c.why));
        ASSERT_EQ(S().events.count, 2);
        EXPECT_EQ(Str(Event(0).status), "CONFIRMED");
        EXPECT_EQ(Str(Event(0).rsvp), "ACCEPTED");
        EXPECT_EQ(Str(Event(1).status), "CONFIRMED");
        EXPECT_EQ(Str(Event(1).id), Str(madeId));
    }
}

} // namespace
