/*
 * Gives the threadId and thread key of each message a number, so that telling whether a message
 * belongs to a claimed thread takes array lookups instead of text comparisons. Build must have
 * returned true before the other methods run, as they index its arrays without a check. Claim
 * marks both numbers of a message, and IsConsumed then holds for whatever shares either one.
 * ThreadCount reads only what Build counted, so claims do not change it.
 */
#include "EMThreadGroups.h"

#include "EMStoreBlock.h"
#include "EMStoreIdText.h"
#include "EMThreadKey.h"
#include "ZAlloc.h"

#include <cstring>

namespace {

template <class T>
T* NewArray(int32_t count, int fill) {
    // The extra element keeps the size above zero for an empty table, so null means no memory.
    // fill is a byte value: 0xFF in all four bytes makes an int32_t -1.
    uint64_t bytes = sizeof(T) * (uint64_t(count) + 1);
    auto* p = static_cast<T*>(ZMalloc(bytes));
    if (p) memset(p, fill, bytes);
    return p;
}

bool Counted(const EMMessage& m) {
    return !EMIsText(m.folderId, "TRASH") && !EMIsText(m.folderId, "SPAM");
}

} // namespace

EMThreadGroups::~EMThreadGroups() {
    ZFree(m_idOf);
    ZFree(m_keyOf);
    ZFree(m_idCount);
    ZFree(m_keyCount);
    ZFree(m_idFirst);
    ZFree(m_idNext);
    ZFree(m_idClaimed);
    ZFree(m_keyClaimed);
}

bool EMThreadGroups::Build() {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t n = messages.count;
    m_idOf = NewArray<int32_t>(n, 0xFF);
    m_keyOf = NewArray<int32_t>(n, 0);
    m_idCount = NewArray<int32_t>(n, 0);
    m_keyCount = NewArray<int32_t>(n, 0);
    m_idFirst = NewArray<int32_t>(n, 0xFF);
    m_idNext = NewArray<int32_t>(n, 0xFF);
    m_idClaimed = NewArray<bool>(n, 0);
    m_keyClaimed = NewArray<bool>(n, 0);
    if (!m_idOf || !m_keyOf || !m_idCount || !m_keyCount || !m_idFirst || !m_idNext ||
        !m_idClaimed || !m_keyClaimed || !m_threadIds.Init(n, false) || !m_keys.Init(n, false))
        return false;
    // Backwards, so that each threadId's chain runs in table order.
    for (int32_t i = n - 1; i >= 0; i--) {
        EMMessage& m = messages.items[i];
        const ZString& key = EMThreadKeyOf(m);
        m_keyOf[i] = m_keys.Add(key.CStr(), key.Length());
        if (!m.threadId.IsEmpty())
            m_idOf[i] = m_threadIds.Add(m.threadId.CStr(), m.threadId.Length());
        // Trash and Spam messages keep their numbers, so they can still be claimed or consumed,
        // but they enter no count and no chain.
        if (!Counted(m)) continue;
        m_keyCount[m_keyOf[i]]++;
        int32_t id = m_idOf[i];
        if (id < 0) continue;
        m_idCount[id]++;
        m_idNext[i] = m_idFirst[id];
        m_idFirst[id] = i;
    }
    return true;
}

bool EMThreadGroups::IsConsumed(int32_t index) const {
    int32_t id = m_idOf[index];
    return (id >= 0 && m_idClaimed[id]) || m_keyClaimed[m_keyOf[index]];
}

void EMThreadGroups::Claim(int32_t index) {
    if (m_idOf[index] >= 0) m_idClaimed[m_idOf[index]] = true;
    m_keyClaimed[m_keyOf[index]] = true;
}

int32_t EMThreadGroups::ThreadCount(int32_t index) const {
    int32_t key = m_keyOf[index];
    int32_t count = m_keyCount[key];
    int32_t id = m_idOf[index];
    // With 3 messages under the key, 4 under the threadId and 2 under both, the count is 3 + 4 - 2
    // = 5.
    if (id >= 0) {
        // Messages that share both are already counted under the key.
        count += m_idCount[id];
        for (int32_t i = m_idFirst[id]; i >= 0; i = m_idNext[i])
            if (m_keyOf[i] == key) count--;
    }
    // A representative in Trash or Spam is not counted itself, so the sum can be 0.
    return count < 1 ? 1 : count;
}
