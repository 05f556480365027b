// Where the events of an earlier build's file came from, settled once at
// start: that file did not say, or said what the build before this one
// settled by a faulty rule, and the UID proves nothing.
#include "EMICalendar.h"
#include "EMInvitation.h"
#include "EMMailDomain.h"
#include "EMOwnAddress.h"
#include "EMStoreBlock.h"
#include "ZAlloc.h"

#include <new>

namespace {

// What the messages linked to one unsettled event tell of it.
struct Source {
    bool outside = false; // an outside message is linked to it
    int32_t message = -1; // the linked one with the newest invitation read
    int32_t sequence = 0;
    int64_t stampSec = 0;
    bool uidless = false; // that invitation had no UID
};

// The UID the store gives the event: the earlier build's mark of its own.
bool GivenUid(const EMEvent& event) {
    ZString given;
    ZString::Format(given, "%s@%s", event.id.CStr(), kEMMailDomain);
    return event.uid.Equals(given);
}

// With no outside message left to speak for it, the event is what the
// earlier build counted it: its own by its UID, or one no one but the user
// organises. Any other is a meeting that build let its organiser update.
bool MadeHere(const EMEvent& event, const Source& source) {
    return !source.outside &&
           (GivenUid(event) || event.organizer.IsEmpty() || EMIsOwnAddress(event.organizer));
}

// A file that does not give the event's marks of what follows the
// organiser, which this build writes for every event.
bool MarksUnsaid(const EMEvent& e) {
    return e.takeNext < 0 || e.takeNext > kEMAllFields;
}

// The build before this one counted made here every event no outside
// message was linked to: one such whose UID and organiser say otherwise
// is settled again.
bool Unsettled(const EMEvent& e) {
    return e.origin.IsEmpty() || (MarksUnsaid(e) && !e.FromOutside() && !MadeHere(e, Source()));
}

bool AnyUnsettled() {
    const EMStoreTable<EMEvent>& events = EMStoreState().events;
    for (int32_t i = 0; i < events.count; i++)
        if (Unsettled(events.items[i])) return true;
    return false;
}

void Consider(Source& source, int32_t message) {
    source.outside = true;
    EMEvent read;
    if (!EMReadMessageInvitation(message, &read)) return;
    EMEvent best;
    best.sequence = source.sequence;
    best.stampSec = source.stampSec;
    if (source.message >= 0 && EMMime::CompareICalendarVersions(read, best) <= 0) return;
    source.message = message;
    source.sequence = read.sequence;
    source.stampSec = read.stampSec;
    source.uidless = read.uid.IsEmpty();
}

// One pass over the messages: each outside message linked to an unsettled
// event speaks for it.
void Collect(Source* sources) {
    EMStoreBlock& s = EMStoreState();
    for (int32_t i = 0; i < s.messages.count; i++) {
        const EMMessage& m = s.messages.items[i];
        if (m.calendarEventId.IsEmpty() || EMMessageWrittenHere(m)) continue;
        int32_t e = EMStoreFindId(s.events, m.calendarEventId.CStr(), m.calendarEventId.Length());
        if (e >= 0 && Unsettled(s.events.items[e])) Consider(sources[e], i);
    }
}

void Settle(EMEvent& event, const Source& source) {
    if (MadeHere(event, source)) {
        event.origin = ZString::FromCString(kEMEventMadeHere);
        return;
    }
    event.origin = ZString::FromCString(kEMEventFromOutside);
    // That build took every version whole: what the event holds is its
    // reading of the organiser's or an edit made there, and follows the
    // organiser's next version until the user edits it here.
    event.takeNext = kEMAllFields;
    bool noVersion = event.sequence == 0 && event.stampSec == 0;
    if (source.message < 0) {
        // Nothing left to read proves its version, nor that its UID is
        // the meeting's rather than one the store gave it.
        if (noVersion) event.sequence = kEMUnknownSequence;
        event.uidGiven = GivenUid(event);
        return;
    }
    if (noVersion) {
        event.sequence = source.sequence;
        event.stampSec = source.stampSec;
    }
    event.uidGiven = source.uidless;
    if (event.sequence != source.sequence || event.stampSec != source.stampSec) return;
    event.sourceMessageId = EMStoreState().messages.items[source.message].id;
    // The version it holds is that message's: what its organiser sent, as
    // read now, where the event still holds it.
    EMEvent sent;
    if (EMReadMessageInvitation(source.message, &sent)) EMLearnSent(event, sent);
}

// What a file did not mark (or marked with no set of fields) follows the
// organiser as the build that wrote it did: where what the organiser sent
// is not known, every field but a description it held (the user's notes
// to that build); where it is, none.
int32_t FollowedByThatBuild(const EMEvent& e) {
    if (!e.FromOutside() || e.sentKnown) return 0;
    return e.description.IsEmpty() ? kEMAllFields : kEMAllFields & ~kEMFieldDescription;
}

void SettleMarks() {
    EMStoreTable<EMEvent>& events = EMStoreState().events;
    for (int32_t i = 0; i < events.count; i++) {
        EMEvent& e = events.items[i];
        // One still unsettled keeps its marks unsaid, so that the next
        // start settles it.
        if (MarksUnsaid(e) && !Unsettled(e)) e.takeNext = FollowedByThatBuild(e);
    }
}

void SettleOrigins() {
    EMStoreTable<EMEvent>& events = EMStoreState().events;
    auto* sources = static_cast<Source*>(ZMalloc(sizeof(Source) * uint64_t(events.count)));
    if (!sources) return; // unsettled, they count as made here: the next start tries again
    for (int32_t i = 0; i < events.count; i++)
        new (&sources[i]) Source();
    Collect(sources);
    for (int32_t i = 0; i < events.count; i++)
        if (Unsettled(events.items[i])) Settle(events.items[i], sources[i]);
    ZFree(sources);
}

} // namespace

void EMSettleEventOrigins() {
    if (AnyUnsettled()) SettleOrigins();
    SettleMarks();
}
