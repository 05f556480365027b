// Poly1305, the one-time authenticator of RFC 8439.
//
// A plain record its owner keeps on the stack: Init, any number of Update
// calls, Final (which always leaves the state wiped), then Wipe. Whole blocks
// are processed in 44-bit limbs, or four at a time with AVX2 for at least
// 128 bytes of whole blocks in one update. No branch depends on secret
// values; the final reduction selects by mask.
#pragma once

#include <cstdint>

struct ZPoly1305 {
    enum Flags : int32_t { kFinalBlock = 1, kError = 2 };

    uint32_t r[5]; // clamped first key half, 26-bit limbs, least significant first
    uint32_t h[5]; // accumulator, 26-bit limbs, partially reduced mod 2^130 - 5
    uint32_t s[4]; // second key half, little-endian words
    uint8_t buffer[16];
    int32_t buffered; // 0..15 bytes of an incomplete block
    int32_t flags;    // kError after bad arguments; kFinalBlock while finishing

    // Nothing for a null state; a null key zeroes the record and sets kError.
    static void Init(ZPoly1305* st, const uint8_t key[32]);
    // Nothing for length 0; a negative length, or null data with length > 0,
    // sets kError, after which Final writes an all-zero tag.
    static void Update(ZPoly1305* st, const uint8_t* data, int32_t length);
    // The buffering update behind Update.
    static void UpdateBytes(ZPoly1305* st, const uint8_t* data, uint64_t length);
    // Whole 16-byte blocks; `fullBlock` adds 2^128 to each.
    static void Blocks(ZPoly1305* st, const uint8_t* data, uint64_t length, bool fullBlock);
    // Four-way AVX2 over 64-byte groups (each block with 2^128); returns the
    // bytes consumed, 0 unless length >= 64 and the processor has AVX2.
    static uint64_t BlocksAvx2(uint32_t h[5], const ZPoly1305* st, const uint8_t* data,
                               uint64_t length);
    static uint64_t BlocksAvx2Core(uint32_t h[5], const ZPoly1305* st, const uint8_t* data,
                                   uint64_t groups);
    // out = a * b mod 2^130 - 5 in 26-bit limbs, partially reduced.
    static void PrecomputeAvx2(uint32_t out[5], const uint32_t a[5], const uint32_t b[5]);
    // Writes the 16-byte tag (all zero after an error) and wipes the state.
    // A null tag only wipes; a null state zeroes the tag.
    static void Final(ZPoly1305* st, uint8_t tag[16]);
    static void Wipe(ZPoly1305* st);
    // Constant-time tag comparison; false for null pointers or length <= 0.
    static bool TagEqual(const uint8_t* a, const uint8_t* b, int32_t length);
};
