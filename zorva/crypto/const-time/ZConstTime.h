// Constant-time primitives for code that handles secret values.
//
// No branch and no memory address in these functions depends on the values
// compared, selected or looked up; only lengths, counts, null pointers and the
// row count of a table decide control flow. Conditions become masks of all
// ones or all zeros built with arithmetic and passed through a value barrier,
// so the optimiser cannot turn them back into branches.
//
// A `flag` argument counts only through its low 8 bits: any non-zero low byte
// means true (0x100 is false).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZConstTime {

// Identity functions the optimiser cannot see through: the empty assembly
// statement claims to change the register, so no value is known afterwards.
inline uint64_t ValueBarrier(uint64_t value) {
    __asm__("" : "+r"(value));
    return value;
}
inline uint32_t Barrier32(uint32_t value) {
    __asm__("" : "+r"(value));
    return value;
}
inline uint64_t Barrier64(uint64_t value) {
    return ValueBarrier(value);
}

// All ones when the low byte of `flag` is non-zero, else zero.
inline uint32_t Mask32(uint32_t flag) {
    uint32_t nonZero = (0u - (flag & 0xff)) >> 31;
    return Barrier32(0u - nonZero);
}
inline uint64_t Mask64(uint32_t flag) {
    uint64_t nonZero = (0ull - (flag & 0xff)) >> 63;
    return Barrier64(0ull - nonZero);
}

// out[i] = flag ? a[i] : b[i] for `count` words. Nothing happens when `out`
// is null or `count` <= 0; a null `a` or `b` zeroes the output.
void Select32(uint32_t flag, uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count);
// The same for bytes; note the output comes last here.
void SelectBytes(uint32_t flag, const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t length);

// Exchanges a[i] and b[i] for `count` words when `flag` is set. Nothing
// happens when either array is null or `count` <= 0.
void Swap64(uint32_t flag, uint64_t* a, uint64_t* b, int32_t count);

// 1 when x == y, else 0.
uint32_t Eq32(uint32_t x, uint32_t y);

// Copies row (index mod 16) of a table of 16 consecutive rows, each
// `rowLength` words, into `out`, reading every row in full. Nothing happens
// when `out` is null or `rowLength` <= 0; a null table yields zeros.
void Lookup32(const uint32_t* table, int32_t rowLength, uint32_t index, uint32_t* out);
void Lookup64(const uint64_t* table, int32_t rowLength, uint32_t index, uint64_t* out);

} // namespace ZConstTime

// True when the ranges are equal. Length 0 is true even with null pointers; a
// negative length, or a null pointer with length > 0, is false. The time
// depends only on the length.
bool ZConstTimeEqual(const void* a, const void* b, int32_t length);
// The same without the length check: count 0 is true, a null pointer false.
bool ZConstTimeEqualRaw(const void* a, const void* b, size_t count);

// True when every byte is zero; same argument rules as the comparisons above.
bool ZConstTimeIsZero(const void* data, int32_t length);
bool ZConstTimeIsZeroRaw(const void* data, size_t count);

// 1 when `a` < `b` as unsigned big-endian numbers of `length` bytes; 0 when
// they are equal, `a` is larger, `length` <= 0 or a pointer is null.
uint32_t ZConstTimeLess(const uint8_t* a, const uint8_t* b, int32_t length);
