#include "EMInvitation.h"

#include "EMBodyLease.h"
#include "EMICalendar.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMTextMatch.h"

namespace {

constexpr char kCancelled[] = "组织者已取消此会议，无需答复";
constexpr char kAttendeeReply[] = "这是参与者对会议的答复，无需答复";
constexpr char kPublished[] = "这是发布的日历，不是会议邀请，无需答复";
constexpr char kNotAnInvitation[] = "这份日历消息不是会议邀请，无需答复";
constexpr char kOlderVersion[] = "日历中已有这场会议的较新版本，这份旧邀请不能再改动它";
constexpr char kOwnEvent[] = "这份邀请来自外部，却指向你在本机创建的活动，不能用它答复或改动该活动";
constexpr char kNotACancellation[] = "这封邮件不是组织者取消会议的通知";
constexpr char kNotInCalendar[] = "日历中没有这场会议";
constexpr char kOtherOrganiser[] = "这份取消通知不是这场会议的组织者发出的，不能改动日历中的会议";
constexpr char kOneOccurrence[] =
    "这份邀请只涉及重复会议中的一次，日历按整场会议保存，不能用它答复或改动该会议";
constexpr char kOneOccurrenceCancelled[] =
    "这份取消通知只取消重复会议中的一次，日历按整场会议保存，不能据此把整场会议标为取消";

// Only a request (or a calendar part without a METHOD) is answered.
const char* MethodRefusal(const ZString& method) {
    if (method.IsEmpty() || method.Compare("REQUEST") == 0) return nullptr;
    if (method.Compare("CANCEL") == 0) return kCancelled;
    if (method.Compare("REPLY") == 0) return kAttendeeReply;
    if (method.Compare("PUBLISH") == 0) return kPublished;
    return kNotAnInvitation;
}

const EMEvent& EventAt(int32_t i) {
    return EMStoreState().events.items[i];
}

bool SameAddress(const ZString& a, const ZString& b) {
    return EMSameAddress(a.CStr(), a.Length(), b.CStr(), b.Length());
}

// A meeting from outside is its UID and its organiser: another sender's
// invitation under the same UID is another meeting. Two invitations that
// name no organiser at all are told apart by the UID alone.
bool SameOrganiser(const EMEvent& event, const EMEvent& read) {
    return (event.organizer.IsEmpty() && read.organizer.IsEmpty()) ||
           SameAddress(event.organizer, read.organizer);
}

// The first event made here with the uid.
int32_t FindMadeHere(const ZString& uid) {
    const EMStoreTable<EMEvent>& events = EMStoreState().events;
    for (int32_t i = 0; !uid.IsEmpty() && i < events.count; i++) {
        const EMEvent& e = events.items[i];
        if (!e.FromOutside() && e.uid.Equals(uid)) return i;
    }
    return -1;
}

// The first event from outside with the invitation's UID, of its
// organiser (sameOrganiser) or of any. A UID the store gave an event
// names no meeting.
int32_t FindFromOutside(const EMEvent& read, bool sameOrganiser = true) {
    const EMStoreTable<EMEvent>& events = EMStoreState().events;
    for (int32_t i = 0; !read.uid.IsEmpty() && i < events.count; i++) {
        const EMEvent& e = events.items[i];
        if (e.FromOutside() && !e.uidGiven && e.uid.Equals(read.uid) &&
            (!sameOrganiser || SameOrganiser(e, read)))
            return i;
    }
    return -1;
}

// The event the message was linked to when it was answered, or -1.
int32_t Linked(const EMMessage& m) {
    const ZString& id = m.calendarEventId;
    return EMStoreFindId(EMStoreState().events, id.CStr(), id.Length());
}

// The store's own message answers the event made here that it was made
// with (its text may already be the user's reply), else the one made here
// with its UID; never a meeting from outside, whose sender may know that
// UID from a copy of the message.
void ReadOwn(const EMMessage& m, EMInvitationState* out) {
    out->event = Linked(m);
    if (out->event >= 0 && EventAt(out->event).FromOutside()) out->event = -1;
    if (out->event < 0) out->event = FindMadeHere(out->read.uid);
    out->answered = out->event >= 0;
    out->cancelRefusal = kNotACancellation;
}

// The organiser's cancellation may mark the meeting cancelled when the
// calendar holds it from outside, from the same organiser, at a version
// not newer than the cancellation's. With that version not known the user
// may still mark it: the mark is all it changes, and the time stays.
void ReadCancellation(EMInvitationState* out) {
    const EMEvent& event = EventAt(out->event);
    if (!SameAddress(out->read.organizer, event.organizer))
        out->cancelRefusal = kOtherOrganiser;
    else if (out->order < 0)
        out->cancelRefusal = kOlderVersion;
    else {
        out->cancelEvent = out->event;
        out->cancelRefusal = nullptr;
    }
}

// An invitation from outside answers an event of its meeting that came
// from outside: the one it was linked to, else the one with its UID and
// organiser. Its answer is shown only for the version the user answered,
// never for an event whose version is not known (it was not moved). The
// calendar keeps a repeating meeting whole: what speaks of one occurrence
// changes nothing.
void ReadOutside(const EMMessage& m, EMInvitationState* out) {
    ZString method = EMMime::ICalendarMethod(m.icsRaw.CStr());
    bool cancel = method.Compare("CANCEL") == 0;
    out->refusal = MethodRefusal(method);
    out->cancellation = cancel;
    out->cancelRefusal = cancel ? kNotInCalendar : kNotACancellation;
    if (!out->read.recurrenceId.IsEmpty()) {
        if (!out->refusal) out->refusal = kOneOccurrence;
        if (cancel) out->cancelRefusal = kOneOccurrenceCancelled;
        return;
    }
    int32_t linked = Linked(m);
    if (linked >= 0 &&
        (!EventAt(linked).FromOutside() || !SameOrganiser(EventAt(linked), out->read)))
        linked = -1;
    out->event = linked >= 0 ? linked : FindFromOutside(out->read);
    if (out->event < 0) {
        bool own = FindMadeHere(out->read.uid) >= 0;
        if (!out->refusal && own) out->refusal = kOwnEvent;
        if (cancel && own) out->cancelRefusal = kOwnEvent;
        // Someone else's cancellation of a meeting the calendar holds.
        if (cancel && !own && FindFromOutside(out->read, false) >= 0)
            out->cancelRefusal = kOtherOrganiser;
        return;
    }
    const EMEvent& event = EventAt(out->event);
    out->versionKnown = event.sequence != kEMUnknownSequence;
    EMEvent held;
    const EMEvent& version = EMReadHeldInvitation(event, &held) ? held : event;
    out->order = out->versionKnown ? EMMime::CompareICalendarVersions(out->read, version) : 0;
    if (!out->refusal && out->order < 0) out->refusal = kOlderVersion;
    // A link made before versions were kept holds an answer to this one;
    // an event of unknown version holds none, as no answer moved it.
    if (!out->refusal && out->versionKnown)
        out->answered = linked >= 0 ? out->order >= 0 : out->order == 0;
    if (cancel) ReadCancellation(out);
}

} // namespace

