/*
 * Defines the copy and exchange operations that let the store's tables move these records. Because
 * MoveAssign swaps, closing a gap carries the removed record upwards: taking index 0 out of three
 * leaves it at index 2, where the table destroys it.
 */
#include "EMStoreRecords.h"

#include <utility>

// The records are plain aggregates: member-wise copy and swap are the whole story.
#define EM_STORE_RECORD_OPS(Record)                                                                \
    Record& Record::Assign(Record& target, const Record& source) {                                 \
        target = source;                                                                           \
        return target;                                                                             \
    }                                                                                              \
    Record& Record::MoveAssign(Record& target, Record& source) {                                   \
        std::swap(target, source);                                                                 \
        return target;                                                                             \
    }

EM_STORE_RECORD_OPS(EMFolder)
EM_STORE_RECORD_OPS(EMTag)
EM_STORE_RECORD_OPS(EMRule)
EM_STORE_RECORD_OPS(EMSignature)
EM_STORE_RECORD_OPS(EMTemplate)
