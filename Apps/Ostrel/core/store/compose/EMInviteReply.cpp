// The user's answer to a meeting invitation, kept with the message.
#include "EMICalendar.h"
#include "EMInvitation.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreError.h"
#include "EMStoreOrganiser.h"

#include <cstring>

namespace {

// The event read from the invitation, added to the calendar; -1 when the
// calendar refuses it. One from outside records the message it came from.
int32_t AddEvent(EMEvent& read, const EMMessage& m, bool writtenHere) {
    if (!writtenHere) {
        read.origin = ZString::FromCString(kEMEventFromOutside);
        read.sourceMessageId = m.id;
        read.uidGiven = read.uid.IsEmpty();
    }
    ZString id;
    if (!EMStore::SaveEvent(read, &id)) return -1;
    return EMStoreFindId(EMStoreState().events, id.CStr(), id.Length());
}

// The version of the invitation the event holds, from the message it took
// it from; false when that can no longer be read.
bool HeldVersion(const EMEvent& event, EMEvent* out) {
    const ZString& id = event.sourceMessageId;
    int32_t at = EMStoreFindId(EMStoreState().messages, id.CStr(), id.Length());
    return EMReadMessageInvitation(at, out) && EMMime::CompareICalendarVersions(*out, event) == 0;
}

// A field the organiser changed since the version the event holds; with
// that version unknown, every field of the organiser's.
template <class Field>
void TakeChanged(EMEvent& event, const EMEvent& read, const EMEvent* held, Field EMEvent::*field) {
    if (!held || !(read.*field == held->*field)) event.*field = read.*field;
}

// A newer version of the invitation moves the meeting: what the organiser
// changed is taken, what the user made of the rest (and the reminder and
// colour) is kept, and so are notes of the user's own in the description.
void TakeVersion(EMEvent& event, const EMEvent& read, const EMMessage& m) {
    EMEvent before;
    const EMEvent* held = HeldVersion(event, &before) ? &before : nullptr;
    TakeChanged(event, read, held, &EMEvent::title);
    TakeChanged(event, read, held, &EMEvent::location);
    TakeChanged(event, read, held, &EMEvent::organizer);
    TakeChanged(event, read, held, &EMEvent::attendees);
    TakeChanged(event, read, held, &EMEvent::startSec);
    TakeChanged(event, read, held, &EMEvent::endSec);
    bool ownNotes =
        held ? !event.description.Equals(held->description) : !event.description.IsEmpty();
    if (!ownNotes) event.description = read.description;
    event.status = read.status;
    event.sequence = read.sequence;
    event.stampSec = read.stampSec;
    event.sourceMessageId = m.id;
}

} // namespace

namespace EMStore {

bool RespondToInvite(const char* messageId, const char* rsvp, EMEvent* outEvent, ZString* error) {
    if (!messageId || !*messageId || !rsvp || !*rsvp) return false;
    if (strcmp(rsvp, kEMApplyCancellation) == 0)
        return ApplyInviteCancellation(messageId, outEvent, error);
    EMStoreBlock& s = EMStoreState();
    int32_t at = EMStoreFindId(s.messages, messageId);
    if (at < 0) return false;
    EnsureBodyLoaded(at);
    EMInvitationState invitation;
    if (!EMReadInvitation(s.messages.items[at], &invitation)) return false;
    if (invitation.refusal) return EMFail(error, invitation.refusal);
    EMMessage& m = s.messages.items[at];
    EMEvent& read = invitation.read;
    if (read.title.IsEmpty()) read.title = m.subject;
    int32_t ev = invitation.event;
    // The same version again changes the answer alone.
    if (ev < 0)
        ev = AddEvent(read, m, invitation.writtenHere);
    else if (!invitation.writtenHere && invitation.order > 0)
        TakeVersion(s.events.items[ev], read, m);
    if (ev < 0) return false;
    EMEvent& event = s.events.items[ev];
    event.rsvp = ZString::FromCString(rsvp);
    m.calendarEventId = event.id;
    // Only a message the store wrote is written again, as the answer; mail
    // from outside keeps its file as it came (every part, every header).
    if (invitation.writtenHere) {
        EMMime::BuildICalendar(m.icsRaw, event, "REPLY");
        WriteMessageEml(m);
    }
    Save();
    if (outEvent) EMEvent::Assign(*outEvent, event);
    return true;
}

bool ApplyInviteCancellation(const char* messageId, EMEvent* outEvent, ZString* error) {
    EMStoreBlock& s = EMStoreState();
    int32_t at = EMStoreFindId(s.messages, messageId);
    if (at < 0) return false;
    EnsureBodyLoaded(at);
    EMInvitationState invitation;
    if (!EMReadInvitation(s.messages.items[at], &invitation)) return false;
    if (invitation.cancelEvent < 0) return EMFail(error, invitation.cancelRefusal);
    EMMessage& m = s.messages.items[at];
    EMEvent& event = s.events.items[invitation.cancelEvent];
    // The meeting stays where it was, marked cancelled; the cancellation is
    // the version it now holds, so an older request cannot undo it.
    event.status = ZString::FromCString("CANCELLED");
    event.sequence = invitation.read.sequence;
    event.stampSec = invitation.read.stampSec;
    event.sourceMessageId = m.id;
    m.calendarEventId = event.id;
    Save();
    if (outEvent) EMEvent::Assign(*outEvent, event);
    return true;
}

} // namespace EMStore
