// Saving, deleting and listing calendar events.
#include "EMICalendar.h"
#include "EMJsonMembers.h"
#include "EMMailDomain.h"
#include "EMRecordSave.h"
#include "EMStoreBlock.h"
#include "EMStoreOrganiser.h"

namespace {

void EventDefaults(EMEvent& e) {
    if (e.uid.IsEmpty()) ZString::Format(e.uid, "%s@%s", e.id.CStr(), kEMMailDomain);
}

const EMSaveKind<EMEvent> kEvent = {
    "ev",         &EMEvent::title, "Event title missing", "Event not found", "Too many events",
    EventDefaults};

// What only the store knows of a stored event stays with it whatever a
// save brings: the UID that ties it to its meeting, the version of the
// invitation it holds, where it came from and what its organiser sent.
struct Identity {
    EMEvent kept;

    void Take(const EMEvent& e) { EMEvent::Assign(kept, e); }
    void GiveTo(EMEvent& e) const {
        if (!kept.uid.IsEmpty()) e.uid = kept.uid;
        e.sequence = kept.sequence;
        e.stampSec = kept.stampSec;
        e.origin = kept.origin;
        e.sourceMessageId = kept.sourceMessageId;
        e.uidGiven = kept.uidGiven;
        e.sentKnown = kept.sentKnown;
        e.sentTitle = kept.sentTitle;
        e.sentLocation = kept.sentLocation;
        e.sentAttendees = kept.sentAttendees;
        e.sentDescription = kept.sentDescription;
        e.sentStartSec = kept.sentStartSec;
        e.sentEndSec = kept.sentEndSec;
        // What the user changes is theirs from now on.
        e.takeNext = kept.takeNext & ~EMEvent::DifferingFields(e, kept);
    }
};

void WriteEvent(ZString& out, const EMEvent& e) {
    ZString ics;
    EMMime::BuildICalendar(ics, e, "REQUEST");
    out.AppendChar('{');
    EMJsonString(out, "id", e.id);
    EMJsonString(out, "uid", e.uid);
    EMJsonString(out, "title", e.title);
    EMJsonString(out, "location", e.location);
    EMJsonString(out, "organizer", e.organizer);
    EMJsonString(out, "attendees", e.attendees);
    EMJsonInt(out, "startSec", e.startSec);
    EMJsonInt(out, "endSec", e.endSec);
    EMJsonInt(out, "reminderMin", e.reminderMin);
    EMJsonString(out, "status", e.status);
    EMJsonString(out, "rsvp", e.rsvp);
    EMJsonString(out, "description", e.description);
    EMJsonString(out, "color", e.color);
    EMJsonString(out, "icsText", ics);
    out.AppendChar('}');
}

} // namespace

namespace EMStore {

bool SaveEvent(const EMEvent& event, ZString* outId, ZString* error) {
    EMStoreTable<EMEvent>& events = EMStoreState().events;
    // Told apart by id alone: two events may share a UID (one from
    // outside, one made here), and each keeps its own.
    int32_t index = EMStoreFindId(events, event.id.CStr(), event.id.Length());
    if (const char* refusal = EMSaveRefusal(events, kEvent, event, index, false))
        return EMFail(error, refusal);
    Identity kept;
    if (index >= 0) kept.Take(events.items[index]);
    EMEvent& stored = EMSaveInto(events, kEvent, event, index);
    if (index >= 0)
        kept.GiveTo(stored);
    else if (!stored.FromOutside())
        stored.origin = ZString::FromCString(kEMEventMadeHere);
    if (outId) *outId = stored.id;
    Save();
    return true;
}

bool DeleteEvent(const char* id) {
    return EMDeleteRecord(EMStoreState().events, id);
}

void GetEventsJson(ZString& out) {
    ZString text;
    EMJsonRecords(text, EMStoreState().events, WriteEvent);
    out = text;
}

} // namespace EMStore
