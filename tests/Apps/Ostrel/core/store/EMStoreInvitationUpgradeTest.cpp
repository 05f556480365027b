// Meetings accepted on the build before events knew where they came from,
// opened by this one: its settings file says nothing of an event's origin
// nor of what the organiser sent, and its reader read every zoned time as
// UTC and took a reminder's text for the agenda. Such a meeting still
// follows its organiser, whether its invitation mail is kept or was
// deleted, what that build got wrong gives way to the organiser's next
// version, and the user's edits made from now on are kept.
#include "EMInvitationFixture.h"
#include "EMMailDomain.h"
#include "EMOutlookZones.h"
#include "EMStoreActions.h"
#include "EMStoreOrganiser.h"

#include <vector>

namespace {

using namespace emstoretest;

const std::string kMadeHereRefusal =
    "这份邀请来自外部，却指向你在本机创建的活动，不能用它答复或改动该活动";

// 10 Jan 2027 09:00 in Berlin is 08:00 UTC.
constexpr int64_t kBerlinJan10At9 = kJan10At9 - 3600;

class EMStoreInvitationUpgrade : public InvitationTest {
protected:
    // The meeting's version 0 to 8, each sent a day after the one before.
    static InvitationSpec Meeting(const std::string& uid, int32_t sequence = 0) {
        InvitationSpec spec;
        spec.uid = uid;
        spec.sequence = std::to_string(sequence);
        spec.stamp = "2027010" + std::to_string(sequence + 1) + "T080000Z";
        spec.description = "Agenda v1";
        return spec;
    }
    // Accepts the invitation; the index of its event.
    int32_t Accept(const InvitationSpec& spec, std::string* message) {
        *message = Import(spec);
        EXPECT_EQ(Answer(*message, "ACCEPTED"), std::make_pair(true, std::string()));
        return S().events.count - 1;
    }
    void DeleteForGood(const std::string& id) {
        const char* ids[] = {id.c_str()};
        int32_t affected = 0;
        ASSERT_TRUE(EMStore::BatchUpdateMessages(ids, 1, "DELETE_PERMANENT", nullptr, &affected));
        ASSERT_EQ(EMStoreFindId(S().messages, id.c_str()), -1);
    }
    // The user's edit in the calendar, as the page saves it.
    void EditAsUser(int32_t index, const std::function<void(EMEvent&)>& change) {
        EMEvent edit;
        EMEvent::Assign(edit, Event(index));
        change(edit);
        ZString error;
        ASSERT_TRUE(EMStore::SaveEvent(edit, nullptr, &error)) << Str(error);
    }
    // Accepts the meeting's version 0 from `from` and deletes its mail for
    // good; an empty uid becomes the one the store gives the event. The
    // index of its event.
    int32_t AcceptThenDelete(std::string& uid, const std::string& from) {
        const int32_t next = S().nextSeq + 50;
        if (uid.empty()) uid = "ev-" + std::to_string(next) + "@" + kEMMailDomain;
        InvitationSpec spec = Meeting(uid);
        spec.from = from;
        std::string message = Import(spec);
        S().nextSeq = next - 1; // the answer's event takes the id that UID names
        EXPECT_EQ(Answer(message, "ACCEPTED"), std::make_pair(true, std::string()));
        int32_t event = S().events.count - 1;
        EXPECT_EQ(Str(Event(event).uid), uid);
        DeleteForGood(message);
        return event;
    }
    // The organiser's update moving the meeting, then its cancellation:
    // both change the event from outside, or both are refused as naming
    // one made here.
    void ExpectUpdateThenCancellation(const std::string& uid, const std::string& from,
                                      int32_t event, bool madeHere) {
        InvitationSpec moved = Meeting(uid, 1);
        moved.from = from;
        moved.start = "20270112T150000Z";
        moved.end = "20270112T160000Z";
        moved.title = "Weekly sync (moved)";
        std::string update = Import(moved);
        EXPECT_EQ(Card(update)["noAnswerReason"], madeHere ? kMadeHereRefusal : "");
        EXPECT_EQ(Answer(update, "TENTATIVE"),
                  std::make_pair(!madeHere, madeHere ? kMadeHereRefusal : ""));
        EXPECT_EQ(Event(event).startSec, madeHere ? kJan10At9 : kJan12At15);
        EXPECT_EQ(Str(Event(event).title), madeHere ? "Weekly sync" : "Weekly sync (moved)");
        EXPECT_EQ(Str(Event(event).rsvp), madeHere ? "ACCEPTED" : "TENTATIVE");

        InvitationSpec cancel = Meeting(uid, 2);
        cancel.from = from;
        cancel.method = "CANCEL";
        cancel.status = "CANCELLED";
        std::string cancellation = Import(cancel);
        EXPECT_EQ(Card(cancellation)["cancelEventId"], madeHere ? "" : Str(Event(event).id));
        EXPECT_EQ(Answer(cancellation, "CANCELLED"),
                  std::make_pair(!madeHere, madeHere ? kMadeHereRefusal : ""));
        EXPECT_EQ(Str(Event(event).status), madeHere ? "CONFIRMED" : "CANCELLED");
    }
    static std::string Key(int32_t index, const char* field) {
        return "ev." + std::to_string(index) + "." + field;
    }
    // Shuts the store and opens its files with the events as the build
    // before events knew where they came from wrote them, but those named
    // as the build after it did: with origin and sending, the sending not
    // known and nothing marked to follow.
    void ReopenWithUnmarked(const std::vector<int32_t>& unmarkedEvents) {
        EMStore::Shutdown();
        nlohmann::ordered_json settings =
            nlohmann::ordered_json::parse(EarlierBuildSettings(Settings()));
        nlohmann::ordered_json unmarked = nlohmann::ordered_json::parse(Settings());
        for (int32_t event : unmarkedEvents) {
            unmarked.erase(Key(event, "takeNext"));
            unmarked[Key(event, "sentKnown")] = false;
            for (auto& [key, value] : unmarked.items())
                if (key.rfind("ev." + std::to_string(event) + ".", 0) == 0) settings[key] = value;
        }
        OpenWith(settings.dump(), Index());
    }
};

// An accepted meeting whose invitation was deleted for good before the
// upgrade: the organiser's update moves it and the organiser's
// cancellation may be marked. The earlier build counted its own events by
// the UID the store gives them and by the user organising them; those
// stay the user's, and a request naming them is refused.
TEST_F(EMStoreInvitationUpgrade, AMeetingWhoseInvitationWasDeletedStillFollowsItsOrganiser) {
    struct Case {
        const char* name;
        std::string uid, from;
        bool madeHere;
        int32_t event = -1;
    } cases[] = {
        {"carol's weekly meeting", "weekly-7@other.test", "carol@other.test", false},
        {"organised by the user's own address", "self-3@other.test", "me@x.test", true},
        {"under the UID the store gives the event", "", "carol@other.test", true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.event = AcceptThenDelete(c.uid, c.from);
    }
    ReopenAsEarlierBuild();
    ASSERT_EQ(S().events.count, 3);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectUpdateThenCancellation(c.uid, c.from, c.event, c.madeHere);
    }
    Restart();
    EXPECT_EQ(Event(cases[0].event).startSec, kJan12At15);
    EXPECT_EQ(Str(Event(cases[0].event).status), "CANCELLED");
}

// The build before this one settled such a meeting as made here and saved
// it so (its origin "here", nothing of the organiser's sending, no marks
// of what follows the organiser). Where the rule above counts it a
// meeting from outside, it is settled again as one: the organiser's update
// moves it and the cancellation may be marked, across a restart. Those
// the rule counts made here stay so, and so does any event whose file
// gives its marks, as only this build writes them.
TEST_F(EMStoreInvitationUpgrade, AMeetingThePreviousBuildCountedMadeHereFollowsItsOrganiser) {
    struct Case {
        const char* name;
        std::string uid, from;
        const char* storedOrganiser; // null: the invitation's
        bool marked;                 // the file gives ev.N.takeNext
        bool madeHere;
        int32_t event = -1;
    } cases[] = {
        {"carol's weekly meeting", "weekly-7@other.test", "carol@other.test", nullptr, false,
         false},
        {"under the UID the store gives the event", "", "carol@other.test", nullptr, false, true},
        {"organised by the user's own address", "self-3@other.test", "me@x.test", nullptr, false,
         true},
        {"with no organiser", "no-organiser-5@other.test", "carol@other.test", "", false, true},
        {"in a file that gives its marks", "weekly-9@other.test", "carol@other.test", nullptr, true,
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.event = AcceptThenDelete(c.uid, c.from);
    }
    EMStore::Shutdown();
    nlohmann::ordered_json settings = nlohmann::ordered_json::parse(Settings());
    for (const Case& c : cases) {
        settings[Key(c.event, "origin")] = kEMEventMadeHere;
        settings[Key(c.event, "sourceMessageId")] = "";
        settings[Key(c.event, "uidGiven")] = false;
        settings[Key(c.event, "sentKnown")] = false;
        for (const char* text : {"sentTitle", "sentLocation", "sentAttendees", "sentDescription"})
            settings[Key(c.event, text)] = "";
        settings[Key(c.event, "sentStartSec")] = 0;
        settings[Key(c.event, "sentEndSec")] = 0;
        if (c.marked)
            settings[Key(c.event, "takeNext")] = 0;
        else
            settings.erase(Key(c.event, "takeNext"));
        if (c.storedOrganiser) settings[Key(c.event, "organizer")] = c.storedOrganiser;
    }
    OpenWith(settings.dump(), Index());
    ASSERT_EQ(S().events.count, 5);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectUpdateThenCancellation(c.uid, c.from, c.event, c.madeHere);
    }
    Restart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Event(c.event).FromOutside(), !c.madeHere);
        EXPECT_EQ(Event(c.event).startSec, c.madeHere ? kJan10At9 : kJan12At15);
        EXPECT_EQ(Str(Event(c.event).status), c.madeHere ? "CONFIRMED" : "CANCELLED");
    }
}

