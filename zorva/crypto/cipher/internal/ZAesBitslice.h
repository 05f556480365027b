// The bitsliced AES state of the portable backend.
//
// A state is eight 32-bit words; word k holds bit k of every state byte.
// State byte i (FIPS 197 input order: row i mod 4, column i div 4) sits at
// bit i for the first block and at bit 16 + i for a second block processed in
// the same pass, so column c is the 4-bit group at bits 4c..4c+3 with row r
// at bit r of the group. Conversion is pure shifts and masks: no tables.
#pragma once

#include <cstdint>
#include <cstring>

namespace ZAesBitslice {

// Transposes an 8x8 bit matrix held as eight bytes (byte = row, bit = column).
inline uint64_t Transpose8x8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) {
    memcpy(p, &v, 8);
}

// ORs the 16 bytes of `block` into the half of `state` at bit `shift` (0 or 16).
inline void Load(uint32_t state[8], const uint8_t block[16], int shift) {
    uint64_t lo = Transpose8x8(Load64(block));
    uint64_t hi = Transpose8x8(Load64(block + 8));
    for (int k = 0; k < 8; k++) {
        uint32_t bits = (uint32_t)((lo >> (8 * k)) & 0xff) | (uint32_t)((hi >> (8 * k)) & 0xff)
                                                                 << 8;
        state[k] |= bits << shift;
    }
}

// Writes the half of `state` at bit `shift` back as 16 bytes.
inline void Store(const uint32_t state[8], uint8_t block[16], int shift) {
    uint64_t lo = 0, hi = 0;
    for (int k = 0; k < 8; k++) {
        uint32_t bits = state[k] >> shift;
        lo |= (uint64_t)(bits & 0xff) << (8 * k);
        hi |= (uint64_t)((bits >> 8) & 0xff) << (8 * k);
    }
    Store64(block, Transpose8x8(lo));
    Store64(block + 8, Transpose8x8(hi));
}

} // namespace ZAesBitslice
