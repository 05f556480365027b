// GHASH dispatch and the portable constant-time multiplication.
#include "ZGhash.h"

#include "ZSecureZero.h"

#include <cstring>

namespace {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) {
    memcpy(p, &v, 8);
}

// Reverses the bits inside every byte: GCM order <-> natural order.
inline uint64_t ReverseByteBits(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    return x;
}

// 64 x 64 -> 128 carry-less product by Karatsuba over ClMul32.
inline void ClMul64(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    uint32_t a0 = (uint32_t)a, a1 = (uint32_t)(a >> 32);
    uint32_t b0 = (uint32_t)b, b1 = (uint32_t)(b >> 32);
    uint64_t z0 = ZGhash::ClMul32(a0, b0);
    uint64_t z2 = ZGhash::ClMul32(a1, b1);
    uint64_t z1 = ZGhash::ClMul32(a0 ^ a1, b0 ^ b1) ^ z0 ^ z2;
    *lo = z0 ^ (z1 << 32);
    *hi = z2 ^ (z1 >> 32);
}

} // namespace

uint64_t ZGhash::ClMul32(uint32_t a, uint32_t b) {
    // Each class keeps the bits whose index is k mod 4. A product of two
    // classes sums at most eight one-bit terms per position, so its carries
    // land only in the three positions above, which the final masks drop.
    const uint64_t a0 = a & 0x11111111u, a1 = a & 0x22222222u;
    const uint64_t a2 = a & 0x44444444u, a3 = a & 0x88888888u;
    const uint64_t b0 = b & 0x11111111u, b1 = b & 0x22222222u;
    const uint64_t b2 = b & 0x44444444u, b3 = b & 0x88888888u;
    uint64_t z0 = (a0 * b0) ^ (a1 * b3) ^ (a2 * b2) ^ (a3 * b1);
    uint64_t z1 = (a0 * b1) ^ (a1 * b0) ^ (a2 * b3) ^ (a3 * b2);
    uint64_t z2 = (a0 * b2) ^ (a1 * b1) ^ (a2 * b0) ^ (a3 * b3);
    uint64_t z3 = (a0 * b3) ^ (a1 * b2) ^ (a2 * b1) ^ (a3 * b0);
    return (z0 & 0x1111111111111111ull) | (z1 & 0x2222222222222222ull) |
           (z2 & 0x4444444444444444ull) | (z3 & 0x8888888888888888ull);
}

void ZGhash::MulPortable(const uint8_t x[16], const uint8_t H[16], uint8_t out[16]) {
    uint64_t x0 = ReverseByteBits(Load64(x)), x1 = ReverseByteBits(Load64(x + 8));
    uint64_t h0 = ReverseByteBits(Load64(H)), h1 = ReverseByteBits(Load64(H + 8));

    uint64_t lo0, lo1, hi0, hi1, mid0, mid1;
    ClMul64(x0, h0, &lo0, &lo1);
    ClMul64(x1, h1, &hi0, &hi1);
    ClMul64(x0 ^ x1, h0 ^ h1, &mid0, &mid1);
    mid0 ^= lo0 ^ hi0;
    mid1 ^= lo1 ^ hi1;
    uint64_t z0 = lo0, z1 = lo1 ^ mid0, z2 = hi0 ^ mid1, z3 = hi1;

    // x^128 = x^7 + x^2 + x + 1: fold the top word, then the next.
    z1 ^= z3 ^ (z3 << 1) ^ (z3 << 2) ^ (z3 << 7);
    z2 ^= (z3 >> 63) ^ (z3 >> 62) ^ (z3 >> 57);
    z0 ^= z2 ^ (z2 << 1) ^ (z2 << 2) ^ (z2 << 7);
    z1 ^= (z2 >> 63) ^ (z2 >> 62) ^ (z2 >> 57);

    Store64(out, ReverseByteBits(z0));
    Store64(out + 8, ReverseByteBits(z1));
}

void ZGhash::UpdateBlocks(uint8_t X[16], const uint8_t H[16], const uint8_t table[kClmulTableSize],
                          uint8_t backend, const uint8_t* blocks, int32_t count) {
    if (count <= 0) return;
    if (backend == kClmul) {
        UpdateBlocksClmul(X, table, blocks, count);
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        for (int j = 0; j < 16; j++)
            X[j] ^= blocks[16 * i + j];
        MulPortable(X, H, X);
    }
}

void ZGhash::Update(uint8_t X[16], const uint8_t H[16], const uint8_t table[kClmulTableSize],
                    uint8_t backend, const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return;
    UpdateBlocks(X, H, table, backend, data, length / 16);
    int32_t rest = length % 16;
    if (rest == 0) return;
    uint8_t last[16] = {};
    memcpy(last, data + length - rest, (size_t)rest);
    UpdateBlocks(X, H, table, backend, last, 1);
    ZSecureZero(last, sizeof last);
}
