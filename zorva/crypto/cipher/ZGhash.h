// GHASH, the universal hash of GCM, over GF(2^128).
//
// Blocks are GCM byte strings; inside, both backends compute in natural
// polynomial order: a block read as a 128-bit little-endian number with the
// bits of every byte reversed, so bit j is the coefficient of x^j and the
// product is a plain carry-less product reduced modulo x^128 + x^7 + x^2 + x + 1.
//
// The backend is chosen per call by the caller (ZAesGcm) and passed in:
// carry-less multiply instructions with eight-block aggregation (which also
// need SSSE3), or the portable constant-time multiplication that needs no table.
#pragma once

#include <cstdint>

namespace ZGhash {

enum Backend : uint8_t { kPortable = 0, kClmul = 1 };

// Blocks folded per reduction on the carry-less path, and the bytes of its
// table of hash-key powers.
constexpr int kClmulPowers = 8;
constexpr int kClmulTableSize = 16 * kClmulPowers;

// X = GHASH_H(X || data), a final partial block zero-filled. Nothing for null
// data or length <= 0. `table` is the power table of PrecomputeClmul (all
// zero and unused for the portable backend).
void Update(uint8_t X[16], const uint8_t H[16], const uint8_t table[kClmulTableSize],
            uint8_t backend, const uint8_t* data, int32_t length);
// The same over `count` whole 16-byte blocks.
void UpdateBlocks(uint8_t X[16], const uint8_t H[16], const uint8_t table[kClmulTableSize],
                  uint8_t backend, const uint8_t* blocks, int32_t count);

// out = x * H in GF(2^128), constant time; `out` may be `x`.
void MulPortable(const uint8_t x[16], const uint8_t H[16], uint8_t out[16]);
// The exact 64-bit carry-less product of two 32-bit values, by masked
// integer multiplications (no table, no branch).
uint64_t ClMul32(uint32_t a, uint32_t b);

// Fills the table with H^8, H^7, ..., H in natural order. Nothing for a null
// table; a null H zero-fills it.
void PrecomputeClmul(const uint8_t H[16], uint8_t table[kClmulTableSize]);
// X = GHASH over `count` blocks with one reduction per group of eight.
void UpdateBlocksClmul(uint8_t X[16], const uint8_t table[kClmulTableSize], const uint8_t* blocks,
                       int32_t count);

} // namespace ZGhash
