// Stored inbox messages moved to the UIDs a UIDVALIDITY reset gave them:
// those the sync proved at once, and those it fetched and whose bytes a
// record without a UID holds.
#include "EMMailDigest.h"
#include "EMServerInbox.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIdText.h"
#include "EMStoreSync.h"
#include "EMWaitingKey.h"
#include "ZAlloc.h"

#include <algorithm>
#include <cstring>

namespace {

struct Pair {
    uint32_t from, to;
};

bool InInboxOf(const EMMessage& m, const ZString& accountId, uint32_t validity) {
    return m.imapUid != 0 && EMInServerInbox(m, accountId) &&
           (m.imapUidValidity == 0 || m.imapUidValidity == validity);
}

// A fetched inbox message with its bytes, that no stored one holds by its UID.
bool Unheld(const EMMessage& in, const ZBytes* raw, bool held) {
    return !held && in.imapUid != 0 && EMIsServerInbox(in.remoteFolder) && raw && raw->Size() > 0;
}

// A fetched message as the records waiting for a UID are looked up by.
struct Fetched {
    uint64_t size;
    EMMailDigest digest;
    int32_t at; // in the batch
};

bool FetchedBefore(const Fetched& a, const Fetched& b) {
    if (a.size != b.size) return a.size < b.size;
    return EMProtocol::DigestBefore(a.digest, b.digest);
}

bool AnyWaiting(const ZString& accountId) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = 0; i < messages.count; i++)
        if (EMStore::HasLostServerUid(messages.items[i]) &&
            EMInServerInbox(messages.items[i], accountId))
            return true;
    return false;
}

bool SameBytes(const EMMessage& m, const ZBytes& bytes) {
    ZBytes file = EMStore::ReadMessageFile(m);
    return file.Size() == bytes.Size() &&
           memcmp(file.Data(), bytes.Data(), size_t(bytes.Size())) == 0;
}

} // namespace

namespace EMStore {

int32_t RenumberInbox(const char* accountId, uint32_t oldValidity, uint32_t newValidity,
                      const uint32_t* pairs, int32_t pairCount) {
    if (!accountId || !*accountId || oldValidity == newValidity) return 0;
    auto* sorted = static_cast<Pair*>(ZMalloc(sizeof(Pair) * (uint64_t(pairCount) + 1)));
    if (!sorted) return 0;
    for (int32_t i = 0; i < pairCount; i++)
        sorted[i] = {pairs[2 * i], pairs[2 * i + 1]};
    std::sort(sorted, sorted + pairCount,
              [](const Pair& a, const Pair& b) { return a.from < b.from; });
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    ZString id = ZString::FromCString(accountId);
    int32_t lost = 0;
    for (int32_t i = 0; i < messages.count; i++) {
        EMMessage& m = messages.items[i];
        if (!InInboxOf(m, id, oldValidity)) continue;
        const Pair* at = std::lower_bound(sorted, sorted + pairCount, m.imapUid,
                                          [](const Pair& p, uint32_t uid) { return p.from < uid; });
        if (at < sorted + pairCount && at->from == m.imapUid) {
            m.imapUid = at->to;
            ZString::Format(m.uid, "imap-uid-%u", at->to);
        } else {
            EMWaitingKey(m.uid, m.imapUid);
            m.imapUid = 0;
            lost++;
        }
        m.imapUidValidity = m.imapUid ? newValidity : 0;
    }
    ZFree(sorted);
    return lost;
}

// One walk over the records with a lookup each among the fetched digests,
// sorted: no file is read but that of a record whose digest matched, to
// be sure of it. Nothing is hashed while no record waits.
int32_t AdoptByBytes(const ZString& accountId, const EMMessage* in, const ZBytes* raw,
                     int32_t count, bool* held) {
    EMStoreBlock& s = EMStoreState();
    if (!raw || count <= 0 || s.emlDir.IsEmpty() || !AnyWaiting(accountId)) return 0;
    auto* fetched = static_cast<Fetched*>(ZMalloc(sizeof(Fetched) * uint64_t(count)));
    if (!fetched) return 0;
    int32_t n = 0;
    for (int32_t j = 0; j < count; j++)
        if (Unheld(in[j], &raw[j], held[j]))
            fetched[n++] = {uint64_t(raw[j].Size()), EMProtocol::WholeDigest(raw[j]), j};
    // Copies of one message in the order they came, as the records are.
    std::stable_sort(fetched, fetched + n, FetchedBefore);
    EMStoreTable<EMMessage>& messages = s.messages;
    int32_t adopted = 0;
    Fetched key{};
    for (int32_t i = 0; adopted < n && i < messages.count; i++) {
        EMMessage& m = messages.items[i];
        if (!HasLostServerUid(m) || !EMInServerInbox(m, accountId) ||
            !WaitingFileDigest(m, &key.size, &key.digest))
            continue;
        // Copies with the same bytes each take one record.
        const Fetched* k = std::lower_bound(fetched, fetched + n, key, FetchedBefore);
        while (k < fetched + n && !FetchedBefore(key, *k) && held[k->at])
            k++;
        if (k == fetched + n || FetchedBefore(key, *k) || !SameBytes(m, raw[k->at])) continue;
        const EMMessage& from = in[k->at];
        m.imapUid = from.imapUid;
        m.imapUidValidity = from.imapUidValidity;
        m.uid = from.uid;
        held[k->at] = true;
        adopted++;
    }
    ZFree(fetched);
    return adopted;
}

} // namespace EMStore
