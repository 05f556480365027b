// Booking the messages the SMTP job delivered.
#include "EMComposeParts.h"
#include "EMMimeAddress.h"
#include "EMNetworkError.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "ZFileSystem.h"

namespace {

// Caps the contacts taken from one message: the parser gets this as its limit, and both arrays
// have this size.
constexpr int32_t kMaxHarvested = 16;

void HarvestRecipients(const EMMessage& m) {
    ZString addresses[kMaxHarvested], names[kMaxHarvested];
    int32_t n = EMMime::ParseAddressList(m.toList.CStr(), addresses, names, kMaxHarvested);
    for (int32_t i = 0; i < n; i++)
        EMStore::HarvestContact(names[i].CStr(), addresses[i].CStr());
}

// Appends the message (and its trace); false when the store is full.
bool Book(const EMMessage& m, const EMProtoTrace* trace, EMSendResult& r) {
    // The trace is kept before the message is appended, so a full store still leaves a record of
    // the exchange with the server.
    if (trace) {
        EMStore::AppendProtoTrace(*trace);
        // The line break goes only between two transcripts that both hold text, so the joined text
        // has no blank first line.
        if (!r.transcript.IsEmpty() && !trace->transcript.IsEmpty()) r.transcript.AppendChar('\n');
        r.transcript.Append(trace->transcript);
    }
    EMMessage* stored = EMStore::AppendMessage();
    if (!stored) return false;
    EMMessage::Assign(*stored, m);
    stored->bodyLoaded = true;
    stored->bodyUnavailable = false;
    // The job hands over the delivered bytes; a record without a file would
    // lose its body at the next start.
    ZString path;
    EMStore::MessageFilePath(path, stored->id.CStr());
    // A file already at this path is left alone: SendComposedMail writes the server's bytes there
    // before booking, and writing the record again would replace them.
    if (!EMStoreState().emlDir.IsEmpty() && !ZFileSystem::Exists(path.CStr()))
        EMStore::WriteMessageEml(*stored);
    // Must be tested before the count goes up, as zero is what identifies the first booked
    // message.
    if (r.sentCount == 0) r.firstSentMsgId = stored->id;
    r.sentCount++;
    HarvestRecipients(*stored);
    return true;
}

// Marked here, not when the receipt was built: only a delivered receipt
// is one the sender got.
void MarkReceiptSent(const ZString& messageId) {
    if (messageId.IsEmpty()) return;
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t at = EMStoreFindId(messages, messageId.CStr(), messageId.Length());
    // The answered message may no longer be in the store; then there is nothing to mark.
    if (at >= 0) messages.items[at].readReceiptSent = true;
}

void RemoveDraft(const ZString& draftId) {
    int32_t at = EMFindDraft(draftId);
    if (at < 0) return;
    // The file goes first, while the index still points at the draft's record.
    EMStore::RemoveMessageFile(EMStoreState().messages.items[at]);
    EMStore::RemoveMessageAt(at);
}

// The in-process server took it: nothing left the machine.
bool SentFromDemo(const EMCompose& compose) {
    const EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    int32_t at = EMStoreFindId(accounts, compose.accountId.CStr(), compose.accountId.Length());
    const EMAccount* account = at >= 0 ? &accounts.items[at] : nullptr;
    return EMProtocol::IsSimulatedAccount(account, account ? account->smtpHost.CStr() : nullptr);
}

void StatusText(EMSendResult& r, const EMCompose& compose) {
    // The demo case is tested first, so that a separate send from a demo account does not report
    // independent deliveries.
    if (SentFromDemo(compose))
        r.smtpStatusText =
            ZString::FromCString("邮件留在了演示工作区：演示账号不向外发送，收件人不会收到");
    else if (compose.separateSend && r.sentCount >= 2)
        ZString::Format(r.smtpStatusText, "250 2.0.0 OK: 分别发送完成，共独立投递 %d 封一对一邮件",
                        r.sentCount);
    else
        r.smtpStatusText = ZString::FromCString("250 2.0.0 OK: 邮件已通过 SMTP 协议成功投递");
}

} // namespace

namespace EMStore {

bool CommitSentMail(const EMCompose& compose, const EMMessage* messages, const EMProtoTrace* traces,
                    int32_t count, EMSendResult* result, const char* failedRecipients) {
    EMSendResult local;
    EMSendResult& r = result ? *result : local;
    r.ok = false;
    r.sentCount = 0;
    if (!messages || count < 1) return false;
    // Done before booking and whatever its outcome: the messages handed in were already delivered,
    // so a full store must not leave the receipt request open.
    MarkReceiptSent(compose.receiptFor);
    int32_t booked = 0;
    // Stops at the first message the store cannot take. With count 5 and room for 3, booked ends
    // at 3 and the error reports 2 not stored. The bound is tested first, so Book is not given an
    // index past the end.
    while (booked < count && Book(messages[booked], traces ? &traces[booked] : nullptr, r))
        booked++;
    bool failed = failedRecipients && *failedRecipients;
    // A failed delivery takes precedence over a full store in the error text, and either one keeps
    // the draft.
    if (failed) {
        ZString::Format(r.error, "以下收件人投递失败，草稿已保留：%s", failedRecipients);
    } else if (booked < count) {
        ZString::Format(r.error, "%s: %d sent messages were not stored", kEMTextStoreFull,
                        count - booked);
    } else {
        RemoveDraft(compose.draftId);
    }
    // Runs after partial bookings as well, since the copies that did fit and the receipt mark must
    // be counted and saved.
    RecountFolders();
    Save();
    StatusText(r, compose);
    r.ok = booked == count && !failed;
    return r.ok;
}

} // namespace EMStore
