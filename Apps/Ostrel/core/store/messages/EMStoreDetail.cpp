// The detail view of one message and its thread, and the raw message text.
#include "EMICalendar.h"
#include "EMInvitation.h"
#include "EMJsonMembers.h"
#include "EMMessageJson.h"
#include "EMMimeHtml.h"
#include "EMMimeWriter.h"
#include "EMOwnAddress.h"
#include "EMReplyRecipients.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMThreadKey.h"

namespace {

constexpr int32_t kThreadListMax = 32;

// The HTML the page shows: the HTML body, else the text body as HTML, both
// sanitised now; else the copy sanitised when the message was read.
ZString DisplayHtml(const EMMessage& m, bool blockExternalImages, int32_t* blocked) {
    *blocked = 0;
    ZString html;
    if (!m.htmlBody.IsEmpty()) {
        html = EMMime::SanitizeHtml(m.htmlBody.CStr(), blockExternalImages, blocked);
    } else if (!m.textBody.IsEmpty()) {
        ZString asHtml = EMMime::TextToHtml(m.textBody.CStr());
        html = EMMime::SanitizeHtml(asHtml.CStr(), blockExternalImages, blocked);
    } else {
        html = m.sanitizedHtml;
    }
    ZString inlined;
    EMStore::InlineCidImages(inlined, html, m);
    return inlined;
}

// The invitation as it reads, with what the calendar says of it: the event
// holding the user's answer to this version (empty until there is one),
// why it takes no answer (empty when it takes one), and for the
// organiser's cancellation the event it may mark cancelled or why not.
void AppendInvite(ZString& out, const EMMessage& m) {
    EMInvitationState invitation;
    if (!EMReadInvitation(m, &invitation)) return;
    const EMEvent& event = invitation.read;
    EMJsonName(out, "calendarInvite");
    out.AppendChar('{');
    EMJsonString(out, "uid", event.uid);
    EMJsonString(out, "title", event.title);
    EMJsonString(out, "location", event.location);
    EMJsonString(out, "organizer", event.organizer);
    EMJsonString(out, "attendees", event.attendees);
    EMJsonInt(out, "startSec", event.startSec);
    EMJsonInt(out, "endSec", event.endSec);
    EMJsonString(out, "status", event.status);
    EMJsonString(out, "rsvp", event.rsvp);
    EMJsonString(out, "description", event.description);
    const EMStoreTable<EMEvent>& events = EMStoreState().events;
    EMJsonString(out, "answerEventId",
                 invitation.answered ? events.items[invitation.event].id : ZString());
    EMJsonString(out, "noAnswerReason", ZString::FromCString(invitation.refusal));
    // A cancellation: the event it may mark cancelled, else why it may not.
    EMJsonString(out, "cancelEventId",
                 invitation.cancelEvent >= 0 ? events.items[invitation.cancelEvent].id : ZString());
    EMJsonString(
        out, "cancelNote",
        ZString::FromCString(invitation.cancellation ? invitation.cancelRefusal : nullptr));
    out.AppendChar('}');
}

// Names and sizes only: the data and the local path stay in the store.
void AppendAttachments(ZString& out, const EMMessage& m) {
    EMJsonName(out, "attachments");
    out.AppendChar('[');
    int32_t n = m.attachmentCount < kEMMaxAttachments ? m.attachmentCount : kEMMaxAttachments;
    for (int32_t i = 0; i < n; i++) {
        const EMAttachment& a = m.attachments[i];
        if (i > 0) out.AppendChar(',');
        out.AppendChar('{');
        EMJsonString(out, "id", a.id);
        EMJsonString(out, "fileName", a.fileName);
        EMJsonString(out, "mimeType", a.mimeType);
        EMJsonString(out, "contentId", a.contentId);
        EMJsonBool(out, "isInline", a.isInline);
        EMJsonUInt(out, "sizeBytes", a.sizeBytes);
        EMJsonString(out, "sha256", a.sha256);
        out.AppendChar('}');
    }
    out.AppendChar(']');
}

void AppendMailboxes(ZString& out, const char* name, const EMReplyMailboxes& list) {
    EMJsonName(out, name);
    out.AppendChar('[');
    for (int32_t i = 0; i < list.count; i++) {
        if (i > 0) out.AppendChar(',');
        out.AppendChar('{');
        EMJsonString(out, "name", list.items[i].name);
        EMJsonString(out, "address", list.items[i].address);
        out.AppendChar('}');
    }
    out.AppendChar(']');
}

// Where the composer's Reply and Reply all start: the quick reply's own
// recipients. An empty "to" says there is no one to reply to.
void AppendReplies(ZString& out, const EMMessage& m) {
    for (bool all : {false, true}) {
        EMReplyRecipients recipients;
        if (!EMBuildReplyRecipients(m, all, &recipients)) continue;
        EMJsonName(out, all ? "replyAll" : "reply");
        out.AppendChar('{');
        AppendMailboxes(out, "to", recipients.to);
        AppendMailboxes(out, "cc", recipients.cc);
        out.AppendChar('}');
    }
}

// Up to 32 messages of the thread (the message itself included), in table
// order, then oldest first by the exchange sort the list has always used.
int32_t CollectThread(int32_t index, int32_t* found) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    EMMessage& self = messages.items[index];
    ZString threadId = self.threadId;
    ZString key = EMThreadKeyOf(self);
    int32_t n = 0;
    for (int32_t i = 0; i < messages.count && n < kThreadListMax; i++)
        if (EMInThread(messages.items[i], threadId, key)) found[n++] = i;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = i + 1; j < n; j++)
            if (messages.items[found[j]].dateSec < messages.items[found[i]].dateSec) {
                int32_t t = found[i];
                found[i] = found[j];
                found[j] = t;
            }
    return n;
}

