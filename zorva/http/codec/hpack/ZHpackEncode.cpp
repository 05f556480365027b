// Header field representations: indexed fields and raw literals.
#include "ZHpackEncode.h"

#include "ZHpackEncodeField.h"

namespace {

using ZHpackWrite::IntegerLength;

// Must agree with what WriteSizeUpdate writes, since callers reserve room by it. If the maximum
// fell to 0 and rose to 4096, the two updates take 1 + 3 octets.
uint32_t SizeUpdateLength(const ZHpackTable* t) {
    if (!t->updatePending) return 0;
    uint32_t n = IntegerLength(5, t->maxSize);
    return t->limit < t->maxSize ? n + IntegerLength(5, t->limit) : n;
}

// The smaller size goes first so that the peer evicts what the dip evicted here. Setting limit to
// maxSize then starts tracking the next minimum afresh.
void WriteSizeUpdate(ZHpackTable* t, ZHpackOut* out) {
    if (!t->updatePending) return;
    if (t->limit < t->maxSize) ZHpackWrite::Integer(out, 0x20, 5, t->limit);
    ZHpackWrite::Integer(out, 0x20, 5, t->maxSize);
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
    // A value equal to the prefix maximum also takes this path: 31 in 5 bits becomes the full
    // prefix and a zero octet. 512 becomes the prefix 31, then E1 03.
    buffer[0] = uint8_t(keep | max);
    value -= max;
    uint32_t at = 1;
    for (; value >= 128; value >>= 7)
        buffer[at++] = uint8_t(0x80 | (value & 0x7F));
    buffer[at++] = uint8_t(value);
    return at;
}

bool ZHpackEncodeString(const ZString& text, ZHpackOut* out) {
    // Computed in 64 bits so that prefix and text cannot wrap. out->length must not exceed
    // out->capacity, or the subtraction below would.
    uint64_t need = IntegerLength(7, uint32_t(text.Length())) + uint64_t(text.Length());
    if (need > out->capacity - out->length) return false;
    ZHpackWrite::String(out, text);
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

bool ZHpackEncodeHeader(ZHpackTable* t, const ZString& name, const ZString& value, bool mayIndex,
                        uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    if (!buffer || *length > capacity) return false;
    if (!t->index) ZHpackTable::EnableIndex(t);
    ZHpackMatch m = ZHpackFind::Field(t, name, value);
    // The owed update and the field are measured together before either is written. Too little
    // room therefore leaves the debt pending, and a retry with a larger buffer writes both.
    if (SizeUpdateLength(t) + ZHpackWrite::FieldLength(m, name, value, mayIndex) >
        capacity - *length)
        return false;
    ZHpackOut out{buffer, capacity, *length};
    // The update precedes the field, because a decoder accepts size changes only at the start of a
    // block.
    WriteSizeUpdate(t, &out);
    ZHpackWrite::Field(t, m, name, value, mayIndex, &out);
    *length = out.length;
    return true;
}
