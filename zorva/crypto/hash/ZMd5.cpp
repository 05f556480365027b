/*
 * Compresses runs of 64-byte blocks into a four-word MD5 state. The state is loaded once, carried
 * through the blocks in h and stored after the last, so a run costs one load and one store.
 * CompressBlock wraps the same path for one block, and ZSha256::ProcessBlocks recognises it by
 * address to send whole runs to CompressBlocks.
 */
#include "ZMd5.h"

#include "ZSecureZero.h"
#include "ZShaBytes.h"

namespace {

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// The row is the group of 16 steps, the column the step modulo 4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

namespace ZMd5 {

void CompressBlocks(const uint8_t* blocks, size_t count, uint8_t state[16]) {
    if (blocks == nullptr || state == nullptr) return;
    uint32_t h[4];
    for (int i = 0; i < 4; ++i)
        h[i] = ZLoadLe32(state + 4 * i);
    uint32_t x[16];
    for (; count > 0; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i)
            x[i] = ZLoadLe32(blocks + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            // Each group of 16 steps has its own mixing function and message order. Masking with
            // 15 keeps k inside x: step 17 reads word (5 * 17 + 1) & 15 = 6, and step 49 reads
            // word 343 & 15 = 7.
            uint32_t f;
            int k;
            if (i < 16) {
                f = (b & c) | (~b & d), k = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c), k = (5 * i + 1) & 15;
            } else if (i < 48) {
                f = b ^ c ^ d, k = (3 * i + 5) & 15;
            } else {
                f = c ^ (b | ~d), k = (7 * i) & 15;
            }
            // The old d is kept in t because it becomes the next a, and a itself must survive
            // until the sum for b has used it.
            uint32_t t = d;
            d = c, c = b;
            b = b + Rotl(a + f + kT[i] + x[k], kShift[i / 16][i & 3]);
            a = t;
        }
        // Adding the incoming state chains this block to the ones before it.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d;
    }
    for (int i = 0; i < 4; ++i)
        memcpy(state + 4 * i, &h[i], 4);
    ZSecureZero(x, sizeof x);
    ZSecureZero(h, sizeof h);
}

void CompressBlock(const uint8_t* block, uint8_t* state) {
    if (block != nullptr && state != nullptr) CompressBlocks(block, 1, state);
}

} // namespace ZMd5