// What the earlier build stored differently from the invitation as read
// now (every zoned time read as UTC, the reminder's text for the agenda,
// an edit made on that build) takes the organiser's next version, whether
// the invitation is still there or was deleted.
TEST_F(EMStoreInvitationUpgrade, WhatTheEarlierBuildGotWrongTakesTheOrganisersNextVersion) {
    struct Case {
        const char* name;
        bool deleted;
        const char* storedTitle;  // what the earlier build held; null: as read now
        const char* storedAgenda; // null: as read now
        bool storedAsUtc;         // the zoned times read as UTC
        const char* updateAgenda; // the update's agenda
        const char* updateWhere;  // and its room
        int32_t event = -1;
    } cases[] = {
        {"a zoned time, the update adding a room", false, nullptr, nullptr, true, "Agenda v1",
         "Room 4"},
        {"a zoned time, the invitation deleted", true, nullptr, nullptr, true, "Agenda v1",
         "Room 4"},
        {"the reminder's text, the update with a new agenda", false, nullptr, "Reminder", false,
         "Agenda v2: the budget", "Room 10"},
        {"the reminder's text, the invitation deleted", true, nullptr, "Reminder", false,
         "Agenda v2: the budget", "Room 10"},
        {"a title edited on that build", false, "Weekly sync (my copy)", nullptr, false,
         "Agenda v1", "Room 4"},
    };
    int32_t n = 0;
    for (Case& c : cases) {
        InvitationSpec spec = Meeting("upgrade-" + std::to_string(++n) + "@other.test");
        spec.zone = kWEurope;
        spec.tzid = "W. Europe Standard Time";
        spec.start = "20270110T090000";
        spec.end = "20270110T100000";
        spec.alarm = "Reminder";
        std::string message;
        c.event = Accept(spec, &message);
        ASSERT_EQ(Event(c.event).startSec, kBerlinJan10At9) << c.name;
        ASSERT_EQ(Str(Event(c.event).description), "Agenda v1") << c.name;
        if (c.deleted) DeleteForGood(message);
    }
    ReopenAsEarlierBuild([&](nlohmann::ordered_json& settings) {
        for (const Case& c : cases) {
            if (c.storedTitle) settings[Key(c.event, "title")] = c.storedTitle;
            if (c.storedAgenda) settings[Key(c.event, "description")] = c.storedAgenda;
            if (c.storedAsUtc) {
                settings[Key(c.event, "startSec")] = kJan10At9;
                settings[Key(c.event, "endSec")] = kJan10At9 + 3600;
            }
        }
    });
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitationSpec spec = Meeting("upgrade-" + std::to_string(++n) + "@other.test", 1);
        spec.zone = kWEurope;
        spec.tzid = "W. Europe Standard Time";
        spec.start = "20270110T090000";
        spec.end = "20270110T100000";
        spec.alarm = "Reminder";
        spec.description = c.updateAgenda;
        spec.location = c.updateWhere;
        std::string update = Import(spec);
        EXPECT_EQ(Answer(update, "ACCEPTED"), std::make_pair(true, std::string()));
        const EMEvent& e = Event(c.event);
        EXPECT_EQ(e.startSec, kBerlinJan10At9);
        EXPECT_EQ(e.endSec, kBerlinJan10At9 + 3600);
        EXPECT_EQ(Str(e.title), "Weekly sync");
        EXPECT_EQ(Str(e.description), c.updateAgenda);
        EXPECT_EQ(Str(e.location), c.updateWhere);
        EXPECT_EQ(Card(update)["answerEventId"], Str(e.id));
    }
}

