/*
 * Selects, swaps, looks up and compares data with masks in place of branches. The functions in the
 * namespace turn a flag or an index match into an all-ones or all-zeros mask and merge the
 * candidates through it. The comparisons after them OR every difference into an accumulator, which
 * Fold narrows to a byte and IsZeroByte turns into the result, so a mismatch does not end a loop
 * early. ZConstTimeLess carries a borrow across the bytes instead.
 */
#include "ZConstTime.h"

#include <cstring>

namespace ZConstTime {

void Select32(uint32_t flag, uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count) {
    if (out == nullptr || count <= 0) return;
    if (a == nullptr || b == nullptr) {
        memset(out, 0, static_cast<size_t>(count) * sizeof(uint32_t));
        return;
    }
    uint32_t m = Mask32(flag);
    // The complement gets its own barrier, so the optimiser cannot tie it back to m and rebuild a
    // branch.
    uint32_t notM = Barrier32(~m);
    for (int32_t i = 0; i < count; ++i)
        out[i] = (a[i] & m) | (b[i] & notM);
}

void SelectBytes(uint32_t flag, const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t length) {
    if (out == nullptr || length <= 0) return;
    if (a == nullptr || b == nullptr) {
        memset(out, 0, static_cast<size_t>(length));
        return;
    }
    uint8_t m = static_cast<uint8_t>(Mask32(flag));
    uint8_t notM = static_cast<uint8_t>(Barrier32(~m & 0xffu));
    for (int32_t i = 0; i < length; ++i)
        out[i] = static_cast<uint8_t>((a[i] & m) | (b[i] & notM));
}

void Swap64(uint32_t flag, uint64_t* a, uint64_t* b, int32_t count) {
    if (a == nullptr || b == nullptr || count <= 0) return;
    uint64_t m = Mask64(flag);
    for (int32_t i = 0; i < count; ++i) {
        // t is a ^ b or 0, and both words are written either way: 5 and 3 give t = 6, then 3 and
        // 5.
        uint64_t t = m & (a[i] ^ b[i]);
        a[i] ^= t;
        b[i] ^= t;
    }
}

uint32_t Eq32(uint32_t x, uint32_t y) {
    uint32_t d = x ^ y;
    // d | -d has bit 31 set for every non-zero d, so the inverted top bit is 1 only when d is 0.
    return Barrier32(~(d | (0u - d)) >> 31) & 1;
}

void Lookup32(const uint32_t* table, int32_t rowLength, uint32_t index, uint32_t* out) {
    if (out == nullptr || rowLength <= 0) return;
    memset(out, 0, static_cast<size_t>(rowLength) * sizeof(uint32_t));
    if (table == nullptr) return;
    for (uint32_t row = 0; row < 16; ++row) {
        // The mask is all ones for a single row, so the ORs into the zeroed output leave just that
        // row; index 18 picks row 2.
        uint32_t m = Mask32(Eq32(row, index & 15));
        const uint32_t* src = table + static_cast<size_t>(row) * static_cast<size_t>(rowLength);
        for (int32_t i = 0; i < rowLength; ++i)
            out[i] |= src[i] & m;
    }
}

void Lookup64(const uint64_t* table, int32_t rowLength, uint32_t index, uint64_t* out) {
    if (out == nullptr || rowLength <= 0) return;
    memset(out, 0, static_cast<size_t>(rowLength) * sizeof(uint64_t));
    if (table == nullptr) return;
    for (uint32_t row = 0; row < 16; ++row) {
        uint64_t m = Mask64(Eq32(row, index & 15));
        const uint64_t* src = table + static_cast<size_t>(row) * static_cast<size_t>(rowLength);
        for (int32_t i = 0; i < rowLength; ++i)
            out[i] |= src[i] & m;
    }
}

} // namespace ZConstTime

namespace {

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Folds a 64-bit accumulator to one byte, then adds the tail bytes.
uint32_t Fold(uint64_t acc) {
    uint32_t a = static_cast<uint32_t>(acc | (acc >> 32));
    // Any set bit reaches the low byte: with only bit 56 set, a goes from 0x01000000 to 0x01000100
    // to 0x01010101.
    a |= a >> 16;
    a |= a >> 8;
    return a & 0xff;
}

// 1 exactly when acc (at most 8 bits) is zero.
bool IsZeroByte(uint32_t acc) {
    // 0 - 1 wraps and sets bit 8, while 1..255 become 0..254 and leave it clear.
    return ((ZConstTime::Barrier32(acc) - 1) >> 8) & 1;
}

} // namespace

bool ZConstTimeEqualRaw(const void* a, const void* b, size_t count) {
    if (count == 0) return true;
    if (a == nullptr || b == nullptr) return false;
    const uint8_t* pa = static_cast<const uint8_t*>(a);
    const uint8_t* pb = static_cast<const uint8_t*>(b);
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        wide |= Load64(pa + i) ^ Load64(pb + i);
    uint32_t acc = Fold(wide);
    // At most seven bytes remain, and each XOR fits 8 bits, which keeps acc in the range
    // IsZeroByte needs.
    for (; i < count; ++i)
        acc |= static_cast<uint32_t>(pa[i] ^ pb[i]);
    return IsZeroByte(acc);
}

bool ZConstTimeEqual(const void* a, const void* b, int32_t length) {
    // Tested before the cast, which would turn a negative length into a huge count.
    if (length < 0) return false;
    return ZConstTimeEqualRaw(a, b, static_cast<size_t>(length));
}

bool ZConstTimeIsZeroRaw(const void* data, size_t count) {
    if (count == 0) return true;
    if (data == nullptr) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        wide |= Load64(p + i);
    uint32_t acc = Fold(wide);
    for (; i < count; ++i)
        acc |= p[i];
    return IsZeroByte(acc);
}

bool ZConstTimeIsZero(const void* data, int32_t length) {
    if (length < 0) return false;
    return ZConstTimeIsZeroRaw(data, static_cast<size_t>(length));
}

uint32_t ZConstTimeLess(const uint8_t* a, const uint8_t* b, int32_t length) {
    if (a == nullptr || b == nullptr || length <= 0) return 0;
    uint32_t borrow = 0;
    for (int32_t i = length - 1; i >= 0; --i) {
        // Runs from the last, least significant byte. A negative difference wraps and sets bit 8:
        // 3 - 5 is 0xfffffffe, so 1 is borrowed.
        uint32_t d = static_cast<uint32_t>(a[i]) - static_cast<uint32_t>(b[i]) - borrow;
        borrow = ZConstTime::Barrier32((d >> 8) & 1);
    }
    return borrow;
}
