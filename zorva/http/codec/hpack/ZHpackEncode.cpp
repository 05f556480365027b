// Header field representations: indexed fields and raw literals.
#include "ZHpackEncode.h"

#include "ZHpackBytes.h"
#include "ZHpackEncodeField.h"
#include "ZHpackIndex.h"
#include "ZHpackTables.h"

#include <cstring>

namespace {

uint32_t IntegerLength(uint32_t prefixBits, uint64_t value) {
    uint64_t max = (uint64_t(1) << prefixBits) - 1;
    if (value < max) return 1;
    uint32_t n = 2;
    for (value -= max; value >= 128; value >>= 7)
        n++;
    return n;
}

bool Same(const char* a, uint32_t aLength, const ZString& b) {
    return aLength == uint32_t(b.Length()) && ZHpackSameBytes(a, b.CStr(), aLength);
}

struct Match {
    uint32_t exact = 0; // wire index of an exact match, 0 for none
    uint32_t name = 0;  // wire index of the best name-only match
    uint64_t nameHash = 0, valueHash = 0;
};

// The static name match and, when the name has entries with a value, the
// exact match among them; both 0 when the name is not in the static table.
void FindStatic(const ZString& name, const ZString& value, Match* m, uint32_t* staticName) {
    *staticName = 0;
    if (name.IsEmpty()) return;
    const ZHpackStaticNameSlot& slot = ZHpackStaticNameSlotOf(name.CStr(), uint32_t(name.Length()));
    if (!slot.first) return;
    const ZHpackStaticEntry& e = kZHpackStaticTable[slot.first - 1];
    if (!Same(e.name, e.nameLength, name)) return;
    *staticName = slot.first;
    for (uint32_t i = slot.first; i <= slot.lastValued; i++) {
        const ZHpackStaticEntry& v = kZHpackStaticTable[i - 1];
        if (v.hasValue && Same(v.value, v.valueLength, value)) {
            m->exact = i;
            return;
        }
    }
}

bool SameCopy(const ZHpackEntryCopy& c, const ZString& name, const ZString* value) {
    uint32_t n = c.nameLength;
    return n == uint32_t(name.Length()) && ZHpackSameBytes(c.bytes, name.CStr(), n) &&
           (!value || (c.valueLength == uint32_t(value->Length()) &&
                       ZHpackSameBytes(c.bytes + n, value->CStr(), c.valueLength)));
}

bool EntryMatches(const ZHpackEntry& e, const ZString& name, const ZString* value) {
    return Same(name.CStr(), uint32_t(name.Length()), e.name) &&
           (!value || Same(value->CStr(), uint32_t(value->Length()), e.value));
}

// The table's FindDynamic with its index probe inlined: most fields are
// settled by one probe and one compare of the entry found.
uint32_t FindDynamic(const ZHpackTable* t, const ZString& name, const ZString* value,
                     const Match& m) {
    if (t->index) {
        uint64_t key = value ? ZHpackIndexOps::PairKey(m.nameHash, m.valueHash)
                             : ZHpackIndexOps::NameKey(m.nameHash);
        uint64_t oldest = t->inserted - t->count;
        uint64_t seq = ZHpackIndexOps::Find(t->index, key, oldest);
        if (seq == UINT64_MAX) return 0;
        uint32_t i = uint32_t(t->inserted - 1 - seq);
        const ZHpackEntryCopy* c = ZHpackIndexOps::CopyOf(t->index, seq);
        if (c && c->nameLength != kZHpackNoCopy
                ? SameCopy(*c, name, value)
                : EntryMatches(*ZHpackTable::Get(t, i), name, value))
            return 62 + i;
    }
    return ZHpackTable::FindDynamic(t, name, value, m.nameHash, m.valueHash);
}

// Static exact first, then dynamic exact; else the newest dynamic name
// match, else the first static one.
Match FindField(const ZHpackTable* t, const ZString& name, const ZString& value) {
    Match m;
    uint32_t staticName;
    FindStatic(name, value, &m, &staticName);
    if (m.exact) return m;
    m.nameHash = staticName ? ZHpackIndexOps::StaticNameHash(staticName)
                            : ZHpackIndexOps::HashBytes(name.CStr(), uint32_t(name.Length()));
    m.valueHash = ZHpackIndexOps::HashBytes(value.CStr(), uint32_t(value.Length()));
    m.exact = FindDynamic(t, name, &value, m);
    if (m.exact) return m;
    m.name = FindDynamic(t, name, nullptr, m);
    if (!m.name) m.name = staticName;
    return m;
}

uint32_t SizeUpdateLength(const ZHpackTable* t) {
    if (!t->updatePending) return 0;
    uint32_t n = IntegerLength(5, t->maxSize);
    return t->limit < t->maxSize ? n + IntegerLength(5, t->limit) : n;
}

void WriteInteger(ZHpackOut* out, uint8_t pattern, uint32_t prefixBits, uint64_t value) {
    if (value < (uint64_t(1) << prefixBits) - 1) { // the common one-octet case
        out->buffer[out->length++] = uint8_t((pattern & ~((1u << prefixBits) - 1)) | value);
        return;
    }
    out->length += ZHpackEncodeInteger(pattern, prefixBits, value, out->buffer + out->length,
                                       out->capacity - out->length);
}

void WriteString(ZHpackOut* out, const ZString& text) {
    WriteInteger(out, 0x00, 7, uint32_t(text.Length()));
    memcpy(out->buffer + out->length, text.CStr(), size_t(text.Length()));
    out->length += uint32_t(text.Length());
}

void WriteSizeUpdate(ZHpackTable* t, ZHpackOut* out) {
    if (!t->updatePending) return;
    if (t->limit < t->maxSize) WriteInteger(out, 0x20, 5, t->limit);
    WriteInteger(out, 0x20, 5, t->maxSize);
    t->updatePending = false;
    t->limit = t->maxSize;
}

} // namespace