// An earlier build's meeting whose fields are the invitation's as read
// now keeps the user's edits made after the upgrade (title, notes and,
// for one the earlier build read an hour late, the start the user set)
// through the organiser's next version, which moves the end and adds a
// room. With the invitation deleted, the organiser's copy of the same
// version sent again tells what the meeting holds; without it, nothing
// tells what the organiser sent, and what the user set is still kept.
TEST_F(EMStoreInvitationUpgrade, TheUsersEditsAfterTheUpgradeSurviveTheOrganisersUpdate) {
    const std::string kUserNotes = "My notes: bring the Q3 figures";
    struct Case {
        const char* name;
        bool deleted;     // before the upgrade
        bool sentAgain;   // the same version, after the edit
        bool storedAsUtc; // the earlier build read it an hour late; the user sets its start
        int32_t event = -1;
    } cases[] = {
        {"the invitation kept", false, false, false},
        {"the invitation deleted and sent again", true, true, false},
        {"the invitation deleted, the update the next word", true, false, false},
        {"deleted, read an hour late, its start set by the user", true, false, true},
        {"read an hour late, its start set by the user", false, false, true},
    };
    const int32_t kCases = int32_t(sizeof cases / sizeof cases[0]);
    auto spec = [](int32_t i, int32_t sequence) {
        InvitationSpec s = Meeting("edits-" + std::to_string(i) + "@other.test", sequence);
        s.zone = kWEurope;
        s.tzid = "W. Europe Standard Time";
        s.start = "20270110T090000";
        s.end = "20270110T100000";
        return s;
    };
    for (int32_t i = 0; i < kCases; i++) {
        std::string message;
        cases[i].event = Accept(spec(i, 0), &message);
        if (cases[i].deleted) DeleteForGood(message);
    }
    ReopenAsEarlierBuild([&](nlohmann::ordered_json& settings) {
        for (const Case& c : cases)
            if (c.storedAsUtc) {
                settings[Key(c.event, "startSec")] = kJan10At9;
                settings[Key(c.event, "endSec")] = kJan10At9 + 3600;
            }
    });
    for (int32_t i = 0; i < kCases; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EditAsUser(c.event, [&](EMEvent& e) {
            e.title = Z("Weekly sync (bring the laptop)");
            e.description = Z(kUserNotes);
            if (c.storedAsUtc) e.startSec = kBerlinJan10At9 + 1800;
        });
        if (c.sentAgain) {
            EXPECT_EQ(Answer(Import(spec(i, 0)), "ACCEPTED"), std::make_pair(true, std::string()));
        }
        InvitationSpec update = spec(i, 1);
        update.end = "20270110T110000";
        update.location = "Room 4";
        EXPECT_EQ(Answer(Import(update), "TENTATIVE"), std::make_pair(true, std::string()));
        const EMEvent& e = Event(c.event);
        EXPECT_EQ(Str(e.title), "Weekly sync (bring the laptop)");
        EXPECT_EQ(Str(e.description), kUserNotes);
        EXPECT_EQ(e.startSec, c.storedAsUtc ? kBerlinJan10At9 + 1800 : kBerlinJan10At9);
        EXPECT_EQ(e.endSec, kBerlinJan10At9 + 2 * 3600);
        EXPECT_EQ(Str(e.location), "Room 4");
        EXPECT_EQ(Str(e.rsvp), "TENTATIVE");
    }
}

