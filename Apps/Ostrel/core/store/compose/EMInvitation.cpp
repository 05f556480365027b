#include "EMInvitation.h"

#include "EMICalendar.h"
#include "EMMailDomain.h"
#include "EMStore.h"
#include "EMStoreBlock.h"

namespace {

constexpr char kCancelled[] = "组织者已取消此会议，无需答复";
constexpr char kAttendeeReply[] = "这是参与者对会议的答复，无需答复";
constexpr char kPublished[] = "这是发布的日历，不是会议邀请，无需答复";
constexpr char kNotAnInvitation[] = "这份日历消息不是会议邀请，无需答复";
constexpr char kOlderVersion[] = "日历中已有这场会议的较新版本，这份旧邀请不能再改动它";
constexpr char kOwnEvent[] = "这份邀请来自外部，却指向你在本机创建的活动，不能用它答复或改动该活动";

// Only a request (or a calendar part without a METHOD) is answered.
const char* MethodRefusal(const ZString& method) {
    if (method.IsEmpty() || method.Compare("REQUEST") == 0) return nullptr;
    if (method.Compare("CANCEL") == 0) return kCancelled;
    if (method.Compare("REPLY") == 0) return kAttendeeReply;
    if (method.Compare("PUBLISH") == 0) return kPublished;
    return kNotAnInvitation;
}

// The store gives the events it makes the UID "<id>@<mail domain>".
bool MadeHere(const EMEvent& event) {
    ZString own;
    ZString::Format(own, "%s@%s", event.id.CStr(), kEMMailDomain);
    return event.uid.Equals(own);
}

// The first event with the uid that was (madeHere) or was not made here.
int32_t FindByUid(const ZString& uid, bool madeHere) {
    const EMStoreTable<EMEvent>& events = EMStoreState().events;
    for (int32_t i = 0; !uid.IsEmpty() && i < events.count; i++)
        if (events.items[i].uid.Equals(uid) && MadeHere(events.items[i]) == madeHere) return i;
    return -1;
}

// The event the message was linked to when it was answered, or -1.
int32_t Linked(const EMMessage& m) {
    const ZString& id = m.calendarEventId;
    return EMStoreFindId(EMStoreState().events, id.CStr(), id.Length());
}

// The store's own message answers the event it was made with (its text
// may already be the user's reply), else the event with its UID.
void ReadOwn(const EMMessage& m, EMInvitationState* out) {
    out->event = Linked(m);
    if (out->event < 0) {
        out->event = FindByUid(out->read.uid, true);
        if (out->event < 0) out->event = FindByUid(out->read.uid, false);
    }
    out->answered = out->event >= 0;
}

// An invitation from outside answers an event that came from outside: the
// one it was linked to, else the one with its UID. Its answer is shown
// only for the version the user answered.
void ReadOutside(const EMMessage& m, EMInvitationState* out) {
    out->refusal = MethodRefusal(EMMime::ICalendarMethod(m.icsRaw.CStr()));
    int32_t linked = Linked(m);
    if (linked >= 0 && MadeHere(EMStoreState().events.items[linked])) linked = -1;
    out->event = linked >= 0 ? linked : FindByUid(out->read.uid, false);
    if (out->event < 0) {
        if (!out->refusal && FindByUid(out->read.uid, true) >= 0) out->refusal = kOwnEvent;
        return;
    }
    int32_t order =
        EMMime::CompareICalendarVersions(out->read, EMStoreState().events.items[out->event]);
    if (!out->refusal && order < 0) out->refusal = kOlderVersion;
    // A link made before versions were kept holds an answer to this one.
    out->answered = linked >= 0 ? order >= 0 : order == 0;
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
