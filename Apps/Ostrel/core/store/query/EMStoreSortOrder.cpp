// The list order as operations on table indexes.
#include "EMSortKeys.h"
#include "EMStoreBlock.h"
#include "EMStoreQuery.h"
#include "ZAlloc.h"

namespace EMStore {

// An index outside the table gives false in both directions, so such indexes have no order here,
// while SortMessageIndices puts them last.
bool MessageSortsBefore(int32_t a, int32_t b, const char* sortBy) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    if (a < 0 || b < 0 || a >= messages.count || b >= messages.count) return false;
    EMSortBy by = EMSortByName(sortBy);
    return EMSortKeyOf(messages.items[a], a, by) < EMSortKeyOf(messages.items[b], b, by);
}

// Each key is built once, so the sort compares keys without going back to the messages. If there
// is no memory for the keys, the indexes keep their order.
void SortMessageIndices(int32_t* indexes, int32_t first, int32_t last, const char* sortBy) {
    if (!indexes || first < 0 || last <= first) return;
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t n = last - first + 1;
    auto* keys = static_cast<EMSortKey*>(ZMalloc(sizeof(EMSortKey) * uint64_t(n)));
    if (!keys) return;
    EMSortBy by = EMSortByName(sortBy);
    for (int32_t i = 0; i < n; i++) {
        int32_t index = indexes[first + i];
        // Pinned messages rank 0 and the others 1, so rank 2 comes after both. The cast to
        // unsigned loses nothing: -1 is written back as -1.
        bool valid = index >= 0 && index < messages.count;
        // An index outside the table sorts last, in its place among its kind.
        keys[i] = valid ? EMSortKeyOf(messages.items[index], index, by)
                        : EMSortKey{2u, uint32_t(index), 0};
    }
    EMSortPrefix(keys, n, n);
    for (int32_t i = 0; i < n; i++)
        indexes[first + i] = int32_t(keys[i].index);
    ZFree(keys);
}

} // namespace EMStore