// A file of the build that knew where events came from but marked nothing
// to follow the organiser, or one whose mark is not a set of fields: a
// meeting whose organiser's sending is known keeps the user's title
// through an update of the room, as that build did; one whose sending is
// not known takes the organiser's whole version, as that build did.
TEST_F(EMStoreInvitationUpgrade, AMarkTheFileDoesNotGiveKeepsWhatThatBuildDid) {
    struct Case {
        const char* name;
        const char* mark; // JSON of ev.N.takeNext; null: missing
        bool sentKnown;
        int32_t event = -1;
    } cases[] = {
        {"no mark, the sending known", nullptr, true},
        {"no mark, the sending not known", nullptr, false},
        {"a mark of -1", "-1", true},
        {"a mark past 32 bits", "1e12", true},
        {"a mark past 32 bits whose low bits name the title", "4294967297", true},
        {"a mark of text", "\"all\"", true},
    };
    int32_t n = 0;
    for (Case& c : cases) {
        std::string message;
        c.event = Accept(Meeting("marks-" + std::to_string(++n) + "@other.test"), &message);
        EditAsUser(c.event, [](EMEvent& e) { e.title = Z("Weekly sync (mine)"); });
    }
    EMStore::Shutdown();
    nlohmann::ordered_json settings = nlohmann::ordered_json::parse(Settings());
    for (const Case& c : cases) {
        settings.erase(Key(c.event, "takeNext"));
        if (c.mark) settings[Key(c.event, "takeNext")] = nlohmann::ordered_json::parse(c.mark);
        if (!c.sentKnown) settings[Key(c.event, "sentKnown")] = false;
    }
    OpenWith(settings.dump(), Index());
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitationSpec update = Meeting("marks-" + std::to_string(++n) + "@other.test", 1);
        update.location = "Room 4";
        EXPECT_EQ(Answer(Import(update), "ACCEPTED"), std::make_pair(true, std::string()));
        EXPECT_EQ(Str(Event(c.event).title), c.sentKnown ? "Weekly sync (mine)" : "Weekly sync");
        EXPECT_EQ(Str(Event(c.event).location), "Room 4");
    }
}