void AppendThreadList(ZString& out, int32_t index) {
    int32_t found[kThreadListMax];
    int32_t n = CollectThread(index, found);
    out.AppendChar('[');
    for (int32_t i = 0; i < n; i++) {
        if (i > 0) out.AppendChar(',');
        const EMMessage& m = EMStoreState().messages.items[found[i]];
        bool vip = false;
        EMStore::LookupContactFlags(m.fromAddr.CStr(), &vip, nullptr, nullptr);
        EMAppendListItem(out, m, n, vip);
    }
    out.AppendChar(']');
}

} // namespace

namespace EMStore {

void MessageDetailJson(ZString& out, const EMMessage& m, bool blockExternalImages) {
    bool vip = false;
    LookupContactFlags(m.fromAddr.CStr(), &vip, nullptr, nullptr);
    int32_t blocked = 0;
    ZString html = DisplayHtml(m, blockExternalImages, &blocked);
    ZString text = ZString::FromCString("{");
    EMAppendMessageFields(text, m, 1, vip);
    EMJsonString(text, "bccList", m.bccList);
    EMJsonString(text, "replyTo", m.replyTo);
    EMJsonString(text, "inReplyTo", m.inReplyTo);
    EMJsonString(text, "references", m.references);
    EMJsonString(text, "textBody", m.textBody);
    EMJsonString(text, "htmlBody", ZString());
    EMJsonString(text, "sanitizedHtml", html);
    EMJsonInt(text, "blockedExternalImages", blocked);
    EMJsonString(text, "rawHeaders", m.rawHeaders);
    EMJsonString(text, "spamReason", m.spamReason);
    EMJsonString(text, "calendarEventId", m.calendarEventId);
    ZString ics = m.icsRaw; // the whole text stays in the message file
    EMMime::BoundICalendarText(ics);
    EMJsonString(text, "icsRaw", ics);
    AppendInvite(text, m);
    AppendAttachments(text, m);
    AppendReplies(text, m);
    // The page offers a read receipt only on mail the user did not send.
    EMJsonBool(text, "fromSelf", EMIsOwnAddress(m.fromAddr));
    text.AppendChar('}');
    out = text;
}

void GetMessageDetailJson(ZString& out, const char* id, bool markRead, bool blockExternalImages) {
    if (!id || !*id) {
        out = ZString::FromCString("{\"ok\":false,\"error\":\"Empty message ID\"}");
        return;
    }
    EMStoreBlock& s = EMStoreState();
    int32_t index = EMStoreFindId(s.messages, id);
    if (index < 0) {
        out = ZString::FromCString("{\"ok\":false,\"error\":\"Message not found\"}");
        return;
    }
    EnsureBodyLoaded(index);
    if (markRead && !s.messages.items[index].isRead) {
        ChangeCountedMessage(s.messages.items[index], [](EMMessage& m) { m.isRead = true; });
        Save();
    }
    ZString detail;
    MessageDetailJson(detail, s.messages.items[index], blockExternalImages);
    ZString text = ZString::FromCString("{\"ok\":true,\"message\":");
    text.Append(detail);
    text.AppendCString(",\"threadMessages\":");
    AppendThreadList(text, index);
    text.AppendChar('}');
    out = text;
}

void GetRawEml(ZString& out, const char* id) {
    out.Reset();
    int32_t index = EMStoreFindId(EMStoreState().messages, id);
    if (index < 0) return;
    EnsureBodyLoaded(index);
    const EMMessage& m = EMStoreState().messages.items[index];
    // A record with cut headers is not the whole message: its file is.
    ZBytes eml = m.headersCut ? ReadMessageFile(m) : ZBytes();
    if (eml.Size() == 0) eml = EMMime::BuildEml(m);
    if (eml.Size() > 0)
        out = ZString::FromData(reinterpret_cast<const char*>(eml.Data()), int32_t(eml.Size()));
}

} // namespace EMStore
