// Writing one field's representation, inline for the block loop; the
// caller has made sure the buffer has room.
#pragma once

#include "ZHpackEncode.h"
#include "ZHpackEncodeFind.h"

#include <cstring>

namespace ZHpackWrite {

inline uint32_t IntegerLength(uint32_t prefixBits, uint64_t value) {
    uint64_t max = (uint64_t(1) << prefixBits) - 1;
    if (value < max) return 1;
    uint32_t n = 2;
    for (value -= max; value >= 128; value >>= 7)
        n++;
    return n;
}

inline void Integer(ZHpackOut* out, uint8_t pattern, uint32_t prefixBits, uint64_t value) {
    if (value < (uint64_t(1) << prefixBits) - 1) { // the common one-octet case
        out->buffer[out->length++] = uint8_t((pattern & ~((1u << prefixBits) - 1)) | value);
        return;
    }
    out->length += ZHpackEncodeInteger(pattern, prefixBits, value, out->buffer + out->length,
                                       out->capacity - out->length);
}

inline void String(ZHpackOut* out, const ZString& text) {
    uint32_t n = uint32_t(text.Length());
    Integer(out, 0x00, 7, n);
    memcpy(out->buffer + out->length, text.CStr(), n);
    out->length += n;
}

// Octets the field takes, as Field writes it.
inline uint64_t FieldLength(const ZHpackMatch& m, const ZString& name, const ZString& value,
                            bool mayIndex) {
    if (m.exact) return IntegerLength(7, m.exact);
    uint64_t need = IntegerLength(mayIndex ? 6 : 4, m.name);
    if (!m.name) need += IntegerLength(7, uint32_t(name.Length())) + uint64_t(name.Length());
    return need + IntegerLength(7, uint32_t(value.Length())) + uint64_t(value.Length());
}

inline void Field(ZHpackTable* t, const ZHpackMatch& m, const ZString& name, const ZString& value,
                  bool mayIndex, ZHpackOut* out) {
    if (m.exact) return Integer(out, 0x80, 7, m.exact);
    uint32_t entrySize = uint32_t(name.Length()) + uint32_t(value.Length()) + kZHpackEntryOverhead;
    // A literal announced as indexed that we could not add would leave the
    // peer's table ahead of ours: send it unindexed instead.
    if (mayIndex && !ZHpackTable::MakeRoom(t, entrySize)) mayIndex = false;
    Integer(out, mayIndex ? 0x40 : 0x00, mayIndex ? 6 : 4, m.name);
    if (!m.name) String(out, name);
    String(out, value);
    if (mayIndex) ZHpackTable::InsertHashed(t, name, value, m.nameHash, m.valueHash);
}

} // namespace ZHpackWrite
