// The save and delete pattern the user's records share (contacts, events,
// signatures, tags): checks first, so that a refused save changes nothing
// and spends no id; then the copy over the stored record or appended, a
// fresh id for a new one, the kind's defaults, the save.
#pragma once

#include <cstdint>

#include "EMStore.h"
#include "EMStoreError.h"
#include "EMStoreTable.h"
#include "ZString.h"

template <class Record>
struct EMSaveKind {
    const char* prefix;        // of new ids
    ZString Record::*required; // the loader drops a record without it
    const char* missing;       // refusal when it is empty
    const char* notFound;      // refusal for an id no record has
    const char* full;          // refusal for a new record at the limit
    void (*defaults)(Record&); // after the id is set; may be null
};

// Null when the record may be stored at `index` (-1: appended; room is then
// reserved), otherwise the refusal.
template <class Record>
const char* EMSaveRefusal(EMStoreTable<Record>& table, const EMSaveKind<Record>& kind,
                          const Record& record, int32_t index, bool idChecked) {
    if ((record.*kind.required).IsEmpty()) return kind.missing;
    if (!idChecked && !record.id.IsEmpty() && index < 0) return kind.notFound;
    if (index < 0 && (table.IsFull() || !table.Reserve(table.count + 1))) return kind.full;
    return nullptr;
}

// Stores the record at `index` (-1: appended) after EMSaveRefusal allowed it.
template <class Record>
Record& EMSaveInto(EMStoreTable<Record>& table, const EMSaveKind<Record>& kind,
                   const Record& record, int32_t index) {
    Record* slot = index >= 0 ? &table.items[index] : table.Append(); // room reserved
    Record::Assign(*slot, record);
    if (slot->id.IsEmpty()) EMStore::NewId(slot->id, kind.prefix);
    if (kind.defaults) kind.defaults(*slot);
    return *slot;
}

// The whole pattern for records found by id alone.
template <class Record>
bool EMSaveRecord(EMStoreTable<Record>& table, const EMSaveKind<Record>& kind, const Record& record,
                  ZString* outId, ZString* error) {
    int32_t index = EMStoreFindId(table, record.id.CStr(), record.id.Length());
    if (const char* refusal = EMSaveRefusal(table, kind, record, index, false))
        return EMFail(error, refusal);
    Record& stored = EMSaveInto(table, kind, record, index);
    if (outId) *outId = stored.id;
    EMStore::Save();
    return true;
}

template <class Record>
bool EMDeleteRecord(EMStoreTable<Record>& table, const char* id) {
    int32_t index = EMStoreFindId(table, id);
    if (index < 0) return false;
    table.RemoveAt(index);
    EMStore::Save();
    return true;
}