bool EMMessageWrittenHere(const EMMessage& m) {
    if (EMStore::IsDemoMessageId(m.id.CStr())) return true;
    ZString sent;
    ZString::Format(sent, "sent-%s", m.id.CStr());
    return m.imapUid == 0 && m.uid.Equals(sent);
}

bool EMReadInvitation(const EMMessage& m, EMInvitationState* out) {
    *out = EMInvitationState();
    if (!m.hasCalendarInvite || !EMMime::ParseICalendarEvent(m.icsRaw.CStr(), &out->read))
        return false;
    out->writtenHere = EMMessageWrittenHere(m);
    if (out->writtenHere)
        ReadOwn(m, out);
    else
        ReadOutside(m, out);
    return true;
}

void EMKeepSent(EMEvent& event, const EMEvent& sent) {
    event.sentKnown = true;
    event.sentTitle = sent.title;
    event.sentLocation = sent.location;
    event.sentAttendees = sent.attendees;
    event.sentDescription = sent.description;
    event.sentStartSec = sent.startSec;
    event.sentEndSec = sent.endSec;
    event.takeNext = 0;
}

void EMLearnSent(EMEvent& event, const EMEvent& sent) {
    int32_t follow = event.takeNext & EMEvent::DifferingFields(event, sent);
    EMKeepSent(event, sent);
    event.takeNext = follow;
}

bool EMReadMessageInvitation(int32_t index, EMEvent* out) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    if (index < 0 || index >= messages.count || !messages.items[index].hasCalendarInvite)
        return false;
    EMBodyLease body;
    body.Load(index);
    const EMMessage& m = messages.items[index];
    if (!m.hasCalendarInvite || !EMMime::ParseICalendarEvent(m.icsRaw.CStr(), out)) return false;
    if (out->title.IsEmpty()) out->title = m.subject;
    return true;
}

bool EMReadHeldInvitation(const EMEvent& event, EMEvent* out) {
    const ZString& id = event.sourceMessageId;
    if (id.IsEmpty()) return false;
    return EMReadMessageInvitation(EMStoreFindId(EMStoreState().messages, id.CStr(), id.Length()),
                                   out);
}
