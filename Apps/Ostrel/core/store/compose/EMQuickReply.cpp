// Quick replies and read receipts to stored messages.
#include "EMComposeParts.h"
#include "EMMimeAddress.h"
#include "EMMimeDate.h"
#include "EMMimeHtml.h"
#include "EMMimeReader.h"
#include "EMReplyRecipients.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreError.h"
#include "ZTime.h"

namespace {

int32_t FindMessageIndex(const char* id) {
    return EMStoreFindId(EMStoreState().messages, id);
}

// The prefix goes on the normalized subject; when normalizing leaves nothing, the subject is used
// as it came.
void ReplySubject(ZString& out, const ZString& subject) {
    ZString key = EMMime::NormalizeSubject(subject.CStr());
    out = ZString::FromCString("Re: ");
    out.Append(key.IsEmpty() ? subject : key);
}

// The parent's chain followed by the parent itself: "<a> <b>" and a Message-ID of <c> give "<a>
// <b> <c>". An empty chain gives "<c>" with no leading space.
void ReplyReferences(ZString& out, const EMMessage& m) {
    out = m.references;
    if (!out.IsEmpty()) out.AppendChar(' ');
    out.Append(m.messageId);
}

// The demo's reply signature belongs to the demo accounts; a real account
// replies with the one chosen for it (none falls back to its own text).
ZString ReplySignatureId(const ZString& accountId) {
    if (EMStore::IsDemoAccountId(accountId.CStr())) return ZString::FromCString("sig-compact");
    const EMAccount* account = EMComposeAccount(accountId.CStr());
    return account ? account->replySigId : ZString();
}

} // namespace

namespace EMStore {

// Only fills a compose record; nothing is sent or saved as a draft here. The record is built in a
// local and moved out at the end, so on failure *out keeps what it had.
bool BuildQuickReply(const char* messageId, const char* replyText, bool replyAll, EMCompose* out,
                     ZString* error) {
    if (!out) return false;
    int32_t at = FindMessageIndex(messageId);
    if (at < 0 || !replyText || !*replyText) return EMFail(error, "原邮件不存在或快速回复内容为空");
    // Loaded before m is taken, so that everything below reads the message in its loaded state.
    EnsureBodyLoaded(at);
    const EMMessage& m = EMStoreState().messages.items[at];
    EMReplyRecipients recipients;
    if (!EMBuildReplyRecipients(m, replyAll, &recipients)) return EMFail(error, "Out of memory");
    // Separate from the failure above: the lists were built, but nobody is left to reply to.
    if (recipients.to.count == 0) return EMFail(error, kEMTextNoReplyRecipient);
    EMCompose c;
    c.accountId = m.accountId;
    c.toList = EMReplyAddressList(recipients.to);
    c.ccList = EMReplyAddressList(recipients.cc);
    ReplySubject(c.subject, m.subject);
    c.inReplyTo = m.messageId;
    ReplyReferences(c.references, m);
    // A message without a thread lends its own id, the same fallback DraftFields uses for a draft.
    c.threadId = m.threadId.IsEmpty() ? m.id : m.threadId;
    c.signatureId = ReplySignatureId(c.accountId);
    c.textBody = ZString::FromCString(replyText);
    c.htmlBody = EMMime::TextToHtml(replyText);
    EMCompose::MoveAssign(*out, c);
    return true;
}

// Uses only header fields, so the body is not loaded. Building a receipt does not set
// readReceiptSent; the message is only read.
bool BuildReadReceipt(const char* messageId, EMCompose* out, ZString* error) {
    int32_t at = FindMessageIndex(messageId);
    if (at < 0) return false;
    const EMMessage& m = EMStoreState().messages.items[at];
    // Another would be a second receipt in the sender's mailbox.
    if (m.readReceiptSent) return EMFail(error, "这封邮件的已读回执已发送，不再重复发送");
    // A null out makes the call a plain check of whether a receipt may still be made.
    if (!out) return true;
    EMCompose c;
    // Ties the receipt to the message it confirms, by store id rather than Message-ID.
    c.receiptFor = m.id;
    c.accountId = m.accountId;
    c.toList = m.fromAddr;
    c.subject = ZString::FromCString(kEMReadReceiptSubjectPrefix);
    c.subject.Append(m.subject);
    c.inReplyTo = m.messageId;
    // Names the confirmed message alone, without the earlier chain that ReplyReferences carries
    // along.
    c.references = m.messageId;
    c.threadId = m.threadId;
    ZString::Format(c.textBody,
                    "您的邮件《%s》已于 %s 被收件人阅读。\r\n(此回执由霁屿邮件 Ostrel 生成)",
                    m.subject.CStr(), EMMime::FormatRfc5322Date(ZTime::NowUnix()).CStr());
    c.htmlBody = EMMime::TextToHtml(c.textBody.CStr());
    EMCompose::MoveAssign(*out, c);
    return true;
}

} // namespace EMStore