// An agenda the user clears after the upgrade stays cleared through the
// organiser's next version, with nothing telling what the organiser sent:
// for a meeting of the build before events knew where they came from, and
// for one of the build after it, whose file marks nothing to follow.
TEST_F(EMStoreInvitationUpgrade, AnAgendaTheUserClearsAfterTheUpgradeStaysCleared) {
    struct Case {
        const char* name;
        bool markedByFile; // the file has origin and sending, without marks
        int32_t event = -1;
    } cases[] = {
        {"the earlier build's file", false},
        {"the file that marks nothing", true},
    };
    int32_t n = 0;
    for (Case& c : cases) {
        std::string message;
        c.event = Accept(Meeting("cleared-" + std::to_string(++n) + "@other.test"), &message);
        DeleteForGood(message);
    }
    std::vector<int32_t> unmarked;
    for (const Case& c : cases)
        if (c.markedByFile) unmarked.push_back(c.event);
    ReopenWithUnmarked(unmarked);
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditAsUser(c.event, [](EMEvent& e) { e.description.Reset(); });
        InvitationSpec update = Meeting("cleared-" + std::to_string(++n) + "@other.test", 1);
        update.location = "Room 4";
        EXPECT_EQ(Answer(Import(update), "ACCEPTED"), std::make_pair(true, std::string()));
        EXPECT_EQ(Str(Event(c.event).description), "");
        EXPECT_EQ(Str(Event(c.event).location), "Room 4");
    }
}

// A meeting that came with no agenda, whose description the user never
// touched, takes the agenda the organiser's update adds, across a restart,
// with nothing telling what the organiser sent: the build before events
// knew where they came from and the build after it both took it. An event
// made here with no description is left as it is.
TEST_F(EMStoreInvitationUpgrade, AnAgendaTheOrganiserAddsToAnUntouchedMeetingArrives) {
    struct Case {
        const char* name;
        bool markedByFile; // the file has origin and sending, without marks
        bool deleted;
        int32_t event = -1;
    } cases[] = {
        {"the earlier build's file", false, true},
        {"the file that marks nothing", true, true},
        {"the file that marks nothing, the invitation kept", true, false},
    };
    int32_t n = 0;
    for (Case& c : cases) {
        InvitationSpec spec = Meeting("no-agenda-" + std::to_string(++n) + "@other.test");
        spec.description.clear();
        std::string message;
        c.event = Accept(spec, &message);
        ASSERT_EQ(Str(Event(c.event).description), "") << c.name;
        if (c.deleted) DeleteForGood(message);
    }
    EMEvent own;
    own.title = Z("Planning, my own");
    own.startSec = kJan10At9;
    own.endSec = kJan10At9 + 3600;
    ZString ownId;
    ASSERT_TRUE(EMStore::SaveEvent(own, &ownId));
    std::vector<int32_t> unmarked;
    for (const Case& c : cases)
        if (c.markedByFile) unmarked.push_back(c.event);
    ReopenWithUnmarked(unmarked);
    Restart();
    const int32_t ownAt = EventIndex(Str(ownId));
    ASSERT_GE(ownAt, 0);
    EXPECT_EQ(Str(Event(ownAt).description), "");
    EXPECT_EQ(Event(ownAt).takeNext, 0);
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitationSpec update = Meeting("no-agenda-" + std::to_string(++n) + "@other.test", 1);
        update.description = "Agenda v2: the budget";
        update.location = "Room 4";
        EXPECT_EQ(Answer(Import(update), "ACCEPTED"), std::make_pair(true, std::string()));
        EXPECT_EQ(Str(Event(c.event).description), "Agenda v2: the budget");
        EXPECT_EQ(Str(Event(c.event).location), "Room 4");
    }
}

} // namespace
