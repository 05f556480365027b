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

constexpr char kNotAnAnswer[] = "无效的答复：只能接受、暂定或拒绝，或把组织者取消的会议标为已取消";

// The answers a user gives, and the mark of a cancelled meeting.
bool IsAnswer(const char* rsvp) {
    static const char* const kKnown[] = {"ACCEPTED", "TENTATIVE", "DECLINED",
                                         EMStore::kEMApplyCancellation};
    for (const char* known : kKnown)
        if (strcmp(rsvp, known) == 0) return true;
    return false;
}

// The event read from the invitation, added to the calendar; -1 when the
// calendar refuses it. One from outside records the message it came from
// and what its organiser sent.
int32_t AddEvent(EMEvent& read, const EMMessage& m, bool writtenHere) {
    if (!writtenHere) {
        read.origin = ZString::FromCString(kEMEventFromOutside);
        read.sourceMessageId = m.id;
        read.uidGiven = read.uid.IsEmpty();
        EMKeepSent(read, read);
    }
    ZString id;
    if (!EMStore::SaveEvent(read, &id)) return -1;
    return EMStoreFindId(EMStoreState().events, id.CStr(), id.Length());
}

// A field still to follow the organiser, and one the organiser changed
// since what the event keeps of the last sending; with the sending not
// known, nothing tells the organiser's change from the user's edit, and
// the user's is kept.
template <class Field>
void TakeChanged(EMEvent& event, const EMEvent& read, Field EMEvent::*field, Field EMEvent::*sent,
                 int32_t bit) {
    if ((event.takeNext & bit) || (event.sentKnown && !(read.*field == event.*sent)))
        event.*field = read.*field;
}

// A newer version of the invitation moves the meeting: what the organiser
// changed is taken, what the user made of the rest (and the reminder and
// colour) is kept, and so are notes of the user's own in the description.
// The organiser is the meeting's own: another one's request is another
// meeting.
void TakeVersion(EMEvent& event, const EMEvent& read, const EMMessage& m) {
    TakeChanged(event, read, &EMEvent::title, &EMEvent::sentTitle, kEMFieldTitle);
    TakeChanged(event, read, &EMEvent::location, &EMEvent::sentLocation, kEMFieldLocation);
    TakeChanged(event, read, &EMEvent::attendees, &EMEvent::sentAttendees, kEMFieldAttendees);
    TakeChanged(event, read, &EMEvent::startSec, &EMEvent::sentStartSec, kEMFieldStart);
    TakeChanged(event, read, &EMEvent::endSec, &EMEvent::sentEndSec, kEMFieldEnd);
    // With the sending not known, a description not marked to follow is
    // the user's, an agenda they cleared too.
    bool ownNotes = !(event.takeNext & kEMFieldDescription) &&
                    (!event.sentKnown || !event.description.Equals(event.sentDescription));
    if (!ownNotes) event.description = read.description;
    event.status = read.status;
    event.sequence = read.sequence;
    event.stampSec = read.stampSec;
    event.sourceMessageId = m.id;
    EMKeepSent(event, read);
}

} // namespace

namespace EMStore {

bool RespondToInvite(const char* messageId, const char* rsvp, EMEvent* outEvent, ZString* error) {
    if (!messageId || !*messageId || !rsvp || !*rsvp) return false;
    if (!IsAnswer(rsvp)) return EMFail(error, kNotAnAnswer);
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
    // The same version again changes the answer alone, as does any with
    // the event's version not known: nothing proves it newer.
    if (ev < 0)
        ev = AddEvent(read, m, invitation.writtenHere);
    else if (!invitation.writtenHere && invitation.order > 0)
        TakeVersion(s.events.items[ev], read, m);
    if (ev < 0) return false;
    EMEvent& event = s.events.items[ev];
    // What an earlier build's event held of this very version is learnt.
    if (!invitation.writtenHere && invitation.versionKnown && invitation.order == 0 &&
        !event.sentKnown)
        EMLearnSent(event, read);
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
