/*
 * Folds single code points through a two-level delta table and looks up the reverse mapping by
 * binary search.
 */
#include "ZCaseFold.h"

#include "ZCaseFoldTables.h"

static_assert(ZCaseFold::kMaxSources >= ZCaseFoldMaxSources);

namespace ZCaseFold {

uint32_t Simple(uint32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    if (cp >= ZCaseFoldLimit) return cp;
    // 0x410 takes entry 16 of the delta block that kZCaseFoldBlocks[8] selects.
    return uint32_t(int32_t(cp) + kZCaseFoldDeltas[kZCaseFoldBlocks[cp >> 7]][cp & 127]);
}

int32_t Sources(uint32_t folded, uint32_t out[kMaxSources]) {
    int32_t lo = 0, hi = kZCaseFoldSourceCount;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (kZCaseFoldSources[mid].folded < folded)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The table must be sorted by folded: lo is now the first equal entry, if one exists.
    int32_t n = 0;
    for (; lo < kZCaseFoldSourceCount && kZCaseFoldSources[lo].folded == folded && n < kMaxSources;
         lo++)
        out[n++] = kZCaseFoldSources[lo].source;
    return n;
}

} // namespace ZCaseFold
