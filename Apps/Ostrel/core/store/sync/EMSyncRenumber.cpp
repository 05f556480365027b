// Stored inbox messages moved to the UIDs a UIDVALIDITY reset gave them.
#include "EMStoreBlock.h"
#include "EMStoreIdText.h"
#include "EMStoreSync.h"
#include "ZAlloc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kLostPrefix[] = "imap-lost-";

struct Pair {
    uint32_t from, to;
};

bool InInboxOf(const EMMessage& m, const ZString& accountId, uint32_t validity) {
    return m.imapUid != 0 && m.accountId == accountId &&
           (m.remoteFolder.IsEmpty() || EMIsText(m.remoteFolder, "INBOX")) &&
           (m.imapUidValidity == 0 || m.imapUidValidity == validity);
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

bool HasLostServerUid(const EMMessage& message) {
    return message.imapUid == 0 &&
           strncmp(message.uid.CStr(), kLostPrefix, sizeof kLostPrefix - 1) == 0;
}

} // namespace EMStore
