// What an invitation from outside may not do to the calendar, and what the
// calendar must still know once the message an event came from is gone or
// was a cancellation: the user's own invitation never answers a meeting
// from outside, a stranger's request never takes over a meeting, the
// organiser's changes are told from the user's, a cancellation of one
// occurrence leaves the meeting, and the card never claims an answer for
// a time the calendar does not hold.
#include "EMICalendar.h"
#include "EMInvitationFixture.h"
#include "EMMailReader.h"
#include "EMStoreActions.h"
#include "EMStoreCompose.h"
#include "EMStoreImportExport.h"
#include "EMStoreOrganiser.h"

#include <cstdio>

namespace {

using namespace emstoretest;

// A message from `from` with one VEVENT of the given lines.
std::string CalendarEml(const std::string& from, const std::string& method,
                        const std::string& lines, int n) {
    std::string ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Cal//EN\r\nMETHOD:" + method +
        "\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return "From: " + from +
           "\r\nTo: Mia <me@x.test>\r\nSubject: Weekly sync\r\n"
           "Date: Fri, 1 Jan 2027 08:00:00 +0000\r\nMessage-ID: <trust-" +
           std::to_string(n) +
           "@other.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n"
           "\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee.\r\n--b1\r\n"
           "Content-Type: text/calendar; charset=utf-8; method=" +
           method + "\r\n\r\n" + ics + "--b1--\r\n";
}

const char kCarol[] = "Carol <carol@other.test>";
const char kSync[] = "UID:weekly-sync-42@other.test\r\nSUMMARY:Weekly sync\r\n"
                     "ORGANIZER;CN=Carol:mailto:carol@other.test\r\nATTENDEE:mailto:me@x.test\r\n";

class EMStoreInvitationTrust : public InvitationTest {
protected:
    std::string ImportText(const std::string& eml) {
        std::string path = Path("trust-" + std::to_string(++m_n) + ".eml");
        WriteFile(path, eml);
        EMMessage m;
        ZString error;
        EXPECT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", &m, &error))
            << Str(error);
        return Str(m.id);
    }
    std::string Calendar(const std::string& from, const std::string& method,
                         const std::string& lines) {
        return ImportText(CalendarEml(from, method, lines, ++m_n));
    }
    // Carol's weekly sync at its first version, accepted; its message id.
    std::string AcceptSync(const std::string& extra = "") {
        std::string id = Calendar(kCarol, "REQUEST",
                                  std::string(kSync) +
                                      "SEQUENCE:0\r\nDTSTAMP:20270101T080000Z\r\n"
                                      "DTSTART:20270110T090000Z\r\nDTEND:20270110T100000Z\r\n"
                                      "DESCRIPTION:Agenda v1\r\n" +
                                      extra);
        EXPECT_TRUE(Answer(id, "ACCEPTED").first);
        return id;
    }
    // The accepted sync as an earlier build left it: its settings without
    // the keys that build did not write, and its invitation file gone.
    void AcceptSyncAsAnEarlierBuildKeptIt() {
        std::string first = AcceptSync();
        EMStore::Shutdown();
        std::remove(Path("eml/" + first + ".eml").c_str());
        OpenWith(EarlierBuildSettings(Settings(), false), Index());
    }
    void DeleteMessage(const std::string& id) {
        const char* ids[] = {id.c_str()};
        int32_t affected = 0;
        ASSERT_TRUE(EMStore::BatchUpdateMessages(ids, 1, "DELETE_PERMANENT", nullptr, &affected));
    }

private:
    int m_n = 0;
};

// The user's own invitation answers only the event made here. Its copy to
// the second recipient of a separate send names an event the calendar never
// stored, and that recipient knows its UID.
TEST_F(EMStoreInvitationTrust, TheUsersOwnInvitationNeverAnswersAMeetingFromOutside) {
    EMCompose c;
    c.accountId = Z("acc-1");
    c.toList = Z("Bob <bob@other.test>, Mallory <mallory@evil.test>");
    c.separateSend = true;
    c.subject = Z("Planning");
    c.textBody = Z("Let us plan.");
    c.attachMeetingIcs = true;
    c.meetingTitle = Z("My planning");
    c.meetingStartSec = kJan10At9;
    EMAccount account;
    EMMessage out[2];
    int32_t n = 0;
    ZString error;
    ASSERT_TRUE(EMStore::BuildOutgoingMessages(c, &account, out, 2, &n, &error)) << Str(error);
    ASSERT_EQ(n, 2);
    EMSendResult sent;
    ASSERT_TRUE(EMStore::CommitSentMail(c, out, nullptr, n, &sent));
    std::string copy;
    for (int32_t i = 0; i < S().messages.count; i++)
        if (Str(S().messages.items[i].toList).find("mallory") != std::string::npos)
            copy = Str(S().messages.items[i].id);
    ASSERT_FALSE(copy.empty());
    EMEvent own;
    ASSERT_TRUE(EMMime::ParseICalendarEvent(
        S().messages.items[EMStoreFindId(S().messages, copy.c_str())].icsRaw.CStr(), &own));

    std::string theirs =
        Calendar("Mallory <mallory@evil.test>", "REQUEST",
                 "UID:" + Str(own.uid) +
                     "\r\nSEQUENCE:0\r\nDTSTAMP:20270102T080000Z\r\n"
                     "DTSTART:20270112T150000Z\r\nDTEND:20270112T160000Z\r\n"
                     "SUMMARY:Free gift card\r\nORGANIZER:mailto:mallory@evil.test\r\n");
    // Refusing it is sound too; taken, it stays apart from the user's own.
    Answer(theirs, "ACCEPTED");
    std::string outsideId;
    for (int32_t i = 0; i < S().events.count; i++)
        if (Event(i).FromOutside()) outsideId = Str(Event(i).id);

    EXPECT_EQ(Card(copy)["title"], "My planning");
    EXPECT_TRUE(outsideId.empty() || Card(copy)["answerEventId"] != outsideId);
    Answer(copy, "DECLINED");
    EXPECT_TRUE(outsideId.empty() || Str(Event(EventIndex(outsideId)).rsvp) == "ACCEPTED");
    // The user's sent file is never written from a meeting that came from outside.
    nlohmann::json read = ReadMail({FileOf(copy)});
    EXPECT_EQ(read[0]["ics"]["summary"], "My planning");
    EXPECT_EQ(read[0]["ics"]["organizer"], "mailto:me@x.test");
}

// A newer request under the meeting's UID from someone who is not its
// organiser is not that meeting's update: were it taken, its sender would
// also pass as the organiser of a cancellation.
TEST_F(EMStoreInvitationTrust, AnotherOrganisersRequestDoesNotTakeOverTheMeeting) {
    AcceptSync();
    std::string eventId = Str(Event(0).id);
    std::string theirs = Calendar("Mallory <mallory@evil.test>", "REQUEST",
                                  "UID:weekly-sync-42@other.test\r\nSEQUENCE:5\r\n"
                                  "DTSTAMP:20270102T080000Z\r\nDTSTART:20270112T150000Z\r\n"
                                  "DTEND:20270112T160000Z\r\nSUMMARY:Free gift card\r\n"
                                  "ORGANIZER:mailto:mallory@evil.test\r\n");
    Answer(theirs, "ACCEPTED");
    int32_t at = EventIndex(eventId);
    ASSERT_GE(at, 0);
    EXPECT_EQ(Str(Event(at).title), "Weekly sync");
    EXPECT_EQ(Str(Event(at).organizer), "carol@other.test");
    EXPECT_EQ(Event(at).startSec, kJan10At9);
    std::string cancel = Calendar("Mallory <mallory@evil.test>", "CANCEL",
                                  "UID:weekly-sync-42@other.test\r\nSEQUENCE:6\r\n"
                                  "DTSTAMP:20270103T080000Z\r\n"
                                  "ORGANIZER:mailto:mallory@evil.test\r\n");
    EXPECT_NE(Card(cancel)["cancelEventId"], eventId);
    Answer(cancel, "CANCELLED");
    EXPECT_EQ(Str(Event(EventIndex(eventId)).status), "CONFIRMED");
}

// What the organiser changed is told from what the user changed by the
// version the event holds. A cancellation carries only the meeting's name
// and version, and the message answered may be deleted: neither may make
// the organiser's text pass for the user's, or the user's for the
// organiser's.
TEST_F(EMStoreInvitationTrust, TheOrganisersChangesAreToldFromTheUsersWhateverTheEventHeld) {
    struct Case {
        const char* name;
        bool cancelled;     // the organiser cancelled, then invites again
        bool deleted;       // the answered invitation deleted
        bool edited;        // the user changed title and start
        const char* update; // the newer request's lines after the UID block
        const char* title;  // expected
        int64_t start;      // expected
        const char* notes;  // expected
    } cases[] = {
        {"invited again after a cancellation", true, false, false,
         "SEQUENCE:2\r\nDTSTAMP:20270104T080000Z\r\nDTSTART:20270112T150000Z\r\n"
         "DTEND:20270112T160000Z\r\nDESCRIPTION:Agenda v2: dial-in 555-0199\r\n",
         "Weekly sync", kJan12At15, "Agenda v2: dial-in 555-0199"},
        {"a room change after the invitation was deleted", false, true, true,
         "SEQUENCE:1\r\nDTSTAMP:20270105T080000Z\r\nDTSTART:20270110T090000Z\r\n"
         "DTEND:20270110T100000Z\r\nLOCATION:Room 4\r\nDESCRIPTION:Agenda v1\r\n",
         "Weekly sync (bring the laptop)", kJan10At9 + 1800, "Agenda v1"},
        {"a new agenda after the invitation was deleted", false, true, false,
         "SEQUENCE:1\r\nDTSTAMP:20270105T080000Z\r\nDTSTART:20270110T090000Z\r\n"
         "DTEND:20270110T100000Z\r\nDESCRIPTION:Agenda v2: dial-in 555-0199\r\n",
         "Weekly sync", kJan10At9, "Agenda v2: dial-in 555-0199"},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string uid = "UID:sync-" + std::to_string(++n) + "@other.test\r\n";
        std::string head = uid +
                           "SUMMARY:Weekly sync\r\nORGANIZER;CN=Carol:mailto:carol@other.test\r\n"
                           "ATTENDEE:mailto:me@x.test\r\n";
        std::string first = Calendar(kCarol, "REQUEST",
                                     head + "SEQUENCE:0\r\nDTSTAMP:20270101T080000Z\r\n"
                                            "DTSTART:20270110T090000Z\r\nDTEND:20270110T100000Z\r\n"
                                            "DESCRIPTION:Agenda v1\r\n");
        ASSERT_TRUE(Answer(first, "ACCEPTED").first);
        int32_t at = S().events.count - 1;
        if (c.edited) {
            EMEvent edit;
            EMEvent::Assign(edit, Event(at));
            edit.title = Z("Weekly sync (bring the laptop)");
            edit.startSec = kJan10At9 + 1800;
            ASSERT_TRUE(EMStore::SaveEvent(edit, nullptr));
        }
        if (c.cancelled) {
            // As organisers send it: the meeting's name, version and people.
            std::string cancel =
                Calendar(kCarol, "CANCEL",
                         uid + "SEQUENCE:1\r\nDTSTAMP:20270103T080000Z\r\n"
                               "ORGANIZER:mailto:carol@other.test\r\n"
                               "ATTENDEE:mailto:me@x.test\r\nSTATUS:CANCELLED\r\n");
            ASSERT_EQ(Answer(cancel, "CANCELLED"), std::make_pair(true, std::string()));
        }
        if (c.deleted) DeleteMessage(first);
        ASSERT_TRUE(Answer(Calendar(kCarol, "REQUEST", head + c.update), "ACCEPTED").first);
        ASSERT_EQ(S().events.count, at + 1);
        const EMEvent& e = Event(at);
        EXPECT_EQ(Str(e.title), c.title);
        EXPECT_EQ(e.startSec, c.start);
        EXPECT_EQ(Str(e.description), c.notes);
        EXPECT_EQ(Str(e.status), "CONFIRMED");
    }
}

// The store keeps one event of a repeating meeting; the organiser's
// cancellation of one occurrence is not the meeting's.
TEST_F(EMStoreInvitationTrust, ACancellationOfOneOccurrenceLeavesTheMeeting) {
    AcceptSync("RRULE:FREQ=WEEKLY;COUNT=10\r\n");
    std::string cancel = Calendar(kCarol, "CANCEL",
                                  "UID:weekly-sync-42@other.test\r\n"
                                  "RECURRENCE-ID:20270117T090000Z\r\nSEQUENCE:1\r\n"
                                  "DTSTAMP:20270103T080000Z\r\nDTSTART:20270117T090000Z\r\n"
                                  "DTEND:20270117T100000Z\r\nORGANIZER:mailto:carol@other.test\r\n"
                                  "STATUS:CANCELLED\r\n");
    EXPECT_EQ(Card(cancel)["cancelEventId"], "");
    EXPECT_FALSE(Answer(cancel, "CANCELLED").first);
    EXPECT_EQ(Str(Event(0).status), "CONFIRMED");
}

// An event an earlier build stored, whose invitation can no longer be read,
// has no known version. Accepting the organiser's update then must either
// move it or leave the update unanswered: the card never shows an answer
// for a time the calendar does not hold.
TEST_F(EMStoreInvitationTrust, AnUpdateIsNeverShownAnsweredForATimeTheCalendarDoesNotHold) {
    AcceptSyncAsAnEarlierBuildKeptIt();
    ASSERT_EQ(S().events.count, 1);
    std::string update =
        Calendar(kCarol, "REQUEST",
                 std::string(kSync) + "SEQUENCE:2\r\nDTSTAMP:20270105T080000Z\r\n"
                                      "DTSTART:20270112T150000Z\r\nDTEND:20270112T160000Z\r\n");
    Answer(update, "ACCEPTED");
    bool claimed = Card(update)["answerEventId"] == Str(Event(0).id);
    EXPECT_TRUE(!claimed || Event(0).startSec == kJan12At15)
        << "the card reads as accepted while the calendar keeps 10 Jan 09:00";
}

// What speaks of one occurrence of a repeating meeting takes no answer and
// changes nothing, whether the calendar holds the meeting or not.
TEST_F(EMStoreInvitationTrust, AnInvitationForOneOccurrenceChangesNothing) {
    const std::string occurrence = "RECURRENCE-ID:20270117T090000Z\r\nSEQUENCE:1\r\n"
                                   "DTSTAMP:20270103T080000Z\r\nDTSTART:20270117T150000Z\r\n"
                                   "DTEND:20270117T160000Z\r\n";
    AcceptSync("RRULE:FREQ=WEEKLY;COUNT=10\r\n");
    struct Case {
        const char* name;
        const char* method;
        std::string lines;
        const char* refusal;
        const char* cancelNote;
    } cases[] = {
        {"one occurrence moved", "REQUEST", std::string(kSync) + occurrence,
         "这份邀请只涉及重复会议中的一次，日历按整场会议保存，不能用它答复或改动该会议", ""},
        {"one occurrence of a meeting not in the calendar", "REQUEST",
         "UID:other-series@other.test\r\nSUMMARY:Stand-up\r\n"
         "ORGANIZER:mailto:carol@other.test\r\n" +
             occurrence,
         "这份邀请只涉及重复会议中的一次，日历按整场会议保存，不能用它答复或改动该会议", ""},
        {"one occurrence cancelled", "CANCEL",
         "UID:weekly-sync-42@other.test\r\nORGANIZER:mailto:carol@other.test\r\n"
         "STATUS:CANCELLED\r\n" +
             occurrence,
         "组织者已取消此会议，无需答复",
         "这份取消通知只取消重复会议中的一次，日历按整场会议保存，不能据此把整场会议标为取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = Calendar(kCarol, c.method, c.lines);
        nlohmann::json card = Card(message);
        EXPECT_EQ(card["noAnswerReason"], c.refusal);
        EXPECT_EQ(card["answerEventId"], "");
        EXPECT_EQ(card["cancelEventId"], "");
        EXPECT_EQ(card["cancelNote"], c.cancelNote);
        EXPECT_EQ(Answer(message, "ACCEPTED"), std::make_pair(false, std::string(c.refusal)));
        EXPECT_FALSE(Answer(message, "CANCELLED").first);
        ASSERT_EQ(S().events.count, 1);
        EXPECT_EQ(Event(0).startSec, kJan10At9);
        EXPECT_EQ(Event(0).sequence, 0);
        EXPECT_EQ(Str(Event(0).status), "CONFIRMED");
        EXPECT_EQ(Str(Event(0).rsvp), "ACCEPTED");
    }
}

// A meeting an earlier build stored, whose invitation is gone, has no known
// version: an update's answer changes the answer alone and the card does
// not claim it, while the organiser's cancellation may still be marked
// when the user asks (its time kept); a stranger's may not.
TEST_F(EMStoreInvitationTrust, AMeetingOfUnknownVersionKeepsItsTimeAndMayBeMarkedCancelled) {
    AcceptSyncAsAnEarlierBuildKeptIt();
    ASSERT_EQ(S().events.count, 1);
    ASSERT_EQ(Event(0).sequence, kEMUnknownSequence);
    std::string eventId = Str(Event(0).id);

    std::string update =
        Calendar(kCarol, "REQUEST",
                 std::string(kSync) + "SEQUENCE:2\r\nDTSTAMP:20270105T080000Z\r\n"
                                      "DTSTART:20270112T150000Z\r\nDTEND:20270112T160000Z\r\n");
    EXPECT_EQ(Answer(update, "TENTATIVE"), std::make_pair(true, std::string()));
    EXPECT_EQ(Str(Event(0).rsvp), "TENTATIVE");
    EXPECT_EQ(Event(0).startSec, kJan10At9);
    EXPECT_EQ(Card(update)["answerEventId"], "");

    const std::string cancelLines = "UID:weekly-sync-42@other.test\r\nSEQUENCE:1\r\n"
                                    "DTSTAMP:20270103T080000Z\r\nSTATUS:CANCELLED\r\n";
    std::string theirs = Calendar("Mallory <mallory@evil.test>", "CANCEL",
                                  cancelLines + "ORGANIZER:mailto:mallory@evil.test\r\n");
    EXPECT_EQ(Card(theirs)["cancelEventId"], "");
    EXPECT_FALSE(Answer(theirs, "CANCELLED").first);
    EXPECT_EQ(Str(Event(0).status), "CONFIRMED");

    std::string cancel =
        Calendar(kCarol, "CANCEL", cancelLines + "ORGANIZER:mailto:carol@other.test\r\n");
    EXPECT_EQ(Card(cancel)["cancelEventId"], eventId);
    EXPECT_EQ(Card(cancel)["cancelNote"], "");
    EXPECT_EQ(Answer(cancel, "CANCELLED"), std::make_pair(true, std::string()));
    EXPECT_EQ(Str(Event(0).status), "CANCELLED");
    EXPECT_EQ(Event(0).startSec, kJan10At9);
    EXPECT_EQ(Event(0).endSec, kJan10At9 + 3600);
}

} // namespace
