// The user's answer to a meeting invitation, kept with the message.
#include "EMICalendar.h"
#include "EMMailDomain.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreOrganiser.h"

namespace {

int32_t FindEventByUid(const ZString& uid) {
    const EMStoreTable<EMEvent>& events = EMStoreState().events;
    for (int32_t i = 0; !uid.IsEmpty() && i < events.count; i++)
        if (events.items[i].uid.Equals(uid)) return i;
    return -1;
}

// The calendar's event of the invitation: the one the message names, else
// the one with the invitation's UID, else the event read from the
// invitation, added now (mail that came in by sync brings none). The
// message is linked to it. -1 when the text holds no event or the
// calendar refuses it.
int32_t InvitationEvent(EMMessage& m) {
    EMStoreBlock& s = EMStoreState();
    int32_t at = EMStoreFindId(s.events, m.calendarEventId.CStr(), m.calendarEventId.Length());
    if (at >= 0) return at;
    EMEvent read;
    if (!EMMime::ParseICalendarEvent(m.icsRaw.CStr(), &read)) return -1;
    at = FindEventByUid(read.uid);
    if (at < 0) {
        if (read.title.IsEmpty()) read.title = m.subject;
        ZString id;
        if (!EMStore::SaveEvent(read, &id)) return -1;
        at = EMStoreFindId(s.events, id.CStr(), id.Length());
        if (at < 0) return -1;
    }
    m.calendarEventId = s.events.items[at].id;
    return at;
}

// The store's own invitations (sent, or the demo's) carry the UID it made
// for their event; any other came from outside.
bool MadeHere(const EMEvent& event) {
    ZString own;
    ZString::Format(own, "%s@%s", event.id.CStr(), kEMMailDomain);
    return event.uid.Equals(own);
}

} // namespace

namespace EMStore {

bool RespondToInvite(const char* messageId, const char* rsvp, EMEvent* outEvent) {
    if (!messageId || !*messageId || !rsvp || !*rsvp) return false;
    EMStoreBlock& s = EMStoreState();
    int32_t at = EMStoreFindId(s.messages, messageId);
    if (at < 0) return false;
    EnsureBodyLoaded(at);
    EMMessage& m = s.messages.items[at];
    if (!m.hasCalendarInvite) return false;
    int32_t ev = InvitationEvent(m);
    if (ev < 0) return false;
    EMEvent& event = s.events.items[ev];
    event.rsvp = ZString::FromCString(rsvp);
    // Mail from outside keeps its file as it came (every part, every
    // header): its answer lives in the calendar.
    if (MadeHere(event)) {
        EMMime::BuildICalendar(m.icsRaw, event, "REPLY");
        WriteMessageEml(m);
    }
    Save();
    if (outEvent) EMEvent::Assign(*outEvent, event);
    return true;
}

} // namespace EMStore
