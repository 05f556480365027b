// Destroying a table of records that its owner built in raw storage: from
// the last element to the first, each exactly as its own destroy does (an
// account table thus wipes every element's secrets).
#pragma once

#include <cstdint>

template <class Record>
void EMDestroyRecords(Record* records, int32_t count) {
    if (!records) return;
    for (int32_t i = count - 1; i >= 0; i--)
        records[i].~Record();
}