uint32_t ZHpackEncodeInteger(uint8_t pattern, uint32_t prefixBits, uint64_t value, uint8_t* buffer,
                             uint32_t capacity) {
    if (prefixBits < 1 || prefixBits > 8 || !buffer) return 0;
    uint32_t n = IntegerLength(prefixBits, value);
    if (n > capacity) return 0;
    uint64_t max = (uint64_t(1) << prefixBits) - 1;
    uint8_t keep = uint8_t(prefixBits == 8 ? 0 : pattern & ~max);
    if (n == 1) {
        buffer[0] = uint8_t(keep | value);
        return 1;
    }
    buffer[0] = uint8_t(keep | max);
    value -= max;
    uint32_t at = 1;
    for (; value >= 128; value >>= 7)
        buffer[at++] = uint8_t(0x80 | (value & 0x7F));
    buffer[at++] = uint8_t(value);
    return at;
}

bool ZHpackEncodeString(const ZString& text, ZHpackOut* out) {
    uint64_t need = IntegerLength(7, uint32_t(text.Length())) + uint64_t(text.Length());
    if (need > out->capacity - out->length) return false;
    WriteString(out, text);
    return true;
}

bool ZHpackEncodeSizeUpdate(ZHpackTable* t, uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    if (!t->updatePending) return true;
    if (!buffer || *length > capacity || SizeUpdateLength(t) > capacity - *length) return false;
    ZHpackOut out{buffer, capacity, *length};
    WriteSizeUpdate(t, &out);
    *length = out.length;
    return true;
}

namespace {

uint64_t FieldLength(const Match& m, const ZString& name, const ZString& value, bool mayIndex) {
    if (m.exact) return IntegerLength(7, m.exact);
    uint64_t need = IntegerLength(mayIndex ? 6 : 4, m.name);
    if (!m.name) need += IntegerLength(7, uint32_t(name.Length())) + uint64_t(name.Length());
    return need + IntegerLength(7, uint32_t(value.Length())) + uint64_t(value.Length());
}

void WriteField(ZHpackTable* t, const Match& m, const ZString& name, const ZString& value,
                bool mayIndex, ZHpackOut* out) {
    if (m.exact) return WriteInteger(out, 0x80, 7, m.exact);
    uint32_t entrySize = uint32_t(name.Length()) + uint32_t(value.Length()) + kZHpackEntryOverhead;
    // A literal announced as indexed that we could not add would leave the
    // peer's table ahead of ours: send it unindexed instead.
    if (mayIndex && !ZHpackTable::MakeRoom(t, entrySize)) mayIndex = false;
    WriteInteger(out, mayIndex ? 0x40 : 0x00, mayIndex ? 6 : 4, m.name);
    if (!m.name) WriteString(out, name);
    WriteString(out, value);
    if (mayIndex) ZHpackTable::InsertHashed(t, name, value, m.nameHash, m.valueHash);
}

} // namespace

bool ZHpackEncodeHeader(ZHpackTable* t, const ZString& name, const ZString& value, bool mayIndex,
                        uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    if (!buffer || *length > capacity) return false;
    if (!t->index) ZHpackTable::EnableIndex(t);
    Match m = FindField(t, name, value);
    if (SizeUpdateLength(t) + FieldLength(m, name, value, mayIndex) > capacity - *length)
        return false;
    ZHpackOut out{buffer, capacity, *length};
    WriteSizeUpdate(t, &out);
    WriteField(t, m, name, value, mayIndex, &out);
    *length = out.length;
    return true;
}

void ZHpackEncodeFieldUnchecked(ZHpackTable* t, const ZString& name, const ZString& value,
                                bool mayIndex, ZHpackOut* out) {
    WriteField(t, FindField(t, name, value), name, value, mayIndex, out);
}
