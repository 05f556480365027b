// Read receipts found again from their booked copies.
#include "EMSentReceipts.h"

#include "EMMimeReader.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"
#include "EMStoreFiles.h"
#include "EMStoreIdText.h"
#include "EMTextSet.h"
#include "ZFile.h"

#include <cstring>

namespace {

// A receipt's header block is a few hundred bytes; its In-Reply-To comes
// among the first lines.
constexpr int32_t kHeadBytes = 64 << 10;

struct Copy {
    ZString inReplyTo;
    ZString accountId;
    int32_t number = -1; // of inReplyTo in the set
    static Copy& Assign(Copy& target, const Copy& source) {
        target.inReplyTo = source.inReplyTo;
        target.accountId = source.accountId;
        target.number = source.number;
        return target;
    }
};

bool IsReceiptCopy(const EMMessage& m) {
    static const int32_t length = int32_t(strlen(kEMReadReceiptSubjectPrefix));
    return !m.isDraft && EMIsText(m.folderId, "SENT") && m.subject.Length() > length &&
           memcmp(m.subject.CStr(), kEMReadReceiptSubjectPrefix, size_t(length)) == 0;
}

ZString InReplyTo(const EMMessage& m) {
    if (m.bodyLoaded) return m.inReplyTo;
    ZString path;
    EMStore::MessageFilePath(path, m.id.CStr());
    ZFile file;
    if (EMStoreState().emlDir.IsEmpty() || !file.OpenRead(path.CStr())) return ZString();
    ZBytes head = file.Read(kHeadBytes);
    EMHeaderPair pairs[kEMMessageHeaderCapacity];
    int32_t headerLength = 0;
    int32_t n = EMMime::ParseHeaders(head.Data(), int32_t(head.Size()), pairs,
                                     kEMMessageHeaderCapacity, &headerLength);
    return EMMime::FindHeader(pairs, n, "In-Reply-To");
}

bool Collect(EMStoreTable<Copy>& copies, EMTextSet& answered) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t found = 0;
    for (int32_t i = 0; i < messages.count; i++)
        found += IsReceiptCopy(messages.items[i]);
    if (found == 0 || !copies.Reserve(found) || !answered.Init(found, false)) return false;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (!IsReceiptCopy(m)) continue;
        ZString inReplyTo = InReplyTo(m);
        if (inReplyTo.IsEmpty()) continue;
        Copy* copy = copies.Append(); // room reserved
        copy->inReplyTo = inReplyTo;
        copy->accountId = m.accountId;
        copy->number = answered.Add(copy->inReplyTo.CStr(), copy->inReplyTo.Length());
    }
    return copies.count > 0;
}

bool Answered(const EMStoreTable<Copy>& copies, int32_t number, const ZString& accountId) {
    for (int32_t i = 0; i < copies.count; i++)
        if (copies.items[i].number == number && copies.items[i].accountId.Equals(accountId))
            return true;
    return false;
}

} // namespace

void EMRecoverSentReceipts() {
    EMStoreTable<Copy> copies{0};
    EMTextSet answered;
    if (!Collect(copies, answered)) return;
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = 0; i < messages.count; i++) {
        EMMessage& m = messages.items[i];
        if (m.readReceiptSent || m.messageId.IsEmpty()) continue;
        int32_t number = answered.Find(m.messageId.CStr(), m.messageId.Length());
        if (number >= 0 && Answered(copies, number, m.accountId)) m.readReceiptSent = true;
    }
}
