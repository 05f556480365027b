// Saving, deleting and listing calendar events. Events also match by their
// iCalendar uid, so a new copy of an invitation replaces the old one.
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

// The first event with the id or with the uid (empty ones match nothing).
int32_t FindEvent(const ZString& id, const ZString& uid) {
    const EMStoreTable<EMEvent>& events = EMStoreState().events;
    for (int32_t i = 0; i < events.count; i++) {
        const EMEvent& e = events.items[i];
        if ((!id.IsEmpty() && e.id.Equals(id)) || (!uid.IsEmpty() && e.uid.Equals(uid))) return i;
    }
    return -1;
}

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
    int32_t index = FindEvent(event.id, event.uid);
    // An id of the caller's own that no event has is never stored: the
    // store may make the same id later. Matched by uid, the event keeps its id.
    bool unknownId =
        !event.id.IsEmpty() && EMStoreFindId(events, event.id.CStr(), event.id.Length()) < 0;
    if (unknownId && index < 0) return EMFail(error, kEvent.notFound);
    if (const char* refusal = EMSaveRefusal(events, kEvent, event, index, true))
        return EMFail(error, refusal);
    ZString keptId;
    if (unknownId) keptId = events.items[index].id;
    // The version is the organiser's, of the invitation the event came
    // from: an edit here keeps it, so an older copy still cannot move it.
    int32_t sequence = index >= 0 ? events.items[index].sequence : event.sequence;
    int64_t stampSec = index >= 0 ? events.items[index].stampSec : event.stampSec;
    EMEvent& stored = EMSaveInto(events, kEvent, event, index);
    if (unknownId) stored.id = keptId;
    stored.sequence = sequence;
    stored.stampSec = stampSec;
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
