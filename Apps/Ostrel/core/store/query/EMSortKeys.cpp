// A partial quicksort (median of three, insertion sort for short ranges)
// that gives up on ranges it cannot split evenly and heap-sorts them.
#include "EMSortKeys.h"

#include <cstring>

namespace {

constexpr int32_t kShortRange = 16;
constexpr uint64_t kSignBit = 0x8000000000000000ull;

void Swap(EMSortKey& a, EMSortKey& b) {
    EMSortKey t = a;
    a = b;
    b = t;
}

void InsertionSort(EMSortKey* k, int32_t lo, int32_t hi) {
    for (int32_t i = lo + 1; i < hi; i++) {
        EMSortKey v = k[i];
        int32_t j = i;
        for (; j > lo && v < k[j - 1]; j--)
            k[j] = k[j - 1];
        k[j] = v;
    }
}

void SiftDown(EMSortKey* k, int32_t root, int32_t n) {
    for (;;) {
        int32_t child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && k[child] < k[child + 1]) child++;
        if (!(k[root] < k[child])) return;
        Swap(k[root], k[child]);
        root = child;
    }
}

void HeapSort(EMSortKey* k, int32_t n) {
    for (int32_t i = n / 2 - 1; i >= 0; i--)
        SiftDown(k, i, n);
    for (int32_t end = n - 1; end > 0; end--) {
        Swap(k[0], k[end]);
        SiftDown(k, 0, end);
    }
}

// Hoare partition around the median of the first, middle and last keys;
// returns p with every key in [lo, p] below every key in (p, hi).
int32_t Partition(EMSortKey* k, int32_t lo, int32_t hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (k[mid] < k[lo]) Swap(k[mid], k[lo]);
    if (k[hi - 1] < k[lo]) Swap(k[hi - 1], k[lo]);
    if (k[hi - 1] < k[mid]) Swap(k[hi - 1], k[mid]);
    EMSortKey pivot = k[mid];
    int32_t i = lo - 1, j = hi;
    for (;;) {
        do
            i++;
        while (k[i] < pivot);
        do
            j--;
        while (pivot < k[j]);
        if (i >= j) return j;
        Swap(k[i], k[j]);
    }
}

void SortRange(EMSortKey* k, int32_t lo, int32_t hi, int32_t want, int32_t depth) {
    while (hi - lo > kShortRange && lo < want) {
        if (depth-- == 0) return HeapSort(k + lo, hi - lo);
        int32_t p = Partition(k, lo, hi);
        SortRange(k, lo, p + 1, want, depth);
        lo = p + 1;
    }
    if (lo < want) InsertionSort(k, lo, hi);
}

} // namespace

EMSortBy EMSortByName(const char* sortBy) {
    if (!sortBy) return EMSortBy::kDateDesc;
    if (strcmp(sortBy, "DATE_ASC") == 0) return EMSortBy::kDateAsc;
    if (strcmp(sortBy, "SIZE_DESC") == 0) return EMSortBy::kSizeDesc;
    if (strcmp(sortBy, "PRIORITY_ASC") == 0) return EMSortBy::kPriorityAsc;
    return EMSortBy::kDateDesc;
}

EMSortKey EMSortKeyOf(const EMMessage& m, int32_t index, EMSortBy by) {
    EMSortKey key{m.isPinned ? 0u : 1u, uint32_t(index), 0};
    // Signed values are flipped at the sign bit so that unsigned order is
    // their order; descending orders take the complement.
    uint64_t date = uint64_t(m.dateSec) ^ kSignBit;
    switch (by) {
    case EMSortBy::kDateAsc:
        key.field = date;
        break;
    case EMSortBy::kSizeDesc:
        key.field = ~m.sizeBytes;
        break;
    case EMSortBy::kPriorityAsc:
        key.field = uint64_t(int64_t(m.priority)) ^ kSignBit;
        break;
    case EMSortBy::kDateDesc:
        key.field = ~date;
        break;
    }
    return key;
}

void EMSortPrefix(EMSortKey* keys, int32_t count, int32_t want) {
    if (count < 2 || want < 1) return;
    if (want > count) want = count;
    int32_t depth = 2;
    for (int32_t n = count; n > 1; n >>= 1)
        depth += 2;
    SortRange(keys, 0, count, want, depth);
}
