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
#include <new>

namespace {

// A receipt's header block is a few hundred bytes; its In-Reply-To comes
// among the first lines.
constexpr int32_t kHeadBytes = 64 << 10;

// One booked receipt. Links between copies are indexes into the table, with -1 as the end.
struct Copy {
    ZString inReplyTo;
    ZString accountId;
    int32_t next = -1; // the previous copy answering the same Message-ID
    static Copy& Assign(Copy& target, const Copy& source) {
        target.inReplyTo = source.inReplyTo;
        target.accountId = source.accountId;
        target.next = source.next;
        return target;
    }
};

// The booked copies, chained by the Message-ID they answer: one walk per
// message, however many receipts were booked.
struct Copies {
    EMStoreTable<Copy> table{0};
    EMTextSet answered;
    int32_t* last = nullptr; // per number of answered: the last copy, -1 none
    ~Copies() { delete[] last; }
};

bool IsReceiptCopy(const EMMessage& m) {
    static const int32_t length = int32_t(strlen(kEMReadReceiptSubjectPrefix));
    // The subject must be longer than the prefix, which also keeps memcmp within the text; a
    // subject that is the prefix alone does not count.
    return !m.isDraft && EMIsText(m.folderId, "SENT") && m.subject.Length() > length &&
           memcmp(m.subject.CStr(), kEMReadReceiptSubjectPrefix, size_t(length)) == 0;
}

ZString InReplyTo(const EMMessage& m) {
    // A loaded record has the field at hand. Otherwise it is parsed from the message file, and an
    // empty text comes back when there is no mail directory or the file does not open.
    if (m.bodyLoaded) return m.inReplyTo;
    ZString path;
    EMStore::MessageFilePath(path, m.id.CStr());
    ZFile file;
    if (EMStoreState().emlDir.IsEmpty() || !file.OpenRead(path.CStr())) return ZString();
    // Reads at most 65,536 bytes, so a large message file is not loaded whole just for one header.
    ZBytes head = file.Read(kHeadBytes);
    EMHeaderPair pairs[kEMMessageHeaderCapacity];
    int32_t headerLength = 0;
    int32_t n = EMMime::ParseHeaders(head.Data(), int32_t(head.Size()), pairs,
                                     kEMMessageHeaderCapacity, &headerLength);
    return EMMime::FindHeader(pairs, n, "In-Reply-To");
}

bool Collect(Copies& copies) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t found = 0;
    // The first pass only counts, to size the table, the set and the array once. The count is an
    // upper bound: the second pass drops copies whose In-Reply-To is empty.
    for (int32_t i = 0; i < messages.count; i++)
        found += IsReceiptCopy(messages.items[i]);
    if (found == 0 || !copies.table.Reserve(found) || !copies.answered.Init(found, false))
        return false;
    copies.last = new (std::nothrow) int32_t[size_t(found)];
    if (!copies.last) return false;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (!IsReceiptCopy(m)) continue;
        ZString inReplyTo = InReplyTo(m);
        if (inReplyTo.IsEmpty()) continue;
        int32_t at = copies.table.count;
        Copy* copy = copies.table.Append(); // room reserved: the set's texts stay put
        copy->inReplyTo = inReplyTo;
        copy->accountId = m.accountId;
        // The set is given the text held by the table's record, not the local one, which ends with
        // this pass of the loop.
        int32_t number = copies.answered.Add(copy->inReplyTo.CStr(), copy->inReplyTo.Length());
        if (number == copies.answered.Count() - 1) copies.last[number] = -1;
        copy->next = copies.last[number];
        copies.last[number] = at;
    }
    return copies.table.count > 0;
}

bool Answered(const Copies& copies, const EMMessage& m) {
    int32_t number = copies.answered.Find(m.messageId.CStr(), m.messageId.Length());
    // An unknown Message-ID gives a negative number, so the walk starts at -1 and ends at once.
    for (int32_t at = number >= 0 ? copies.last[number] : -1; at >= 0;
         at = copies.table.items[at].next)
        if (copies.table.items[at].accountId.Equals(m.accountId)) return true;
    return false;
}

} // namespace

// Restores the mark from the sent copies themselves. It only sets marks and clears none, and it
// changes the records in memory without saving them. Messages must already be in the store when it
// runs.
void EMRecoverSentReceipts() {
    Copies copies;
    // False covers both no usable copies and no memory; either way the messages stay as they are.
    if (!Collect(copies)) return;
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = 0; i < messages.count; i++) {
        EMMessage& m = messages.items[i];
        // The cheap tests come first, so the lookup is skipped for messages already marked or
        // without a Message-ID, which no receipt could name.
        if (!m.readReceiptSent && !m.messageId.IsEmpty() && Answered(copies, m))
            m.readReceiptSent = true;
    }
}
