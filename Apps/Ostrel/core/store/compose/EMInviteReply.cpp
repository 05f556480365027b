// The user's answer to a meeting invitation, kept with the message.
#include "EMICalendar.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"

namespace EMStore {

bool RespondToInvite(const char* messageId, const char* rsvp, EMEvent* outEvent) {
    if (!messageId || !*messageId || !rsvp || !*rsvp) return false;
    EMStoreBlock& s = EMStoreState();
    int32_t at = EMStoreFindId(s.messages, messageId);
    if (at < 0) return false;
    EnsureBodyLoaded(at);
    EMMessage& m = s.messages.items[at];
    if (!m.hasCalendarInvite) return false;
    int32_t ev = EMStoreFindId(s.events, m.calendarEventId.CStr(), m.calendarEventId.Length());
    if (ev < 0) return false;
    EMEvent& event = s.events.items[ev];
    event.rsvp = ZString::FromCString(rsvp);
    EMMime::BuildICalendar(m.icsRaw, event, "REPLY");
    WriteMessageEml(m);
    Save();
    if (outEvent) EMEvent::Assign(*outEvent, event);
    return true;
}

} // namespace EMStore
