// The user's answer to a meeting invitation, kept with the message.
#include "EMICalendar.h"
#include "EMInvitation.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreError.h"
#include "EMStoreOrganiser.h"

namespace {

// The event read from the invitation, added to the calendar (mail that
// came from outside brings none); -1 when the calendar refuses it.
int32_t AddEvent(const EMEvent& read) {
    ZString id;
    if (!EMStore::SaveEvent(read, &id)) return -1;
    return EMStoreFindId(EMStoreState().events, id.CStr(), id.Length());
}

// A newer version of the invitation moves the meeting: what the organiser
// sets is taken, what the user set here (reminder, colour) is kept.
void TakeVersion(EMEvent& event, const EMEvent& read) {
    event.title = read.title;
    event.location = read.location;
    event.organizer = read.organizer;
    event.attendees = read.attendees;
    event.startSec = read.startSec;
    event.endSec = read.endSec;
    event.status = read.status;
    event.description = read.description;
    event.sequence = read.sequence;
    event.stampSec = read.stampSec;
}

} // namespace

namespace EMStore {

bool RespondToInvite(const char* messageId, const char* rsvp, EMEvent* outEvent, ZString* error) {
    if (!messageId || !*messageId || !rsvp || !*rsvp) return false;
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
    if (ev < 0)
        ev = AddEvent(read);
    else if (!invitation.writtenHere)
        TakeVersion(s.events.items[ev], read);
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

} // namespace EMStore
