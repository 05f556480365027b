#include "EMStoreBlock.h"
#include "EMStoreSync.h"
#include "ZAlloc.h"

#include <algorithm>
#include <functional>

namespace EMStore {

int32_t GetKnownImapUids(const char* accountId, uint32_t* out, int32_t capacity) {
    if (!accountId || !*accountId || !out || capacity < 1) return 0;
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    auto* uids = static_cast<uint32_t*>(ZMalloc(sizeof(uint32_t) * (uint64_t(messages.count) + 1)));
    if (!uids) return 0;
    ZString id = ZString::FromCString(accountId);
    int32_t found = 0;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (m.imapUid != 0 && m.accountId == id) uids[found++] = m.imapUid;
    }
    std::sort(uids, uids + found, std::greater<uint32_t>());
    int32_t n = 0;
    for (int32_t i = 0; i < found && n < capacity; i++)
        if (n == 0 || out[n - 1] != uids[i]) out[n++] = uids[i];
    ZFree(uids);
    return n;
}

} // namespace EMStore
