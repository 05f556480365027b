// Stored inbox messages moved to the UIDs a UIDVALIDITY reset gave them:
// those the sync proved at once, and those it fetched and whose bytes a
// record without a UID holds.
#include "EMServerInbox.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIdText.h"
#include "EMStoreSync.h"
#include "ZAlloc.h"
#include "ZFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kLostPrefix[] = "imap-lost-";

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

// A record a reset left without a UID, and the size of its file.
struct Lost {
    int32_t at;
    uint64_t size;
};

uint64_t FileSize(const EMMessage& m) {
    ZString path;
    EMStore::MessageFilePath(path, m.id.CStr());
    ZFile file;
    return file.OpenRead(path.CStr()) ? file.Size() : 0;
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
            ZString::Format(m.uid, "%s%u", kLostPrefix, m.imapUid);
            m.imapUid = 0;
            lost++;
        }
        m.imapUidValidity = m.imapUid ? newValidity : 0;
    }
    ZFree(sorted);
    return lost;
}

int32_t AdoptByBytes(const ZString& accountId, const EMMessage* in, const ZBytes* raw,
                     int32_t count, bool* held) {
    bool wanted = false;
    for (int32_t j = 0; j < count && !wanted; j++)
        wanted = Unheld(in[j], raw ? &raw[j] : nullptr, held[j]);
    EMStoreBlock& s = EMStoreState();
    if (!wanted || s.emlDir.IsEmpty()) return 0;
    EMStoreTable<EMMessage>& messages = s.messages;
    auto* lost = static_cast<Lost*>(ZMalloc(sizeof(Lost) * (uint64_t(messages.count) + 1)));
    if (!lost) return 0;
    int32_t lostCount = 0;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (HasLostServerUid(m) && EMInServerInbox(m, accountId))
            lost[lostCount++] = {i, FileSize(m)};
    }
    int32_t adopted = 0;
    for (int32_t j = 0; lostCount > 0 && j < count; j++) {
        if (!Unheld(in[j], &raw[j], held[j])) continue;
        for (int32_t k = 0; k < lostCount; k++) {
            EMMessage& m = messages.items[lost[k].at];
            if (lost[k].size != uint64_t(raw[j].Size()) || !HasLostServerUid(m) ||
                !SameBytes(m, raw[j]))
                continue;
            m.imapUid = in[j].imapUid;
            m.imapUidValidity = in[j].imapUidValidity;
            m.uid = in[j].uid;
            held[j] = true;
            adopted++;
            break;
        }
    }
    ZFree(lost);
    return adopted;
}

bool HasLostServerUid(const EMMessage& message) {
    return message.imapUid == 0 &&
           strncmp(message.uid.CStr(), kLostPrefix, sizeof kLostPrefix - 1) == 0;
}

} // namespace EMStore
