// The encoder's choice of representation for one field, inline so the
// block loop runs it without calls: static exact first, then dynamic exact;
// else the newest dynamic name, else the first static one.
#pragma once

#include "ZHpackBytes.h"
#include "ZHpackIndex.h"
#include "ZHpackTable.h"
#include "ZHpackTables.h"

#include <cstdint>

struct ZHpackMatch {
    uint32_t exact = 0;      // wire index of an exact match, 0 for none
    uint32_t name = 0;       // wire index of the best name-only match
    uint32_t staticName = 0; // first static index with the name, 0 for none
    uint64_t nameHash = 0, valueHash = 0;
};

namespace ZHpackFind {

inline bool Same(const char* a, uint32_t aLength, const ZString& b) {
    return aLength == uint32_t(b.Length()) && ZHpackSameBytes(a, b.CStr(), aLength);
}

// The static name match and, when the name has entries with a value, the
// exact match among them; both 0 when the name is not in the static table.
inline void Static(const ZString& name, const ZString& value, ZHpackMatch* m) {
    uint32_t length = uint32_t(name.Length());
    if (length == 0) return;
    const ZHpackStaticNameSlot& slot = ZHpackStaticNameSlotOf(name.CStr(), length);
    if (!slot.first) return;
    const ZHpackStaticEntry& e = kZHpackStaticTable[slot.first - 1];
    if (e.nameLength != length || !ZHpackSameBytes(e.name, name.CStr(), length)) return;
    m->staticName = slot.first;
    for (uint32_t i = slot.first; i <= slot.lastValued; i++) {
        const ZHpackStaticEntry& v = kZHpackStaticTable[i - 1];
        if (v.hasValue && Same(v.value, v.valueLength, value)) {
            m->exact = i;
            return;
        }
    }
}

// Whether entry seq (live) has the name, and (in *sameValue) also the value:
// from its byte copy when there is one, else from the entry itself.
inline bool EntryHasName(const ZHpackTable* t, uint64_t seq, const ZString& name,
                         const ZString& value, bool* sameValue) {
    const ZHpackEntryCopy* c = ZHpackIndexOps::CopyOf(t->index, seq);
    if (c && c->nameLength != kZHpackNoCopy) {
        uint32_t n = c->nameLength;
        if (n != uint32_t(name.Length()) || !ZHpackSameBytes(c->bytes, name.CStr(), n))
            return false;
        *sameValue = c->valueLength == uint32_t(value.Length()) &&
                     ZHpackSameBytes(c->bytes + n, value.CStr(), c->valueLength);
        return true;
    }
    const ZHpackEntry* e = ZHpackTable::Get(t, uint32_t(t->inserted - 1 - seq));
    if (!Same(name.CStr(), uint32_t(name.Length()), e->name)) return false;
    *sameValue = Same(value.CStr(), uint32_t(value.Length()), e->value);
    return true;
}

// The wire index of the newest entry with the name (0 for none), and
// whether that entry has the value too. A hash clash falls back to the scan.
inline uint32_t NewestName(const ZHpackTable* t, const ZString& name, const ZString& value,
                           uint64_t nameHash, bool* sameValue) {
    *sameValue = false;
    if (t->index) {
        uint64_t seq = ZHpackIndexOps::Find(t->index, ZHpackIndexOps::NameKey(nameHash),
                                            t->inserted - t->count);
        if (seq == UINT64_MAX) return 0;
        if (EntryHasName(t, seq, name, value, sameValue))
            return 62 + uint32_t(t->inserted - 1 - seq);
    }
    uint32_t at = ZHpackTable::FindDynamic(t, name, nullptr, nameHash, 0);
    if (at)
        *sameValue =
            Same(value.CStr(), uint32_t(value.Length()), ZHpackTable::Get(t, at - 62)->value);
    return at;
}

// The newest entry with the name and the value, once the newest with the
// name is known to hold another value.
inline uint32_t NewestPair(const ZHpackTable* t, const ZString& name, const ZString& value,
                           uint64_t nameHash, uint64_t valueHash) {
    if (t->index) {
        uint64_t key = ZHpackIndexOps::PairKey(nameHash, valueHash);
        uint64_t seq = ZHpackIndexOps::Find(t->index, key, t->inserted - t->count);
        if (seq == UINT64_MAX) return 0;
        bool sameValue;
        if (EntryHasName(t, seq, name, value, &sameValue) && sameValue)
            return 62 + uint32_t(t->inserted - 1 - seq);
    }
    return ZHpackTable::FindDynamic(t, name, &value, nameHash, valueHash);
}

// Most fields repeat the newest entry of their name, so the name is probed
// first and the value is hashed only when a literal (and maybe an insert)
// follows.
inline ZHpackMatch Field(const ZHpackTable* t, const ZString& name, const ZString& value) {
    ZHpackMatch m;
    Static(name, value, &m);
    if (m.exact) return m;
    m.nameHash = m.staticName ? ZHpackIndexOps::StaticNameHash(m.staticName)
                              : ZHpackIndexOps::HashBytes(name.CStr(), uint32_t(name.Length()));
    bool sameValue;
    m.name = NewestName(t, name, value, m.nameHash, &sameValue);
    if (sameValue) {
        m.exact = m.name;
        return m;
    }
    m.valueHash = ZHpackIndexOps::HashBytes(value.CStr(), uint32_t(value.Length()));
    if (m.name) m.exact = NewestPair(t, name, value, m.nameHash, m.valueHash);
    if (!m.name) m.name = m.staticName;
    return m;
}

} // namespace ZHpackFind
