// The outgoing messages of a compose record.
#include "EMComposeParts.h"
#include "EMICalendar.h"
#include "EMMailDomain.h"
#include "EMMimeAddress.h"
#include "EMMimeHtml.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreError.h"
#include "ZTime.h"

namespace {

constexpr int32_t kMaxRecipients = 32;
constexpr int32_t kSnippetBytes = 150;

// Parallel arrays: names[i] goes with addresses[i], and only the first count entries are filled.
struct Recipients {
    ZString addresses[kMaxRecipients];
    ZString names[kMaxRecipients];
    int32_t count = 0;
};

// What every message of the send shares.
struct Outgoing {
    // The references point at the caller's record and at locals of BuildOutgoingMessages, so an
    // Outgoing must not outlive that call.
    const EMCompose& compose;
    const EMAccount& account;
    const Recipients& to;
    bool oneEach; // a separate send to two or more: one message per recipient
    ZString html;
    // Read once, so that all messages of one send carry the same date.
    int64_t now;
};

// Puts the greeting in front of the HTML body only; the text body stays without it. The name is
// escaped because it comes from the address list and lands in markup.
void Greet(EMMessage& m, const ZString& name) {
    ZString greeting;
    ZString::Format(greeting, "<p>尊敬的 <b>%s</b>，您好：</p>",
                    EMMime::EscapeHtml(name.CStr()).CStr());
    greeting.Append(m.htmlBody);
    m.htmlBody = greeting;
}

// The order matters: the text is derived before the greeting is added, and the sanitized HTML
// after it, so the greeting shows in the HTML but not in the text or snippet.
void AddressAndBody(EMMessage& m, const Outgoing& o, int32_t i) {
    const EMCompose& c = o.compose;
    // Cc and Bcc stay empty here, so each recipient sees only their own address.
    if (o.oneEach) {
        m.toList = EMMime::FormatAddress(o.to.names[i].CStr(), o.to.addresses[i].CStr());
        m.isSeparateSend = true;
    } else {
        m.toList = c.toList;
        m.ccList = c.ccList;
        m.bccList = c.bccList;
        m.isSeparateSend = c.separateSend;
    }
    m.subject = c.subject.IsEmpty() ? ZString::FromCString("(无主题)") : c.subject;
    m.htmlBody = o.html;
    m.textBody = c.textBody.IsEmpty() ? EMMime::HtmlToText(m.htmlBody.CStr()) : c.textBody;
    // Tests separateSend rather than oneEach, so a separate send to a single named recipient is
    // greeted too.
    if (c.separateSend && !o.to.names[i].IsEmpty()) Greet(m, o.to.names[i]);
    m.sanitizedHtml = EMMime::SanitizeHtml(m.htmlBody.CStr(), true, nullptr);
    EMUtf8Prefix(m.snippet, m.textBody, kSnippetBytes);
}

// Reads m.toList and m.dateSec, so both must be set before the call. BuildOutgoingMessages has
// storeIt true for the first message alone: a separate send to five people adds one event to the
// calendar, not five.
void Invite(EMMessage& m, const Outgoing& o, bool storeIt) {
    const EMCompose& c = o.compose;
    EMEvent event;
    EMStore::NewId(event.id, "ev");
    ZString::Format(event.uid, "%s@%s", event.id.CStr(), kEMMailDomain);
    event.title = c.meetingTitle;
    event.location =
        c.meetingLocation.IsEmpty() ? ZString::FromCString("线上腾讯会议") : c.meetingLocation;
    event.organizer = o.account.email;
    event.attendees = m.toList;
    // A start below 1 counts as not given, and an end not after the start is replaced. A message
    // dated 10:00 with neither gets 11:00 to 12:00; a start of 14:00 with an end of 13:00 ends at
    // 15:00.
    event.startSec = c.meetingStartSec < 1 ? m.dateSec + 3600 : c.meetingStartSec;
    event.endSec = c.meetingEndSec > event.startSec ? c.meetingEndSec : event.startSec + 3600;
    m.hasCalendarInvite = true;
    m.calendarEventId = event.id;
    EMMime::BuildICalendar(m.icsRaw, event, "REQUEST");
    if (!storeIt) return;
    EMEvent* stored = EMStore::AppendEvent();
    if (!stored) return; // the calendar is full: the message still carries it
    EMEvent::Assign(*stored, event);
    EMStore::Save();
}

void BuildOne(EMMessage& m, const Outgoing& o, int32_t i) {
    const EMCompose& c = o.compose;
    // Clears whatever the caller's array held, since the steps below set some fields only in
    // certain cases.
    m = EMMessage();
    EMStore::NewId(m.id, "msg");
    m.accountId = o.account.id;
    m.folderId = ZString::FromCString("SENT");
    // EMMessageWrittenHere knows the store's own mail by exactly this "sent-" plus id, together
    // with an imapUid of 0; change both together.
    m.uid = ZString::FromCString("sent-");
    m.uid.Append(m.id);
    EMMakeMessageId(m.messageId, m.id, o.now);
    m.inReplyTo = c.inReplyTo;
    m.references = c.references;
    // Without a thread to join, each message of a separate send starts its own.
    if (c.threadId.IsEmpty())
        ZString::Format(m.threadId, "thr-%s", m.id.CStr());
    else
        m.threadId = c.threadId;
    m.fromName = o.account.displayName;
    m.fromAddr = o.account.email;
    AddressAndBody(m, o, i);
    m.dateSec = o.now;
    m.isRead = true;
    m.priority = c.priority == 0 ? 3 : c.priority;
    m.requestReadReceipt = c.requestReceipt;
    m.scheduledSendSec = c.scheduledSendSec;
    EMCopyComposeAttachments(m, c);
    if (c.attachMeetingIcs && !c.meetingTitle.IsEmpty()) Invite(m, o, i == 0);
}

} // namespace

namespace EMStore {

// Fills the caller's array and does not put the messages in the store; the one thing stored on the
// way is a meeting's event.
bool BuildOutgoingMessages(const EMCompose& compose, EMAccount* outAccount, EMMessage* outMessages,
                           int32_t capacity, int32_t* outCount, ZString* error) {
    // Zeroed before any check, so a failed call leaves a count of 0.
    if (outCount) *outCount = 0;
    if (!outAccount || !outMessages || !outCount || capacity < 1)
        return EMFail(error, kEMTextBadCompose);
    const EMAccount* account = EMComposeAccount(compose.accountId.CStr());
    if (!account) return EMFail(error, kEMTextNoAccount);
    Recipients to;
    to.count =
        EMMime::ParseAddressList(compose.toList.CStr(), to.addresses, to.names, kMaxRecipients);
    if (to.count < 1) return EMFail(error, kEMTextNoRecipient);
    EMAccount::Assign(*outAccount, *account);
    Outgoing o{compose,   *outAccount,     to, compose.separateSend && to.count >= 2,
               ZString(), ZTime::NowUnix()};
    BuildComposeHtml(o.html, compose);
    // Three recipients make three messages when sent separately, else one message for all. The
    // result is capped at capacity, and outCount gives the number built.
    int32_t n = o.oneEach ? to.count : 1;
    if (n > capacity) n = capacity;
    for (int32_t i = 0; i < n; i++)
        BuildOne(outMessages[i], o, i);
    *outCount = n;
    return true;
}

} // namespace EMStore
