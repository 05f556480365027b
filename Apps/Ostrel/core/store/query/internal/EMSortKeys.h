// The list order of messages as plain numbers, so that sorting never
// touches the records: pinned first, then the sort field, then the table
// index. Every key is distinct (the index decides last), so any correct
// sort gives one result.
#pragma once

#include <cstdint>

#include "EMMessage.h"

enum class EMSortBy { kDateDesc, kDateAsc, kSizeDesc, kPriorityAsc };

// "DATE_ASC", "SIZE_DESC", "PRIORITY_ASC"; anything else (null too) is
// newest first.
EMSortBy EMSortByName(const char* sortBy);

struct EMSortKey {
    uint32_t unpinned; // 0 for a pinned message
    uint32_t index;    // table index
    uint64_t field;    // the sort field, mapped so that smaller comes first

    bool operator<(const EMSortKey& o) const {
        if (unpinned != o.unpinned) return unpinned < o.unpinned;
        if (field != o.field) return field < o.field;
        return index < o.index;
    }
};

EMSortKey EMSortKeyOf(const EMMessage& m, int32_t index, EMSortBy by);

// Puts the `want` smallest keys, in order, at the front; every key after
// them is greater than all of them, in no particular order. want >= count
// sorts everything. O(count + want log want) on average, O(count log count)
// at worst.
void EMSortPrefix(EMSortKey* keys, int32_t count, int32_t want);
